#pragma once
// A disc image standing in for a CD drive: its table of contents and its sectors.
// Every reader of images (the sound recorder, Discavel) goes through this class.
// Cue sheets and Nero images are read by libcdio's image drivers, after our own
// checks: an NRG file's chunk chain is walked here, and a cue sheet is given to
// libcdio as a copy whose data file is named by an absolute path (libcdio would take
// it from the working folder, or from the cue sheet's own name). A cdrdao TOC is read
// here whole: libcdio's driver takes a WAV file's header for audio and places every
// track of a TOC with one file per track at the disc's start.
#include <QList>
#include <QString>
#include <memory>

typedef struct _CdIo CdIo_t;

namespace platform {

enum class CdImageKind { None, Cue, Bin, Toc, Nrg };
CdImageKind cdImageKind(const QString &path);

struct CdTableTrack {
    int number = 0;
    int start = 0;              // the sector (LSN) of index 1
    bool audio = true;
    bool copyPermitted = false;
    bool preemphasis = false;
};

// A disc's table of contents: 1 to 99 tracks, numbered one after the other and
// starting in rising order, then the lead-out.
struct CdTable {
    QList<CdTableTrack> tracks;
    int leadOut = 0;
};

// The table libcdio gives for a drive or an image; false when it has none that can
// be right.
bool readCdioTable(CdIo_t *cdio, CdTable &table);

class CdImage {
public:
    virtual ~CdImage();
    CdImage(const CdImage &) = delete;
    CdImage &operator=(const CdImage &) = delete;

    // nullptr, with the reason in *error, when the image cannot be read: a file it
    // names is missing, or it is not built as its kind must be.
    static std::unique_ptr<CdImage> open(const QString &path, QString *error = nullptr);

    const CdTable &table() const { return m_table; }
    // count raw sectors from lsn, the samples in the CD's own byte order (little-endian).
    // False when one of them cannot be read: outside the disc, past the end of a data
    // file cut short, or (in a cdrdao TOC) in a data track.
    virtual bool readSectors(int lsn, int count, void *destination) = 0;
    // The libcdio handle of an image libcdio reads (nullptr for a cdrdao TOC), for a
    // reader that frees it itself (libcdio's paranoia); this object must still outlive
    // that reader, and reads no sectors itself any more. *bigEndian: whether the samples
    // come most significant byte first (a cue sheet's MOTOROLA file).
    virtual CdIo_t *releaseCdio(bool *bigEndian) { (void)bigEndian; return nullptr; }

protected:
    CdImage() = default;
    CdTable m_table;
};

// The reason a Nero image's structure is unsound, or empty when libcdio may read it.
QString nrgProblem(const QString &path);

} // namespace platform
