// Feeds arbitrary bytes to the WAV chunk walker (as a file) and to the cue-sheet reader.
#include "burner/BurnJob.h"
#include "burner/WavTrack.h"
#include <QString>
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int fd = ::memfd_create("fuzz.wav", 0);
    if (fd < 0)
        return 0;
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    burner::WavLayout w;
    QString why;
    if (burner::readWavLayout(path, w, why)) {
        // What was found must lie inside the file, and reading it must end.
        if (w.dataOffset < 0 || w.dataBytes < 0 || w.dataOffset + w.dataBytes > qint64(size))
            __builtin_trap();
        burner::TrackReader r;
        char buffer[65536];
        if (r.open(path, w))
            while (r.read(buffer, sizeof buffer) > 0) {
            }
    }
    const std::vector<qint64> starts =
        burner::cueStarts(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)), "disc.bin");
    for (size_t i = 1; i < starts.size(); ++i)
        (void)(starts[i] - starts[i - 1]);
    return 0;
}
