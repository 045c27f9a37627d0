#include "common/AudioShapes.h"
#include "common/TestDirs.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cmath>

namespace shapes {

namespace {

const char *kTail = R"(
import struct, sys
from mutagen.apev2 import APEv2, APEValue, BINARY
path = sys.argv[1]
def syncsafe(n): return bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f])
for kind in sys.argv[2:]:
    if kind in ('ape', 'bigape'):
        cover = b'\xff\xd8\xff\xe0' + bytes(range(256)) * 16 + b'\xff\xfb\x90\x64' * 64 + b'\xff\xf8\xc9\x18' * 64
        if kind == 'bigape':
            cover += bytes((i * 7919) & 0xff for i in range(1 << 20))
        cover += b'\xff\xd9'
        t = APEv2()
        t['Title'] = 'Whole'
        t['Cover Art (Front)'] = APEValue(b'front.jpg\0' + cover, BINARY)
        t.save(path)
        continue
    if kind == 'noeos':
        from mutagen.ogg import OggPage
        with open(path, 'rb') as f:
            pages = []
            while True:
                try:
                    pages.append(OggPage(f))
                except EOFError:
                    break
        assert pages[-1].last
        pages[-1].last = False
        with open(path, 'wb') as f:
            f.write(b''.join(p.write() for p in pages))
        continue
    if kind == 'v1':
        add = b'TAG' + b'Whole'.ljust(30, b'\0') + b'Tagger'.ljust(30, b'\0') + b'Album'.ljust(30, b'\0') + b'2001' + b'\0' * 30 + b'\x0c'
    elif kind == 'lyrics3':
        fields = b''.join(k + b'%05d' % len(v) + v for k, v in
                          ((b'IND', b'00'), (b'ETT', b'A title that is well over thirty characters long'), (b'EAR', b'Somebody')))
        body = b'LYRICSBEGIN' + fields
        add = body + b'%06d' % len(body) + b'LYRICS200'
    elif kind == 'id3foot':
        frame = b'TIT2' + syncsafe(6) + b'\0\0' + b'\x03Whole'
        add = b'ID3\x04\x00\x10' + syncsafe(len(frame)) + frame + b'3DI\x04\x00\x10' + syncsafe(len(frame))
    else:
        sys.exit('unknown kind ' + kind)
    with open(path, 'ab') as f:
        f.write(add)
)";

// Puts a VBRI frame (as Fraunhofer's encoders write) before an MP3 that has no Xing
// frame: a frame of the stream's own header, "VBRI" 32 bytes after it, the stream's
// bytes and its count of frames.
const char *kVbri = R"(
import struct, sys
path = sys.argv[1]
data = open(path, 'rb').read()
assert data[0] == 0xff, 'an ID3 tag or padding before the first frame'
rates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
def frame_bytes(h):
    return 144000 * rates[h[2] >> 4] // 44100 + ((h[2] >> 1) & 1)
frames, pos = 0, 0
while pos + 4 <= len(data) and data[pos] == 0xff:
    frames += 1
    pos += frame_bytes(data[pos:pos + 4])
head = bytes([data[0], data[1], data[2] & 0xfd, data[3]])
size = frame_bytes(head)
vbri = b'VBRI' + struct.pack('>HHHIIHHHH', 1, 1105, 75, len(data) + size, frames, 0, 1, 2, 1)
frame = head + b'\0' * 32 + vbri
frame += b'\0' * (size - len(frame))
open(path, 'wb').write(frame + data)
)";

bool tool(const QString &program, const QStringList &args)
{
    int rc = -1;
    runTool(program, args, &rc, 120000);
    return rc == 0;
}

bool python(const char *script, const QStringList &args)
{
    return tool(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
}

std::function<bool(const QString &, const QString &)> ffmpeg(const QStringList &codec)
{
    return [codec](const QString &wav, const QString &to) {
        return tool("ffmpeg", QStringList{"-v", "error", "-y", "-i", wav, "-fflags", "+bitexact", "-map_metadata", "-1"} + codec + QStringList{to});
    };
}

// ffmpeg writing to a pipe: the container's sizes and counts are never filled in.
std::function<bool(const QString &, const QString &)> ffmpegPipe(const QString &format, const QStringList &codec)
{
    return [=](const QString &wav, const QString &to) {
        return tool("bash", {"-c", "set -o pipefail; ffmpeg -v error -i \"$1\" -fflags +bitexact -map_metadata -1 " + codec.join(' ') + " -f " + format + " - | cat > \"$2\"",
                             "ffmpeg", wav, to});
    };
}

std::function<bool(const QString &, const QString &)> command(const QString &program, const QStringList &before,
                                                              const QStringList &after = {})
{
    return [=](const QString &wav, const QString &to) { return tool(program, before + QStringList{wav} + after + QStringList{to}); };
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &b)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size();
}

// 125 bytes of text after "TAG", as an ID3v1 tag holds them.
QByteArray tagText() { return "TAG" + QByteArray("Not a tag but the audio itself").leftJustified(125, ' '); }

} // namespace

QList<Source> sources()
{
    auto flac = command("flac", {"-s", "-f"}, {"-o"});
    // FLAC written to a pipe from raw samples: its STREAMINFO states 0 samples.
    auto flacPipe = [](const QString &wav, const QString &to) {
        const QByteArray head = readAll(wav).left(24);
        const int channels = head.size() >= 24 ? uchar(head[22]) : 2;
        return tool("bash", {"-c", QStringLiteral("set -o pipefail; sox \"$1\" -t raw - | flac -s --force-raw-format --endian=little "
                                                  "--sign=signed --channels=%1 --bps=16 --sample-rate=44100 -c - > \"$2\"")
                                       .arg(channels),
                             "flac", wav, to});
    };
    auto lameVbri = [](const QString &wav, const QString &to) {
        return tool("lame", {"--quiet", "-t", "-b", "128", wav, to}) && python(kVbri, {to});
    };
    return {
        // name, states its length, checksummed, Ogg, checked frames, PCM, bounded
        {"sox.wav", true, false, false, false, true, true, command("sox", {}, {"-t", "wav"})},
        {"pipe.wav", false, false, false, false, true, false, ffmpegPipe("wav", {"-c:a", "pcm_s16le"})},
        {"sox.aiff", true, false, false, false, true, true, command("sox", {}, {"-t", "aiff"})},
        {"flac.flac", true, true, false, false, false, false, flac},
        {"pipe.flac", false, true, false, false, false, false, flacPipe},
        {"ffmpeg.wv", true, true, false, true, false, false, ffmpeg({"-c:a", "wavpack"})},
        {"pipe.wv", false, true, false, true, false, false, ffmpegPipe("wv", {"-c:a", "wavpack"})},
        {"lame-vbr.mp3", true, false, false, false, false, false, command("lame", {"--quiet", "-V", "2"})},   // a Xing frame
        {"vbri.mp3", true, false, false, false, false, false, lameVbri},
        {"lame-cbr.mp3", false, false, false, false, false, false, command("lame", {"--quiet", "-t", "-b", "128"})},
        {"ffmpeg.mp2", false, false, false, false, false, false, ffmpeg({"-c:a", "mp2"})},
        {"oggenc.ogg", true, true, true, true, false, false, command("oggenc", {"-Q"}, {"-o"})},
        {"ffmpeg.opus", true, true, true, true, false, false, ffmpeg({"-c:a", "libopus"})},
        {"ffmpeg.tta", true, true, false, true, false, true, ffmpeg({"-c:a", "tta"})},
    };
}

QList<Shape> allShapes()
{
    return {Shape::Whole,          Shape::TagInAudio,      Shape::Id3v1, Shape::Lyrics3Id3v1,
            Shape::ApeCoverId3v1,  Shape::Id3v2Footer,     Shape::LastFrameShort, Shape::LastShortId3v1,
            Shape::CutFramesTagged, Shape::Cut2,           Shape::GarbageMiddle, Shape::ZeroedEnd};
}

const char *name(Shape s)
{
    switch (s) {
    case Shape::Whole: return "whole";
    case Shape::TagInAudio: return "audio spelling TAG";
    case Shape::Id3v1: return "+ID3v1";
    case Shape::Lyrics3Id3v1: return "+Lyrics3 v2+ID3v1";
    case Shape::ApeCoverId3v1: return "+APEv2 1 MB cover+ID3v1";
    case Shape::Id3v2Footer: return "+ID3v2.4 footer";
    case Shape::LastFrameShort: return "last frame short";
    case Shape::LastShortId3v1: return "last frame short+ID3v1";
    case Shape::CutFramesTagged: return "cut 20 frames+APE+ID3v1";
    case Shape::Cut2: return "cut 2%";
    case Shape::GarbageMiddle: return "garbage in the middle";
    case Shape::ZeroedEnd: return "last 0.5% zeroed";
    }
    return "?";
}

bool whole(Shape s)
{
    return s == Shape::Whole || s == Shape::TagInAudio || s == Shape::Id3v1 || s == Shape::Lyrics3Id3v1
           || s == Shape::ApeCoverId3v1 || s == Shape::Id3v2Footer;
}

Outcome expected(const Source &source, Shape shape)
{
    if (whole(shape)) return Outcome::Whole;
    switch (shape) {
    case Shape::LastFrameShort:
    case Shape::LastShortId3v1:
        // An Ogg page cut short takes the stream's stated end with it.
        return source.ogg ? Outcome::Damaged : Outcome::LastShort;
    case Shape::CutFramesTagged:
        // Cut between two Ogg pages: a stream recording stopped there looks the same.
        return source.statesLength && !source.ogg ? Outcome::Damaged : Outcome::Converts;
    case Shape::Cut2: return source.statesLength || source.ogg ? Outcome::Damaged : Outcome::Converts;
    case Shape::GarbageMiddle: return source.pcm ? Outcome::Converts : Outcome::Damaged;
    case Shape::ZeroedEnd:
        // Where no length is stated, zeros over the end are zeros after a frame torn
        // there: the audio ends at the frame before (WavPack's check fails that frame).
        // Ogg's zeroed last page takes its stated end with it: the stream ends at its
        // last whole page, as one recorded to there does.
        return !source.pcm && source.statesLength && !source.ogg ? Outcome::Damaged : Outcome::Converts;
    default: return Outcome::Whole;
    }
}

const char *name(Outcome o)
{
    switch (o) {
    case Outcome::Whole: return "whole";
    case Outcome::LastShort: return "last frame short";
    case Outcome::Damaged: return "damaged";
    case Outcome::Converts: return "converts what it holds";
    }
    return "?";
}

bool appendTags(const QString &path, const QStringList &kinds) { return kinds.isEmpty() || python(kTail, QStringList{path} + kinds); }

QList<Packet> packets(const QString &path)
{
    const QByteArray out = runTool("ffprobe", {"-v", "quiet", "-select_streams", "a:0", "-show_entries", "packet=pos,size",
                                               "-of", "json", path});
    QList<Packet> list;
    for (const QJsonValue &v : QJsonDocument::fromJson(out).object().value("packets").toArray()) {
        const QJsonObject o = v.toObject();
        list.append({o.value("pos").toString().toLongLong(), o.value("size").toString().toLongLong()});
    }
    return list;
}

bool noiseEndingInTag(const QString &path)
{
    const int frames = 44100;
    QByteArray b;
    auto u32 = [&b](quint32 v) { for (int i = 0; i < 4; ++i) b.append(char(v >> (8 * i))); };
    auto u16 = [&b](quint16 v) { b.append(char(v)); b.append(char(v >> 8)); };
    b.append("RIFF");
    u32(36 + frames * 2);
    b.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(88200);
    u16(2);
    u16(16);
    b.append("data");
    u32(frames * 2);
    QRandomGenerator random(3);
    const QByteArray text = tagText().left(126);
    for (int i = 0; i < frames; ++i) {
        const int k = i - (frames - 63);
        // FLAC keeps uncoded samples big-endian.
        u16(k >= 0 ? quint16(uchar(text[2 * k]) << 8 | uchar(text[2 * k + 1])) : quint16(random.generate()));
    }
    return writeAll(path, b);
}

bool make(const Source &source, Shape shape, const QString &whole, const QString &to, Made &made)
{
    QFile::remove(to);
    QByteArray b = readAll(whole);
    if (b.isEmpty()) return false;
    const int64_t size = b.size();
    made = {to, size, size};
    // Where the frames lie, for the shapes that cut or overwrite them (ffprobe is asked
    // only for those).
    QList<Packet> frames;
    Packet last;
    int64_t lastButTwo = 0;
    if (!shapes::whole(shape)) {
        frames = packets(whole);
        last = frames.isEmpty() ? Packet{size, 0} : frames.last();
        // The middle of the frame before the last two.
        lastButTwo = frames.size() < 3 ? size / 2 : frames[frames.size() - 3].pos + frames[frames.size() - 3].size / 2;
    }
    switch (shape) {
    case Shape::Whole: return writeAll(to, b);
    case Shape::TagInAudio:
        if (source.name.endsWith(".flac")) {
            const QString noise = to + ".noise.wav";
            if (!noiseEndingInTag(noise) || !source.make(noise, to)) return false;
            QFile::remove(noise);
            b = readAll(to);
            made.audioEnd = made.tagsStart = b.size();
            return b.mid(b.size() - 128, 125) == tagText().left(125);
        }
        if (source.checksummed) return false;
        // As it happens by chance: three bytes, the audio's own after them.
        b.replace(size - 128, 3, "TAG");
        return writeAll(to, b);
    case Shape::Id3v1: return writeAll(to, b) && appendTags(to, {"v1"});
    case Shape::Lyrics3Id3v1: return writeAll(to, b) && appendTags(to, {"lyrics3", "v1"});
    case Shape::ApeCoverId3v1: return writeAll(to, b) && appendTags(to, {"bigape", "v1"});
    case Shape::Id3v2Footer: return writeAll(to, b) && appendTags(to, {"id3foot"});
    case Shape::LastFrameShort:
    case Shape::LastShortId3v1: {
        // PCM: a few bytes; a frame: up to 100 bytes, its header and some of it kept.
        const int64_t cut = source.pcm ? 47 : std::min<int64_t>(100, last.size / 2);
        b.chop(cut);
        made.tagsStart = b.size();
        // A WAV written to a pipe ends its audio at its last whole sample frame.
        const int64_t data = b.indexOf("data") + 8;
        made.audioEnd = !source.pcm ? last.pos : source.statesLength ? b.size() : b.size() - (b.size() - data) % 4;
        return writeAll(to, b) && appendTags(to, shape == Shape::LastShortId3v1 ? QStringList{"v1"} : QStringList{});
    }
    case Shape::CutFramesTagged: {
        // PCM: 20 frames of 1152 samples; Ogg: at the page that holds the 20th packet from the end.
        const int64_t at = source.pcm ? size - 20 * 1152 * 4
                                      : frames.size() > 20 ? frames[frames.size() - 20].pos : frames[frames.size() / 2].pos;
        b.truncate(at);
        made.audioEnd = made.tagsStart = at;
        return writeAll(to, b) && appendTags(to, {"bigape", "v1"});
    }
    case Shape::Cut2:
        b.truncate(std::min(size * 98 / 100, lastButTwo));
        made.audioEnd = made.tagsStart = -1;
        return writeAll(to, b);
    case Shape::GarbageMiddle: {
        // Random bytes (never 0xFF, so no frame sync) over an eighth of the file, at most 64 KiB.
        QRandomGenerator random(81);
        const int64_t n = std::min<int64_t>(64 * 1024, size / 8);
        for (int64_t i = size / 2 - n / 2; i < size / 2 + n / 2; ++i) b[i] = char(random.bounded(255));
        return writeAll(to, b);
    }
    case Shape::ZeroedEnd: {
        // At least the last two frames and half the one before (an MP3's last holds its padding).
        const int64_t n = std::max<int64_t>(size / 200, size - lastButTwo);
        b.replace(size - n, n, QByteArray(n, '\0'));
        made.audioEnd = made.tagsStart = -1;
        return writeAll(to, b);
    }
    }
    return false;
}

double ffmpegSeconds(const QString &path)
{
    return double(runTool("ffmpeg", {"-v", "quiet", "-i", path, "-f", "s16le", "-ac", "2", "-ar", "44100", "-"}).size()) /
           (4.0 * 44100);
}

} // namespace shapes

namespace shapes {

QList<Source> followSources()
{
    const QList<Source> all = sources();
    auto named = [&all](const char *n) {
        for (const Source &s : all)
            if (s.name == QLatin1String(n)) return s;
        return Source{};
    };
    // name, states its length, checksummed, Ogg, checked frames, PCM, bounded
    return {
        named("lame-vbr.mp3"),
        {"lame-info.mp3", true, false, false, false, false, false, command("lame", {"--quiet", "-b", "128"})},   // an Info frame
        named("vbri.mp3"),
        named("lame-cbr.mp3"),
        named("ffmpeg.wv"),
        named("pipe.wv"),
        named("flac.flac"),
        named("pipe.flac"),
        {"ffmpeg.rf64", true, false, false, false, true, true, ffmpeg({"-c:a", "pcm_s16le", "-rf64", "always", "-f", "wav"})},
        {"ffmpeg.w64", true, false, false, false, true, true, ffmpeg({"-c:a", "pcm_s16le", "-f", "w64"})},
        {"ffmpeg.caf", true, false, false, false, true, true, ffmpeg({"-c:a", "pcm_s16le", "-f", "caf"})},
        {"ffmpeg.au", true, false, false, false, true, true, ffmpeg({"-c:a", "pcm_s16be", "-f", "au"})},
        named("pipe.wav"),
    };
}

QList<Follow> allFollows() { return {Follow::Nothing, Follow::Tag, Follow::Zeros, Follow::Junk, Follow::Id3v23}; }
QList<End> allEnds() { return {End::Whole, End::Torn, End::Cut, End::AtFrame}; }

const char *name(Follow f)
{
    switch (f) {
    case Follow::Nothing: return "nothing after";
    case Follow::Tag: return "+ID3v1";
    case Follow::Zeros: return "+8 KiB of zeros";
    case Follow::Junk: return "+1 KiB of junk";
    case Follow::Id3v23: return "+ID3v2.3 with a picture, no footer";
    }
    return "?";
}

const char *name(End e)
{
    switch (e) {
    case End::Whole: return "whole";
    case End::Torn: return "last frame torn";
    case End::Cut: return "cut by a tenth";
    case End::AtFrame: return "cut at a frame";
    }
    return "?";
}

namespace {

QByteArray followBytes(Follow f)
{
    switch (f) {
    case Follow::Nothing: return {};
    case Follow::Tag:
        return "TAG" + QByteArray("Whole").leftJustified(30, '\0') + QByteArray("Tagger").leftJustified(30, '\0')
               + QByteArray("Album").leftJustified(30, '\0') + "2001" + QByteArray(30, '\0') + '\x0c';
    case Follow::Zeros: return QByteArray(8192, '\0');
    case Follow::Junk: return junkBytes(1024, 94);
    case Follow::Id3v23: return id3v23Tag(7686);
    }
    return {};
}

} // namespace

QByteArray junkBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray b(n, '\0');
    for (char &c : b) c = char(random.bounded(256));
    return b;
}

QByteArray id3v23Tag(int pictureBytes)
{
    // A picture whose bytes hold MPEG and FLAC frame syncs, as a JPEG's may.
    QByteArray picture = QByteArray("\xff\xd8\xff\xe0", 4);
    for (int i = 0; i < (pictureBytes - 4 - 512 - 2) / 256; ++i)
        for (int c = 0; c < 256; ++c) picture.append(char(c));
    for (int i = 0; i < 64; ++i) picture.append("\xff\xfb\x90\x64\xff\xf8\xc9\x18", 8);
    picture.append("\xff\xd9", 2);
    auto frame = [](const char *id, const QByteArray &body) {
        QByteArray f(id);
        for (int i = 3; i >= 0; --i) f.append(char((body.size() >> (8 * i)) & 0xFF));
        return f + QByteArray(2, '\0') + body;
    };
    const QByteArray frames = frame("TIT2", QByteArray(1, '\0') + "Whole")
                              + frame("APIC", QByteArray(1, '\0') + "image/jpeg" + QByteArray(1, '\0') + '\x03'
                                                  + QByteArray(1, '\0') + picture);
    QByteArray b("ID3\x03\x00\x00", 6);
    for (int i = 3; i >= 0; --i) b.append(char((frames.size() >> (7 * i)) & 0x7F));
    return b + frames;
}

bool make(const Source &source, End end, Follow follow, const QString &whole, const QString &to, Ended &made)
{
    QFile::remove(to);
    QByteArray b = readAll(whole);
    if (b.isEmpty()) return false;
    const int64_t size = b.size();
    made = {to, size, size};
    int64_t frameBytes = 0;
    if (end != End::Whole) {
        // ffprobe once a whole file (by its bytes: a scratch folder's name comes back).
        static QHash<QByteArray, QList<Packet>> read;
        const QByteArray key = QCryptographicHash::hash(b, QCryptographicHash::Sha1);
        if (!read.contains(key)) read.insert(key, packets(whole));
        const QList<Packet> frames = read.value(key);
        if (frames.size() < 3) return false;
        switch (end) {
        case End::Torn:
            made.lastStart = frames.last().pos;
            frameBytes = frames.last().size;
            made.kept = size - (source.pcm ? 47 : std::min<int64_t>(100, frameBytes / 2));
            break;
        case End::Cut: {
            // The frame that holds the byte a tenth from the end, cut in its middle (PCM:
            // between the bytes of a sample).
            Packet in = frames.first();
            for (const Packet &f : frames.mid(0, frames.size() - 1))   // never the last
                if (f.pos <= size - size / 10) in = f;
            made.lastStart = in.pos;
            frameBytes = in.size;
            made.kept = in.pos + in.size / 2 + (source.pcm ? 1 : 0);
            break;
        }
        case End::AtFrame:
            made.kept = source.pcm ? size - 20 * 1152 * 4 : frames[std::max<qsizetype>(3, frames.size() - 20)].pos;
            break;
        case End::Whole: break;
        }
        b.truncate(made.kept);
    }
    const QByteArray after = followBytes(follow);
    // A frame cut short runs into an ID3v1 tag, a tag we know; among other bytes it ends
    // where its length says, or runs past them.
    made.runsPast = made.lastStart >= 0
                    && made.lastStart + frameBytes > made.kept + (follow == Follow::Tag ? 0 : after.size());
    made.pcmMisaligned = source.pcm && (made.kept + after.size() - (readAll(whole).indexOf("data") + 8)) % 4 != 0;
    return writeAll(to, b + after);
}

Words lastShortWords(const Source &s)
{
    if (!s.statesLength) return Words::EndCutShort;
    return s.name.endsWith(".flac") ? Words::LastFrameDamaged : Words::LastFrameShort;
}

Expect expected(const Source &s, End end, Follow follow, const Ended &m)
{
    // An ID3v2 tag without a footer ends the samples of a WAV from a pipe where it starts.
    const bool known = follow == Follow::Nothing || follow == Follow::Tag || (follow == Follow::Id3v23 && s.pcm && !s.statesLength);
    if (end == End::Whole) {
        // A WAV written to a pipe takes any bytes after its samples for samples.
        if (s.pcm && !s.statesLength && !known) return {Outcome::Converts, m.pcmMisaligned ? Words::EndCutShort : Words::None};
        return {Outcome::Whole};
    }
    if (s.pcm && s.statesLength) {
        // Its audio chunk states where it ends: what follows a torn one fills its place.
        if (end == End::Torn) return known ? Expect{Outcome::LastShort, Words::LastFrameShort} : Expect{Outcome::Converts};
        return {Outcome::Damaged};
    }
    if (s.pcm) {
        if (end == End::AtFrame || !known) return {Outcome::Converts, m.pcmMisaligned ? Words::EndCutShort : Words::None};
        return {Outcome::LastShort, Words::EndCutShort};
    }
    // Frames: a source that states its length and lacks more than its last frame is cut.
    if (s.statesLength && end != End::Torn) return {Outcome::Damaged};
    if (end == End::AtFrame) return {Outcome::Converts};
    // FLAC: a frame that does not close by its checksum, cut or not, is damaged.
    if (s.name.endsWith(".flac") || m.runsPast) return {Outcome::LastShort, lastShortWords(s)};
    // It seems to end among the bytes after it: WavPack's check of what it decodes to
    // fails it; an MPEG audio frame has none, and decodes as it stands.
    if (s.name.endsWith(".wv")) return {Outcome::LastShort, s.statesLength ? Words::LastFrameDamaged : Words::EndCutShort};
    return {Outcome::Converts};
}

} // namespace shapes
