// Edits arbitrary files as the editors do. The first byte chooses the file type (by
// the name's extension, as the writers decide it) and the edit, the second the field,
// the index and the value; the rest is the file. Beyond a crash or a sanitizer report,
// a write that reports success must leave a file the readers still take: our own
// reader finds the new ID3v2 tag, TagLib reads whatever it read before, and a value
// set through the attribute calls reads back as set; a write that fails leaves the
// file byte for byte as it was. With WL_FUZZ_KEEP set to a folder, a sample of the
// successful writes is kept there, each input with the file it left, for mutagen to
// read once the run is over (check_mutagen.py).
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"
#include "tags/clsID3.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <unistd.h>

// TagLib and Qt make many small allocations per input; a smaller quarantine keeps
// the sanitizer's own memory well under the run's limit.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=32"; }

namespace {

const char *const Types[] = {"mp3", "mp3", "flac", "ogg", "wma", "wav", "m4a"};
constexpr int TypeCount = int(sizeof Types / sizeof *Types);
const char *const Names[] = {"Title",       "Author",    "WM/AlbumTitle", "WM/Year",
                             "Description", "WM/Lyrics", "WM/Composer",   "WM/Genre"};

bool holds(const std::shared_ptr<const TagSnapshot> &snap, const QString &name, const QString &value)
{
    for (const TagAttribute &a : snap->attributes)
        if (a.name == name && a.text == value)
            return true;
    return false;
}

// A 1x1 PNG.
const QByteArray Png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
                                           "0000000d49444154789c6360000002000001e221bc330000000049454e44ae426082");

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// A write that fails leaves the file as it was, byte for byte.
void checkUntouched(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    check(f.open(QIODevice::ReadOnly) && f.readAll() == bytes);
}

// Keeps a sample of at most KeepCount successful writes, evenly drawn from the whole
// run (reservoir sampling with a fixed seed): the whole input as <n>-input.<type>, so
// that it can be run again, the written file as <n>-after.<type>; "mp3v2" marks the
// MP3 tag library's writes, which always leave an ID3v2 tag.
void keep(const uint8_t *data, size_t size, const QString &written, const char *type, bool id3v2)
{
    static const QString folder = QString::fromLocal8Bit(std::getenv("WL_FUZZ_KEEP"));
    if (folder.isEmpty())
        return;
    constexpr quint64 KeepCount = 300;
    static quint64 seen = 0;
    static std::mt19937_64 random(1);
    const quint64 slot = seen < KeepCount ? seen : random() % (seen + 1);
    ++seen;
    if (slot >= KeepCount)
        return;
    const QString ext = QLatin1String(type) + (id3v2 ? QStringLiteral("v2") : QString());
    const QString stem = QDir(folder).filePath(QString::number(slot) + QStringLiteral("-%1.") + ext);
    QFile::remove(stem.arg(QStringLiteral("input")));
    QFile::remove(stem.arg(QStringLiteral("after")));
    QFile f(stem.arg(QStringLiteral("input")));
    if (f.open(QIODevice::WriteOnly) && f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size)) {
        f.close();
        QFile::copy(written, stem.arg(QStringLiteral("after")));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int kind = data[0] % TypeCount, op = (data[0] / TypeCount) % 4, pick = data[1];
    const QString base = QDir::temp().filePath(QStringLiteral("fuzz-tagwrite-%1").arg(::getpid()));
    const QString path = base + QLatin1Char('.') + QLatin1String(Types[kind]);
    const QString picture = base + QStringLiteral("-cover.png");
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), int(size - 2));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    }
    const QString name = QLatin1String(Names[pick % 8]);
    // Texts beyond Latin-1 and beyond 30 characters (a Lyrics3 block for the MP3 writer).
    const QString value = name == QLatin1String("WM/Year") ? QStringLiteral("2020")
                          : (pick & 8)                  ? QString::fromUtf8("Wert \xF0\x9F\x98\x80") + QString(pick, 'x')
                                                        : QStringLiteral("v");
    TagStore::forget();
    const auto before = TagStore::read(path);

    if (kind == 0) {
        clsID3 tag;
        tag.setFileName(path);
        switch (op) {
        case 0: tag.setTitle(value); break;
        case 1: tag.setYear(QStringLiteral("2020")); break;
        case 2: tag.setComments(value); break;
        default:
            tag.setLyrics(value);
            tag.setAlbum(value);
            break;
        }
        if (tag.UpdateID3Tags()) {
            clsID3 back;
            back.setFileName(path);
            check(back.ID3v2Exists());
            TagStore::forget();
            check(!before || TagStore::read(path));
            keep(data, size, path, Types[kind], true);
        } else {
            checkUntouched(path, bytes);
        }
    } else {
        TagAttributes tags;
        const int count = before ? int(before->attributes.size()) : 0;
        const int index = count ? pick % count : 0;
        int status = -1;
        switch (op) {
        case 0: status = tags.SetAttribute(path, 0, name, 1, value, 0); break;
        case 1: status = tags.ModifyAttribute(path, 0, index, 1, value, 0); break;
        case 2: status = tags.DeleteAttribute(path, 0, index); break;
        default: {
            QFile f(picture);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Png) == Png.size()) {
                f.close();
                status = tags.AddPictureAttribute(path, 0, QStringLiteral("WM/Picture"), picture,
                                                  QStringLiteral("image/png"), value, 3);
            }
            break;
        }
        }
        if (status == TagStore::Ok) {
            TagStore::forget();
            const auto after = TagStore::read(path);
            check(!before || after);
            if (op == 0 && after)
                check(holds(after, name, value));
            keep(data, size, path, Types[kind], false);
        } else {
            checkUntouched(path, bytes);
        }
    }
    QFile::remove(path);
    QFile::remove(picture);
    return 0;
}
