// One table over every framing the finder knows, by what follows the audio (nothing, the
// tags programs append, an ID3v2 tag without a footer, 1 KiB to 20 MiB of zeros or junk)
// and by how the audio ends (whole, its last frame torn, cut by a third). Each row's
// layout is held against ffmpeg: the audio the finder hands the decoder decodes to what
// ffmpeg decodes of the audio alone (or of the file as it stands), and never reaches into
// what follows further than the file's own framing says. The 20 MiB rows stand after a
// 10-minute source. Fixtures are made once and each row's file is written, read and
// removed in turn. Monkey's Audio has no row: no encoder of it is packaged.
#include "platform/AudioLayout.h"

#include "common/AudioShapes.h"
#include "common/TestDirs.h"

#include <QFile>
#include <QHash>
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <vector>

using platform::audio::Framing;
using platform::audio::Layout;
using platform::audio::TailBlock;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &a, const QByteArray &b = {})
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(a) == a.size() && f.write(b) == b.size();
}

bool tool(const QString &program, const QStringList &args)
{
    int rc = -1;
    runTool(program, args, &rc, 300000);
    return rc == 0;
}

// Seconds of audio the ffmpeg command decodes (mono at 8 kHz: only the length counts).
double decodedSeconds(const QString &path)
{
    return double(runTool("ffmpeg", {"-v", "quiet", "-i", path, "-ac", "1", "-ar", "8000", "-f", "s16le", "-"}, nullptr, 300000)
                      .size())
           / 16000.0;
}

QString kinds(const Layout &l)
{
    static const char *names[] = {"id3v1", "lyrics3v1", "lyrics3v2", "ape", "id3v2"};
    QStringList out;
    for (const TailBlock &b : l.tail) out << names[b.kind];
    return out.join(", ");
}

// A framing of the table: how it is made from a WAV file, and what it is.
struct Framed {
    QString name;
    std::function<bool(const QString &wav, const QString &to)> make;
    // Samples or packets that run to wherever the file ends (a WAV from a pipe; Musepack,
    // whose packets the finder does not walk): bytes after them are read as theirs.
    bool endless = false;
    bool ogg = false;
};

std::function<bool(const QString &, const QString &)> ffmpeg(const QStringList &codec)
{
    return [codec](const QString &wav, const QString &to) {
        return tool("ffmpeg", QStringList{"-v", "error", "-y", "-i", wav, "-fflags", "+bitexact", "-map_metadata", "-1"} + codec
                                  + QStringList{to});
    };
}

QList<Framed> framings()
{
    QHash<QString, shapes::Source> known;
    for (const shapes::Source &s : shapes::sources() + shapes::followSources()) known.insert(s.name, s);
    auto from = [&known](const char *name) { return Framed{name, known.value(name).make}; };
    // WavPack whose blocks state no length (total samples all ones), as an encoder that
    // could not seek back leaves them.
    auto unknownWv = [make = known.value("ffmpeg.wv").make](const QString &wav, const QString &to) {
        if (!make(wav, to)) return false;
        QByteArray b = readAll(to);
        for (qsizetype at = 0; at + 32 <= b.size() && b.mid(at, 4) == "wvpk";) {
            const qsizetype bytes = qsizetype(uchar(b[at + 4]) | uchar(b[at + 5]) << 8 | uchar(b[at + 6]) << 16 | uchar(b[at + 7]) << 24) + 8;
            b.replace(at + 12, 4, QByteArray(4, char(0xFF)));
            at += bytes;
        }
        return writeAll(to, b);
    };
    QList<Framed> all = {
        from("lame-vbr.mp3"),   // a Xing frame
        from("lame-info.mp3"),  // an Info frame
        from("vbri.mp3"),
        from("lame-cbr.mp3"),   // no frame that states the length
        from("ffmpeg.mp2"),
        {"ffmpeg.aac", ffmpeg({"-c:a", "aac", "-f", "adts"})},
        {"ffmpeg.ac3", ffmpeg({"-c:a", "ac3"})},
        from("flac.flac"),
        from("pipe.flac"),
        from("ffmpeg.wv"),
        {"unknown.wv", unknownWv},
        from("pipe.wv"),
        {"oggenc.ogg", known.value("oggenc.ogg").make, false, true},
        {"ffmpeg.opus", known.value("ffmpeg.opus").make, false, true},
        from("sox.wav"),
        {"pipe.wav", known.value("pipe.wav").make, true},
        from("ffmpeg.rf64"),
        from("ffmpeg.w64"),
        from("ffmpeg.caf"),
        from("ffmpeg.au"),
        from("sox.aiff"),
        from("ffmpeg.tta"),
        {"ffmpeg.m4a", ffmpeg({"-c:a", "aac"})},
        {"ffmpeg.wma", ffmpeg({"-c:a", "wmav2"})},
        {"mpcenc.mpc",
         [](const QString &wav, const QString &to) { return tool("mpcenc", {"--silent", "--overwrite", wav, to}); }, true},
    };
    return all;
}

enum class Shape { Whole, Torn, Third };
const char *name(Shape s) { return s == Shape::Whole ? "whole" : s == Shape::Torn ? "last frame torn" : "cut by a third"; }

struct Follow {
    const char *name;
    QByteArray bytes;
    const char *tag;   // the tail block it is, "" for none
};

QByteArray apeTag()
{
    auto le32 = [](quint32 v) {
        QByteArray b;
        for (int i = 0; i < 4; ++i) b.append(char(v >> (8 * i)));
        return b;
    };
    const QByteArray item = le32(5) + le32(0) + "Title" + QByteArray(1, '\0') + "Whole";
    auto part = [&](quint32 flags) {
        return "APETAGEX" + le32(2000) + le32(quint32(item.size() + 32)) + le32(1) + le32(flags) + QByteArray(8, '\0');
    };
    return part(0xA0000000u) + item + part(0x80000000u);
}

QByteArray id3v1()
{
    return "TAG" + QByteArray("Whole").leftJustified(30, '\0') + QByteArray("Tagger").leftJustified(30, '\0')
           + QByteArray("Album").leftJustified(30, '\0') + "2001" + QByteArray(30, '\0') + '\x0c';
}

// Where a shape of the whole file ends: its bytes kept.
qsizetype keptOf(const QByteArray &whole, const QList<shapes::Packet> &frames, Shape shape, bool pcm)
{
    if (shape == Shape::Whole || frames.isEmpty()) return whole.size();
    if (shape == Shape::Torn) return whole.size() - (pcm ? 47 : std::min<qsizetype>(100, frames.last().size / 2));
    // The frame that holds the byte a third from the end, cut in its middle (PCM: between
    // the bytes of a sample).
    shapes::Packet in = frames.first();
    for (const shapes::Packet &f : frames.mid(0, frames.size() - 1))
        if (f.pos <= whole.size() - whole.size() / 3) in = f;
    return in.pos + in.size / 2 + (pcm ? 1 : 0);
}

struct Fixture {
    Framed framing;
    bool isLong = false;
    QString path;
    QByteArray whole;
    QList<shapes::Packet> frames;
    bool made = false;
};

} // namespace

TEST(FollowTable, TheAudioEndsWhereFfmpegDecodesItWhateverFollows)
{
    TestDir dir;
    const QString shortWav = dir.file("short.wav"), longWav = dir.file("long.wav");
    const double shortSeconds = 3, longSeconds = 600;
    ASSERT_TRUE(tool("sox", {"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", shortWav, "synth", "3", "sine", "440", "sine", "660"}));
    ASSERT_TRUE(tool("sox", {"-R", "-n", "-r", "44100", "-c", "1", "-b", "16", longWav, "synth", "600", "sine", "440"}));
    const QList<Follow> shortFollows = {
        {"nothing", {}, ""},
        {"ID3v1", id3v1(), "id3v1"},
        {"APEv2", apeTag(), "ape"},
        {"ID3v2.3 with a 100 KB picture, no footer", shapes::id3v23Tag(100000), "id3v2"},
        {"1 KiB of zeros", QByteArray(1 << 10, '\0'), ""},
        {"1 KiB of junk", shapes::junkBytes(1 << 10, 11), ""},
        {"64 KiB of zeros", QByteArray(64 << 10, '\0'), ""},
        {"64 KiB of junk", shapes::junkBytes(64 << 10, 12), ""},
        {"1 MiB of zeros", QByteArray(1 << 20, '\0'), ""},
        {"1 MiB of junk", shapes::junkBytes(1 << 20, 13), ""},
    };
    const QList<Follow> longFollows = {
        {"nothing", {}, ""},
        {"20 MiB of zeros", QByteArray(20 << 20, '\0'), ""},
        {"20 MiB of junk", shapes::junkBytes(20 << 20, 14), ""},
    };
    // Every fixture made once, four encoders at a time.
    std::vector<Fixture> fixtures;
    for (const Framed &f : framings())
        for (const bool isLong : {false, true})
            fixtures.push_back({f, isLong, dir.file((isLong ? "long-" : "short-") + f.name)});
    for (size_t from = 0; from < fixtures.size(); from += 4) {
        std::vector<std::future<void>> making;
        for (size_t i = from; i < std::min(fixtures.size(), from + 4); ++i)
            making.push_back(std::async(std::launch::async, [&fx = fixtures[i], &shortWav, &longWav] {
                fx.made = fx.framing.make(fx.isLong ? longWav : shortWav, fx.path);
                fx.whole = readAll(fx.path);
                fx.frames = shapes::packets(fx.path);
            }));
        for (auto &m : making) m.get();
    }
    int rows = 0;
    for (const Fixture &fx : fixtures) {
        const Framed &f = fx.framing;
        ASSERT_TRUE(fx.made && !fx.whole.isEmpty() && !fx.frames.isEmpty()) << f.name.toStdString();
        const bool pcm = f.name.endsWith(".wav") || f.name.endsWith(".rf64") || f.name.endsWith(".w64") || f.name.endsWith(".caf")
                         || f.name.endsWith(".au") || f.name.endsWith(".aiff");
        // The longest a frame lasts (Ogg: a page, a second at most).
        const double slack = f.ogg ? 1.2 : (fx.isLong ? longSeconds : shortSeconds) / fx.frames.size() * 1.5 + 0.03;
        for (const Shape shape : {Shape::Whole, Shape::Torn, Shape::Third}) {
            const qsizetype kept = keptOf(fx.whole, fx.frames, shape, pcm);
            const QByteArray audio = fx.whole.left(kept);
            // What the audio up to an end decodes to, asked once for each end within the
            // audio alone; the audio alone itself.
            QHash<int64_t, double> upTo;
            auto decodedUpTo = [&](const QByteArray &after, int64_t end) {
                if (end <= kept && upTo.contains(end)) return upTo.value(end);
                const QString prefix = fx.path + ".audio";
                EXPECT_TRUE(writeAll(prefix, audio.left(end), after.left(std::max<int64_t>(0, end - kept))));
                const double seconds = decodedSeconds(prefix);
                QFile::remove(prefix);
                if (end <= kept) upTo.insert(end, seconds);
                return seconds;
            };
            int64_t bareEnd = -1;   // where the audio ends with nothing after it
            for (const Follow &follow : fx.isLong ? longFollows : shortFollows) {
                SCOPED_TRACE((f.name + (fx.isLong ? " (10 minutes) " : " ") + name(shape) + " + " + follow.name).toStdString());
                ++rows;
                const QString row = fx.path + ".row";
                if (follow.bytes.count('\0') == follow.bytes.size() && !follow.bytes.isEmpty()) {
                    ASSERT_TRUE(writeAll(row, audio));
                    ASSERT_TRUE(QFile(row).resize(kept + follow.bytes.size()));   // zeros, as a hole
                } else {
                    ASSERT_TRUE(writeAll(row, audio, follow.bytes));
                }
                const Layout l = platform::audio::find(QFile::encodeName(row).toStdString());
                if (follow.bytes.isEmpty()) bareEnd = l.audioEnd;
                EXPECT_FALSE(l.readFailed);
                EXPECT_EQ(l.size, kept + follow.bytes.size());
                // The tags are found by their own structure; an ID3v2 tag without a
                // footer where the audio ends whole at it (samples from a pipe end
                // anywhere).
                const bool junk = !*follow.tag && !follow.bytes.isEmpty();
                const QString tag = QString::fromLatin1(follow.tag);
                // (Musepack's packets are not walked: nothing ends where such a tag starts.)
                if (tag == "id3v2" && ((shape != Shape::Whole && !f.endless) || f.name.endsWith(".mpc")))
                    EXPECT_TRUE(kinds(l) == "" || kinds(l) == tag);
                else if (!f.endless || !junk) EXPECT_EQ(kinds(l), tag);
                // What follows reads as audio: bytes of no tag after what runs to the end;
                // after Musepack, an ID3v2 tag without a footer too (nothing ends there).
                const bool readOn = f.endless && (junk || (tag == "id3v2" && f.name.endsWith(".mpc")));
                bool within = true;
                if (shape == Shape::Whole) {
                    // It ends where the audio alone does.
                    if (!readOn) {
                        EXPECT_EQ(l.audioEnd, kept);
                        EXPECT_FALSE(l.lastFrameShort);
                        within = l.audioEnd == kept;
                    }
                } else if (!readOn) {
                    // No further than the whole file's audio reached.
                    EXPECT_LE(l.audioEnd, std::max<int64_t>(kept, fx.whole.size()));
                    within = l.audioEnd <= std::max<int64_t>(kept, fx.whole.size());
                }
                // A container that states where its samples end, cut short, reads the bytes
                // that now fill their place as its own (the converter's stated length).
                const bool filled = pcm && !f.endless && shape != Shape::Whole && l.audioEnd > kept;
                // The same bytes as with nothing after it decode the same; where they
                // differ (or with nothing after a 3-second source), they decode to the
                // audio alone, or to what ffmpeg makes of the file as it stands.
                if (within && !readOn && !filled && !(l.audioEnd == kept && follow.bytes.isEmpty()) && (l.audioEnd != bareEnd || !fx.isLong)
                    && !(l.audioEnd == bareEnd && !follow.bytes.isEmpty())) {
                    const double seconds = decodedUpTo(follow.bytes, l.audioEnd);
                    const double aloneSeconds = decodedUpTo({}, kept);
                    if (std::abs(seconds - aloneSeconds) > slack)
                        EXPECT_NEAR(seconds, decodedSeconds(row), slack) << "the audio alone: " << aloneSeconds << " s";
                }
                QFile::remove(row);
            }
        }
        QFile::remove(fx.path);
    }
    EXPECT_GT(rows, 0);
}
