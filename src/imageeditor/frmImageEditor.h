#pragma once
#include "platform/Worker.h"
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <array>

class PictureButton;
class PictureViewer;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

// The cover image editor, "Album Cover Image Editor": one picture on the picture
// control PV, cropped by a mouse selection, resized, rotated, mirrored, enhanced,
// written on, saved as JPEG or copied back to the main window. Always modal; the
// window is made anew at each opening, its fields (IEFields) and the program-wide
// values (IE) stay for the run.
//
// Opened after a screen capture (G.flgEditCapture true) it takes the capture from
// the clipboard and shows its help panel. imgCopy is the main window's copied-cover
// holder, which "Copy to Clip Board" fills; it may be null.
class frmImageEditor : public QDialog {
    Q_OBJECT
public:
    explicit frmImageEditor(QImage *imgCopy, QWidget *parent = nullptr);

    // The handlers, by the names the program has always used.
    void cmdAutoEnhance_Click();
    void cmdAutoContrast_Click();
    void cmdIllusion_Click();
    void cmdBevel_Click();
    void cmdResize_Click();
    void cmdSharpen_Click();
    void cmdLighten_Click();
    void cmdDarken_Click();
    void Image1_Click();
    void cmdCrop_Click();
    void cmdRotate90_Click();
    void cmdRotate180_Click();
    void cmdRotate270_Click();
    void cmdMirror_Click();
    void cmdText_Click();
    void cmdUndo_Click();
    void mnuOpen_Click();
    void mnuSave_Click();
    void mnuQuit_Click();
    void mnuPaste_Click();
    void mnuCopy_Click();
    void cmdPanelOK_Click();
    void PV_MouseDown(int button, int shift, double x, double y);
    void PV_MouseMove(int button, int shift, double x, double y);
    void PV_MouseUp(int button, int shift, double x, double y);
    void PV_Validate();

    // Texts the window shows and asks.
    static QString openFilter();
    // A JPEG whose file ends before its image data does.
    static bool JpegCutShort(const QString &path);
    // Open's read of the picture chosen is under way (it runs on a worker).
    bool opening() const { return m_open.busy(); }
    static constexpr const char *SaveFilter = "JPG(*.jpg)|*.jpg|";

    PictureViewer *PV;
    QWidget *Shape1;                 // the selection rectangle, inside PV
    QFrame *Panel;                   // the help panel, inside PV
    QPushButton *cmdPanelOK;
    QWidget *PanelButtons;
    QLabel *Image2;                  // the panel's background picture
    PictureButton *cmdAutoEnhance, *cmdAutoContrast, *cmdIllusion, *cmdBevel, *cmdResize, *cmdSharpen,
        *cmdLighten, *cmdDarken, *Image1, *cmdCrop, *cmdRotate90, *cmdRotate180, *cmdRotate270, *cmdMirror,
        *cmdText, *cmdUndo;
    std::array<PictureButton *, 16> imageButtons{};   // the sixteen in panel order
    std::array<QLabel *, 16> buttonCaptions{};
    QLineEdit *txtHeight, *txtWidth;
    QCheckBox *chkAspect;
    QLabel *lblBox, *lblSize;
    QPixmap btnDown, btnUp;
    QMenuBar *menuBar;
    QMenu *mnuFile, *mnuClipboard;
    QAction *mnuOpen, *mnuSave, *mnuQuit, *mnuPaste, *mnuCopy;

    // The selection rectangle's size in twips, as the window reads it.
    int shapeWidth() const;
    int shapeHeight() const;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    PictureButton *addImageButton(int index, const QString &caption, void (frmImageEditor::*handler)());
    void refreshSize();          // lblSize
    void readPictureSize();      // PicWidth, PicHeight
    void drawImageText(int x, int y);
    // A text placement goes on only while the picture is as the last placement left it.
    bool placing();
    void placeText(double x, double y);

    // What Open read of a picture (on a worker): the picture, or why not.
    struct OpenRead {
        QString failure;
        bool cutShort = false;   // a JPEG whose file ends early
        QImage picture;
    };
    // The picture Open read, put in place, or the reason it cannot be.
    void opened(const QString &path, const OpenRead &read);

    QImage *m_imgCopy;
    quint64 m_textRevision = 0;
    platform::WorkerSlot m_open;   // Open's read of the chosen picture
};
