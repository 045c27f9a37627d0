#pragma once
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>

#include "platform/Worker.h"

class ConversionQueue;
class clsID3;
struct M4AMetadata;
struct PanelRead;
struct PanelPicture;
struct AttributeTake;
struct TagSnapshot;
class PictureButton;
class PictureViewer;
class QAction;
class QLabel;
class QMenu;
class QTextEdit;
class TagAttributes;

// A picture read from a file's tag: its bytes as stored and, decoded on first
// use, the picture itself (null when the bytes cannot be decoded).
class TagPicture {
public:
    TagPicture() = default;
    TagPicture(const QByteArray &data, const QString &mime, int type = 0) : m_data(data), m_mime(mime), m_type(type) {}
    bool isEmpty() const { return m_data.isEmpty(); }
    const QByteArray &data() const { return m_data; }
    const QString &mime() const { return m_mime; }
    int type() const { return m_type; }   // the picture type of ID3
    QImage image() const;

private:
    QByteArray m_data;
    QString m_mime;
    int m_type = 0;
    mutable QImage m_image;
    mutable bool m_decoded = false;
};

// The track information of the main window: the "Selected file" panel (title,
// album, artist, genre, comment, cover, lyrics) and the tag readers behind it,
// which also serve the player and the conversion batch. The main window owns
// one, as it owns the queue; the panel's controls stay the main window's and
// are handed over with setPanel().
//
// Three kinds of read share the readers: the panel's (UpdateID sets
// flgPanelRead while it reads an MP3 or WMA file; labels and cover change), the
// player's (the caller sets flgPlayRead to 1 around GetIDV2 / GetM4AID3; only
// PlayTitle, PlayAlbum and PlayArtist change, and WMALyrics for M4A/MP4) and
// the batch's (both flags 0: the tag holder and WMALyrics change).
class TrackInfo : public QObject {
    Q_OBJECT
public:
    // The panel's controls, owned by the main window.
    struct Panel {
        QLabel *lblCurrentTitle = nullptr, *lblCurrentAlbum = nullptr, *lblCurrentArtist = nullptr,
               *lblGenre = nullptr, *lblComment = nullptr;
        QLabel *imgAlbumCover = nullptr;   // the cover box: its picture is stretched over it
        QTextEdit *txtLyrics = nullptr;
        QMenu *mnuCopyPaste = nullptr;     // the cover box's popup with its two items
        QAction *mnuCopy = nullptr, *mnuPaste = nullptr;
        QPixmap imgCD;                     // the no-cover picture
    };

    // wmaLyrics is the main window's WMALyrics, which the readers fill.
    TrackInfo(ConversionQueue *queue, QString &wmaLyrics, QObject *parent = nullptr);
    ~TrackInfo() override;

    // Takes the panel's controls: the cover box gets the cover-search button and
    // answers mouse releases with its popup; the popup's items are connected.
    void setPanel(const Panel &panel);
    const Panel &panel() const { return m_panel; }
    // The attribute object whose events the readers handle (cTags). The main
    // window makes a new one at each start-up run.
    void attachTags(TagAttributes *tags);

    // --- state the rest of the program reads ------------------------------------
    QString &WMALyrics;             // the lyrics of the file read last
    int16_t flgPanelRead = 0;       // 1 while UpdateID reads an MP3 or WMA file
    int16_t flgPlayRead = 0;        // 1 while the player reads the file it starts
    int32_t nImages = 0;            // pictures met by the last MP3 or WMA read
    bool flgWMAPicture = false;     // that read met a "WM/Picture" of type "BINARY"
    bool flgM4ACover = false;       // GetM4AID3 took a cover out of the file
    std::array<TagPicture, 6> Images2;   // the first six pictures of that read
    QString PlayTitle, PlayAlbum, PlayArtist;
    QImage imgCopy;                 // the last cover copied (here or by the image editor)
    PictureViewer *PicCover = nullptr;   // turns covers into JPEG files
    PictureButton *cmdCoverSearch = nullptr;
    QString panelFile() const { return m_panelFile; }   // the file the panel shows

    // --- the panel ---------------------------------------------------------------
    // Refreshes the panel, the cover and the lyrics for the queue's selected row.
    // The file is read on a worker thread and shown once the read is in (the
    // panel, the tag holder, the pictures, the lyrics, the row's cover and
    // TempPic.jpg, then panelShown); a read for a row no longer selected is
    // dropped. Meanwhile the panel names no file (panelFile() is empty) and
    // keeps what it showed; after a moment it shows nothing.
    void UpdateID();
    // A read for the panel is under way.
    bool panelPending() const { return m_panelRead.busy(); }
    // A read of a file for a caller that waits for it on a worker
    // (platform::runAside), the window answering meanwhile: run it on the
    // worker; what it returns, run on this thread, puts it in place.
    using AsideRead = std::function<std::function<void()>()>;
    // UpdateID for a conversion batch, which needs the row's tags and cover
    // before it goes on: the read is handed back (empty when there is none).
    AsideRead batchRowRead();
    // What UpdateID does for one file, as such a read: the panel shows it, and
    // a cover from its tag becomes the row's cover (rowCoverJpeg) and
    // TempPic.jpg. Until it is put in place the panel names no file.
    AsideRead readRow(const QString &path);
    // The JPEG bytes of the cover the panel last took from a file's tag (what
    // TempPic.jpg holds when it could be written); empty without one, and
    // while a read for the panel is under way.
    const QByteArray &rowCoverJpeg() const { return m_rowCover; }
    // The title, album and artist Play shows for an MP3, MP4, M4A or WMA file,
    // read on a worker; done() gets them (and PlayTitle, PlayAlbum and
    // PlayArtist are set) unless another read was asked for meanwhile. An M4A
    // or MP4 file's lyrics go into WMALyrics, as GetM4AID3 in the player's mode.
    void readPlayTags(const QString &path,
                      std::function<void(const QString &title, const QString &album, const QString &artist)> done);
    // Both empty the five labels and put the no-cover picture in the box.
    void ClearID();
    void ClearCurrent();

    // The cover box's picture (null when it is empty) and the way to change it;
    // the advanced tag editor delivers a found cover through setCoverPicture.
    QImage coverPicture() const;
    bool hasCover() const { return !m_cover.isNull() || !m_coverData.isEmpty(); }
    void setCoverPicture(const QImage &picture);

    // --- the readers -----------------------------------------------------------------
    // An MP3 or MP2 file's tags through the program's ID3 class.
    void GetIDV2(const QString &Fname);
    // The same from an ID3 object that has read the file.
    void takeID3(const QString &Fname, clsID3 &id3);
    // The pictures of a read tag into Images2 (and the cover box in a panel
    // read), taken in memory.
    void ReadBinariesTags(const TagSnapshot &read);
    // The same from pictures read already, in the file's order.
    void takePictures(const QList<PanelPicture> &pictures);
    // The "WM/Lyrics" value of a read into WMALyrics (emptied without one).
    void takeWMALyrics(const AttributeTake &attributes);
    // A read's picture flag and track number, as the handlers of the attribute
    // object's events take them, without raising the events.
    void takeAttributes(const AttributeTake &attributes);
    // An M4A or MP4 file's tags, lyrics and cover (panel mode) or title, album
    // and artist (player mode, flgPlayRead 1).
    void GetM4AID3(const QString &path);
    // The same from a read already made (read: the panel's, with its pictures decoded).
    void takeM4A(const QString &path, const M4AMetadata &m, const PanelRead *read);
    // The size the cover box shows a picture at (readPanel's boxSize).
    QSize coverBox() const;
    // Appends WMALyrics as the lyrics block to the converter's new M4A/MP4 file
    // before it takes the output's name. False (the file as it was, the reason in
    // platform::lastWriteError()) when the block could not be written.
    bool AddLyricsM4A(const QString &path);
    // The same as work for a worker: it holds a copy of WMALyrics and touches
    // nothing of the window.
    std::function<bool()> lyricsWriteM4A(const QString &path) const;

    // --- tags of the files the program makes ------------------------------------------
    // Writes the ID3 tags of an MP3 or MP2 file through the program's ID3 class
    // (the file's own revision, 2.3 for a new tag, time stamps kept), on any
    // thread. more: the 25 extra fields of a ripped track, null for none. False
    // when the tag could not be written (the file is then as it was; the system's
    // reason, where there is one, in platform::lastWriteError()).
    static bool WriteID3V2(const QString &VFileName, const QString &VTitle, const QString &VArtist,
                           const QString &VAlbum, const QString &VGenre, const QString &VTrack, const QString &VYear,
                           const QString &VComment, const QString &VLyrics, const std::array<QString, 25> *more);
    // The pictures in Images2 made ready as JPEG, in memory (a JPEG as it came,
    // others encoded). Only what this call made counts for takePics.
    void SavePics();
    // The pictures SavePics made, in slot order, each with its type, every slot
    // emptied; then their write into a file on any thread, in that order (false
    // when one could not be added, the rest are still tried).
    QList<PanelPicture> takePics();
    static bool AddPictures(const QString &Fname, const QList<PanelPicture> &jpegs);
    // The same in place of every picture the file has.
    static bool PutPictures(const QString &Fname, const QList<PanelPicture> &jpegs);
    // The description a file's picture gets at its place among the pictures
    // written: readers of ID3 keep one picture of a description.
    static QString pictureDescription(int place);

    // The handlers of cTags' events.
    void ReadTags(int wIndex, const QString &sName, int wStream, int wLangID, const QString &sType,
                  const QString &sValue);
    void ReadBinaryTags(int wIndex, int wStreamNum, const QString &pwszAttribName, const QString &pwszBinFile,
                        const QString &pwszBinMIME, const QString &pwszBinDescription, int wLangIndex);

    // --- the cover box ------------------------------------------------------------
    void imgAlbumCover_MouseUp();
    void mnuCopy_Click();
    void mnuPaste_Click();
    void cmdCoverSearch_Click();

    // --- launchers -------------------------------------------------------------------
    void btnCoverEditor_Click();      // also mnuCoverEditor
    void btnID3_Click(QMenu *mnuPopTools);
    void mnuDoID3_Click();
    void mnuPopDoID3_Click();
    void mnuID3V2_Click(const QString &extension);      // mnuMP3ID3V2 / mnuMP2ID3V2
    void mnuPopID3V2_Click(const QString &extension);   // their popup twins

    // --- what the main window supplies ---------------------------------------------
    std::function<void(int)> LyricsOnOff;    // 0 closes the lyrics panel, 1 opens it when there are lyrics
    std::function<void()> UpdateBigLyrics;   // the full-screen lyrics follow
    std::function<void(QMenu *)> popUp;      // shows a popup menu at the pointer
    std::function<void()> showTagInfo;       // frmTagInfo, modal
    std::function<void()> showBrowser;       // FRMbROWSER on G.BrowserPage, modal
    std::function<void()> showAdvancedTagEditor;   // frmMain in G.CoverSearchMode, modal
    std::function<void()> showTagEditor;     // frmID3, modal
    std::function<void()> showImageEditor;   // frmImageEditor, modal

signals:
    // The panel shows this file's read now.
    void panelShown(const QString &path);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Puts a read of the panel's file in place.
    void showPanel(const PanelRead &r);
    // A picture decoded already: as the box shows it, its bytes, and the whole
    // of it where known.
    void showCoverPicture(const QImage &shown, const QByteArray &data, const QImage &full);
    // What comes before a read of the panel's file.
    void startRow();
    // The selected row's file, when it is to be read (the output folder follows
    // it); empty, and the panel set as it should be, when not.
    QString rowToRead();
    void setLabels(const QString &title, const QString &album, const QString &artist, const QString &genre,
                   const QString &comment);
    void showCover(const QImage &picture);
    bool showCoverData(const QByteArray &data);
    void showLyrics();
    // The cover box's picture as JPEG bytes (a JPEG from the tag as it came).
    QByteArray coverJpeg() const;
    // Writes jpeg as TempPic.jpg in the program folder (and the private folder);
    // false (and no older TempPic.jpg left there) when it could not be written.
    bool saveCoverJpeg(const QByteArray &jpeg, bool privateCopy);
    // One picture of a file's tag into Images2 and, in a panel read, the cover box.
    void takePicture(const QByteArray &data, const QString &mime, int type);
    // Empty on success, else what went wrong, for a message.
    QString writeCoverToFile();
    bool refused(const QString &title) const;

    ConversionQueue *m_queue;
    Panel m_panel;
    QPointer<TagAttributes> m_tags;
    TagAttributes *m_lyricsTags;
    // The cover box's picture (the no-cover picture included): a picture from a
    // tag keeps its bytes and is decoded in full only when it is needed.
    mutable QImage m_cover;
    QByteArray m_coverData;
    QString m_panelFile;
    // Why the tags of the file shown are unknown (its read failed); empty when read.
    QString m_panelUnread;
    std::array<QByteArray, 6> m_slotJpeg;   // the JPEG the last SavePics made of each slot
    QByteArray m_rowCover;                  // see rowCoverJpeg()
    platform::WorkerSlot m_panelRead, m_playRead;
    QTimer m_panelWait;                  // a read that takes long: the panel shows nothing meanwhile
};

