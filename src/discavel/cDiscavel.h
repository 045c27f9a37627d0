#pragma once
// cDiscavel: the Discavel CD-ripping control. A host places it on a window, then:
//   Init(); setDeviceIndex(i) (or SelectDevice(i)); the settings; Rip();
// and waits for Progress, then one of Done, Stoped or Error, all raised on the
// control's own thread. Besides ripping it answers questions about the drives and
// the disc, opens and closes the tray and shows an about box.
//
// Every member is reachable by name through Qt's meta-object (the setters of the
// write-only settings are invokable methods, TrackNumber and DeviceIndex are
// properties). A member that fails throws DiscavelError (numbers in DiscavelError.h);
// the rip reports through Error with these numbers:
//   1  "Can't select device"                     DeviceIndex put on a drive that cannot be selected
//   1  "Can't select WMA format"                 rip: WMA_Codec / WMA_Format not offered
//   2  "Doesn't support file format"             rip: ConvertTo outside 1..5
//   3  "Could not open: " + source               rip: no such track, no disc, no drive
//   4  "Could not init PCMPreparator"            rip
//   5  "Could not init encoder (Track N)"        rip: output not created or format refused
//   20 "Could not read track N (sectors A to B)" rip: an unreadable sector
//   21 "Encoder refused a block (Track N)"       rip
//   22 "Could not finish the output file (Track N)" rip
//   23 "Rip ended by DeInit (Track N)"           DeInit, a second Init during a rip
//   48 "APE encoding is not available: ..."      rip: APE without the Monkey's Audio library
//   11 "Division by zero", 91 ...                a failure raised inside the rip (its own number)
// Init and DeInit report a failure as Error with "FunInit:" / "FunDeInit:" before its text.
// A rip that ends in Error leaves no output file (an earlier file of that name stays).
#include "discavel/DiscavelError.h"
#include "discavel/DiscavelExport.h"
#include "discavel/IDSPCallback.h"

#include <QStringList>
#include <QWidget>
#include <memory>

enum class eConvertTo : qint16 { WAV = 1, MP3 = 2, WMA = 3, OGG = 4, APE = 5 };
enum class eOGG_MODE : qint32 { Quality = 1, Bitrate = 2 };

class DISCAVEL_EXPORT cDiscavel : public QWidget, public IDSPCallback {
    Q_OBJECT
    Q_PROPERTY(qint32 TrackNumber READ TrackNumber WRITE setTrackNumber)
    Q_PROPERTY(qint32 DeviceIndex READ DeviceIndex WRITE setDeviceIndex)

public:
    explicit cDiscavel(QWidget *parent = nullptr);
    ~cDiscavel() override;

    // --- settings of the next rip (write-only)
    Q_INVOKABLE void setTag_Title(const QString &value);
    Q_INVOKABLE void setTag_Album(const QString &value);
    Q_INVOKABLE void setTag_Artist(const QString &value);
    Q_INVOKABLE void setTag_SongYear(const QString &value);
    Q_INVOKABLE void setTag_Genre(const QString &value);
    Q_INVOKABLE void setTag_Comment(const QString &value);
    Q_INVOKABLE void setTag_TrackNumber(const QString &value);
    Q_INVOKABLE void setDestinationFileName(const QString &value);
    // Values outside 1..5 are kept and refused by the rip (error 2); outside the
    // 16-bit range they throw Overflow.
    Q_INVOKABLE void setConvertTo(qint32 value);
    void setConvertTo(eConvertTo value) { setConvertTo(qint32(value)); }

    qint32 TrackNumber() const;
    Q_INVOKABLE void setTrackNumber(qint32 value);
    // Stores the index, then selects that drive; raises Error 1 when it cannot.
    qint32 DeviceIndex() const;
    Q_INVOKABLE void setDeviceIndex(qint32 value);

    // --- format settings (write-only); each put raises PropertyChanged(name)
    Q_INVOKABLE void setMP3_VBR(bool value);
    Q_INVOKABLE void setMP3_Bitrate(qint32 value);
    Q_INVOKABLE void setMP3_MaxVBR(qint32 value);
    Q_INVOKABLE void setMP3_VBRQuality(qint32 value);
    Q_INVOKABLE void setAPE_CompressionLevel(qint32 value);
    Q_INVOKABLE void setWMA_Codec(qint32 value);
    Q_INVOKABLE void setWMA_Format(qint32 value);
    Q_INVOKABLE void setWAV_SampleRate(qint32 value);
    Q_INVOKABLE void setWAV_BitsPerSample(qint16 value);
    Q_INVOKABLE void setWAV_WrtieHeader(bool value);
    Q_INVOKABLE void setWAV_Cahnnels(qint16 value);
    Q_INVOKABLE void setOGG_Mode(qint32 value);
    void setOGG_Mode(eOGG_MODE value) { setOGG_Mode(qint32(value)); }
    Q_INVOKABLE void setOGG_BitrateNominal(qint32 value);
    Q_INVOKABLE void setOGG_Quality(qint32 value);

    // --- methods
    Q_INVOKABLE qint32 Init();
    Q_INVOKABLE qint32 DeInit();
    // Arms the rip; returns before any of its work. Does nothing while a rip runs.
    Q_INVOKABLE void Rip();
    // The running rip ends after its current block, finishes the shorter file and raises Stoped.
    Q_INVOKABLE void Cancel();
    Q_INVOKABLE bool OpenDrive();
    Q_INVOKABLE bool CloseDrive();
    // "D: vendor product revision" per drive, in the drives' order.
    Q_INVOKABLE QStringList GetDevices();
    Q_INVOKABLE bool SelectDevice(qint32 DeviceIndex);
    Q_INVOKABLE qint32 TrackCount();
    // "mm:ss" of the track (tracks counted from 1).
    Q_INVOKABLE QString TrackLength(qint32 TrackIndex);
    // 1 audio, 2 data.
    Q_INVOKABLE qint32 TrackType(qint32 TrackIndex);
    Q_INVOKABLE bool IsAudioCD();
    Q_INVOKABLE QStringList WMACodecs();
    Q_INVOKABLE QStringList WMACodecFormats(qint32 lCodecIndex);
    Q_INVOKABLE void ShowAboutBox();

    // The PCM of the rip passes here before it is encoded; the control leaves it as it is.
    void Samples(std::span<qint16> intSamples, qint32 datalength, qint16 channels) override;

    QSize sizeHint() const override;

signals:
    void Progress(qint32 lPercent);
    void Done();
    void Stoped();
    void Error(qint32 lErrNum, const QString &sErrDescription);
    // A format setting was put (its name, e.g. "MP3_Bitrate").
    void PropertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
