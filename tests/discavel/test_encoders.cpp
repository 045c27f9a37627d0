// The format encoders through IEncoder on synthesised PCM: what they write (read back
// by ffprobe, ffmpeg and mutagen), what they refuse, their block limits, and that a
// failed or dropped file leaves nothing behind and an earlier file untouched.
#include "EncoderFixtures.h"
#include "common/TestDirs.h"
#include "discavel/encoders/EncoderFactory.h"
#include "discavel/encoders/EncoderMP3.h"
#include "discavel/encoders/EncoderOGG.h"
#include "discavel/encoders/EncoderWAV.h"
#include "discavel/encoders/EncoderWMA.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace discavel;

namespace {

// Returns void because ASSERT_TRUE can only be used in a void function. The file is flushed and
// closed when f goes out of scope, so a caller can read it at once.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Reads the bytes at any offset, aligned or not, in the order RIFF files use. There is no bounds
// check, so callers first make sure that the file is long enough.
quint32 le32(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 le16(const QByteArray &b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// The encoders that need no outside library (APE through its own compressor), set up
// as a rip sets them.
std::unique_ptr<IEncoder> makeEncoder(EncoderKind kind)
{
    // One set of settings serves all the kinds: the bit rate fields are for MP3, Codec and Format
    // for WMA. WMA has to have a format selected or its Init refuses, and 24 is an index into the
    // list that CodecFormats(0) returns.
    std::unique_ptr<IEncoder> e = CreateEncoder(kind);
    EncoderSettings s;
    s.Bitrate = 192;
    s.VBRMaxBitrate = 320;
    s.VBRQuality = 3;
    s.Codec = 0;
    s.Format = 24; // 128 kbit/s, 44100 Hz, stereo
    e->ApplySettings(s);
    return e;
}

const char *suffix(EncoderKind kind)
{
    switch (kind) {
    case EncoderKind::WAV: return ".wav";
    case EncoderKind::MP3: return ".mp3";
    case EncoderKind::WMA: return ".wma";
    case EncoderKind::OGG: return ".ogg";
    case EncoderKind::APE: return ".ape";
    }
    // Reached only by a value outside the enumeration; the switch covers each kind there is.
    return "";
}

// The file tests at the end run over this list, so a kind added here is put through them as well.
// It also needs a suffix above and, if it requires any, settings in makeEncoder.
const EncoderKind LibraryKinds[] = {EncoderKind::WAV, EncoderKind::MP3, EncoderKind::WMA, EncoderKind::OGG,
                                    EncoderKind::APE};

// The first MPEG audio frame header at or after `from`.
int frameAt(const QByteArray &b, int from)
{
    // A header starts with eleven set bits: one byte FF, then the top three bits of the next. The
    // limit of i + 4 makes sure that a header found is there in full, so callers may read its four
    // bytes. Nothing but these bits is compared, which is why callers start behind the tag. -1
    // means none was found.
    for (int i = from; i + 4 <= b.size(); ++i)
        if (quint8(b[i]) == 0xFF && (quint8(b[i + 1]) & 0xE0) == 0xE0)
            return i;
    return -1;
}

// 0 without a tag, so the result can be used as the place to start looking for frames in either
// case.
int id3v2Length(const QByteArray &b)
{
    if (!b.startsWith("ID3"))
        return 0;
    // The four size bytes carry seven bits each, and the size leaves out the ten-byte header. With
    // size bytes 0, 0, 2, 1 this is 10 + (2 * 128 + 1) = 267.
    return 10 + (quint8(b[6]) << 21 | quint8(b[7]) << 14 | quint8(b[8]) << 7 | quint8(b[9]));
}

} // namespace

// ---------------------------------------------------------------- WAV

TEST(EncoderWav, InTheSourceFormatTheFileIsThePcm)
{
    TestDir dir;
    // 22087 stereo frames are 88348 bytes: five blocks of 16384 and a rest of 6428, so the last
    // block is a short one.
    const QByteArray pcm = tonePcm(44100 / 2 + 37);
    for (bool header : {true, false}) {
        SCOPED_TRACE(header);
        EncoderWAV wav;
        wav.setWriteWAVHeader(header);
        const QString path = dir.file(header ? "on.wav" : "off.raw");
        const EncodeRun run = encode(wav, path, pcm);
        EXPECT_EQ(run.init, 0);
        EXPECT_EQ(run.blockSize, 16384);
        EXPECT_EQ(run.deinit, 0);
        const QByteArray file = readFile(path);
        if (!header) {
            // Without the header the file is the bare samples, so there is nothing further to
            // check.
            EXPECT_EQ(file, pcm);
            continue;
        }
        // 46 bytes of header: 12 for RIFF and WAVE, 8 + 18 for the fmt chunk and 8 for the data
        // chunk's name and size.
        ASSERT_EQ(file.size(), 46 + pcm.size());
        EXPECT_EQ(file.left(4), "RIFF");
        // The RIFF size doesn't count its own first 8 bytes, so it is 46 - 8 = 38 plus the
        // samples.
        EXPECT_EQ(le32(file, 4), quint32(38 + pcm.size()));
        EXPECT_EQ(file.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(le32(file, 16), 18u);
        EXPECT_EQ(le16(file, 20), 1);         // PCM
        EXPECT_EQ(le16(file, 22), 2);         // channels
        EXPECT_EQ(le32(file, 24), 44100u);    // rate
        EXPECT_EQ(le32(file, 28), 176400u);   // bytes a second
        EXPECT_EQ(le16(file, 32), 4);         // block align
        EXPECT_EQ(le16(file, 34), 16);        // bits
        EXPECT_EQ(le16(file, 36), 0);         // extra size
        EXPECT_EQ(file.mid(38, 4), "data");
        EXPECT_EQ(le32(file, 42), quint32(pcm.size()));
        EXPECT_EQ(file.mid(46), pcm);
        const QJsonObject s = probeStream(path);
        EXPECT_EQ(s["codec_name"].toString(), "pcm_s16le");
        // Read back by ffmpeg as well, so the header is checked by a reader other than this test's
        // own offsets.
        EXPECT_EQ(decode(path), pcm);
    }
}

TEST(EncoderWav, ConvertsTo22050HzMono8BitLikeFfmpeg)
{
    TestDir dir;
    const QByteArray pcm = tonePcm(44100 * 2);
    EncoderWAV wav;
    // Sets the format of the file. The format of the samples handed in is given to Init, and where
    // the two differ the encoder converts.
    wav.SetFormatX(22050, 1, 8);
    const QString path = dir.file("low.wav");
    const EncodeRun run = encode(wav, path, pcm);
    ASSERT_EQ(run.init, 0);
    EXPECT_EQ(run.deinit, 0);
    const QByteArray file = readFile(path);
    ASSERT_GT(file.size(), 46);
    EXPECT_EQ(le16(file, 22), 1);
    EXPECT_EQ(le32(file, 24), 22050u);
    // 22050 samples of one channel and one byte each, so the bytes a second equal the rate and the
    // block align is 1.
    EXPECT_EQ(le32(file, 28), 22050u);
    EXPECT_EQ(le16(file, 32), 1);
    EXPECT_EQ(le16(file, 34), 8);
    // The number of converted bytes isn't known in advance, so both sizes are checked against the
    // length the file really has.
    EXPECT_EQ(le32(file, 42), quint32(file.size() - 46));
    EXPECT_EQ(le32(file, 4), quint32(file.size() - 8));

    // ffmpeg's own conversion of the same PCM.
    writeFile(dir.file("src.raw"), pcm);
    // Starts at -1 so that only an exit code of 0 which runTool stored can pass the check below.
    int code = -1;
    runTool("ffmpeg", {"-v", "error", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", dir.file("src.raw"), "-ar",
                       "22050", "-ac", "1", "-c:a", "pcm_u8", "-f", "u8", dir.file("ffmpeg.raw")},
            &code);
    ASSERT_EQ(code, 0);
    const QByteArray theirs = readFile(dir.file("ffmpeg.raw")), ours = file.mid(46);
    // The two resamplers may end a few samples apart. Up to 16 is accepted, and the comparison
    // then runs over the shorter of the two.
    EXPECT_NEAR(ours.size(), theirs.size(), 16);
    double diff = 0;
    const qsizetype n = qMin(ours.size(), theirs.size());
    for (qsizetype i = 0; i < n; ++i)
        diff += std::abs(int(quint8(ours[i])) - int(quint8(theirs[i])));
    // The mean difference has to stay below one step of the 8-bit scale, so single samples may be
    // off by more.
    EXPECT_LT(diff / double(n), 1.0);
    // The left and right tones are now mixed into one channel, so it is their shares added
    // together that must make up most of the sound.
    EXPECT_GT(toneShare(decode(path), 1, 0, 22050, LeftTone) + toneShare(decode(path), 1, 0, 22050, RightTone), 0.9);
}

TEST(EncoderWav, RefusesFormatsItCannotWriteAndLongBlocks)
{
    TestDir dir;
    // Each target has one thing wrong: the bits, the channel count, a rate too low, then a rate
    // and a channel count of zero. The source format given to Init is fine, so the refusal comes
    // from the target.
    const struct {
        qint32 rate;
        qint16 channels, bits;
    } targets[] = {{44100, 2, 24}, {44100, 3, 16}, {4000, 2, 16}, {0, 2, 16}, {44100, 0, 16}};
    for (const auto &t : targets) {
        EncoderWAV wav;
        wav.SetFormatX(t.rate, t.channels, t.bits);
        qint32 block = 0;
        EXPECT_EQ(wav.Init(dir.file("x.wav"), 44100, 2, 16, block), 4) << t.rate << " " << t.channels << " " << t.bits;
    }
    EncoderWAV wav;
    qint32 block = 0;
    EXPECT_EQ(wav.Init(dir.file("x.wav"), 44100, 2, 8, block), 4); // the source must be 16-bit
    // Refused before a file is made, so not even an empty one is left. The same encoder object can
    // still be started afterwards, as the next Init shows.
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());

    ASSERT_EQ(wav.Init(dir.file("x.wav"), 44100, 2, 16, block), 0);
    // 4097 frames are 16388 bytes, enough for the over-long call below to stay inside the buffer.
    const QByteArray pcm = tonePcm(4097);
    // One byte over the limit is refused whole with 6, and nothing of it is written: the final
    // size holds just the 16384 bytes of the call that was accepted.
    EXPECT_EQ(wav.Encode(pcm.constData(), 16385), 6);
    EXPECT_EQ(wav.Encode(pcm.constData(), 16384), 0);
    EXPECT_EQ(wav.DeInit(), 0);
    EXPECT_EQ(readFile(dir.file("x.wav")).size(), 46 + 16384);
}

// ---------------------------------------------------------------- MP3

TEST(EncoderMp3, ConstantBitRateWithAnInfoFrameAndPlainHeaderBits)
{
    TestDir dir;
    // 132633 frames don't divide into MP3 frames of 1152: 115 of them leave a rest of 153. The
    // exact length read back below therefore depends on the padding being recorded.
    const int frames = 44100 * 3 + 333;
    for (int channels : {2, 1}) {
        SCOPED_TRACE(channels);
        auto mp3 = makeEncoder(EncoderKind::MP3);
        const QString path = dir.file(QString("cbr%1.mp3").arg(channels));
        const EncodeRun run = encode(*mp3, path, tonePcm(frames, channels), 44100, channels);
        ASSERT_EQ(run.init, 0);
        EXPECT_EQ(run.blockSize, 1152 * channels); // LAME's samples per chunk, taken as bytes
        EXPECT_EQ(run.deinit, 0);
        const QJsonObject s = probeStream(path);
        EXPECT_EQ(s["codec_name"].toString(), "mp3");
        EXPECT_EQ(s["sample_rate"].toString(), "44100");
        EXPECT_EQ(s["channels"].toInt(), channels);
        EXPECT_EQ(s["bit_rate"].toString(), "192000");
        // Gapless: the Info frame's delay and padding give back exactly the frames encoded.
        const QByteArray back = decode(path);
        EXPECT_EQ(back.size(), qsizetype(frames) * channels * 2);
        if (channels == 2) {
            // Each channel is tested for its own tone, so swapped or mixed channels would fail and
            // not only silence.
            EXPECT_GT(toneShare(back, 2, 0, 44100, LeftTone), 0.95);
            EXPECT_GT(toneShare(back, 2, 1, 44100, RightTone), 0.95);
        }

        const QByteArray file = readFile(path);
        // The search starts behind the ID3v2 tag, whose contents might look like a frame header.
        // As the frame must lie above 0, the next check also fails if there is no tag in front of
        // it.
        const int first = frameAt(file, id3v2Length(file));
        ASSERT_GT(first, 0);
        // The Xing/Info frame of a constant rate, behind the frame's side information.
        EXPECT_EQ(file.mid(first + (channels == 1 ? 21 : 36), 4), "Info");
        // Starts four bytes on, behind the Info frame's own header, or the same frame would be
        // found again. The name Info sits after that header and 32 bytes of side information in
        // stereo (36), or 17 in mono (21).
        const int audio = frameAt(file, first + 4);
        ASSERT_GT(audio, first);
        const quint8 b1 = quint8(file[audio + 1]), b2 = quint8(file[audio + 2]), b3 = quint8(file[audio + 3]);
        // This bit is inverted in MPEG audio: 1 means that no checksum follows the header.
        EXPECT_EQ(b1 & 0x01, 1) << "no CRC";
        EXPECT_EQ(b2 & 0x01, 0) << "private bit";
        EXPECT_EQ(b3 & 0x08, 0) << "copyright bit";
        EXPECT_EQ(b3 & 0x04, 0) << "original bit";
        // The top two bits give the channel mode: 0 stereo, 1 joint stereo, 2 dual channel, 3
        // mono.
        EXPECT_EQ(b3 >> 6, channels == 1 ? 3 : 1) << "mono or joint stereo";
        // The ID3v1 tag is the last 128 bytes of the file and begins with these letters.
        EXPECT_EQ(file.right(128).left(3), "TAG");
    }
}

TEST(EncoderMp3, VariableBitRateStaysBetweenItsBounds)
{
    TestDir dir;
    EncoderMP3 mp3;
    mp3.setVBR(true);
    // With a variable rate, Bitrate is the lower bound and VBRMaxBitrate the upper one; the frames
    // are checked against both.
    mp3.setBitrate(64);
    mp3.setVBRMaxBitrate(160);
    mp3.setVBRQuality(2);
    const QString path = dir.file("vbr.mp3");
    const int frames = 44100 * 4;
    const EncodeRun run = encode(mp3, path, tonePcm(frames), 44100, 2);
    ASSERT_EQ(run.init, 0);
    EXPECT_EQ(run.deinit, 0);
    EXPECT_EQ(decode(path).size(), qsizetype(frames) * 4);
    const QByteArray file = readFile(path);
    const int first = frameAt(file, id3v2Length(file));
    // LAME writes Xing here for a variable rate and Info for a constant one, so the name tells
    // which mode was really used. The offset is the stereo one.
    EXPECT_EQ(file.mid(first + 36, 4), "Xing");
    // Every audio frame's bit rate index within 64..160 kbit/s (MPEG-1 layer III: 5..10).
    static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    QSet<int> seen;
    // Goes from header to header by computed frame length and stops ahead of the 128-byte ID3v1
    // tag. The at > 0 covers a frameAt that found nothing and returned -1.
    for (int at = frameAt(file, first + 4); at > 0 && at + 4 <= file.size() - 128;) {
        // The top four bits are the index into the table. Indexes 0 and 15 map to 0, which fails
        // the lower bound at once, so a wrong step in the walk ends the test and doesn't go
        // unnoticed.
        const int rate = kbps[quint8(file[at + 2]) >> 4];
        ASSERT_GE(rate, 64);
        ASSERT_LE(rate, 160);
        seen.insert(rate);
        const int padding = (quint8(file[at + 2]) >> 1) & 1;
        // The length of a layer III frame in bytes, rounded down, plus one byte if the padding bit
        // is set. For 128 kbit/s: 144 * 128000 / 44100 = 417, or 418 with padding.
        at += 144 * rate * 1000 / 44100 + padding;
    }
    // More than one rate must turn up, or the file would be constant in all but name.
    EXPECT_GT(seen.size(), 1);
}

TEST(EncoderMp3, RefusesWhatLameCannotTake)
{
    TestDir dir;
    // Each row differs from a working setup in one value, so the refusal can be put down to that
    // value.
    const struct {
        const char *what;
        QString name;
        qint32 rate;
        qint16 channels, bits;
        qint32 bitrate;
    } cases[] = {
        {"8 bits", "a.mp3", 44100, 2, 8, 192},     {"24 bits", "a.mp3", 44100, 2, 24, 192},
        {"3 channels", "a.mp3", 44100, 3, 16, 192}, {"rate 0", "a.mp3", 0, 2, 16, 192},
        {"empty name", "", 44100, 2, 16, 192},      {"1000 kbit/s", "a.mp3", 44100, 2, 16, 1000},
        {"no such rate", "a.mp3", 44000, 2, 16, 192},
    };
    for (const auto &c : cases) {
        EncoderMP3 mp3;
        mp3.setBitrate(c.bitrate);
        qint32 block = 0;
        // The empty name is passed as it is, because dir.file() would turn it into a path inside
        // the folder and the case would test something else.
        EXPECT_EQ(mp3.Init(c.name.isEmpty() ? c.name : dir.file(c.name), c.rate, c.channels, c.bits, block), 4) << c.what;
        EXPECT_TRUE(filesIn(dir.path()).isEmpty()) << c.what;
    }
}

// ---------------------------------------------------------------- Ogg Vorbis

TEST(EncoderOgg, QualityModeWithTheEightComments)
{
    TestDir dir;
    EncoderOGG ogg;
    ogg.setArtist("Artist");
    ogg.setAlbum("Album");
    ogg.setTitle(QString::fromUtf8("Tïtle ☂"));
    ogg.setComment("Note");
    ogg.setTrackNr("3");
    // year and genre stay empty
    const QString path = dir.file("q.ogg");
    const int frames = 44100 * 3 + 1234;
    // No mode was set, so this runs in the mode the encoder starts with.
    const EncodeRun run = encode(ogg, path, tonePcm(frames), 44100, 2);
    ASSERT_EQ(run.init, 0);
    EXPECT_EQ(run.blockSize, 16384);
    EXPECT_EQ(run.deinit, 0);
    const QJsonObject s = probeStream(path);
    EXPECT_EQ(s["codec_name"].toString(), "vorbis");
    EXPECT_EQ(s["sample_rate"].toString(), "44100");
    EXPECT_EQ(s["channels"].toInt(), 2);
    const QByteArray back = decode(path);
    // Vorbis codes in blocks, but the end position in the last Ogg page tells the decoder where to
    // cut, so the length comes back to the frame.
    EXPECT_EQ(back.size(), qsizetype(frames) * 4);
    EXPECT_GT(toneShare(back, 2, 0, 44100, LeftTone), 0.95);
    EXPECT_GT(toneShare(back, 2, 1, 44100, RightTone), 0.95);

    // Printed as a list of pairs and not as a dictionary, so the order of the comments and any
    // repeated name would show.
    const QByteArray comments = mutagen(R"(
import sys, json, mutagen.oggvorbis
print(json.dumps(list(mutagen.oggvorbis.OggVorbis(sys.argv[1]).tags)))
)", {path});
    const QJsonArray list = QJsonDocument::fromJson(comments).array();
    QStringList pairs;
    for (const QJsonValue &v : list)
        pairs << v[0].toString() + "=" + v[1].toString();
    // The one comment text is written under two names, description and comment, which makes eight
    // entries from seven fields. The fields left empty are written too, with nothing after the
    // equals sign.
    EXPECT_EQ(pairs, (QStringList {"artist=Artist", "album=Album", QString::fromUtf8("title=Tïtle ☂"), "year=",
                                   "tracknumber=3", "genre=", "description=Note", "comment=Note"}));
}

TEST(EncoderOgg, BitrateModeMonoAndSettingsItIgnores)
{
    TestDir dir;
    EncoderOGG ogg;
    // A value outside 0 to 1 is ignored, not clamped: 1.5 doesn't become 1, and the 0.4 the
    // encoder starts with stays.
    ogg.setQuality(1.5);
    EXPECT_FLOAT_EQ(ogg.Quality(), 0.4f);
    ogg.setQuality(-0.2);
    EXPECT_FLOAT_EQ(ogg.Quality(), 0.4f);
    ogg.setEncoderMode(0);
    // In bits a second here; the control's own setting is in kbit/s and is multiplied by 1000 on
    // the way.
    ogg.setBitrateNominal(96000);
    const QString path = dir.file("b.ogg");
    const EncodeRun run = encode(ogg, path, tonePcm(44100, 1), 44100, 1);
    ASSERT_EQ(run.init, 0);
    const QJsonObject s = probeStream(path);
    EXPECT_EQ(s["channels"].toInt(), 1);
    EXPECT_EQ(s["bit_rate"].toString(), "96000");
    EXPECT_EQ(decode(path).size(), 44100 * 2);

    // A longer block: only the first 16384 bytes are encoded.
    EncoderOGG cut;
    qint32 block = 0;
    ASSERT_EQ(cut.Init(dir.file("cut.ogg"), 44100, 2, 16, block), 0);
    // 5000 frames are 20000 bytes, so the buffer really holds what the call announces. The first
    // 16384 bytes, 4096 frames, are kept and the rest is dropped with status 0, where the WAV
    // encoder refuses such a block with 6.
    const QByteArray pcm = tonePcm(5000);
    EXPECT_EQ(cut.Encode(pcm.constData(), 20000), 0);
    EXPECT_EQ(cut.DeInit(), 0);
    EXPECT_EQ(decode(dir.file("cut.ogg")).size(), 16384);

    // Two files in a row get their own stream serial numbers.
    EXPECT_NE(readFile(path).mid(14, 4), QByteArray());
    EXPECT_EQ(encode(ogg, dir.file("b2.ogg"), tonePcm(4410, 1), 44100, 1).deinit, 0);
    // Bytes 14 to 17 of an Ogg page hold the stream's serial number. The check before the second
    // run makes sure that the file is long enough for them to be there.
    EXPECT_NE(readFile(path).mid(14, 4), readFile(dir.file("b2.ogg")).mid(14, 4));
}

TEST(EncoderOgg, RefusesWhatVorbisCannotTake)
{
    TestDir dir;
    const struct {
        const char *what;
        qint16 channels, bits;
        qint32 mode;
    } cases[] = {{"3 channels", 3, 16, 1}, {"8 bits", 2, 8, 1}, {"mode 2", 2, 16, 2}};
    for (const auto &c : cases) {
        EncoderOGG ogg;
        ogg.setEncoderMode(c.mode);
        qint32 block = 0;
        EXPECT_EQ(ogg.Init(dir.file("a.ogg"), 44100, c.channels, c.bits, block), 4) << c.what;
    }
    // Checked once after the loop: if any of the refused calls had made a file, it would still be
    // lying here.
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

// ---------------------------------------------------------------- WMA

TEST(EncoderWma, OffersTheFormatsOfFfmpegsEncoder)
{
    EncoderWMA wma;
    EXPECT_EQ(wma.Codecs(), QStringList {"Windows Media Audio 2"});
    const QStringList formats = wma.CodecFormats(0);
    // An ASSERT, because the lines below index into the list. Entry 24 is the one that makeEncoder
    // selects.
    ASSERT_EQ(formats.size(), 34);
    EXPECT_EQ(formats.first(), "24 kbit/s, 8000 Hz, mono");
    EXPECT_EQ(formats[24], "128 kbit/s, 44100 Hz, stereo");
    EXPECT_EQ(formats.last(), "256 kbit/s, 48000 Hz, stereo");
    EXPECT_TRUE(wma.CodecFormats(1).isEmpty());

    qint32 block = 0;
    // Without a selected format Init has nothing to encode to and refuses, so the file named here
    // isn't made.
    EXPECT_EQ(wma.Init("/tmp/never.wma", 44100, 2, 16, block), 4); // nothing selected
    EXPECT_TRUE(wma.SelectFormat(0, 5));
    // The nearest values outside each range: there is one codec, 0, and its formats run from 0 to
    // 33. After each refusal the format chosen before, 5, has to be still in force.
    const std::pair<qint32, qint32> refused[] = {{-1, 0}, {1, 0}, {0, 34}, {0, -1}};
    for (auto [c, f] : refused) {
        EXPECT_FALSE(wma.SelectFormat(c, f)) << c << "," << f;
        EXPECT_EQ(wma.CurrentSettings().Format, 5);
    }
}

TEST(EncoderWma, WritesTheChosenFormatWithItsAttributes)
{
    TestDir dir;
    struct Case {
        qint32 format;
        const char *rate;
        int channels;
        const char *bitRate;
    };
    // The source is 44100 Hz stereo in both cases. Format 24 takes it as it is, while format 4
    // needs it brought down to 22050 Hz mono, so the second case tests the conversion too.
    for (const Case &c : {Case {24, "44100", 2, "128000"}, Case {4, "22050", 1, "32000"}}) {
        SCOPED_TRACE(c.format);
        EncoderWMA wma;
        ASSERT_TRUE(wma.SelectFormat(0, c.format));
        wma.setArtist("Artist");
        wma.setAlbum("Album");
        wma.setTitle(QString::fromUtf8("Tïtle"));
        wma.setSongYear("2003");
        wma.setTrackNr("7");
        wma.setGenre("Jazz");
        // no comment: no Description
        const QString path = dir.file(QString("f%1.wma").arg(c.format));
        const int frames = 44100 * 2;
        const EncodeRun run = encode(wma, path, tonePcm(frames), 44100, 2);
        ASSERT_EQ(run.init, 0);
        // The block size doesn't depend on the chosen format: it is counted in source bytes, and
        // 8192 of them are 2048 stereo frames.
        EXPECT_EQ(run.blockSize, 8192);
        EXPECT_EQ(run.deinit, 0);
        const QJsonObject s = probeStream(path);
        EXPECT_EQ(s["codec_name"].toString(), "wmav2");
        EXPECT_EQ(s["sample_rate"].toString(), c.rate);
        EXPECT_EQ(s["channels"].toInt(), c.channels);
        EXPECT_EQ(s["bit_rate"].toString(), c.bitRate);
        const QByteArray back = decode(path);
        const int rate = QString(c.rate).toInt();
        // Compares frames, not bytes: a decoded frame has 2 bytes for each channel. For format 4
        // the expected count is 88200 * 22050 / 44100 = 44100.
        EXPECT_NEAR(double(back.size()) / (2 * c.channels), double(frames) * rate / 44100, 2048); // within a frame
        if (c.channels == 2) {
            EXPECT_GT(toneShare(back, 2, 0, rate, LeftTone), 0.9);
            EXPECT_GT(toneShare(back, 2, 1, rate, RightTone), 0.9);
        }
        const QByteArray attributes = mutagen(R"(
import sys, json, mutagen.asf
tags = mutagen.asf.ASF(sys.argv[1]).tags
print(json.dumps({k: str(v[0]) for k, v in tags.items()}))
)", {path});
        QJsonObject seen = QJsonDocument::fromJson(attributes).object();
        seen.remove("WM/EncodingSettings"); // FFmpeg's own
        // The whole object is compared, so an attribute too many fails as well as one missing.
        // That is how the absent Description is checked: unlike the Ogg encoder, this one leaves
        // out an empty field.
        EXPECT_EQ(seen, (QJsonObject {{"Author", "Artist"}, {"WM/AlbumTitle", "Album"}, {"Title", QString::fromUtf8("Tïtle")},
                                      {"WM/Year", "2003"}, {"WM/TrackNumber", "7"}, {"WM/Genre", "Jazz"}}))
            << attributes.toStdString();
    }
}

// ---------------------------------------------------------------- files

TEST(EncoderFiles, BadDestinationsLeaveNothingAndTouchNothing)
{
    TestDir dir;
    // An ordinary file used below as if it were a folder, so a path through it can't be created.
    writeFile(dir.file("plain"), "not a folder");
    QDir(dir.path()).mkdir("folder.out");
    // Replacing a file by renaming needs rights on the folder only, so the read-only mark has no
    // effect unless Init looks at it. The old content is checked at the end for this reason.
    writeFile(dir.file("readonly.out"), "old content");
    ::chmod(QFile::encodeName(dir.file("readonly.out")).constData(), 0444);
    const struct {
        const char *what;
        QString path;
    } destinations[] = {
        {"missing folder", dir.file("missing/a.out")},
        {"folder under a file", dir.file("plain/a.out")},
        {"a folder", dir.file("folder.out")},
        {"read-only file", dir.file("readonly.out")},
        {"empty name", QString()},
    };
    for (EncoderKind kind : LibraryKinds) {
        for (const auto &d : destinations) {
            // A new encoder for each destination, so that one refusal can't influence the next.
            auto e = makeEncoder(kind);
            qint32 block = 0;
            const qint32 status = e->Init(d.path, 44100, 2, 16, block);
            // 1 (cannot create) for WAV and MP3 (MP3 refuses an empty name: 4), 4 for the others
            const qint32 expected = kind == EncoderKind::WAV ? 1
                                    : kind == EncoderKind::MP3 ? (d.path.isEmpty() ? 4 : 1)
                                                               : 4;
            EXPECT_EQ(status, expected) << int(kind) << " " << d.what;
        }
    }
    // The folder folder.out isn't in the list because filesIn names only files. Nothing has been
    // added by any of the refused calls.
    EXPECT_EQ(filesIn(dir.path()), (QStringList {"plain", "readonly.out"}));
    EXPECT_EQ(readFile(dir.file("readonly.out")), "old content");
}

TEST(EncoderFiles, NewFileReplacesTheOldOnlyWhenComplete)
{
    TestDir dir;
    const QByteArray pcm = tonePcm(44100);
    for (EncoderKind kind : LibraryKinds) {
        SCOPED_TRACE(int(kind));
        const QString path = dir.file(QString("out") + suffix(kind));
        // Stands for the result of an earlier rip. Its mode of 0640 is set so that the check
        // further down can tell whether the new file took it over.
        writeFile(path, "earlier file");
        ::chmod(QFile::encodeName(path).constData(), 0640);

        // Dropped after some blocks: the earlier file stays, nothing else is left.
        auto e = makeEncoder(kind);
        qint32 block = 0;
        ASSERT_EQ(e->Init(path, 44100, 2, 16, block), 0);
        EXPECT_EQ(filesIn(dir.path()).size(), 2); // the earlier file and the new one
        EXPECT_EQ(e->Encode(pcm.constData(), block), 0);
        // Drops the file in progress. The destination hasn't been touched up to then, since the
        // encoder writes under another name in the same folder.
        e->Abort();
        EXPECT_EQ(readFile(path), "earlier file");
        EXPECT_EQ(filesIn(dir.path()).size(), 1);

        // A second Init while a file is open finishes that file first.
        ASSERT_EQ(e->Init(dir.file("first.tmp"), 44100, 2, 16, block), 0);
        EXPECT_EQ(e->Encode(pcm.constData(), block), 0);
        // No DeInit was called for first.tmp. Init has to complete it under its own name before it
        // starts on the next file.
        ASSERT_EQ(e->Init(path, 44100, 2, 16, block), 0);
        // 46 bytes is the length of a bare WAV header, so anything more shows that the block got
        // into the file too.
        EXPECT_GT(QFileInfo(dir.file("first.tmp")).size(), 46);
        // Taken away so that the count of one file after the next DeInit holds.
        QFile::remove(dir.file("first.tmp"));

        // Finished: it takes the earlier file's place and permissions.
        for (qsizetype at = 0; at < pcm.size(); at += block)
            ASSERT_EQ(e->Encode(pcm.constData() + at, qint32(qMin<qsizetype>(block, pcm.size() - at))), 0);
        // Only now does the new file get the destination's name, so a reader sees either the old
        // content or the complete new one.
        EXPECT_EQ(e->DeInit(), 0);
        EXPECT_NE(readFile(path), "earlier file");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask drops the file type bits that stat puts into the same field and leaves the
        // permissions.
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_EQ(filesIn(dir.path()).size(), 1);
        // The name must be free, because QFile::link doesn't replace a file that exists.
        QFile::remove(path);

        // A link at the name is replaced by the new file; what it names stays.
        const QString victim = dir.file("victim.txt");
        writeFile(victim, "not yours");
        // Makes path a link that points to victim. An encoder that opened path for writing would
        // overwrite victim's content through it.
        ASSERT_TRUE(QFile::link(victim, path));
        ASSERT_EQ(e->Init(path, 44100, 2, 16, block), 0);
        for (qsizetype at = 0; at < pcm.size(); at += block)
            ASSERT_EQ(e->Encode(pcm.constData() + at, qint32(qMin<qsizetype>(block, pcm.size() - at))), 0);
        EXPECT_EQ(e->DeInit(), 0);
        // A rename replaces the link itself and doesn't follow it, so the name now holds an
        // ordinary file.
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_GT(QFileInfo(path).size(), 46);
        EXPECT_EQ(readFile(victim), "not yours");
        QFile::remove(path);
        QFile::remove(victim);
    }
}

// The new file's name is never opened again once the file is made: a link put in its
// place while the rip runs (by someone with the folder's rights) is not written
// through, and what the writer wrote does not take the output's name.
TEST(EncoderFiles, ALinkSwappedInForTheNewFileIsNeverWrittenThrough)
{
    TestDir dir;
    const QByteArray pcm = tonePcm(44100);
    const QString victim = dir.file("victim.txt");
    for (EncoderKind kind : LibraryKinds) {
        SCOPED_TRACE(int(kind));
        // Written anew in each round, so that damage done by one encoder can't be taken for that
        // of the next.
        writeFile(victim, "not yours");
        const QString path = dir.file(QString("out") + suffix(kind));
        auto e = makeEncoder(kind);
        qint32 block = 0;
        ASSERT_EQ(e->Init(path, 44100, 2, 16, block), 0);
        ASSERT_EQ(e->Encode(pcm.constData(), block), 0);
        // The full name of the unfinished file isn't fixed, so it is found by the part that is
        // known. Exactly one must match, as the next step removes it.
        const QStringList made = filesIn(dir.path()).filter(".part-");
        ASSERT_EQ(made.size(), 1) << filesIn(dir.path()).join(' ').toStdString();
        const QString part = dir.file(made[0]);
        // Removing the name doesn't close the file: the encoder goes on writing to the one it has
        // open, which no longer has a name. The link now stands where that name was.
        ASSERT_TRUE(QFile::remove(part) && QFile::link(victim, part));
        // The status of these calls is left open, since an encoder may notice the change here or
        // not before DeInit. What counts is the result of DeInit and the state of the folder.
        for (qsizetype at = block; at < pcm.size(); at += block)
            e->Encode(pcm.constData() + at, qint32(qMin<qsizetype>(block, pcm.size() - at)));
        // Must fail, because the file that was written can't be given the output's name any more.
        // Success would mean that the link had been moved into its place.
        EXPECT_NE(e->DeInit(), 0);
        EXPECT_EQ(readFile(victim), "not yours");
        // The link is gone as well, and no output file has appeared.
        EXPECT_EQ(filesIn(dir.path()), QStringList {"victim.txt"});
    }
}

TEST(EncoderFiles, AWriteFailingMidFileLeavesNothing)
{
    TestDir dir;
    // 20 seconds are about 3.5 MB as WAV. Even WMA at 128 kbit/s comes to some 320000 bytes,
    // against a limit of 65536.
    const QByteArray pcm = tonePcm(44100 * 20); // well past the limit in every format
    for (EncoderKind kind : LibraryKinds) {
        SCOPED_TRACE(int(kind));
        const QString path = dir.file(QString("big") + suffix(kind));
        writeFile(path, "earlier file");
        // Run in a child process so that the limit doesn't hold for the tests that follow. The
        // lambda's result comes back as the code: 0 and 1 are the two accepted ways of failing,
        // and 10, 20 and up, and 30 tell what went wrong instead.
        const int code = inChildWithFileLimit(64 * 1024, [&] {
            auto e = makeEncoder(kind);
            qint32 block = 0;
            if (e->Init(path, 44100, 2, 16, block) != 0)
                return 10;
            for (qsizetype at = 0; at < pcm.size(); at += block) {
                // The failure may show in any block, depending on how much the encoder holds back
                // before it writes. Status 5 is the one expected for a failed write; another one
                // is reported as 20 plus its number.
                const qint32 s = e->Encode(pcm.constData() + at, qint32(qMin<qsizetype>(block, pcm.size() - at)));
                if (s != 0) {
                    e->Abort();
                    return s == 5 ? 0 : 20 + s;
                }
            }
            // An encoder that buffers may not meet the limit until it finishes the file. If DeInit
            // also reports success, 30 is returned and the test fails, since a cut-off file would
            // have passed as complete.
            return e->DeInit() != 0 ? 1 : 30; // not written at all: DeInit must say so
        });
        EXPECT_TRUE(code == 0 || code == 1) << code;
        EXPECT_EQ(readFile(path), "earlier file");
        // Only the earlier file is there: the unfinished one was removed on both ways out, by
        // Abort or by the failing DeInit.
        EXPECT_EQ(filesIn(dir.path()), QStringList {QFileInfo(path).fileName()});
        QFile::remove(path);
    }
}
