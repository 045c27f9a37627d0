// The search for where a file's audio ends, on arbitrary bytes (those after the first),
// and on bytes made into a large file the way crafted ones are: the first byte's low six
// bits, when not zero, ask for that many 64 KiB of the input repeated; bit 6 then has each repetition state the
// bytes from its start to the end, less 8, at its offset 4 (as WavPack blocks do); the
// next two bytes say how many bytes of the rest stand once before the repetitions. Bit 7
// gives the search up at its read numbered by the last byte: it must read nothing more.
// The run's per-input limit catches a search that takes long on what it is given.
#include "../LayoutCovers.h"
#include "platform/AudioLayout.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class Bytes : public platform::audio::Source {
public:
    Bytes(const std::string &b, std::atomic<bool> *cancel, int cancelAt) : m_b(b), m_cancel(cancel), m_cancelAt(cancelAt) {}
    int readsAfter = 0;
    long long readAt(void *to, size_t n, int64_t at) override
    {
        look();
        const int64_t got = std::clamp<int64_t>(int64_t(m_b.size()) - at, 0, int64_t(n));
        memcpy(to, m_b.data() + at, size_t(got));
        return got;
    }
    const unsigned char *held(int64_t at, size_t n) override
    {
        look();
        return at >= 0 && at + int64_t(n) <= int64_t(m_b.size()) ? reinterpret_cast<const unsigned char *>(m_b.data()) + at
                                                                 : nullptr;
    }

private:
    void look()
    {
        if (m_cancel->load()) ++readsAfter;
        else if (m_cancelAt >= 0 && m_reads++ == m_cancelAt) m_cancel->store(true);
    }
    const std::string &m_b;
    std::atomic<bool> *m_cancel;
    int m_cancelAt, m_reads = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string file;
    const int mode = size > 0 ? data[0] : 0;
    const int cancelAt = (mode & 0x80) && size > 1 ? data[size - 1] : -1;
    if ((mode & 0x3F) && size >= 3) {
        const size_t headBytes = std::min<size_t>(size_t(data[1] | data[2] << 8), size - 3);
        const std::string head(reinterpret_cast<const char *>(data) + 3, headBytes);
        const std::string unit(reinterpret_cast<const char *>(data) + 3 + headBytes, size - 3 - headBytes);
        const size_t total = size_t(mode & 0x3F) << 16;
        file = head;
        while (!unit.empty() && file.size() < total) file += unit.substr(0, total - file.size());
        if ((mode & 0x40) && !unit.empty())
            for (size_t p = head.size(); p + 8 <= file.size(); p += unit.size()) {
                const uint32_t v = uint32_t(file.size() - p - 8);
                for (int i = 0; i < 4; ++i) file[p + 4 + size_t(i)] = char(v >> (8 * i));
            }
    } else if (size > 0) {
        file.assign(reinterpret_cast<const char *>(data) + 1, size - 1);
    }
    std::atomic<bool> cancel{false};
    Bytes source(file, &cancel, cancelAt);
    const platform::audio::Layout l = platform::audio::find(-1, int64_t(file.size()), source, &cancel);
    abortUnlessLayoutCovers(l, int64_t(file.size()));
    // Given up: nothing read after, and the layout says so.
    if (cancel.load() && (source.readsAfter != 0 || !l.readFailed)) std::abort();
    return 0;
}
