#include "platform/Headway.h"

#include <algorithm>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::headway {

namespace {
thread_local Ledger *t_ledger = nullptr;

// A reader that hops about (a crafted file's seeks) would keep a span for every hop:
// past this many, the two nearest spans become one, and the bytes between them count
// as read. A worker that comes back to those bytes is heard less, never more.
constexpr size_t kMaxSpans = 512;
// The files one conversion reads are a handful; past this many the first one named
// is forgotten.
constexpr size_t kMaxFiles = 64;
} // namespace

Ledger::File &Ledger::file(uint64_t device, uint64_t inode)
{
    for (File &f : m_files)
        if (f.device == device && f.inode == inode) return f;
    if (m_files.size() >= kMaxFiles) m_files.erase(m_files.begin());
    m_files.push_back(File{device, inode, {}});
    return m_files.back();
}

void Ledger::read(uint64_t device, uint64_t inode, int64_t at, int64_t n)
{
    if (at < 0 || n <= 0) return;
    const int64_t to = n > std::numeric_limits<int64_t>::max() - at ? std::numeric_limits<int64_t>::max() : at + n;
    auto &spans = file(device, inode).spans;
    // The first span that ends at or after the read's start: it and those after it
    // that start at or before the read's end overlap or touch it, and join it.
    auto first = std::lower_bound(spans.begin(), spans.end(), at,
                                  [](const std::pair<int64_t, int64_t> &s, int64_t v) { return s.second < v; });
    int64_t fresh = to - at, from = at, end = to;
    auto last = first;
    for (; last != spans.end() && last->first <= to; ++last) {
        fresh -= std::max<int64_t>(0, std::min(last->second, to) - std::max(last->first, at));
        from = std::min(from, last->first);
        end = std::max(end, last->second);
    }
    spans.insert(spans.erase(first, last), {from, end});
    if (spans.size() > kMaxSpans) {
        size_t nearest = 0;
        for (size_t i = 1; i + 1 < spans.size(); ++i)
            if (spans[i + 1].first - spans[i].second < spans[nearest + 1].first - spans[nearest].second) nearest = i;
        spans[nearest].second = spans[nearest + 1].second;
        spans.erase(spans.begin() + std::ptrdiff_t(nearest) + 1);
    }
    add(fresh);
}

void Ledger::add(int64_t n)
{
    if (n > 0) m_ground.fetch_add(n, std::memory_order_relaxed);
}

Scope::Scope(Ledger &ledger) : m_outer(t_ledger) { t_ledger = &ledger; }

Scope::~Scope() { t_ledger = m_outer; }

bool counting() { return t_ledger != nullptr; }

void read(int fd, int64_t at, int64_t n)
{
    if (!t_ledger || n <= 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0) return;
    if (at < 0) {
        const off_t now = ::lseek(fd, 0, SEEK_CUR);
        if (now < 0) return;   // a pipe: no ground to tell
        at = int64_t(now) - n;
    }
    t_ledger->read(uint64_t(st.st_dev), uint64_t(st.st_ino), at, n);
}

void read(uint64_t device, uint64_t inode, int64_t at, int64_t n)
{
    if (t_ledger) t_ledger->read(device, inode, at, n);
}

void decoded(int64_t samples)
{
    if (t_ledger) t_ledger->add(samples);
}

void written(int64_t bytes)
{
    if (t_ledger) t_ledger->add(bytes);
}

} // namespace platform::headway
