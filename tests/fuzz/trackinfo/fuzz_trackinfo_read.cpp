// Feeds arbitrary bytes to the readers behind the track panel. The first byte
// chooses the file type (by the name's extension, as the readers decide it);
// the rest is the file.
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"
#include "trackinfo/M4AMetadata.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

// TagLib and Qt make many small allocations per input; a smaller quarantine keeps
// the sanitizer's own memory well under the run's limit.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const char *const Types[] = {"mp3", "wma", "m4a", "mp4", "flac", "ogg", "wav", "mp2"};
    const char *type = Types[data[0] % (sizeof Types / sizeof *Types)];
    const QString path = QDir::temp().filePath(QStringLiteral("fuzz-trackinfo-%1.%2").arg(::getpid()).arg(type));
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    }
    TagStore::forget();
    if (const auto snap = TagStore::read(path)) {
        volatile qsizetype sink = 0;
        for (const TagAttribute &a : snap->attributes)
            sink = sink + a.text.size() + a.bytes.size();
    }
    TagHolder::instance()->ReadTagFile(path);
    const M4AMetadata m = readM4AMetadata(path);
    (void)m;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    (void)mp4box::appendedLyrics(buffer);
    (void)mp4box::storedGenre(buffer);
    QFile::remove(path);
    return 0;
}
