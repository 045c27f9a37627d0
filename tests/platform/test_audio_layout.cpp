// Where a file's audio ends and which tags follow it: the tags programs append taken in
// any order, but only where the audio's own framing ends at them; audio that happens to
// spell a tag stays audio, a last frame cut short is told, a container that states
// more audio than lies before its tags is told.
#include "platform/AudioLayout.h"
#include "platform/OpenRegular.h"

#include "common/AudioShapes.h"
#include "common/TestDirs.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include <unistd.h>

using platform::audio::Framing;
using platform::audio::Layout;
using platform::audio::TailBlock;

namespace {

QByteArray le32(quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); }

QByteArray syncsafe(int n)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((n >> (21 - 7 * i)) & 0x7F);
    return b;
}

bool write(const QString &path, const QByteArray &b)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size();
}

QString kinds(const Layout &l)
{
    static const char *names[] = {"id3v1", "lyrics3v1", "lyrics3v2", "ape", "id3v2"};
    QStringList out;
    for (const TailBlock &b : l.tail) out << names[b.kind];
    return out.join(", ");
}

// The tail's blocks follow one another from tagsStart to the end of the file.
void expectTailCovers(const Layout &l)
{
    int64_t at = l.tagsStart;
    for (const TailBlock &b : l.tail) {
        EXPECT_EQ(b.at, at);
        at = b.end();
    }
    EXPECT_EQ(at, l.size);
}

// A stereo 16-bit tone, the same bytes every run (sox dithers with a fixed seed).
bool writeTone(const QString &path, const QString &seconds, const QStringList &tones = {"sine", "440", "sine", "660"})
{
    int rc = -1;
    runTool("sox", QStringList{"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", seconds} + tones, &rc);
    return rc == 0 && QFile::exists(path);
}

// A file's bytes held in memory, as the tag readers hand them to the finder.
class Held : public platform::audio::Source {
public:
    explicit Held(const QByteArray &b) : m_b(b) {}
    long long readAt(void *to, size_t n, int64_t at) override
    {
        const int64_t got = std::clamp<int64_t>(m_b.size() - at, 0, int64_t(n));
        if (got > 0) memcpy(to, m_b.constData() + at, size_t(got));
        return got;
    }
    const unsigned char *held(int64_t at, size_t n) override
    {
        return at >= 0 && at + int64_t(n) <= m_b.size() ? reinterpret_cast<const unsigned char *>(m_b.constData()) + at : nullptr;
    }

private:
    const QByteArray &m_b;
};

// A FLAC stream no encoder writes but any decoder reads: blocks of 192, 100, 1000 and
// 4096 samples numbered by sample (variable block size), the rate and sample size left
// to STREAMINFO, and subframes of every kind the encoders seldom choose: residuals in
// escaped partitions (0, 9, 16 and 17 raw bits), 5-bit Rice parameters up to 30,
// wasted bits under verbatim samples, a constant block.
const char *kCraftedFlac = R"(import sys
def crc(data, poly, width):
    c, top, mask = 0, 1 << (width - 1), (1 << width) - 1
    for x in data:
        c ^= x << (width - 8)
        for _ in range(8):
            c = ((c << 1) ^ poly) & mask if c & top else (c << 1) & mask
    return c
class Bits:
    def __init__(self): self.v, self.n = 0, 0
    def put(self, n, x): self.v, self.n = (self.v << n) | (x & ((1 << n) - 1)), self.n + n
    def rice(self, k, r):
        u = 2 * r if r >= 0 else -2 * r - 1
        self.put((u >> k) + 1, 1)
        self.put(k, u)
    def bytes(self):
        self.put(-self.n % 8, 0)
        return self.v.to_bytes(self.n // 8, 'big')
def utf8(n):
    if n < 0x80: return bytes([n])
    k = next(k for k in range(2, 8) if n < 1 << (5 * k + 1 if k < 7 else 36))
    out = [0x80 | (n >> 6 * i) & 0x3F for i in range(k - 1)][::-1]
    return bytes([(0xFF00 >> k) & 0xFF | n >> 6 * (k - 1)] + out)
def alternating(count, v): return [v if i % 2 else -v for i in range(count)]
def residual(b, method, parts):
    b.put(2, method)
    b.put(4, {1: 0, 2: 1, 4: 2, 8: 3}[len(parts)])
    for param, raw, values in parts:
        if param is None:
            b.put(4 + method, (1 << (4 + method)) - 1)
            b.put(5, raw)
            for v in values: b.put(raw, v)
        else:
            b.put(4 + method, param)
            for v in values: b.rice(param, v)
def fixed1(b, size):
    per = size // 4
    b.put(8, 0b00010010); b.put(16, 100)
    residual(b, 0, [(None, 9, alternating(per - 1, 200)), (None, 0, [0] * per),
                    (3, 0, alternating(per, 5)), (None, 16, alternating(per, 1000))])
def verbatimWasted(b, size):
    b.put(8, 0b00000011); b.put(3, 0b001)
    for v in alternating(size, 1000): b.put(13, v)
def constant(b, size):
    b.put(8, 0); b.put(16, -7)
def lpc3(b, size):
    per = size // 8
    b.put(8, 0b01000100)
    for v in (3, -2, 1): b.put(16, v)
    b.put(4, 11); b.put(5, 9)
    for c in (256, 0, 0): b.put(12, c)
    parts = [(None, 17, alternating(per - 3, 20000)), (20, 0, alternating(per, 3000)), (None, 0, [0] * per)]
    parts += [(k, 0, alternating(per, 40)) for k in (0, 2, 5, 9, 30)]
    residual(b, 1, parts)
frames, sample, sizes = b'', 0, []
for round in range(3):
    for size, code, body in [(192, 1, fixed1), (100, 6, verbatimWasted), (1000, 7, constant), (4096, 12, lpc3)]:
        head = bytes([0xFF, 0xF9, code << 4, 0]) + utf8(sample)
        head += bytes([size - 1]) if code == 6 else (size - 1).to_bytes(2, 'big') if code == 7 else b''
        head += bytes([crc(head, 0x07, 8)])
        b = Bits(); body(b, size)
        frame = head + b.bytes()
        frames += frame + crc(frame, 0x8005, 16).to_bytes(2, 'big')
        sample += size
        sizes.append(len(frame) + 2)
info = Bits()
for n, v in ((16, 100), (16, 4096), (24, min(sizes)), (24, max(sizes)), (20, 44100), (3, 0), (5, 15), (36, sample),
             (64, 0), (64, 0)):
    info.put(n, v)
open(sys.argv[1], 'wb').write(b'fLaC' + bytes([0x80, 0, 0, 34]) + info.bytes() + frames)
)";

} // namespace

// Bytes no framing tells apart (what no known container or stream starts as): the tags
// are taken by their structure, an ID3v1 tag only where it holds text; bytes that only
// look like the start of a tag, or a tag that would reach into the tag before the
// audio, are audio.
TEST(AudioLayout, TagsAfterAudioOfNoKnownFramingTakenInAnyOrder)
{
    const QByteArray v1 = "TAG" + QByteArray(125, 'v');
    const QByteArray lyrics = "LYRICSBEGIN" + QByteArray("IND00002") + "10";
    const QByteArray lyrics3 = lyrics + QByteArray::number(lyrics.size()).rightJustified(6, '0') + "LYRICS200";
    const QByteArray lyrics1 = "LYRICSBEGINsome words[LF]LYRICSEND";
    auto ape = [&](bool header) {
        const QByteArray item = le32(4) + le32(0) + "Title" + QByteArray(1, '\0') + "Song";
        auto block = [&](quint32 flags) { return "APETAGEX" + le32(2000) + le32(item.size() + 32) + le32(1) + le32(flags) + QByteArray(8, '\0'); };
        return (header ? block(0xA0000000) : QByteArray()) + item + block(header ? 0x80000000 : 0);
    };
    const QByteArray frame = "TIT2" + syncsafe(5) + QByteArray(2, '\0') + QByteArray(1, '\0') + "Song";
    const QByteArray id3 = QByteArray("ID3\x04\x00\x10", 6) + syncsafe(frame.size()) + frame +
                           QByteArray("3DI\x04\x00\x10", 6) + syncsafe(frame.size());
    const QByteArray audio = QByteArray(3000, '\x55');
    // An ID3v2 tag before the audio whose last 128 bytes spell an ID3v1 tag.
    const QByteArray head = "ID3" + QByteArray("\x03\x00\x00", 3) + syncsafe(200) + QByteArray(72, '\0') + v1;
    struct Case {
        const char *name;
        QByteArray before, after;   // what stands before and after the audio
        qsizetype tagBytes;         // how much of what follows is tags
        const char *tail;
    };
    const Case cases[] = {
        {"nothing", {}, {}, 0, ""},
        {"id3v1", {}, v1, v1.size(), "id3v1"},
        {"lyrics3 v2, id3v1", {}, lyrics3 + v1, lyrics3.size() + v1.size(), "lyrics3v2, id3v1"},
        {"lyrics3 v1, id3v1", {}, lyrics1 + v1, lyrics1.size() + v1.size(), "lyrics3v1, id3v1"},
        {"ape with header, id3v1", {}, ape(true) + v1, ape(true).size() + v1.size(), "ape, id3v1"},
        {"id3v1, ape (as mutagen adds it)", {}, v1 + ape(false), v1.size() + ape(false).size(), "id3v1, ape"},
        {"lyrics3, ape, id3v1", {}, lyrics3 + ape(true) + v1, lyrics3.size() + ape(true).size() + v1.size(),
         "lyrics3v2, ape, id3v1"},
        {"id3v2 with a footer", {}, id3, id3.size(), "id3v2"},
        {"id3v2 with a footer, id3v1", {}, id3 + v1, id3.size() + v1.size(), "id3v2, id3v1"},
        {"TAG too near the end", {}, "TAG" + QByteArray(60, 'x'), 0, ""},
        {"TAG and no text", {}, "TAG" + QByteArray(30, 'x') + QByteArray(95, '\x03'), 0, ""},
        {"a size that reaches before the audio", {}, "LYRICSBEGINx" + QByteArray("999999LYRICS200"), 0, ""},
        {"a footer without its header", {}, QByteArray(20, 'x') + QByteArray("3DI\x04\x00\x10", 6) + syncsafe(10), 0, ""},
        {"an APE header missing", {}, QByteArray(40, 'x') + "APETAGEX" + le32(2000) + le32(72) + le32(0) + le32(0xA0000000) + QByteArray(8, '\0'), 0, ""},
        {"the tag before the audio spells one", head, {}, 0, ""},
    };
    TestDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file("a.bin");
        const QByteArray bytes = c.before + (c.before.isEmpty() ? audio : QByteArray()) + c.after;
        ASSERT_TRUE(write(path, bytes));
        const Layout l = platform::audio::find(QFile::encodeName(path).toStdString());
        EXPECT_EQ(l.framing, Framing::Unknown);
        EXPECT_EQ(l.size, bytes.size());
        EXPECT_EQ(l.audioStart, c.before.size());
        EXPECT_EQ(l.tagsStart, bytes.size() - c.tagBytes);
        EXPECT_EQ(l.audioEnd, l.tagsStart);
        EXPECT_EQ(kinds(l), c.tail);
        EXPECT_FALSE(l.lastFrameShort || l.cutUnderTags || l.readFailed);
        expectTailCovers(l);
    }
}

// Every source as other programs write it, in every shape that leaves its framing
// whole or cut short at its end: the audio ends where ffprobe's last frame does.
TEST(AudioLayout, EverySourceEndsWhereItsFramesDo)
{
    TestDir dir;
    const QString wav = dir.file("tone.wav");
    ASSERT_TRUE(writeTone(wav, "3"));
    const QList<shapes::Shape> checked = {shapes::Shape::Whole,          shapes::Shape::TagInAudio,
                                          shapes::Shape::Id3v1,          shapes::Shape::Lyrics3Id3v1,
                                          shapes::Shape::ApeCoverId3v1,  shapes::Shape::Id3v2Footer,
                                          shapes::Shape::LastFrameShort, shapes::Shape::LastShortId3v1,
                                          shapes::Shape::CutFramesTagged};
    auto tailOf = [](shapes::Shape s) -> const char * {
        switch (s) {
        case shapes::Shape::Id3v1:
        case shapes::Shape::LastShortId3v1: return "id3v1";
        case shapes::Shape::Lyrics3Id3v1: return "lyrics3v2, id3v1";
        case shapes::Shape::ApeCoverId3v1:
        case shapes::Shape::CutFramesTagged: return "ape, id3v1";
        case shapes::Shape::Id3v2Footer: return "id3v2";
        default: return "";
        }
    };
    for (const shapes::Source &src : shapes::sources()) {
        const QString whole = dir.file("whole-" + src.name);
        ASSERT_TRUE(src.make(wav, whole)) << src.name.toStdString();
        for (shapes::Shape shape : checked) {
            SCOPED_TRACE((src.name + " " + shapes::name(shape)).toStdString());
            const QString path = dir.file(QStringLiteral("%1-%2").arg(int(shape)).arg(src.name));
            shapes::Made made;
            if (!shapes::make(src, shape, whole, path, made)) {
                // Only audio bytes a frame's checksum covers cannot be made to spell a tag.
                EXPECT_TRUE(shape == shapes::Shape::TagInAudio && src.checksummed);
                continue;
            }
            const Layout l = platform::audio::find(QFile::encodeName(path).toStdString());
            EXPECT_NE(l.framing, Framing::Unknown);
            EXPECT_FALSE(l.readFailed);
            EXPECT_EQ(kinds(l), tailOf(shape));
            expectTailCovers(l);
            const bool cutShort = shape == shapes::Shape::LastFrameShort || shape == shapes::Shape::LastShortId3v1;
            EXPECT_EQ(l.tagsStart, made.tagsStart);
            if (cutShort && src.ogg) {
                // A page cut short: its stated end went with it; the pages tell the damage.
                EXPECT_EQ(l.audioEnd, made.tagsStart);
                EXPECT_FALSE(l.lastFrameShort);
            } else if (cutShort) {
                // A sized WAV or AIFF: what is left of its audio chunk; frames: the start of
                // the one cut short.
                EXPECT_EQ(l.audioEnd, made.audioEnd);
                EXPECT_TRUE(l.lastFrameShort);
            } else {
                EXPECT_EQ(l.audioEnd, made.audioEnd);
                // A container that states its audio says it was cut where a tag now stands.
                const bool cutUnder = shape == shapes::Shape::CutFramesTagged && src.bounded;
                EXPECT_EQ(l.cutUnderTags, cutUnder);
                EXPECT_EQ(l.lastFrameShort, cutUnder);
            }
        }
    }
}

// Streams whose frames carry checksums, made byte by byte (an encoder never lets their
// last bytes be chosen): blocks and pages whose last 128 bytes spell a tag are audio;
// the same with a real tag after them end at it.
TEST(AudioLayout, ChecksummedFramesThatSpellATagAreAudio)
{
    TestDir dir;
    const QByteArray text = "TAG" + QByteArray("Not a tag but the audio itself").leftJustified(125, ' ');
    // WavPack: three blocks ("wvpk", their size, version 4.16), the last ending in the text.
    QByteArray wv;
    for (int i = 0; i < 3; ++i) {
        QByteArray block = "wvpk" + le32(1000 - 8) + QByteArray("\x10\x04", 2) + QByteArray(1000 - 10, char(0x11 * (i + 1)));
        if (i == 2) block.replace(block.size() - 128, 128, text);
        wv += block;
    }
    const QString path = dir.file("a.wv");
    for (const QByteArray &after : {QByteArray(), text}) {
        ASSERT_TRUE(write(path, wv + after));
        const Layout l = platform::audio::find(QFile::encodeName(path).toStdString());
        EXPECT_EQ(l.framing, Framing::WavPack);
        EXPECT_EQ(l.tagsStart, wv.size());
        EXPECT_EQ(l.audioEnd, wv.size());
        EXPECT_EQ(kinds(l), after.isEmpty() ? "" : "id3v1");
    }
    // Ogg: the last page's last packet rewritten by mutagen, which sets its checksum.
    const QString wavPath = dir.file("tone.wav");
    const QString ogg = dir.file("a.ogg");
    ASSERT_TRUE(writeTone(wavPath, "2", {"sine", "440"}));
    for (const shapes::Source &src : shapes::sources())
        if (src.name == "oggenc.ogg") ASSERT_TRUE(src.make(wavPath, ogg));
    int rc = -1;
    runTool("/usr/bin/python3",
            {"-c", "import sys\nfrom mutagen.ogg import OggPage\nf = open(sys.argv[1], 'rb')\npages = []\n"
                   "while True:\n    try: pages.append(OggPage(f))\n    except EOFError: break\n"
                   "p = pages[-1]\nassert len(p.packets[-1]) > 128\n"
                   "p.packets[-1] = p.packets[-1][:-128] + sys.argv[2].encode()\n"
                   "open(sys.argv[1], 'wb').write(b''.join(q.write() for q in pages))\n",
             ogg, QString::fromLatin1(text)},
            &rc);
    ASSERT_EQ(rc, 0);
    QFile f(ogg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.right(128), text);
    const Layout l = platform::audio::find(QFile::encodeName(ogg).toStdString());
    EXPECT_EQ(l.framing, Framing::Ogg);
    EXPECT_EQ(l.tagsStart, bytes.size());
    EXPECT_EQ(kinds(l), "");
}

// What follows the audio by how the audio ends (the converter's table of the same): the
// audio ends at its last whole frame whatever bytes follow it; a frame that runs past
// them is cut short, a FLAC frame that does not close is damaged; a container that
// states where its audio ends is read to there; an MPEG stream's Xing, Info or VBRI
// count is read as it stands.
TEST(AudioLayout, AudioEndsAtItsLastWholeFrameWhateverFollows)
{
    TestDir dir;
    const QString wav = dir.file("tone.wav");
    ASSERT_TRUE(writeTone(wav, "2"));
    for (const shapes::Source &src : shapes::followSources()) {
        const QString whole = dir.file("whole-" + src.name);
        ASSERT_TRUE(src.make(wav, whole)) << src.name.toStdString();
        const bool frames = !src.pcm, pipeWav = src.pcm && !src.statesLength;
        {
            SCOPED_TRACE(src.name.toStdString());
            const Layout l = platform::audio::find(QFile::encodeName(whole).toStdString());
            EXPECT_EQ(l.framing, pipeWav ? Framing::Pcm : src.pcm ? Framing::Chunks : l.framing);
            // lame's Xing and Info frames and the VBRI frame count the frames after them;
            // a Wave64, CAF or AU file's audio chunk its sample frames (2 s).
            const bool counts = src.name.endsWith(".mp3") && src.statesLength;
            const bool chunk = src.name.endsWith(".w64") || src.name.endsWith(".caf") || src.name.endsWith(".au");
            EXPECT_EQ(l.statedSamples, counts ? shapes::packets(whole).size() * 1152 : chunk ? 88200 : 0);
            EXPECT_EQ(l.statedRate, counts || chunk ? 44100 : 0);
        }
        for (const shapes::End end : shapes::allEnds())
            for (const shapes::Follow follow : shapes::allFollows()) {
                SCOPED_TRACE((src.name + " " + shapes::name(end) + " " + shapes::name(follow)).toStdString());
                const QString path = dir.file(QStringLiteral("%1-%2-%3").arg(int(end)).arg(int(follow)).arg(src.name));
                shapes::Ended made;
                ASSERT_TRUE(shapes::make(src, end, follow, whole, path, made));
                const Layout l = platform::audio::find(QFile::encodeName(path).toStdString());
                EXPECT_FALSE(l.readFailed);
                // An ID3v2 tag without a footer is one where the audio ends whole at it (the
                // samples of a WAV from a pipe end anywhere), its header stating the bytes
                // to the end.
                const bool id3v2 = follow == shapes::Follow::Id3v23
                                   && (pipeWav || end == shapes::End::Whole || (frames && end == shapes::End::AtFrame));
                EXPECT_EQ(kinds(l), follow == shapes::Follow::Tag ? "id3v1" : id3v2 ? "id3v2" : "");
                const bool known = follow == shapes::Follow::Nothing || follow == shapes::Follow::Tag || id3v2;
                if (pipeWav) {
                    // Bytes after its samples are samples, but for a tag we know; its last
                    // whole sample ends it.
                    const int64_t samplesEnd = known ? made.kept : l.size;
                    EXPECT_LE(l.audioEnd, samplesEnd);
                    EXPECT_LT(samplesEnd - l.audioEnd, 4);
                    EXPECT_EQ(l.lastFrameShort, l.audioEnd != samplesEnd);
                    continue;
                }
                if (end == shapes::End::Whole) {
                    EXPECT_EQ(l.audioEnd, made.wholeSize);
                    EXPECT_FALSE(l.lastFrameShort);
                } else if (!frames) {
                    // The audio chunk states more than is there, unless what follows fills it.
                    EXPECT_EQ(l.lastFrameShort, end != shapes::End::Torn || known);
                } else if (end == shapes::End::AtFrame) {
                    EXPECT_EQ(l.audioEnd, made.kept);
                    EXPECT_FALSE(l.lastFrameShort);
                } else if (src.name.endsWith(".flac")) {
                    EXPECT_EQ(l.audioEnd, made.lastStart);
                    EXPECT_TRUE(l.lastFrameShort && l.lastFrameDamaged);
                } else if (made.runsPast) {
                    EXPECT_EQ(l.audioEnd, made.lastStart);
                    EXPECT_TRUE(l.lastFrameShort);
                    EXPECT_FALSE(l.lastFrameDamaged);
                } else {
                    // It ends where its length says, among the bytes after it.
                    EXPECT_GT(l.audioEnd, made.kept);
                    EXPECT_LT(l.audioEnd, l.size);
                    EXPECT_FALSE(l.lastFrameShort);
                }
                EXPECT_EQ(l.tagsStart, id3v2 ? made.kept : l.size - (follow == shapes::Follow::Tag ? 128 : 0));
            }
    }
}

// A WAV written to a pipe ends wherever its samples do, so an ID3v1 tag after it is taken
// only where its fields read as a tagger fills them: samples whose last 128 bytes begin
// "TAG" (silence, 8-bit samples about their middle) stay samples.
TEST(AudioLayout, SamplesAfterTagInAWavFromAPipeAreSamples)
{
    auto pipeWav = [](int bits, const QByteArray &samples) {
        const int align = bits / 8 * 2;
        return "RIFF" + le32(0xFFFFFFFF) + "WAVEfmt " + le32(16) + QByteArray("\x01\x00\x02\x00", 4) + le32(44100)
               + le32(44100 * align) + QByteArray(1, char(align)) + QByteArray(1, '\0') + QByteArray(1, char(bits))
               + QByteArray(1, '\0') + "data" + le32(0xFFFFFFFF) + samples;
    };
    QByteArray tone8(4000, '\0');
    for (int i = 0; i < tone8.size(); ++i) tone8[i] = char(0x80 + int(40 * std::sin(i * 0.31)));
    const QByteArray text = "TAG" + QByteArray("Title").leftJustified(30, '\0') + QByteArray("Artist").leftJustified(30, '\0')
                            + QByteArray(30, '\0') + "1999" + QByteArray(31, '\0');
    struct Case {
        const char *name;
        int bits;
        QByteArray samples;
        bool tag;
    } const cases[] = {
        {"16-bit silence", 16, QByteArray(4000, '\0').replace(4000 - 128, 3, "TAG"), false},
        {"8-bit silence", 8, QByteArray(4000, '\x80').replace(4000 - 128, 3, "TAG"), false},
        {"8-bit tone", 8, QByteArray(tone8).replace(4000 - 128, 3, "TAG"), false},
        {"an ID3v1 tag", 16, QByteArray(4000, '\0') + text, true},
    };
    TestDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = pipeWav(c.bits, c.samples);
        const QString path = dir.file("pipe.wav");
        ASSERT_TRUE(write(path, bytes));
        const Layout l = platform::audio::find(QFile::encodeName(path).toStdString());
        EXPECT_EQ(l.framing, Framing::Pcm);
        EXPECT_EQ(kinds(l), c.tag ? "id3v1" : "");
        EXPECT_EQ(l.audioEnd, bytes.size() - (c.tag ? 128 : 0));
        EXPECT_FALSE(l.lastFrameShort);
    }
}

// FLAC frames as flac and FFmpeg write them (fixed, linear-prediction, constant and
// verbatim subframes; mono, stereo and its three difference pairs; 16, 24 and 32 bits;
// wasted bits; block and rate sizes coded and in the header's own fields) and a stream
// made bit by bit (variable block sizes, STREAMINFO's sample size, escaped residuals):
// each frame is read through its subframes to the CRC-16 that ends it, where ffprobe
// starts the next one. A checksum that only happens to close (within a frame, or among
// bytes after one cut short) ends nothing: random bytes after a frame, seeded many ways,
// leave the audio ending where it does.
TEST(AudioLayout, FlacFramesEndWhereTheirSubframesDo)
{
    using platform::audio::flac::FrameEnd;
    TestDir dir;
    // Sox with a fixed seed for its dither (or none, where silence must stay silent).
    struct Wav {
        const char *name;
        QStringList sox;
    } const wavs[] = {
        {"tone", {"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", "%1", "synth", "2", "sine", "440", "sine", "660"}},
        {"quiet", {"-D", "-n", "-r", "44100", "-c", "1", "-b", "16", "%1", "synth", "1", "sine", "440", "pad", "0.5", "0.5"}},
        {"tone24", {"-D", "-n", "-r", "44100", "-c", "2", "-b", "24", "%1", "synth", "1", "sine", "440", "sine", "660"}},
        {"tone32", {"-D", "-n", "-r", "44100", "-c", "2", "-b", "32", "%1", "synth", "1", "sine", "440", "sine", "660"}},
        {"noise", {"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", "%1", "synth", "1", "whitenoise"}},
        // 16-bit samples in 24 bits: eight bits of each wasted.
        {"wasted", {"%t", "-b", "24", "%1"}},
    };
    for (const Wav &w : wavs) {
        QStringList args = w.sox;
        args.replaceInStrings("%t", dir.file("tone.wav")).replaceInStrings("%1", dir.file(QString(w.name) + ".wav"));
        int rc = -1;
        runTool("sox", args, &rc);
        ASSERT_EQ(rc, 0) << w.name;
    }
    struct Case {
        const char *name;
        const char *wav;
        int bits;
        QString command;   // %1 the WAV, %2 the FLAC
    } const cases[] = {
        {"flac -8, 4096", "tone", 16, "flac -s -8 -b 4096 %1 -o %2"},
        {"flac -0, 192, mono with silence", "quiet", 16, "flac -s -0 -b 192 %1 -o %2"},
        {"flac 24-bit", "tone24", 24, "flac -s %1 -o %2"},
        {"flac 32-bit", "tone32", 32, "flac -s %1 -o %2"},
        {"flac verbatim", "tone", 16, "flac -s -l 0 --disable-fixed-subframes -b 1152 %1 -o %2"},
        {"flac wasted bits", "wasted", 24, "flac -s %1 -o %2"},
        {"flac noise", "noise", 16, "flac -s %1 -o %2"},
        {"flac to a pipe", "tone", 16, "flac -s -c - < %1 > %2"},
        {"ffmpeg mid/side, 1000", "tone", 16, "ffmpeg -v error -i %1 -c:a flac -ch_mode mid_side -frame_size 1000 %2"},
        {"ffmpeg right/side, 4608", "tone", 16, "ffmpeg -v error -i %1 -c:a flac -ch_mode right_side -frame_size 4608 %2"},
        {"ffmpeg left/side, 11025 Hz", "tone", 16, "ffmpeg -v error -i %1 -ar 11025 -c:a flac -ch_mode left_side %2"},
        {"ffmpeg 24-bit", "tone24", 24, "ffmpeg -v error -i %1 -c:a flac -sample_fmt s32 %2"},
        {"ffmpeg 7 kHz, 200, silence", "quiet", 16, "ffmpeg -v error -i %1 -ar 7000 -c:a flac -frame_size 200 %2"},
        {"ffmpeg no prediction, noise", "noise", 16, "ffmpeg -v error -i %1 -c:a flac -lpc_type none %2"},
        {"made bit by bit", nullptr, 16, "/usr/bin/python3 -c \"$0\" %2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString flac = dir.file("a.flac");
        QFile::remove(flac);
        QString command = c.command;
        command.replace("%1", "\"" + dir.file(QString(c.wav) + ".wav") + "\"").replace("%2", "\"" + flac + "\"");
        int rc = -1;
        runTool("bash", {"-c", command, kCraftedFlac}, &rc);
        ASSERT_EQ(rc, 0) << command.toStdString();
        QFile f(flac);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Where each frame starts: ffprobe's packets (it reads no 32-bit FLAC: there the
        // reference decoder's analysis).
        QList<int64_t> starts;
        for (const shapes::Packet &p : shapes::packets(flac)) starts.append(p.pos);
        if (c.bits == 32) {
            const QString analysis = dir.file("a.ana");
            runTool("flac", {"-s", "-f", "-a", flac, "-o", analysis}, &rc);
            ASSERT_EQ(rc, 0);
            QFile a(analysis);
            ASSERT_TRUE(a.open(QIODevice::ReadOnly));
            for (const QByteArray &line : a.readAll().split('\n'))
                if (line.startsWith("frame=")) starts.append(line.mid(line.indexOf("offset=") + 7).split('\t').first().toLongLong());
        }
        ASSERT_GE(starts.size(), 3);
        starts.append(bytes.size());
        auto at = [&bytes](int64_t pos) { return reinterpret_cast<const unsigned char *>(bytes.constData()) + pos; };
        for (qsizetype i = 0; i + 1 < starts.size(); ++i) {
            SCOPED_TRACE(i);
            const int64_t start = starts[i], size = starts[i + 1] - start;
            // Followed by the rest of the stream, or alone: the frame's bytes, whole.
            FrameEnd e = platform::audio::flac::frameEnd(at(start), bytes.size() - start, c.bits);
            EXPECT_EQ(e.kind, FrameEnd::Whole);
            EXPECT_EQ(e.bytes, size);
            e = platform::audio::flac::frameEnd(at(start), size, c.bits);
            EXPECT_TRUE(e.kind == FrameEnd::Whole && e.bytes == size);
            // A byte short: it runs past what is there; its checksum changed: damaged.
            EXPECT_EQ(platform::audio::flac::frameEnd(at(start), size - 1, c.bits).kind, FrameEnd::Short);
            QByteArray changed = bytes.mid(start, size);
            changed[size - 1] = char(changed[size - 1] ^ 0x01);
            e = platform::audio::flac::frameEnd(reinterpret_cast<const unsigned char *>(changed.constData()), size, c.bits);
            EXPECT_TRUE(e.kind == FrameEnd::Damaged && e.bytes == size);
            // Larger than the stream says any frame is: none.
            EXPECT_EQ(platform::audio::flac::frameEnd(at(start), size, c.bits, size - 1).kind, FrameEnd::None);
        }
        // The file ended after a frame, or in one, and random bytes after it: the audio
        // ends after the whole frame, or before the one cut short (damaged).
        const qsizetype n = starts.size() - 1;
        for (const qsizetype last : {n - 1, n / 2})
            for (unsigned seed = 0; seed < 50; ++seed) {
                SCOPED_TRACE(QStringLiteral("frame %1 seed %2").arg(last).arg(seed).toStdString());
                std::mt19937 random(seed);
                QByteArray junk(qsizetype(1 + random() % 4096), '\0');
                for (char &ch : junk) ch = char(random());
                const int64_t frame = starts[last + 1] - starts[last];
                const int64_t cut = 1 + int64_t(random() % uint32_t(std::clamp<int64_t>(frame - 16, 1, 40)));
                for (const bool torn : {false, true}) {
                    const QByteArray file = bytes.left(starts[last + 1] - (torn ? cut : 0)) + junk;
                    Held held(file);
                    const Layout l = platform::audio::find(-1, file.size(), held);
                    EXPECT_EQ(l.framing, Framing::Flac);
                    EXPECT_EQ(l.audioEnd, torn ? starts[last] : starts[last + 1]) << (torn ? "torn" : "whole");
                    EXPECT_EQ(l.lastFrameShort, torn);
                    EXPECT_EQ(l.lastFrameDamaged, torn);
                    EXPECT_EQ(l.tagsStart, file.size());
                }
            }
    }
}
