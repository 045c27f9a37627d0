// Feeds arbitrary bytes to the wave document as a WAV file (an anonymous
// in-memory file); what opens is edited, undone and measured.
#include "waveeditor/WaveDocument.h"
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
    WaveDocument doc;
    if (!doc.OpenFile(QStringLiteral("/proc/self/fd/%1").arg(fd)))
        return 0;
    const int64_t n = doc.SampleCount();
    doc.setSelectionStart(n / 3);
    volatile int level = doc.LevelAt();
    (void)level;
    doc.setSelectionEnd(n / 2);
    doc.setSelectionActive(true);
    doc.Cut();
    doc.Paste();
    doc.Normalize(98);
    doc.setSelectionActive(false);
    doc.Fade(0, 100);
    doc.Reverse();
    while (doc.WaveUndo()) {
    }
    return 0;
}
