// The first MPEG frame header and its Xing/Info/VBRI data.
#include "TagFixtures.h"
#include "common/TestDirs.h"
#include "tags/clsID3.h"
#include <gtest/gtest.h>

using namespace fx;

namespace {

QByteArray padded(QByteArray b, int size)
{
    b.resize(size, '\0');
    return b;
}

// A frame with a Xing/Info header after side information of `side` bytes (32: MPEG-1 stereo).
QByteArray xingFrame(const char *tag, quint32 frames, quint32 bytesCount,
                     const QByteArray &header = bytes({0xFF, 0xFB, 0x90, 0x00}), int side = 32)
{
    return padded(header + QByteArray(side, '\0') + tag + be32(0x0F) + be32(frames) + be32(bytesCount)
                      + QByteArray(100, '\x01') + be32(50), 417);
}

struct Mpeg {
    TestDir dir;
    clsID3 tags;
    qint64 size = 0;
    clsID3 &load(const QByteArray &data)
    {
        const QString path = dir.file("m.mp3");
        writeFile(path, data);
        size = data.size();
        tags.setFileName(path);
        return tags;
    }
};

} // namespace

TEST(Mpeg, HeaderValues)
{
    struct Case { QByteArray header; int version, layer, samples, rate; double bitrate, frameSize; int channel; };
    const Case cases[] = {
        {bytes({0xFF, 0xFB, 0x90, 0x00}), 2, 1, 1152, 44100, 128000, 417.959, 0},
        {bytes({0xFF, 0xFB, 0x92, 0x40}), 2, 1, 1152, 44100, 128000, 418.959, 1},
        {bytes({0xFF, 0xF3, 0x80, 0xC0}), 3, 1, 576, 22050, 64000, 208.979, 3},
        {bytes({0xFF, 0xE3, 0x80, 0x00}), 0, 1, 576, 11025, 64000, 417.959, 0},
        {bytes({0xFF, 0xFD, 0x94, 0x80}), 2, 2, 1152, 48000, 160000, 480, 2},
        {bytes({0xFF, 0xFF, 0x12, 0x00}), 2, 3, 384, 44100, 32000, 38.829, 0},
    };
    for (const Case &c : cases) {
        Mpeg m;
        clsID3 &t = m.load(padded(c.header, 2000));
        EXPECT_EQ(t.MPEGVersion(), c.version) << c.header.toHex().constData();
        EXPECT_EQ(t.Layer(), c.layer);
        EXPECT_EQ(t.FrameSamples(), c.samples);
        EXPECT_EQ(t.SamplingRateFrequency(), c.rate);
        EXPECT_DOUBLE_EQ(t.BitRate(), c.bitrate);
        EXPECT_NEAR(t.FrameSize(), c.frameSize, 0.001);
        EXPECT_EQ(t.ChannelMode(), c.channel);
        EXPECT_EQ(t.Encoding(), 0);
    }
}

TEST(Mpeg, FrameSearch)
{
    Mpeg m;
    // Free format, bit-rate index 15, emphasis 10 and a stray FF are skipped.
    QByteArray data = bytes({0xFF, 0xFB, 0x00, 0x00, 0xFF, 0xFB, 0xF0, 0x00, 0xFF, 0xFB, 0x90, 0x02, 0xFF, 0x12,
                             0xFF, 0xF3, 0x80, 0x00});
    clsID3 &t = m.load(padded(data, 1000));
    EXPECT_EQ(t.MPEGVersion(), 3);

    // The search starts after an ID3v2 tag of 4096 bytes: sync bytes in its padding are not seen.
    QByteArray tagged = tag(3, text(3, "TIT2", "x") + bytes({0xFF, 0xF3, 0x80, 0x00}), 4096 - 16) + mpegFrames(2);
    m.load(tagged);
    EXPECT_EQ(m.tags.MPEGVersion(), 2);
    EXPECT_NEAR(m.tags.Length(), double(tagged.size() - 4106 - 5) / 128000 * 8, 1e-9);

    // CBR: 1,000,000 audio bytes at 128 kbit/s.
    m.load(padded(bytes({0xFF, 0xFB, 0x90, 0x00}), 1000005));
    EXPECT_DOUBLE_EQ(m.tags.Length(), 62.5);
    // The audio ends before the ID3v1 tag.
    m.load(padded(bytes({0xFF, 0xFB, 0x90, 0x00}), 1000005) + v1("t"));
    EXPECT_DOUBLE_EQ(m.tags.Length(), 62.5);

    // No sync at all: the zero header.
    m.load(QByteArray(5000, '\x11'));
    EXPECT_EQ(m.tags.Layer(), 0);
    EXPECT_EQ(m.tags.MPEGVersion(), 0);
    EXPECT_EQ(m.tags.SamplingRateFrequency(), 11025);
    EXPECT_EQ(m.tags.BitRate(), 0);
    EXPECT_EQ(m.tags.FrameSamples(), 0);
    EXPECT_EQ(m.tags.FrameSize(), 0);
    EXPECT_EQ(m.tags.Length(), 0);

    // A sync byte in the last bytes of a 20480-byte block is checked with bytes of the next.
    m.load(QByteArray(20478, '\0') + padded(bytes({0xFF, 0xFB, 0x90, 0x00}), 1000));
    EXPECT_EQ(m.tags.MPEGVersion(), 2);
}

TEST(Mpeg, VbrHeaders)
{
    Mpeg m;
    clsID3 &t = m.load(xingFrame("Xing", 1000, 400000) + mpegFrames(10));
    EXPECT_EQ(t.Encoding(), 1);
    EXPECT_NEAR(t.Length(), 26.122, 0.001);
    EXPECT_NEAR(t.FrameSize(), 400.0, 1e-9);
    EXPECT_NEAR(t.BitRate(), 400.0 * 44100 / 144, 1e-6);

    // The bit rate follows the frame's own sample count (576 for MPEG-2 and 2.5 Layer III).
    struct Vbr { QByteArray header; int side, samples, rate; };
    const Vbr vbrCases[] = {
        {bytes({0xFF, 0xFB, 0x90, 0x00}), 32, 1152, 44100},   // MPEG-1 Layer III
        {bytes({0xFF, 0xF3, 0x80, 0x00}), 17, 576, 22050},    // MPEG-2 Layer III
        {bytes({0xFF, 0xE3, 0x80, 0xC0}), 9, 576, 11025},     // MPEG-2.5 Layer III, single channel
        {bytes({0xFF, 0xFD, 0x94, 0x00}), 32, 1152, 48000},   // MPEG-1 Layer II
    };
    for (const Vbr &c : vbrCases) {
        m.load(xingFrame("Xing", 1000, 300000, c.header, c.side) + mpegFrames(4));
        EXPECT_EQ(t.Encoding(), 1) << c.header.toHex().constData();
        EXPECT_EQ(t.FrameSamples(), c.samples);
        EXPECT_NEAR(t.Length(), 1000.0 * c.samples / c.rate, 1e-9);
        // 300,000 bytes over the length: the whole-file average.
        EXPECT_NEAR(t.BitRate(), 300000 * 8 / t.Length(), 1e-6) << c.header.toHex().constData();
    }

    m.load(xingFrame("Info", 1000, 400000) + mpegFrames(10));
    EXPECT_EQ(t.Encoding(), 0);
    EXPECT_DOUBLE_EQ(t.BitRate(), 128000);
    EXPECT_NEAR(t.Length(), double(m.size - 5 - 120) / 128000 * 8, 1e-9);

    QByteArray vbri = padded(bytes({0xFF, 0xFB, 0x90, 0x00}) + QByteArray(32, '\0') + "VBRI" + bytes({0, 1, 0, 0, 0, 50})
                                 + be32(300000) + be32(500) + bytes({0, 10, 0, 1, 0, 2}), 417);
    m.load(vbri + mpegFrames(2));
    EXPECT_EQ(t.Encoding(), 1);
    EXPECT_NEAR(t.Length(), 500.0 * 1152 / 44100, 1e-9);
    EXPECT_NEAR(t.FrameSize(), 600.0, 1e-9);
}
