#include "platform/StartupHeap.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr int Reserve = 16 << 20;          // more than the start-up uses
constexpr int DefaultTopPad = 128 << 10;   // the allocator's own
constexpr uintptr_t HugePage = 2 << 20;
} // namespace

void reserveStartupHeap()
{
    char *const before = static_cast<char *>(sbrk(0));
    if (before == reinterpret_cast<char *>(-1))
        return;
    // The next growth of the heap takes the whole reserve; blocks just under the size
    // that would be mapped on their own make it grow now.
    mallopt(M_TOP_PAD, Reserve);
    void *held[8] = {};
    for (void *&block : held) {
        block = std::malloc(100 << 10);
        if (static_cast<char *>(sbrk(0)) != before)
            break;
    }
    for (void *block : held)
        std::free(block);
    const auto from = (reinterpret_cast<uintptr_t>(before) + HugePage - 1) & ~(HugePage - 1);
    const auto to = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(HugePage - 1);
    // Nothing is touched yet: each huge page is faulted in once, when first used.
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

void endStartupHeap() { mallopt(M_TOP_PAD, DefaultTopPad); }

} // namespace platform
