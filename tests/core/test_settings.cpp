#include "common/TestDirs.h"
#include "core/Settings.h"
#include <QFile>
#include <gtest/gtest.h>

using namespace settings;

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}
} // namespace

TEST(SettingsLines, NumberForms)
{
    struct Case { const char *line; bool ok; long long value; };
    const Case cases[] = {
        {" 1 ", true, 1},       {"-1 ", true, -1},     {" 320 ", true, 320},
        {"7,8", true, 7},       {"  42", true, 42},    {"", false, 0},
        {"abc", false, 0},      {" 1.5 ", false, 0},   {"\t9", true, 9},
    };
    for (const auto &c : cases) {
        long long n = 0;
        EXPECT_EQ(parseNumber(c.line, n), c.ok) << c.line;
        if (c.ok)
            EXPECT_EQ(n, c.value) << c.line;
    }
}

TEST(SettingsLines, WrittenInListPrintForm)
{
    LineWriter w;
    w.putInt(1);
    w.putInt(-1);
    w.putInt(0);
    w.putString("C:\\My Media");
    w.putString("");
    EXPECT_EQ(w.data(), QByteArray(" 1 \r\n-1 \r\n 0 \r\nC:\\My Media\r\n\r\n"));
}

TEST(SettingsFiles, RoundTripKeepsEveryValue)
{
    TestDir dir;
    ProgramValues a;
    a.OutputFolder = "/music/out, with comma";
    a.LastInputFolder = "  leading blanks";
    a.FileTypeFilter[5] = 0;
    a.OutputFormat = 19;
    a.MP2Bitrate = 256;
    a.NormValue = 90;
    a.RipNameParts = {0, 1, 1, 0, 1};
    a.CoverPicSize = 300;
    a.DefaultAudioFolder = "/müsic/ä";
    a.flgMirror = 1;
    a.Volume = 77;
    a.flgAutoScroll = 0;
    a.CDDriveIndex = -1;
    a.ConvAACQuality = 70;
    a.ConvAACFreq = 48000;
    a.ConvAACBitrate = 192;
    a.LameBitrate = 192;
    a.LameChannelMode = 3;
    a.LameISOCompliance2 = -1;
    a.flgSameFolder = 1;
    a.FreqIndex = 0;
    a.ChannelsIndex = 1;
    a.VistaAnswer = 2;
    a.MoreInfoSaved[0] = "12";
    a.MoreInfoSaved[24] = "Encoder, Me";
    ASSERT_TRUE(writeAACConfig(a, dir.path()));
    ASSERT_TRUE(writeConfig(a, dir.path()));
    ASSERT_TRUE(writeMConfig(a, dir.path()));
    ASSERT_TRUE(writeMoreInfo(a, dir.path()));
    EXPECT_EQ(readAll(dir.file("Config.dat")).count("\r\n"), 93);
    EXPECT_EQ(readAll(dir.file("MConfig.dat")).count("\r\n"), 29);

    ProgramValues b;
    readAACConfig(b, dir.path());
    readConfig(b, dir.path());
    readMConfig(b, dir.path());
    readMoreInfo(b, dir.path());
    EXPECT_EQ(b.OutputFolder, a.OutputFolder);
    EXPECT_EQ(b.LastInputFolder, a.LastInputFolder);
    EXPECT_EQ(b.FileTypeFilter, a.FileTypeFilter);
    EXPECT_EQ(b.OutputFormat, 19);
    EXPECT_EQ(b.MP2Bitrate, 256);
    EXPECT_EQ(b.NormValue, 90);
    EXPECT_EQ(b.RipNameParts, a.RipNameParts);
    EXPECT_EQ(b.CoverPicSize, 300);
    EXPECT_EQ(b.DefaultAudioFolder, a.DefaultAudioFolder);
    EXPECT_EQ(b.Volume, 77);
    EXPECT_EQ(b.flgAutoScroll, 0);
    EXPECT_EQ(b.CDDriveIndex, -1);
    EXPECT_EQ(b.ConvAACQuality, 70);
    EXPECT_EQ(b.ConvAACFreq, 48000);
    EXPECT_EQ(b.LameBitrate, 192);
    EXPECT_EQ(b.LameChannelMode, 3);
    EXPECT_EQ(b.LameISOCompliance2, -1);
    EXPECT_EQ(b.flgSameFolder, 1);
    EXPECT_EQ(b.FreqIndex, 0);
    EXPECT_EQ(b.VistaAnswer, 2);
    EXPECT_EQ(b.MoreInfoSaved, a.MoreInfoSaved);
}

TEST(SettingsFiles, ShortEmptyGarbageAndOldFiles)
{
    TestDir dir;
    struct Case { const char *name; QByteArray content; };
    QByteArray huge(3 << 20, 'x');
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char(i * 37);
    const Case cases[] = {
        {"empty", ""},
        {"binary", binary},
        {"huge", huge},
        {"first line only", "/only/folder\r\n"},
        {"old program, LF", "/old\n 0 \n"},
    };
    for (const auto &c : cases) {
        writeAll(dir.file("Config.dat"), c.content);
        ProgramValues v;
        v.OutputFolder = "default";
        readConfig(v, dir.path());
        ProgramValues d;
        EXPECT_EQ(v.OutputFormat, d.OutputFormat) << c.name;
        EXPECT_EQ(v.Volume, d.Volume) << c.name;
        EXPECT_EQ(v.flgAutoScroll, d.flgAutoScroll) << c.name;
        if (QByteArray(c.name) == "first line only")
            EXPECT_EQ(v.OutputFolder, "/only/folder");
        if (QByteArray(c.name) == "old program, LF") {
            EXPECT_EQ(v.OutputFolder, "/old");
            EXPECT_EQ(v.FileTypeFilter[0], 0);
            EXPECT_EQ(v.FileTypeFilter[1], 1);
        }
    }
    // A value out of its type's range, or no number, keeps the default and the
    // next value still comes from the next line.
    writeAll(dir.file("AACConfig.dat"), "99999999\r\nbogus\r\n 256 \r\n");
    ProgramValues v;
    readAACConfig(v, dir.path());
    EXPECT_EQ(v.ConvAACQuality, 100);
    EXPECT_EQ(v.ConvAACFreq, 44100);
    EXPECT_EQ(v.ConvAACBitrate, 256);
}

TEST(SettingsFiles, FailedSaveLeavesOldFile)
{
    TestDir dir;
    ProgramValues v;
    v.OutputFolder = "/first";
    ASSERT_TRUE(writeConfig(v, dir.path()));
    const QByteArray before = readAll(dir.file("Config.dat"));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    v.OutputFolder = "/second";
    const bool saved = writeConfig(v, dir.path());
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!saved) // root may write anyway; then there is nothing to check
        EXPECT_EQ(readAll(dir.file("Config.dat")), before);
    EXPECT_FALSE(writeConfig(v, dir.file("no/such/folder")));
}

TEST(SettingsFiles, VistaLog)
{
    EXPECT_TRUE(logMentionsVista("2007 Windows Vista build\r\n"));
    EXPECT_TRUE(logMentionsVista("a,Vista,b"));
    EXPECT_FALSE(logMentionsVista("windows vista\r\n"));
    EXPECT_FALSE(logMentionsVista(""));
}

TEST(Frequencies, FromIndex)
{
    EXPECT_EQ(frequencyFromIndex(0), 8000);
    EXPECT_EQ(frequencyFromIndex(3), 22050);
    EXPECT_EQ(frequencyFromIndex(7), 48000);
    EXPECT_EQ(frequencyFromIndex(9), 44100);
    EXPECT_EQ(frequencyFromIndex(-1), 44100);
}
