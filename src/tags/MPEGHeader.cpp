#include "tags/MPEGHeader.h"
#include "platform/AudioLayout.h"
#include "tags/TagFile.h"
#include "tags/clsID3.h"
#include <cctype>
#include <cmath>
#include <cstring>

namespace tags::detail {

namespace {

constexpr qint64 kBlock = 20480;
constexpr int kProbe = 156;   // bytes read after a sync byte
constexpr qint64 kFirstRead = FirstFrameReach;

quint32 be(const quint8 *p, int n)
{
    quint32 v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// A count read as a signed 32-bit number; a negative one means nothing.
qint32 count32(const quint8 *p) { return qMax<qint32>(0, qint32(be(p, 4))); }

bool rejected(quint8 h1, quint8 h2, quint8 h3)
{
    const int version = (h1 >> 3) & 3, layer = (h1 >> 1) & 3;
    const int bitrate = h2 >> 4, rate = (h2 >> 2) & 3, emphasis = h3 & 3;
    return version == 1 || layer == 0 || rate == 3 || bitrate == 0 || bitrate == 15 || emphasis == 2;
}

void readVbr(MpegFirstFrame &m, const quint8 *c)
{
    // c[i] is the byte at f + 1 + i; missing bytes are zero.
    const bool mpeg1 = ((m.h1 >> 3) & 3) == 3, mono = (m.h3 >> 6) == 3;
    const int side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const int x = 3 + side;
    char tag[5] = {};
    for (int i = 0; i < 4; ++i) tag[i] = char(std::tolower(c[x + i]));
    const bool xing = std::strcmp(tag, "xing") == 0;
    if (xing || std::strcmp(tag, "info") == 0) {
        m.vbr = xing;
        const int flags = c[x + 7] & 0x0F;
        int off = x + 8;
        qint64 size = 8;
        if (flags & 1) { m.vbrFrames = count32(c + off); off += 4; size += 4; }
        if (flags & 2) { m.vbrBytes = count32(c + off); off += 4; size += 4; }
        if (flags & 4) size += 100;
        if (flags & 8) size += 4;
        m.audioBytes -= size;
    }
    for (int i = 0; i < 4; ++i) tag[i] = char(std::tolower(c[35 + i]));
    if (std::strcmp(tag, "vbri") == 0) {
        m.vbr = true;
        m.vbrBytes = count32(c + 45);
        m.vbrFrames = count32(c + 49);
        m.vbriEntries = qint32(be(c + 53, 2));
        m.vbriEntrySize = qint32(be(c + 57, 2));
        m.audioBytes -= qint64(m.vbriEntries) * m.vbriEntrySize + 26;
    }
}

} // namespace

MpegFirstFrame FindFirstFrame(const ReadOnlyFile &file, qint64 start, qint64 end)
{
    MpegFirstFrame m;
    m.audioBytes = end;
    if (start < 0)
        start = 0;
    // A block plus the probe bytes of a sync byte near its end.
    QByteArray buffer(kBlock + kProbe + 1, Qt::Uninitialized);
    auto *d = reinterpret_cast<quint8 *>(buffer.data());
    for (qint64 block = start; block < end; block += kBlock) {
        const qint64 blockLen = qMin(kBlock, end - block);
        qint64 want = qMin<qint64>(blockLen + kProbe, end - block);
        // The frame mostly follows the tag at once: the first block is read in two steps,
        // a small one first, and the rest only when the scan gets that far.
        qint64 got = file.readInto(block, buffer.data(), block == start ? qMin(kFirstRead, want) : want);
        if (got <= 0)
            break;
        const auto readRest = [&] {
            const qint64 more = file.readInto(block + got, buffer.data() + got, want - got);
            if (more < want - got)
                want = got + qMax<qint64>(more, 0);   // the file ended early
            got += qMax<qint64>(more, 0);
        };
        qint64 p = 0;
        for (;;) {
            const qint64 scanEnd = qMin(blockLen, got);
            const void *hit = p < scanEnd ? std::memchr(d + p, 0xFF, size_t(scanEnd - p)) : nullptr;
            if (!hit) {
                if (got >= want)
                    break;
                p = qMax(p, scanEnd);
                readRest();
                continue;
            }
            const qint64 i = static_cast<const quint8 *>(hit) - d;
            // A header's probe bytes must all be in before it is judged.
            if (i + kProbe >= got && got < want) {
                readRest();
                continue;
            }
            quint8 probe[kProbe] = {};
            const qint64 avail = qMin<qint64>(kProbe, got - i - 1);
            if (avail > 0)
                std::memcpy(probe, d + i + 1, size_t(avail));
            if (probe[0] < 0xE0) {
                p = i + 1;
                continue;
            }
            if (rejected(probe[0], probe[1], probe[2])) {
                p = i + 4;
                continue;
            }
            const qint64 f = block + i;
            m.h1 = probe[0];
            m.h2 = probe[1];
            m.h3 = probe[2];
            m.position = f + 5;
            m.audioBytes = end - f - 5;
            readVbr(m, probe);
            return m;
        }
    }
    return m;
}

} // namespace tags::detail

// --- the MPEG properties of clsID3 -------------------------------------------------

namespace {

int versionBits(quint8 h1) { return (h1 >> 3) & 3; }

// A known layer's index of 15 is no bit rate.
int kbitTable(int versionBitsValue, int layer, int index)
{
    const bool known = versionBitsValue != 1 && layer != 0;
    return known && (index & 15) == 15 ? -1 : platform::audio::mpeg::kbps(versionBitsValue, layer, index);
}

double safeDiv(double a, double b)
{
    if (b == 0.0)
        return 0.0;
    const double r = a / b;
    return std::isfinite(r) ? r : 0.0;
}

} // namespace

int clsID3::Layer() const { return (m_h1 >> 1) & 3; }

int clsID3::Padding() const
{
    if (!(m_h2 & 0x02))
        return 0;
    return Layer() == 3 ? 4 : 1;
}

int clsID3::MPEGVersion() const
{
    switch (versionBits(m_h1)) {
    case 3: return 2;
    case 2: return 3;
    case 0: return 0;
    default: return 1;
    }
}

int clsID3::ChannelMode() const { return m_h3 >> 6; }

int clsID3::Encoding() const { return m_vbr ? 1 : 0; }

int clsID3::SamplingRateFrequency() const
{
    const int rate = platform::audio::mpeg::sampleRate(versionBits(m_h1), (m_h2 >> 2) & 3);
    return rate > 0 ? rate : -1;
}

int clsID3::FrameSamples() const
{
    switch (Layer()) {
    case 3: return 384;
    case 2: return 1152;
    case 1: return versionBits(m_h1) == 3 ? 1152 : 576;
    default: return 0;
    }
}

double clsID3::BitRate() const
{
    if (m_vbr) {
        const double frameSize = FrameSize(), length = Length();
        // A frame carries FrameSamples samples: 1152 for MPEG-1 Layer III, 576 for
        // MPEG-2 and 2.5 Layer III, so the divisor follows the frame, not a fixed 144.
        if (frameSize != 0.0 || !(length > 0.0))
            return safeDiv(frameSize * SamplingRateFrequency() * 8.0, double(FrameSamples()));
        return safeDiv(double(m_audioBytes), length) * 8.0;
    }
    return 1000.0 * kbitTable(versionBits(m_h1), Layer(), m_h2 >> 4);
}

double clsID3::FrameSize() const
{
    if (m_vbr)
        return safeDiv(double(m_vbrBytes), double(m_vbrFrames));
    return safeDiv(FrameSamples() / 8.0 * BitRate(), SamplingRateFrequency()) + Padding();
}

double clsID3::Length() const
{
    if (m_vbr)
        return safeDiv(double(m_vbrFrames) * FrameSamples(), SamplingRateFrequency());
    return safeDiv(double(m_audioBytes), BitRate()) * 8.0;
}
