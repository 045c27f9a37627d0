#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <memory>

class AudioConverter;
class ConverterPort;
class PictureButton;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QRadioButton;
class QWidget;
class frmSetup;
class frmMP3;
class frmOgg;

// The output format choice and the output destination of the main window.
//
// The choice itself is the ticked one of 20 hidden options (chWMA .. chALAW and
// chAPE); the batch reads the options, OutputFormat is only the stored number.
// The main window owns one instance, places outputArea() in its bottom panel and
// calls the operations below from start-up, the settings loader and its menus.
class MP3EncoderSettings;

// UpdateFormat: copies the MP3 settings object into the program-wide MP3 values
// (tab, preset and ABR display value are left alone).
void copyMp3Settings(const MP3EncoderSettings &settings);

class OutputFormats : public QObject {
    Q_OBJECT
public:
    // areaParent: where outputArea() is shown (the main window when null). Made there at
    // once: moved later, every control of the area takes its style sheet again.
    OutputFormats(QWidget *mainWindow, AudioConverter *converter, QObject *parent = nullptr,
                  QWidget *areaParent = nullptr);
    ~OutputFormats() override;

    // The main window re-creates its converter when a step hangs; the format
    // setters and SetMP3Format then reach the new one.
    void setConverter(AudioConverter *converter);
    AudioConverter *converter() const { return m_converter; }

    // --- Format choice ---
    void FillcboFormats();                 // menu captions and FileTypeNames
    void SetFormat(int number);            // 1..19 ticks that format; anything else does nothing
    void SetOthersFormats();               // sends rate/channels/options of the simpler formats
    int tickedFormatNumber() const;        // 1..19 of the ticked option; 0 for none or APE
    QMenu *mnuFormats();                   // the popup (f1..f19, "Close Select Window")
    QString menuCaption(int number) const; // the menu caption of format 1..19
    static QString extensionOf(int number);// ".mp3" ... for format 1..19, empty otherwise
    // The popup at the pointer (over the main window's button, or over `from` when
    // another window asks), then OutputFormat from the ticks.
    void btnChangeFormat_Click(QWidget *from = nullptr);

    // The Tools menu item whose caption reads "Create CD of <FormatName> files".
    void setCreateCDAction(QAction *action) { m_mnuCreateCDOf = action; }

    // --- Destination ---
    void UpdateSaveLable();
    void DoSaveType(int index);            // 0 same-folder switch, 1 mirror switch
    // Builds and creates the mirror folder of one source (secondCopy: the same path;
    // its display name is the file name looked for, and outputName, the file the
    // step will write, too). Returns it, also kept as MirrorFolder.
    QString GetFolders(const QString &sourcePath, const QString &secondCopy, const QString &outputName = {});
    QString MirrorFolder;
    // The open-file dialog for audio samples; empty when cancelled.
    QString ShowDialog(const QString &title, const QString &startFolder = {});

    void BtnDir_Click();              // toolbar "Set directory for converted files"
    void cmdChangeDir_Click();        // the small image beside the label
    void cmdSetOutputDir_Click();     // the folder chooser in output mode
    void mnuOutputDirectory_Click();  // File menu item

    // --- Settings windows ---
    frmSetup *setupWindow();          // created on first access
    frmSetup *setupWindowIfMade() const { return m_setup; }
    // Choices of the settings window that the converter keeps no copy of: they outlive
    // the window, which is made only when first opened.
    int aifcType() const { return m_aifcType; }   // index in the window's AIFC list, 0 PCM
    void setAifcType(int index) { m_aifcType = index < 0 ? 0 : index; }
    int wmaProfile() const { return m_wmaProfile; }
    void setWmaProfile(int profile) { m_wmaProfile = profile; }
    // The WAV sample file chosen in the settings window (empty: none this run); sent too.
    QString acmSampleFile() const { return m_acmSample; }
    void setAcmSampleFile(const QString &path);
    // A new converter object (the restart after a failed row, the one that replaces a
    // hung converter) gets the choices this run's windows show: WMA profile, WAV sample
    // file and the Ogg options.
    void sendWindowChoices();
    // The MP2 bit rates (kbit/s) the settings window offers at the rate and channels in
    // force: those of its list that MPEG layer II carries there.
    static QList<int> mp2Bitrates();
    // The MP2 bit rate to send: MP2Bitrate when offered, else the offered one nearest to
    // it (to 320, the list's first choice, when MP2Bitrate is none of the list's).
    // SetOthersFormats sends and shows it; MP2Bitrate stays the user's choice, so a
    // frequency that lowered the rate for a while gives it back when it is left.
    static int mp2Bitrate();
    frmMP3 *mp3Window();              // created on first access (owned by the settings window)
    frmOgg *oggWindow();              // created on first access (owned by the settings window)
    void SetMP3Format();              // program-wide MP3 values -> converter's MP3 settings
    void UpdateMP3Format();           // converter's MP3 settings -> program-wide values

    // Everything the windows send to the converter goes through this port; tests
    // replace it with a recording double.
    ConverterPort *port() const { return m_port.get(); }
    void setPort(std::unique_ptr<ConverterPort> port);

    // The area of the main window with the format caption and the destination.
    QWidget *outputArea();

    // Hidden format options (public: the batch and start-up read and disable them).
    QRadioButton *chWMA = nullptr, *chMP2 = nullptr, *chMP3 = nullptr, *chOGG = nullptr,
                 *chGSM = nullptr, *chVOX = nullptr, *chACM = nullptr, *chADPCM = nullptr,
                 *chPCM = nullptr, *chAIFC = nullptr, *chG721 = nullptr, *chG723 = nullptr,
                 *chG726 = nullptr, *chDSP = nullptr, *chULAW = nullptr, *chALAW = nullptr,
                 *chAAC = nullptr, *chM4A = nullptr, *chMP4 = nullptr, *chAPE = nullptr;
    // The option of format 1..19 (nullptr otherwise).
    QRadioButton *optionOf(int number) const;
    // Unticks every option (ticking none is a valid state: "no format chosen").
    void clearFormatChoice();

    // Controls of the output area.
    QLabel *lblConversionFormat = nullptr;
    PictureButton *btnChangeFormat = nullptr;
    QLabel *lblSaveDir = nullptr;
    std::array<QLabel *, 2> imgOutputTo{};
    std::array<QLabel *, 2> lblOutputTo{};
    PictureButton *cmdChangeDir = nullptr;
    PictureButton *cmdSetOutputDir = nullptr;

    // Input file-type descriptions, slots 0..30.
    std::array<QString, 31> FileTypeNames;

signals:
    // The track-information panel must refresh (same-folder mode takes its folder from it).
    void refreshTrackInfo();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildArea(QWidget *parent);
    void onOptionToggled(QRadioButton *option, bool on);
    void showSwitch(int index, bool on);
    void pickMenuItem(int number);
    QWidget *m_mainWindow;
    AudioConverter *m_converter;
    QWidget *m_area = nullptr;
    QFrame *Frame1 = nullptr;
    QMenu *m_menu = nullptr;
    std::array<QAction *, 20> m_items{};   // f1..f19 by menu position 1..19
    QAction *m_mnuCreateCDOf = nullptr;
    frmSetup *m_setup = nullptr;
    int m_aifcType = 0;
    int m_wmaProfile = 24;
    QString m_acmSample;
    frmMP3 *m_mp3 = nullptr;
    frmOgg *m_ogg = nullptr;
    std::unique_ptr<ConverterPort> m_port;
    bool m_ticking = false;
};
