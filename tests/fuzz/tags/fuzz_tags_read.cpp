// Feeds arbitrary bytes to the tag reader as an MP3 file (an anonymous in-memory file).
#include "tags/APicDecoder.h"
#include "tags/clsID3.h"
#include <QString>
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int fd = ::memfd_create("fuzz.mp3", 0);
    if (fd < 0)
        return 0;
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    clsID3 tags;
    tags.setFileName(QStringLiteral("/proc/self/fd/%1").arg(fd));
    volatile double sink = tags.Length() + tags.BitRate() + tags.FrameSize();
    (void)sink;
    // Picture entries are parsed too (not decoded: image codecs are not ours to fuzz).
    if (tags.AttachedPictures() && tags.AttachedPictures()->Count() > 0) {
        const QByteArray entry = tags.AttachedPictures()->Item(1);
        (void)entry.indexOf('\0');
    }
    return 0;
}
