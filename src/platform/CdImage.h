#pragma once
// A disc image standing in for a CD drive, opened for libcdio with the driver of its
// kind. What libcdio is handed has passed our own checks first: an NRG file's chunk
// chain is walked here, and a cue sheet or cdrdao TOC is read here and given to libcdio
// as a copy whose data files are named by absolute paths (libcdio would take them from
// the working folder, or from the cue sheet's own name).
#include <QList>
#include <QString>
#include <memory>

typedef struct _CdIo CdIo_t;
class QTemporaryDir;

namespace platform {

enum class CdImageKind { None, Cue, Bin, Toc, Nrg };
CdImageKind cdImageKind(const QString &path);

class CdImage {
public:
    ~CdImage();
    CdImage(const CdImage &) = delete;
    CdImage &operator=(const CdImage &) = delete;

    // nullptr, with the reason in *error, when the image cannot be read: a file it
    // names is missing, or it is not built as its kind must be.
    static std::unique_ptr<CdImage> open(const QString &path, QString *error = nullptr);

    CdIo_t *cdio() const { return m_cdio; }
    // Hands the libcdio handle to a reader that frees it itself (libcdio's paranoia);
    // this object must still outlive that reader.
    CdIo_t *release();

    // Whether the samples of the sector at lsn are stored most significant byte first
    // (a cdrdao data file, a cue sheet's MOTOROLA file): a CD's own order is the other.
    bool bigEndianAt(int lsn) const;
    // Puts count sectors read from lsn into the CD's own byte order.
    void toDiscOrder(int lsn, int count, void *sectors) const;

private:
    CdImage() = default;
    CdIo_t *m_cdio = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;      // the copied sheet and its links, while open
    QList<std::pair<int, bool>> m_order;       // from a track's first sector: big-endian
};

// The reason a Nero image's structure is unsound, or empty when libcdio may read it.
QString nrgProblem(const QString &path);

} // namespace platform
