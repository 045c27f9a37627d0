// The converter's looks at a source before FFmpeg opens it (the protected-WMA and
// truncated-WAV checks, the container signatures, the walk over an Ogg file's pages,
// the layout of the audio and the tags after it)
// on arbitrary bytes as the source file. The first byte, when
// present, picks a file size the check is told apart from the real one.
#include "converter/SourceChecks.h"
#include "../LayoutCovers.h"
#include "platform/AudioLayout.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_source_prechecks-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        std::atexit([] { unlink(path.c_str()); });
        return std::string(name);
    }();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written)
        return 0;
    volatile bool sink = conv::asfHeaderHasDrm(path);
    sink = conv::knownContainerStart(path);
    const platform::audio::Layout l = platform::audio::find(path);
    abortUnlessLayoutCovers(l, int64_t(size));
    sink = conv::wavDataMissing(path, l.audioEnd);
    sink = conv::oggDamaged(path, int64_t(size), l.audioEnd, nullptr);
    if (size > 0) {
        sink = conv::wavDataMissing(path, int64_t(size) - data[0]);
        sink = conv::oggDamaged(path, int64_t(size) - data[0], l.audioEnd, nullptr);
    }
    (void)sink;
    return 0;
}
