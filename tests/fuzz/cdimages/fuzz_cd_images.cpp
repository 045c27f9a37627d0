// Feeds arbitrary disc images to the image reader: the first byte picks the kind (cue
// sheet, cdrdao TOC, Nero image), the rest is the image. A sheet may name "data.bin",
// which lies beside it (ten sectors). Whatever opens has its table and a few sectors
// of every track read, as a rip reads them.
#include "platform/CdImage.h"

#include <QFile>
#include <QTemporaryDir>

#include <cdio/cdio.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir *dir = [] {
        auto *d = new QTemporaryDir;
        QFile bin(d->filePath(QStringLiteral("data.bin")));
        bin.open(QIODevice::WriteOnly);
        bin.write(QByteArray(10 * CDIO_CD_FRAMESIZE_RAW, '\x5a'));
        return d;
    }();
    if (size < 1)
        return 0;
    static const char *const names[] = {"disc.cue", "disc.toc", "disc.nrg"};
    const QString path = dir->filePath(QString::fromLatin1(names[data[0] % 3]));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    }
    QString why;
    auto image = platform::CdImage::open(path, &why);
    if (image) {
        CdIo_t *cdio = image->cdio();
        const track_t first = cdio_get_first_track_num(cdio), count = cdio_get_num_tracks(cdio);
        std::vector<char> buffer(4 * CDIO_CD_FRAMESIZE_RAW);
        if (first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK)
            for (int t = first; t < first + count && t <= 99; ++t) {
                const lsn_t lsn = cdio_get_track_lsn(cdio, track_t(t));
                if (lsn == CDIO_INVALID_LSN || lsn < 0)
                    continue;
                cdio_get_track_format(cdio, track_t(t));
                if (cdio_read_audio_sectors(cdio, buffer.data(), lsn, 4) == DRIVER_OP_SUCCESS)
                    image->toDiscOrder(lsn, 4, buffer.data());
            }
        cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    }
    QFile::remove(path);
    return 0;
}
