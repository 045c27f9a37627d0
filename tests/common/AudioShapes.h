#pragma once
// Sources as other programs write them (lame, flac, oggenc, sox, ffmpeg, written to a
// file or to a pipe) and the shapes they come in: whole, with the tags programs append
// after the audio, whole but with audio that looks like a tag, a last frame a few bytes
// short, cut at a frame and then tagged, cut in a frame, overwritten in the middle or
// at the end. Where frames lie is read by ffprobe, never by the code under test.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace shapes {

struct Source {
    QString name;   // e.g. "lame-vbr.mp3": what made it and its type
    // The file states its length exactly (Xing or VBRI, STREAMINFO, a container's count).
    bool statesLength = true;
    // Its frames carry a checksum of their bytes (FLAC, Ogg, WavPack, TTA): audio bytes
    // that spell a tag cannot be made without writing the codec.
    bool checksummed = false;
    // Its pages are Ogg's: a page cut short loses the stated end with it.
    bool ogg = false;
    // Each frame states its size and a checksum of what it holds (WavPack, TTA, Ogg): a
    // frame overwritten where it stands fails to decode.
    bool checkedFrames = false;
    // PCM: overwritten bytes are samples like any.
    bool pcm = false;
    // The container states where its audio ends (a sized WAV or AIFF, TTA's seek table):
    // a last frame cut short leaves the audio running to the end of what is there.
    bool bounded = false;
    // Makes it from a 16-bit stereo 44.1 kHz WAV (noise: a mono noise WAV, for the
    // shape whose last bytes spell a tag).
    std::function<bool(const QString &wav, const QString &to)> make;
};

// The sources of the table: WAV (sized and written to a pipe), AIFF, FLAC (stated and
// written to a pipe), WavPack (stated and written to a pipe), MP3 (lame with Xing, a
// VBRI frame, lame CBR without either), MP2, Ogg Vorbis, Opus, TTA.
QList<Source> sources();

enum class Shape {
    Whole,
    TagInAudio,       // whole; its last 128 bytes of audio begin "TAG" (FLAC: and hold text)
    Id3v1,
    Lyrics3Id3v1,     // Lyrics3 v2 then ID3v1
    ApeCoverId3v1,    // APEv2 by mutagen with a 1 MB cover, then ID3v1
    Id3v2Footer,      // an ID3v2.4 tag with a footer
    LastFrameShort,   // its last frame a few bytes short
    LastShortId3v1,   // the same, then ID3v1
    CutFramesTagged,  // cut by 20 whole frames, then an APEv2 cover and ID3v1
    Cut2,             // 2 % cut off the end, and at least the last two frames and half the one before
    GarbageMiddle,    // random bytes over an eighth of it in the middle
    ZeroedEnd,        // its last 0.5 % zeroed, and at least the last two frames and half the one before
};
QList<Shape> allShapes();
const char *name(Shape s);
// Shapes that leave the file whole (what follows the audio is tags).
bool whole(Shape s);

// What a reader of the audio makes of a shape.
enum class Outcome {
    Whole,       // converts and opens whole, to the length of the untagged file
    LastShort,   // converts and opens up to its last whole frame, and says its last frame was cut short
    Damaged,     // fails as damaged or cut short
    Converts,    // cannot be told from a whole file: converts what it holds
};
Outcome expected(const Source &source, Shape shape);
const char *name(Outcome o);

// Appends what taggers put after the audio, in the order given: "v1" (ID3v1), "lyrics3"
// (a Lyrics3 v2 block), "ape" (an APEv2 tag by mutagen with a front cover whose bytes
// hold MPEG and FLAC frame syncs; "bigape": a 1 MB one), "id3foot" (an ID3v2.4 tag with a
// footer); "noeos" clears the end flag of an Ogg stream's last page.
bool appendTags(const QString &path, const QStringList &kinds);

// The audio packets ffprobe reads: their byte offsets and sizes, in file order.
struct Packet {
    int64_t pos = 0, size = 0;
};
QList<Packet> packets(const QString &path);

struct Made {
    QString path;
    // Where the audio ends as the file's own framing has it (the untagged size; the
    // start of a last frame cut short); where tags start (the audio's end, or the end
    // of the bytes left of a frame cut short).
    int64_t audioEnd = -1, tagsStart = -1;
};
// The shape of the whole file made from source (untagged, as source.make made it),
// at to. False when it cannot be made so (a checksummed stream whose audio should
// spell a tag); fails the test when a tool fails.
bool make(const Source &source, Shape shape, const QString &whole, const QString &to, Made &made);

// A mono noise WAV whose last 63 samples, stored big-endian as FLAC keeps them
// uncoded, read "TAG" and text: FLAC made from it with no prediction ends in those
// bytes and its checksum.
bool noiseEndingInTag(const QString &path);

// Seconds of audio the ffmpeg command decodes from a file.
double ffmpegSeconds(const QString &path);

// ---- What follows the audio, by how the audio ends

// The sources of that table: MP3 (a Xing frame, an Info frame, a VBRI frame, none),
// WavPack and FLAC (stated and written to a pipe), RF64, Wave64, CAF, AU and a WAV
// written to a pipe.
QList<Source> followSources();

enum class Follow {
    Nothing,
    Tag,      // an ID3v1 tag
    Zeros,    // 8 KiB of zeros (more than a sixteenth of a short MP3)
    Junk,     // 1 KiB of random bytes
    Id3v23,   // an ID3v2.3 tag with an 8 KB picture and no footer
};
enum class End {
    Whole,
    Torn,      // its last frame a few bytes short (PCM: 47 bytes)
    Cut,       // a tenth cut off (at least the last frame), in the middle of a frame (PCM: of a sample)
    AtFrame,   // cut where its 20th frame from the end starts, or its fourth (PCM: 20 x 1152 samples)
};
QList<Follow> allFollows();
QList<End> allEnds();
const char *name(Follow f);
const char *name(End e);

// What the reader of the audio says as it leaves the last frame out.
enum class Words { None, LastFrameShort, LastFrameDamaged, EndCutShort };

struct Ended {
    QString path;
    int64_t wholeSize = 0;   // the untagged whole file's bytes
    int64_t kept = 0;        // the bytes of it kept, before what follows
    // The frame the end falls in (Torn, Cut): where it starts, and whether it still
    // runs past what follows it (else it seems to end among those bytes).
    int64_t lastStart = -1;
    bool runsPast = false;
    // PCM: the samples end between a sample's bytes.
    bool pcmMisaligned = false;
};
bool make(const Source &source, End end, Follow follow, const QString &whole, const QString &to, Ended &made);

// n random bytes, the same for the same seed.
QByteArray junkBytes(qsizetype n, quint32 seed);
// An ID3v2.3 tag without a footer: a title and a picture of about pictureBytes whose
// bytes hold MPEG and FLAC frame syncs, as a JPEG's may.
QByteArray id3v23Tag(int pictureBytes);

// The words for a source whose last frame alone is cut short: its end cut short, by how
// much unknown, where it states no length; else damaged for FLAC (its checksum alone
// tells), cut short for the rest.
Words lastShortWords(const Source &s);

struct Expect {
    Outcome outcome = Outcome::Whole;
    Words words = Words::None;
};
// Whole: converts whole; Converts: what the bytes before what follows hold (the
// bytes after are samples to PCM, or a frame without a checksum ends among them);
// LastShort: up to the frame before the one the end falls in, with words.
Expect expected(const Source &source, End end, Follow follow, const Ended &made);

} // namespace shapes
