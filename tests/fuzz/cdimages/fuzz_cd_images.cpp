// Feeds arbitrary disc images to the image reader: the first byte picks the kind (cue
// sheet, cdrdao TOC, Nero image), the rest is the image. A sheet may name "data.bin",
// which lies beside it (ten sectors), or "data.wav", a WAV file of one second. Whatever
// opens has a few sectors of every track read, as a rip reads them.
#include "platform/CdImage.h"

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {
constexpr int SectorBytes = 2352;

QByteArray wav()
{
    QByteArray w("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\x10\xb1\x02\0", 44);
    return w + QByteArray(176400, '\x11');
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir *dir = [] {
        auto *d = new QTemporaryDir;
        QFile bin(d->filePath(QStringLiteral("data.bin")));
        bin.open(QIODevice::WriteOnly);
        bin.write(QByteArray(10 * SectorBytes, '\x5a'));
        QFile w(d->filePath(QStringLiteral("data.wav")));
        w.open(QIODevice::WriteOnly);
        w.write(wav());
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
        std::vector<char> buffer(4 * SectorBytes);
        const platform::CdTable &table = image->table();
        for (const platform::CdTableTrack &t : table.tracks)
            image->readSectors(t.start, 4, buffer.data());
        image->readSectors(table.leadOut - 1, 1, buffer.data());
    }
    QFile::remove(path);
    return 0;
}
