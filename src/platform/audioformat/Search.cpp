// The search: the framing from the start of the audio, the tags from the end, and where
// the audio ends between them, every look counted against the search's bound.
#include "platform/AudioLayout.h"
#include "platform/OpenRegular.h"
#include "platform/audioformat/Finder.h"

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::audio {

using namespace detail;

int64_t Reader::fresh(int64_t from, int64_t to)
{
    if (to <= from) return 0;
    int64_t n = to - from;
    // The spans this one meets become one with it.
    auto first = std::lower_bound(looked.begin(), looked.end(), from,
                                  [](const std::pair<int64_t, int64_t> &span, int64_t at) { return span.second < at; });
    auto past = first;
    for (; past != looked.end() && past->first <= to; ++past) {
        n -= std::max<int64_t>(0, std::min(past->second, to) - std::max(past->first, from));
        from = std::min(from, past->first), to = std::max(to, past->second);
    }
    looked.insert(looked.erase(first, past), {from, to});
    return n;
}

int64_t Reader::zerosFrom(int64_t lower, int64_t end)
{
    for (const auto &[at, from] : zeroRuns)
        if (at == end) return from;
    // Back a step at a time, each larger than the last: most files end in no zero.
    int64_t from = end;
    for (int64_t step = 256; from > lower; step = std::min<int64_t>(step * 8, 1 << 20)) {
        const int64_t at = std::max(lower, from - step);
        const Bytes b = bytes(at, from);
        if (b.empty()) return -1;
        int64_t last = int64_t(b.size());   // past the last byte that is no zero
        for (uint64_t w = 0; last >= 8 && (memcpy(&w, b.data() + last - 8, 8), w == 0);) last -= 8;
        while (last > 0 && b[size_t(last - 1)] == 0) --last;
        if (!spend((fresh(at + last, from) + ZeroShare - 1) / ZeroShare)) return -1;
        from = at + last;
        if (last > 0) break;
    }
    zeroRuns.push_back({end, from});
    return from;
}

bool SpansBack::next()
{
    if (m_last) return false;
    prev = from;
    const int64_t doubled = std::max(m_lower, m_top - m_span);
    m_span *= 2;
    from = std::max(doubled, prev - m_r.budget * 3 / 4);
    m_last = from == m_lower || from > doubled;
    return from < prev && m_r.spendSpan(from, m_top);
}

const TailBlock *Layout::block(TailBlock::Kind kind) const
{
    for (const TailBlock &b : tail)
        if (b.kind == kind) return &b;
    return nullptr;
}

const TailBlock *Layout::last(std::initializer_list<TailBlock::Kind> kinds) const
{
    for (auto b = tail.rbegin(); b != tail.rend(); ++b)
        if (std::find(kinds.begin(), kinds.end(), b->kind) != kinds.end()) return &*b;
    return nullptr;
}

Layout Layout::from(int64_t start) const
{
    Layout l = *this;
    if (tail.empty() || tail.front().at >= start) return l;
    l.tail.erase(l.tail.begin(), std::find_if(l.tail.begin(), l.tail.end(), [start](const TailBlock &b) { return b.at >= start; }));
    l.tagsStart = l.tail.empty() ? size : l.tail.front().at;
    l.audioEnd = l.tagsStart;
    l.lastFrameShort = false;
    return l;
}

bool KeptReads::keep(int64_t at, size_t n)
{
    Kept k{at, 0, std::unique_ptr<unsigned char[]>(new unsigned char[std::max<size_t>(n, 1)])};
    const long long got = platform::readAt(m_fd, k.bytes.get(), n, at);
    if (got < 0) return false;
    k.size = size_t(got);
    m_kept.push_back(std::move(k));
    return true;
}

const unsigned char *KeptReads::held(int64_t at, size_t n)
{
    for (const Kept &k : m_kept)
        if (at >= k.at && at + int64_t(n) <= k.at + int64_t(k.size)) return k.bytes.get() + (at - k.at);
    return nullptr;
}

long long KeptReads::readAt(void *to, size_t n, int64_t at)
{
    if (const unsigned char *b = held(at, n)) {
        if (n > 0) memcpy(to, b, n);
        return (long long)n;
    }
    return platform::readAt(m_fd, to, n, at);
}

namespace {
Layout findWith(Reader &r, int64_t size);
} // namespace

Layout find(int fd, int64_t size, const std::atomic<bool> *cancel)
{
    Reader r{fd, nullptr, cancel};
    return findWith(r, size);
}

Layout find(int fd, int64_t size, Source &source, const std::atomic<bool> *cancel)
{
    Reader r{fd, &source, cancel};
    return findWith(r, size);
}

namespace {

Layout findWith(Reader &r, int64_t size)
{
    Layout l;
    l.size = size;
    l.audioStart = afterHeadTags(r, size);
    const Shape shape = l.audioStart < size ? shapeOf(r, l.audioStart, size) : Shape{};
    l.framing = shape.stream.framing;
    // No tag starts before the audio does.
    const int64_t from = std::max(l.audioStart, shape.stream.lower);
    std::vector<Candidate> found = peel(r, size, from);
    // Samples that run to wherever the file ends stop at an ID3v2 tag that runs to its
    // end: the audio and the tags before it end where it starts.
    int64_t end = size;
    Candidate last;
    const bool lastTag = l.framing == Framing::Pcm && found.empty() && id3v2Before(r, from, size, last);
    if (lastTag) {
        end = last.block.at;
        found = peel(r, end, from);
    }
    // How many of the tags found, from the end, are taken.
    size_t taken = 0;
    int64_t shortAt = -1;
    int64_t wholeEnd = -1;   // the last whole frame's end, where what follows is no tag
    auto takeTextLike = [&found, &taken] {
        while (taken < found.size() && found[taken].plausible) ++taken;
    };
    if (shape.statedEnd >= 0) {
        // A container that states where its audio ends: what lies past it is no audio.
        const int64_t container = std::max(shape.chainEnd, shape.statedEnd);
        while (taken < found.size() && found[taken].block.at >= std::min(container, end)) ++taken;
        // Where the container does not end at the tags taken, one that stands whole where
        // it states its bytes says the file was cut short and then tagged (where it states
        // audio, that the audio was); it is taken only where its structure says so beyond
        // three bytes.
        if (container != (taken > 0 ? found[taken - 1].block.at : end))
            while (taken < found.size() && found[taken].block.at < container && found[taken].plausible) {
                if (found[taken].block.at < shape.statedEnd) l.cutUnderTags = true;
                ++taken;
            }
    } else if (l.framing == Framing::Pcm) {
        // Samples end anywhere (a quarter of all places end a sample frame): the tags are
        // taken by their own structure, an ID3v1 tag where its fields read as a tagger
        // fills them; the samples end at the last whole sample frame before them.
        while (taken < found.size() && found[taken].written) ++taken;
        streamEnd(r, shape.stream, taken > 0 ? found[taken - 1].block.at : end, shortAt);
    } else if (l.framing != Framing::Unknown) {
        // A stream of frames: a tag is taken only where the last whole frame ends at it,
        // or the frame cut short that follows it.
        std::vector<int64_t> ends{end};
        for (const Candidate &c : found) ends.push_back(c.block.at);
        // How the stream ends at each, looked for once.
        std::vector<std::pair<End, int64_t>> seen(ends.size(), {End::None, -2});
        auto deepest = [&](End want) {
            for (size_t i = ends.size(); i-- > 0;) {
                if (seen[i].second == -2) {
                    seen[i].second = -1;
                    seen[i].first = streamEnd(r, shape.stream, ends[i], seen[i].second);
                }
                if (seen[i].first == want) {
                    taken = i;
                    shortAt = seen[i].second;
                    return true;
                }
            }
            return false;
        };
        // Nothing of the framing found at any of them (bytes that are no frame before
        // the tags): the tags are taken as they stand, and the audio ends with the last
        // whole frame before them.
        if (!deepest(End::Exact) && !deepest(End::Short)) {
            shortAt = -1;
            takeTextLike();
            int64_t at = -1;
            const End e = streamBefore(r, shape.stream, taken > 0 ? found[taken - 1].block.at : end, at);
            if (e == End::Exact) wholeEnd = at;
            else if (e == End::Short) shortAt = at;
        }
    } else {
        takeTextLike();
    }
    l.tagsStart = taken > 0 ? found[taken - 1].block.at : end;
    for (size_t i = taken; i-- > 0;) l.tail.push_back(found[i].block);
    if (lastTag) l.tail.push_back(last.block);
    // The container's frames run past what is left of them: the last ends short.
    if (shape.statedEnd > l.tagsStart) {
        const auto after = std::upper_bound(shape.frameStarts.begin(), shape.frameStarts.end(), l.tagsStart);
        if (after != shape.frameStarts.begin() && *(after - 1) < l.tagsStart) shortAt = *(after - 1);
    }
    // A container that states where it ends ends its audio there, whatever bytes follow.
    if (shape.statedEnd >= 0 && std::max(shape.chainEnd, shape.statedEnd) < l.tagsStart)
        wholeEnd = std::max(shape.chainEnd, shape.statedEnd);
    // ASF packets that stop before the data object states (bytes that fill the place of
    // those cut off): the audio ends before the packet the cut falls in.
    if (shape.packetsTo >= 0 && shape.packetsTo < (wholeEnd >= 0 ? wholeEnd : l.tagsStart)) wholeEnd = shape.packetsTo;
    // What follows the last whole frame or the container may be an ID3v2 tag without a
    // footer, its stated bytes reaching to the tags after it (or the file's end).
    Candidate tag;
    if (shortAt < 0 && wholeEnd >= 0 && wholeEnd < l.tagsStart && id3v2At(r, wholeEnd, l.tagsStart, tag)) {
        l.tail.insert(l.tail.begin(), tag.block);
        l.tagsStart = wholeEnd;
    }
    l.audioEnd = shortAt >= 0 ? shortAt : wholeEnd >= 0 ? wholeEnd : l.tagsStart;
    l.lastFrameShort = shortAt >= 0 || (shape.statedEnd >= 0 && shape.statedEnd > l.audioEnd);
    // FLAC tells a frame cut short from one damaged by its checksum alone: it is damaged.
    l.lastFrameDamaged = shortAt >= 0 && l.framing == Framing::Flac;
    if (l.framing == Framing::Mpeg) mpegStated(r, shape.stream.lower, l);
    if (l.framing == Framing::Asf && shape.samples > 0) {
        l.statedSamples = shape.samples;
        l.statedRate = shape.pcmRate;
    }
    if (l.framing == Framing::Chunks && shape.pcmRate > 0) {
        l.statedSamples = (shape.statedEnd - shape.stream.lower) / shape.stream.blockAlign;
        l.statedRate = shape.pcmRate;
    }
    l.readFailed = r.stopped();
    return l;
}

} // namespace

Layout find(const std::string &path, const std::atomic<bool> *cancel)
{
    struct stat st{};
    const int fd = openRegularForReading(path.c_str(), nullptr, &st);
    if (fd < 0) {
        Layout l;
        l.readFailed = true;
        return l;
    }
    Layout l = find(fd, st.st_size, cancel);
    ::close(fd);
    return l;
}

} // namespace platform::audio
