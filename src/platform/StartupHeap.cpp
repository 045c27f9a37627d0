#include "platform/StartupHeap.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr size_t Block = 7 << 20;
constexpr uintptr_t HugePage = 2 << 20;
} // namespace

void reserveStartupHeap()
{
    // A large block, mapped apart and freed, raises the allocator's own limits to its
    // size, as a program's first large free does: blocks up to 8 MB come from the heap
    // from now on, and the heap keeps up to 16 MB free at its top.
    // (volatile: a block freed unused would otherwise not be asked for at all)
    void *volatile large = std::malloc(size_t(8) << 20);
    std::free(large);
    char *const before = static_cast<char *>(sbrk(0));
    if (before == reinterpret_cast<char *>(-1))
        return;
    // Two blocks under that size grow the heap in one step; freed, they stay its free top.
    void *volatile a = std::malloc(Block);
    void *volatile b = std::malloc(Block);
    std::free(b);
    std::free(a);
    const auto from = (reinterpret_cast<uintptr_t>(before) + HugePage - 1) & ~(HugePage - 1);
    const auto to = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(HugePage - 1);
    // Nothing is touched yet: each huge page is faulted in once, when first used.
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

} // namespace platform
