#pragma once
// What the CD window and the extraction window need of the main window. The main
// window implements it (its CD routine shows frmRipCD modally with itself as host);
// tests put stand-ins in every place. Every member but recorder() has a harmless
// default, so a host overrides what it has.
#include <QString>
#include <Qt>

class AudioConverter;
class QImage;
class RipRecorder;

class RipHost {
public:
    virtual ~RipHost() = default;

    // ActiveSoundRecorder1: every CD, CD-database and rip call.
    virtual RipRecorder &recorder() = 0;
    // AudioConvert1: Go hands it the album tags and sets BatchMode.
    virtual AudioConverter *converter() { return nullptr; }

    // The main window's own controls and routines.
    virtual void hideReadingDisk() {}                     // lblReadingDisk
    virtual void setMainPointer(Qt::CursorShape) {}       // the main window's mouse pointer
    virtual void ClearAll() {}                            // empties the queue
    virtual void UpdateSaveLable() {}                     // shows format and destination
    virtual void setAlbumCover(const QImage &) {}         // imgAlbumCover takes PicAlbum's picture

    // The small modal windows around the CD window, shown through platform::execModal
    // by whoever builds them. Until a host has them, nothing is shown; the split
    // question then counts as "Take no action".
    virtual void showSplit();                             // frmSplit: sets G.TitleSplitChoice
    virtual void showFullSize() {}                        // frmFullSize: PicAlbum at its own size
    virtual void showCoverPrint() {}                      // frmCover
    virtual void showMoreInfo() {}                        // frmMoreInfo: G.MoreInfo
    virtual void showCoverSearch() {}                     // frmMain with G.CoverSearchMode 1
};

// The program folder the CD windows keep their files under: G.AppPath, else the
// platform's.
QString programFolder();
