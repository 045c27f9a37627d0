/*
 * Runs speech, noise and random bytes through a TrueSpeech encoder and decoder, with FFmpeg's
 * decoder as the yardstick. Sound quality is scored frame by frame against the source, and the
 * same score is run on broken material to show that it can fail. Our decoder has to match FFmpeg's
 * to the sample, the WAV writer is checked by header field and through the ffprobe and ffmpeg
 * tools, and the bit packing by round trips. The speech is synthesized on first use and shared, so
 * the tests using it need espeak-ng and ffmpeg installed.
 */
#include "common/TestDirs.h"
#include "truespeech/TrueSpeechEncoder.h"
#include "truespeech/TrueSpeechModel.h"
#include "truespeech/TrueSpeechTables.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace truespeech;

namespace {

// Reinterprets raw s16le bytes in the host's own byte order, so it expects a little-endian
// machine. An odd last byte is dropped by the division.
std::vector<int16_t> toSamples(const QByteArray &raw)
{
    std::vector<int16_t> s(size_t(raw.size()) / 2);
    std::memcpy(s.data(), raw.constData(), s.size() * 2);
    return s;
}

// Speech made by espeak-ng, at 8000 Hz mono; made once for the whole run.
const std::vector<int16_t> &speech()
{
    // The lambda runs once, at the first call. Its folder is deleted when it returns, so the WAV
    // has to be read to the end inside it.
    static std::vector<int16_t> samples = [] {
        TestDir dir;
        const QString wav = dir.file("speech.wav");
        int rc = -1;
        runTool("espeak-ng", {"-w", wav,
                              "The quick brown fox jumps over the lazy dog. "
                              "Please call me back at seven thirty tomorrow morning, "
                              "and bring the blue folder with the invoices."},
                &rc);
        // Without speech the vector is empty, and the tests turn that into a failure by asking for
        // more than 8000 samples, one second.
        if (rc != 0)
            return std::vector<int16_t>{};
        return toSamples(runTool("ffmpeg", {"-v", "error", "-i", wav, "-ar", "8000", "-ac", "1",
                                            "-f", "s16le", "-"}, &rc));
    }();
    return samples;
}

// One encoder handles the whole input, so what it remembers of a frame carries into the next. The
// last frame is padded with zeros: 241 samples give 2 frames, 64 bytes.
std::vector<uint8_t> encodeAll(const std::vector<int16_t> &pcm)
{
    Encoder enc;
    std::vector<uint8_t> out;
    int16_t frame[kFrameSamples];
    for (size_t at = 0; at < pcm.size(); at += kFrameSamples) {
        const size_t n = std::min(pcm.size() - at, size_t(kFrameSamples));
        // Clears what the previous round left, or a short last frame would end in old samples.
        std::fill(frame, frame + kFrameSamples, int16_t(0));
        std::memcpy(frame, pcm.data() + at, n * 2);
        uint8_t bytes[kFrameBytes];
        enc.encodeFrame(frame, bytes);
        out.insert(out.end(), bytes, bytes + kFrameBytes);
    }
    return out;
}

// Decodes with FFmpeg's own TrueSpeech decoder.
std::vector<int16_t> ffmpegDecode(const std::vector<uint8_t> &stream)
{
    std::vector<int16_t> out;
    // A build of FFmpeg without this decoder gives an empty result, which the length checks of the
    // round-trip and matching tests catch.
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_TRUESPEECH);
    if (!codec)
        return out;
    // Bare frames have no header to tell the decoder the rate, channels and block size, so they
    // are set by hand before the codec is opened.
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = kSampleRate;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->block_align = kFrameBytes;
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        // One packet holds one frame. Bytes at the end that don't fill a frame are left out, as in
        // ourDecode.
        for (size_t at = 0; at + kFrameBytes <= stream.size(); at += kFrameBytes) {
            // av_new_packet also allocates the zeroed padding that FFmpeg's decoders need past the
            // end of the data.
            if (av_new_packet(pkt, kFrameBytes) < 0)
                break;
            std::memcpy(pkt->data, stream.data() + at, kFrameBytes);
            if (avcodec_send_packet(ctx, pkt) == 0)
                while (avcodec_receive_frame(ctx, frame) == 0) {
                    // With one channel, all samples lie in the first plane.
                    const auto *s = reinterpret_cast<const int16_t *>(frame->data[0]);
                    out.insert(out.end(), s, s + frame->nb_samples);
                }
            // Releases the buffer before the next round allocates another into the same packet.
            av_packet_unref(pkt);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

// A single decoder runs over the whole stream because frames depend on the state left by earlier
// ones. Whole frames only, so the length equals that of ffmpegDecode on the same bytes.
std::vector<int16_t> ourDecode(const std::vector<uint8_t> &stream)
{
    Decoder dec;
    std::vector<int16_t> out(stream.size() / kFrameBytes * kFrameSamples);
    for (size_t f = 0; f < stream.size() / kFrameBytes; ++f)
        dec.decodeFrame(stream.data() + f * kFrameBytes, out.data() + f * kFrameSamples);
    return out;
}

// Both means stay 0 when no frame was active, which is below the bars set for good speech.
struct Quality {
    double segSnr = 0;       // dB, mean over active 30 ms frames
    double envelopeCorr = 0; // mean correlation of band log-energies per active frame
    int frames = 0;
};

// Band log-energies (30 bands of 125 Hz from 125 Hz) of one 240-sample frame.
void bandEnergies(const int16_t *x, double bands[30])
{
    // A transform length of 256 at 8000 Hz puts the bins 31.25 Hz apart, so four bins make a 125
    // Hz band. Band 0 takes bins 4 to 7, from 125 Hz; band 29 takes bins 120 to 123, from 3750 Hz.
    constexpr int kN = 256;
    // A Hann window, computed at the first call and kept; it reduces leakage of strong bands into
    // weak ones.
    static double win[kFrameSamples];
    static bool ready = false;
    if (!ready) {
        for (int n = 0; n < kFrameSamples; ++n)
            win[n] = 0.5 - 0.5 * std::cos(2 * M_PI * n / (kFrameSamples - 1));
        ready = true;
    }
    for (int b = 0; b < 30; ++b) {
        // Starting at 1 keeps the logarithm finite: a silent frame gives 0 dB in all bands.
        double e = 1.0;
        for (int bin = 4 + 4 * b; bin < 8 + 4 * b; ++bin) {
            double re = 0, im = 0;
            for (int n = 0; n < kFrameSamples; ++n) {
                const double ph = 2 * M_PI * bin * n / kN;
                re += x[n] * win[n] * std::cos(ph);
                im -= x[n] * win[n] * std::sin(ph);
            }
            e += re * re + im * im;
        }
        bands[b] = 10 * std::log10(e);
    }
}

// Pearson correlation, from -1 to 1; a constant offset or gain in dB between the two envelopes
// doesn't change it. A flat input has no variance and gives 0 instead of a division by zero, which
// is what a silent frame scores.
double correlation(const double *a, const double *b, int n)
{
    double ma = 0, mb = 0;
    for (int i = 0; i < n; ++i) {
        ma += a[i] / n;
        mb += b[i] / n;
    }
    double sab = 0, saa = 0, sbb = 0;
    for (int i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

// Works in two passes: the first finds the loudest reference frame, the second scores the frames
// loud enough next to it. Frames are compared at the same position, so a delay in the decoded
// sound lowers the SNR. Samples past the shorter input or the last whole frame are ignored.
Quality measure(const std::vector<int16_t> &ref, const std::vector<int16_t> &out)
{
    Quality q;
    const size_t frames = std::min(ref.size(), out.size()) / kFrameSamples;
    double maxEnergy = 0;
    for (size_t f = 0; f < frames; ++f) {
        double e = 0;
        for (int n = 0; n < kFrameSamples; ++n)
            e += double(ref[f * kFrameSamples + n]) * ref[f * kFrameSamples + n];
        maxEnergy = std::max(maxEnergy, e);
    }
    for (size_t f = 0; f < frames; ++f) {
        const int16_t *r = ref.data() + f * kFrameSamples, *o = out.data() + f * kFrameSamples;
        double sig = 0, err = 0;
        for (int n = 0; n < kFrameSamples; ++n) {
            sig += double(r[n]) * r[n];
            // The difference can reach 65535, whose square doesn't fit an int, hence the product
            // in double.
            err += double(r[n] - o[n]) * (r[n] - o[n]);
        }
        if (sig < maxEnergy * 1e-3) // only frames within 30 dB of the loudest
            continue;
        // The floor of 1 avoids dividing by zero when a frame matches exactly, and the clamp keeps
        // one very good or very bad frame from ruling the mean. Silent output has an error equal
        // to the signal, so it scores 0 dB.
        q.segSnr += std::clamp(10 * std::log10(sig / std::max(err, 1.0)), -10.0, 35.0);
        double br[30], bo[30];
        bandEnergies(r, br);
        bandEnergies(o, bo);
        q.envelopeCorr += correlation(br, bo, 30);
        ++q.frames;
    }
    if (q.frames) {
        q.segSnr /= q.frames;
        q.envelopeCorr /= q.frames;
    }
    return q;
}

} // namespace

// Decodes with FFmpeg rather than our Decoder, so an error shared by our encoder and decoder can't
// hide.
TEST(TrueSpeechQuality, SpeechSurvivesTheRoundTrip)
{
    const auto &pcm = speech();
    ASSERT_GT(pcm.size(), size_t(8000)) << "espeak-ng or ffmpeg did not make the speech sample";
    const auto stream = encodeAll(pcm);
    const auto decoded = ffmpegDecode(stream);
    ASSERT_EQ(decoded.size(), stream.size() / kFrameBytes * kFrameSamples);
    const Quality q = measure(pcm, decoded);
    std::printf("speech: %d active frames, segmental SNR %.2f dB, envelope correlation %.3f\n", q.frames,
                q.segSnr, q.envelopeCorr);
    EXPECT_GT(q.segSnr, 8.0);
    EXPECT_GT(q.envelopeCorr, 0.7);
}

// Tests the measure itself: bad sound has to land well below the bars of the round-trip test,
// under 1 dB against 8 and under 0.4 against 0.7.
TEST(TrueSpeechQuality, BrokenStreamsFailTheBars)
{
    const auto &pcm = speech();
    ASSERT_GT(pcm.size(), size_t(8000));
    auto stream = encodeAll(pcm);
    // Same stream with the wrong byte order inside each 32-bit word.
    auto swapped = stream;
    // Bytes 1 2 3 4 become 4 3 2 1. Frames are 32 bytes, so no word crosses from one frame into
    // another.
    for (size_t i = 0; i + 4 <= swapped.size(); i += 4) {
        std::swap(swapped[i], swapped[i + 3]);
        std::swap(swapped[i + 1], swapped[i + 2]);
    }
    // The fixed seed keeps runs repeatable. The generator goes on to feed the noise below, so
    // changing the order or number of draws changes that too.
    std::mt19937 rng(7);
    std::vector<uint8_t> randomBytes(stream.size());
    for (auto &b : randomBytes)
        b = uint8_t(rng());
    std::vector<int16_t> noise(pcm.size());
    std::normal_distribution<double> gauss(0.0, 2000.0);
    // Clamped before the cast, since converting a double outside the range of int16_t is
    // undefined.
    for (auto &s : noise)
        s = int16_t(std::clamp(gauss(rng), -32000.0, 32000.0));

    struct Case {
        const char *name;
        std::vector<int16_t> out;
    } cases[] = {
        {"silence", std::vector<int16_t>(pcm.size(), 0)},
        {"noise", noise},
        {"swapped bytes", ffmpegDecode(swapped)},
        {"random frames", ffmpegDecode(randomBytes)},
    };
    for (const auto &c : cases) {
        const Quality q = measure(pcm, c.out);
        std::printf("%s: segmental SNR %.2f dB, envelope correlation %.3f\n", c.name, q.segSnr, q.envelopeCorr);
        EXPECT_LT(q.segSnr, 1.0) << c.name;
        EXPECT_LT(q.envelopeCorr, 0.4) << c.name;
    }
}

// The format's decoding is integer work, so the two decoders are held to equal samples and not
// just to similar sound.
TEST(TrueSpeechDecoder, MatchesFFmpegSampleForSample)
{
    // Our encoder's stream and random frames (odd codes, overloads, wrap-around).
    const auto &pcm = speech();
    ASSERT_GT(pcm.size(), size_t(8000));
    std::vector<int16_t> loud(pcm.size());
    // The product is an int and is clipped before narrowing: 5000 becomes 40000, then 32767.
    for (size_t i = 0; i < pcm.size(); ++i)
        loud[i] = int16_t(std::clamp(pcm[i] * 8, -32768, 32767));
    std::mt19937 rng(11);
    // 400 frames of 32 bytes, 12 seconds of sound.
    std::vector<uint8_t> randomBytes(32 * 400);
    for (auto &b : randomBytes)
        b = uint8_t(rng());
    const std::vector<uint8_t> streams[] = {encodeAll(pcm), encodeAll(loud), randomBytes};
    for (const auto &s : streams) {
        const auto ours = ourDecode(s);
        const auto theirs = ffmpegDecode(s);
        ASSERT_EQ(ours.size(), theirs.size());
        // The length stands for "no difference". The loop stops at the first mismatch, so a
        // failure reports one position instead of thousands.
        size_t firstDiff = ours.size();
        for (size_t i = 0; i < ours.size() && firstDiff == ours.size(); ++i)
            if (ours[i] != theirs[i])
                firstDiff = i;
        EXPECT_EQ(firstDiff, ours.size()) << "first difference at sample " << firstDiff;
    }
}

namespace {

// The casts to uint8_t matter where char is signed: a byte 0x90 would otherwise widen to
// 0xFFFFFF90 and spoil the upper bytes.
uint32_t le32(const QByteArray &b, int at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t le16(const QByteArray &b, int at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// Writes samples in uneven pieces, as a resampler hands them over.
bool writeWav(const QString &path, const std::vector<int16_t> &pcm, std::string *error = nullptr)
{
    WavWriter w;
    bool ok = w.open(path.toStdString());
    // 1 and 239 together fill exactly one frame, 241 runs one sample over, 1000 spans several
    // frames and 77 leaves a part, so the writer has to carry leftovers between calls.
    const size_t pieces[] = {1, 239, 241, 1000, 77};
    size_t at = 0;
    for (int i = 0; ok && at < pcm.size(); ++i) {
        const size_t n = std::min(pieces[i % 5], pcm.size() - at);
        ok = w.write(pcm.data() + at, n);
        at += n;
    }
    // close comes first in the expression so that it runs even after a failed write; the error is
    // read only after that.
    ok = w.close() && ok;
    if (error)
        *error = w.error();
    return ok;
}

} // namespace

// The header takes 90 bytes and each started frame 32. For 241 samples that is 2 frames, a file of
// 154 bytes and a RIFF size of 146. No samples at all still give a complete header.
TEST(TrueSpeechWav, HeaderAndSizes)
{
    TestDir dir;
    struct Case {
        size_t samples;
        uint32_t frames;
    } cases[] = {{0, 0}, {1, 1}, {240, 1}, {241, 2}, {8000, 34}};
    for (const auto &c : cases) {
        const QString path = dir.file(QString("h%1.wav").arg(c.samples));
        ASSERT_TRUE(writeWav(path, std::vector<int16_t>(c.samples, 100)));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        ASSERT_EQ(b.size(), 90 + int(c.frames) * 32) << c.samples;
        EXPECT_EQ(b.left(4), "RIFF");
        EXPECT_EQ(le32(b, 4), uint32_t(b.size() - 8));
        EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
        // 18 bytes of basic format plus 32 extra, so the chunk starting its contents at 20 ends at
        // 70, where "fact" begins.
        EXPECT_EQ(le32(b, 16), 50u);
        EXPECT_EQ(le16(b, 20), 0x0022);    // format tag
        EXPECT_EQ(le16(b, 22), 1);         // channels
        EXPECT_EQ(le32(b, 24), 8000u);     // sample rate
        // 8000 * 32 / 240 is 1066.67, stored rounded up.
        EXPECT_EQ(le32(b, 28), 1067u);     // bytes per second
        EXPECT_EQ(le16(b, 32), 32);        // block align
        EXPECT_EQ(le16(b, 34), 1);         // bits per sample
        EXPECT_EQ(le16(b, 36), 32);        // extra size
        EXPECT_EQ(le16(b, 38), 1);         // revision
        EXPECT_EQ(le16(b, 40), 240);       // samples per block
        EXPECT_EQ(b.mid(42, 28), QByteArray(28, '\0'));
        EXPECT_EQ(b.mid(70, 4), "fact");
        EXPECT_EQ(le32(b, 74), 4u);
        // The true length, not rounded up to whole frames; it is the only field here that tells
        // the padding from the sound.
        EXPECT_EQ(le32(b, 78), uint32_t(c.samples));
        EXPECT_EQ(b.mid(82, 4), "data");
        EXPECT_EQ(le32(b, 86), c.frames * 32);
    }
}

TEST(TrueSpeechWav, FFmpegReadsAndDecodesIt)
{
    const auto &pcm = speech();
    ASSERT_GT(pcm.size(), size_t(8000));
    TestDir dir;
    const QString path = dir.file("speech.wav");
    ASSERT_TRUE(writeWav(path, pcm));

    int rc = -1;
    const QByteArray probe = runTool("ffprobe", {"-v", "error", "-show_entries",
                                                 "stream=codec_name,sample_rate,channels,block_align",
                                                 "-of", "default=noprint_wrappers=1", path}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(probe.contains("codec_name=truespeech")) << probe.constData();
    EXPECT_TRUE(probe.contains("sample_rate=8000")) << probe.constData();
    EXPECT_TRUE(probe.contains("channels=1")) << probe.constData();

    const auto decoded = toSamples(runTool("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-"}, &rc));
    EXPECT_EQ(rc, 0);
    // Rounds up to whole frames, as the padding is decoded too: 8001 samples give 34 frames, 8160
    // samples.
    const size_t padded = (pcm.size() + kFrameSamples - 1) / kFrameSamples * kFrameSamples;
    EXPECT_EQ(decoded.size(), padded);
    // The file plays the same as the raw stream.
    const auto direct = ffmpegDecode(encodeAll(pcm));
    // Equality also shows that the uneven pieces of writeWav are framed just as encodeAll frames
    // the samples, and that the data starts where the header says.
    EXPECT_TRUE(decoded == direct);
}

// One writer goes through use before opening, a failed open and then a good file, so the order of
// the steps is part of the test.
TEST(TrueSpeechWav, Errors)
{
    TestDir dir;
    WavWriter w;
    const int16_t s[4] = {};
    EXPECT_FALSE(w.write(s, 4));
    EXPECT_FALSE(w.error().empty());
    EXPECT_FALSE(w.close());

    EXPECT_FALSE(w.open(dir.file("missing/folder/x.wav").toStdString()));
    EXPECT_NE(w.error().find("missing/folder"), std::string::npos) << w.error();
    EXPECT_FALSE(w.isOpen());

    // A full disk shows up as a failed write or close, never as success.
    if (QFile::exists("/dev/full")) {
        // Opening /dev/full works but writing to it reports no space. Buffering may delay that
        // until close, so writeWav's combined result is checked.
        std::vector<int16_t> lots(240 * 400, 1000);
        std::string error;
        EXPECT_FALSE(writeWav("/dev/full", lots, &error));
        EXPECT_FALSE(error.empty());
    }

    // The writer can be used again after a failure.
    const QString ok = dir.file("ok.wav");
    EXPECT_TRUE(w.open(ok.toStdString())) << w.error();
    EXPECT_TRUE(w.write(s, 4));
    EXPECT_TRUE(w.close()) << w.error();
    // Four samples still fill up to one whole frame.
    EXPECT_EQ(QFile(ok).size(), 90 + 32);
}

TEST(TrueSpeechWav, ClosesOnDestruction)
{
    TestDir dir;
    const QString path = dir.file("d.wav");
    {
        // The inner scope destroys the writer without a call to close, and before the file is
        // read. The destructor has to encode the 60 samples left after the first frame and fill in
        // the sizes.
        WavWriter w;
        ASSERT_TRUE(w.open(path.toStdString()));
        std::vector<int16_t> pcm(300, 5);
        ASSERT_TRUE(w.write(pcm.data(), pcm.size()));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    EXPECT_EQ(b.size(), 90 + 64);
    EXPECT_EQ(le32(b, 78), 300u);
}

// Pins the exact text and keeps the free function and the writer from drifting apart.
TEST(TrueSpeechFormat, Text)
{
    EXPECT_EQ(formatText(), "TrueSpeech(TM), 8.000 kHz, Mono");
    EXPECT_EQ(WavWriter::formatText(), formatText());
}

// Codes below the number of sets, none of them repeated, and as many sets as codes: together these
// prove that no code is left unused. There are 4060 ways to choose 3 of 30 and 27405 to choose 4.
TEST(TrueSpeechBitstream, PositionCodesCoverEveryChoiceOnce)
{
    // Every set of 3 (or 4) places among 30 has its own code, within 12 (or 15) bits.
    struct Case {
        int count;
        uint32_t limit;
        uint32_t combinations;
    } cases[] = {{3, 1u << 12, 4060}, {4, 1u << 15, 27405}};
    for (const auto &c : cases) {
        std::vector<bool> seen(c.limit, false);
        uint32_t total = 0;
        // Places are in rising order. For sets of 3 the fourth loop starts at 29 just to run its
        // body once, and p[3] isn't part of the set.
        int p[4];
        for (p[0] = 0; p[0] < 30; ++p[0])
            for (p[1] = p[0] + 1; p[1] < 30; ++p[1])
                for (p[2] = p[1] + 1; p[2] < 30; ++p[2])
                    for (p[3] = c.count == 4 ? p[2] + 1 : 29; p[3] < 30; ++p[3]) {
                        const uint32_t code = detail::encodePositions(p, c.count);
                        // Has to stop the test, as the code is used as an index next.
                        ASSERT_LT(code, c.combinations);
                        EXPECT_FALSE(seen[code]);
                        seen[code] = true;
                        // -1 is no valid place, so an entry that decodePositions fails to set
                        // shows up as a mismatch.
                        int back[4] = {-1, -1, -1, -1};
                        detail::decodePositions(code, c.count, back);
                        ASSERT_TRUE(std::equal(p, p + c.count, back)) << code;
                        ++total;
                        if (c.count == 3)
                            break;
                    }
        EXPECT_EQ(total, c.combinations);
    }
}

// Random values are kept within the width of their fields, as wider ones would lose bits in 32
// bytes.
TEST(TrueSpeechBitstream, FieldsSurvivePacking)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        detail::FrameCodes c;
        for (int i = 0; i < 8; ++i)
            c.refl[i] = uint8_t(rng() % (1u << detail::kReflBits[i]));
        c.interpolate = rng() & 1;
        for (int i = 0; i < 2; ++i)
            c.pitchBase[i] = uint8_t(rng());
        // Each quarter takes 7 + 14 + 27 + 4 = 52 bits, 208 for the four. With 16 for pitchBase
        // and 1 for interpolate, that leaves 31 of the 256 bits for refl.
        for (int q = 0; q < 4; ++q) {
            c.pitch[q] = uint8_t(rng() % 128);
            c.amps[q] = uint16_t(rng() % (1u << 14));
            c.pos[q] = rng() % (1u << 27);
            c.step[q] = uint8_t(rng() % 16);
        }
        // Not cleared, so packFrame can't count on finding zeros there.
        uint8_t bytes[32];
        detail::packFrame(c, bytes);
        detail::FrameCodes d;
        detail::unpackFrame(bytes, d);
        EXPECT_TRUE(std::equal(c.refl, c.refl + 8, d.refl)) << round;
        EXPECT_EQ(c.interpolate, d.interpolate) << round;
        EXPECT_TRUE(std::equal(c.pitchBase, c.pitchBase + 2, d.pitchBase)) << round;
        EXPECT_TRUE(std::equal(c.pitch, c.pitch + 4, d.pitch)) << round;
        EXPECT_TRUE(std::equal(c.amps, c.amps + 4, d.amps)) << round;
        EXPECT_TRUE(std::equal(c.pos, c.pos + 4, d.pos)) << round;
        EXPECT_TRUE(std::equal(c.step, c.step + 4, d.step)) << round;
    }
}
