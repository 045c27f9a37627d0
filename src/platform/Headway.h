#pragma once
// The headway of a worker: the new ground its work covers, counted as it goes, for a
// watch on another thread that tells a worker getting on from one going round on the
// spot (the converter server's word that its conversion works). New ground is:
//   - bytes of a file read for the first time: a read of bytes the worker has read
//     before adds nothing, however often it comes, whichever descriptor or open of
//     the file it comes through;
//   - samples decoded;
//   - bytes written to a file.
// What the worker merely spends (its time, its memory, its words on a pipe) is none.
// A thread counts into the ledger a Scope gave it; one given none counts nothing,
// and the readers and writers that count cost it a test of one pointer.
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::headway {

class Ledger {
public:
    // All the ground counted so far: it only ever grows. Any thread may read it.
    int64_t ground() const { return m_ground.load(std::memory_order_relaxed); }

    // The bytes [at, at + n) of the file (device, inode) were read: counts those of
    // them never read before. Only the thread that works for the ledger calls it.
    void read(uint64_t device, uint64_t inode, int64_t at, int64_t n);
    // Samples decoded or bytes written: counted whole.
    void add(int64_t n);

private:
    struct File {
        uint64_t device = 0, inode = 0;
        std::vector<std::pair<int64_t, int64_t>> spans;   // read so far: sorted, apart
    };
    File &file(uint64_t device, uint64_t inode);

    std::atomic<int64_t> m_ground{0};
    std::vector<File> m_files;
};

// While it lives, the calling thread counts into ledger.
class Scope {
public:
    explicit Scope(Ledger &ledger);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    Ledger *m_outer;
};

// Whether the calling thread counts into a ledger.
bool counting();
// What the calling thread's work covered (nothing when it counts into no ledger).
// A read of fd: at its offset, or where the descriptor stood before the read when
// at is negative.
void read(int fd, int64_t at, int64_t n);
void read(uint64_t device, uint64_t inode, int64_t at, int64_t n);
void decoded(int64_t samples);
void written(int64_t bytes);

} // namespace platform::headway
