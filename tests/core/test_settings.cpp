/*
 * Checks how program settings travel to and from four line-based text files. The low-level tests
 * cover the form of a number line and of a string line; the file tests then write a ProgramValues,
 * read it into a fresh one and compare, or feed damaged files and expect defaults. The golden
 * tests compare each file with a stored copy, line by line, in both directions. A value is known
 * only by its line's position, so most checks come down to keeping that position right.
 */
#include "common/TestDirs.h"
#include "core/Settings.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace settings;

namespace {
// A file that cannot be opened gives an empty array, so callers that could mistake this for a
// match have to check for content themselves.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
// ASSERT_TRUE returns from the enclosing function, which works only in one that returns void. A
// failure here leaves this helper but does not stop the test that called it.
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
    // Blanks and tabs around a number are skipped and a comma ends it, so "7,8" gives 7. A
    // fraction is refused as a whole: 1.5 does not become 1.
    const Case cases[] = {
        {" 1 ", true, 1},       {"-1 ", true, -1},     {" 320 ", true, 320},
        {"7,8", true, 7},       {"  42", true, 42},    {"", false, 0},
        {"abc", false, 0},      {" 1.5 ", false, 0},   {"\t9", true, 9},
    };
    for (const auto &c : cases) {
        long long n = 0;
        EXPECT_EQ(parseNumber(c.line, n), c.ok) << c.line;
        // The value counts only for an accepted line; nothing is expected of n after a refusal.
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
    // A number that is not negative has a blank where the minus sign would stand, and each number
    // is followed by a blank. Strings go out bare, without quotes. An empty string still takes up
    // a line, or all later values would move up by one.
    EXPECT_EQ(w.data(), QByteArray(" 1 \r\n-1 \r\n 0 \r\nC:\\My Media\r\n\r\n"));
}

TEST(SettingsFiles, RoundTripKeepsEveryValue)
{
    TestDir dir;
    ProgramValues a;
    // The comma would cut this path short if string lines were read by the rule for numbers, and
    // the blanks in the next value would vanish if they were trimmed.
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
    // Each value ends its line with CR LF, so this counts the values. The totals agree with the
    // last lines in the golden table below: flgAutoScroll on 93 and VistaAnswer on 29.
    EXPECT_EQ(readAll(dir.file("Config.dat")).count("\r\n"), 93);
    EXPECT_EQ(readAll(dir.file("MConfig.dat")).count("\r\n"), 29);

    // Starts from the defaults, so a value set above to something else can only match if it came
    // through the files.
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
    // Three MiB without a line end: the whole file is one line, and there is no second value to
    // read.
    QByteArray huge(3 << 20, 'x');
    QByteArray binary;
    // 37 is odd, so i * 37 runs through all 256 byte values before it repeats. The 4096 bytes hold
    // 16 such rounds, with zero bytes, CR and LF among them.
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
        // An untouched ProgramValues supplies the expected defaults, so this test need not change
        // when a default does.
        ProgramValues d;
        EXPECT_EQ(v.OutputFormat, d.OutputFormat) << c.name;
        EXPECT_EQ(v.Volume, d.Volume) << c.name;
        EXPECT_EQ(v.flgAutoScroll, d.flgAutoScroll) << c.name;
        if (QByteArray(c.name) == "first line only")
            EXPECT_EQ(v.OutputFolder, "/only/folder");
        if (QByteArray(c.name) == "old program, LF") {
            // Lines ending in a bare LF are accepted too. The second line, 0, goes to
            // FileTypeFilter[0]; the file ends there, so FileTypeFilter[1] keeps its default of 1.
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
    // The first two lines are refused, which leaves 100 and 44100, and the 256 on line three still
    // reaches the third value.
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
    v.OutputFolder = "/second";
    bool saved = true;
    {
        // The 93 line ends alone take 186 bytes, so a limit of 64 must stop the save partway. The
        // inner block ends the limit before the checks run.
        FileSizeLimit limit(64);
        saved = writeConfig(v, dir.path());
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(readAll(dir.file("Config.dat")), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Config.dat"});   // no half-written copy
    // A folder that cannot hold files: a path below a regular file.
    EXPECT_FALSE(writeConfig(v, dir.file("Config.dat/sub")));
}

TEST(SettingsFiles, VistaLog)
{
    // The word is matched by case, and a comma beside it is as good as a blank.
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
    // An index without a frequency of its own, here 9 or -1, falls back to 44100.
    EXPECT_EQ(frequencyFromIndex(9), 44100);
    EXPECT_EQ(frequencyFromIndex(-1), 44100);
}

// --- The files' layouts, pinned by golden files written from the layout tables --
// Each line of the golden files holds a value of its own (Integers their line
// number, Longs beyond 16 bits, strings naming their line), so that two values
// trading places in the program's line list fail here.

namespace {

#define WL_GOLDEN_VALUES(X)                                                                             \
    X(OutputFolder, "Config line 1") X(OutputFormat, 29) X(LastInputFolder, "Config line 30")            \
    X(flgNoWMAReminder, -31) X(MP2Bitrate, 32) X(flgDoneSound, 33) X(flgDate, 34) X(flgTime, 35)         \
    X(SetupFlag, 36) X(WindowHeight, 37) X(flgViewType, 38) X(ConvAACQuality, 39) X(flgSkipIDForm, 40)   \
    X(flgM4APhoto, 41) X(LyricsFolder, "Config line 42") X(NormValue, 70043) X(AmpValue, 70044)          \
    X(FadeInValue, 70045) X(FadeOutValue, 70046) X(flgNormalise, 47) X(flgAmplify, 48) X(flgFadeIn, 49) \
    X(flgFadeOut, 50) X(flgCropEnd, 51) X(flgCropStart, 52) X(flgExtraEnable, 53)                        \
    X(RipMP3Bitrate, 70054) X(RipMP3MaxVBR, 70055) X(RipMP3VBR, 56) X(RipMP3VBRQuality, 70057)           \
    X(RipWMAFormat, 70058) X(flgRipOGGQuality, 59) X(RipOGGMode, 70060) X(RipOGGBitrate, 70061)          \
    X(RipOGGQuality, 70062) X(RipAPELevel, 70063) X(flgDirectRipping, 64) X(RipWMACodec, 70065)          \
    X(flgQuickRipperSeen, 66) X(RipFolderMode, 67) X(flgAddPhoto, 73) X(CoverPicSize, 70074)             \
    X(DefaultAudioFolder, "Config line 75") X(flgContinuous, 76) X(flgBatch, 77) X(flgAutoFade, 78)     \
    X(LastWindowState, 79) X(EQBoost, 80) X(SelectDrive, "Config line 81") X(IgnoreIndex, 82)            \
    X(flgMirror, 83) X(flgContinueOnError, 84) X(Volume, 85) X(flgLyricsOn, 86) X(LyricsSize, 87)       \
    X(BigLyricsSize, 88) X(flgLyricsBold, 89) X(flgBigLyricsBold, 90) X(flgCheckUpdates, 91)            \
    X(CDDriveIndex, 92) X(flgAutoScroll, 93)                                                             \
    X(ConvAACFreq, 71002) X(ConvAACBitrate, 71003)                                                       \
    X(LameBitrate, 72001) X(LameFrequency, 72002) X(LameVbrMethod, 72003) X(LameVbrQuality, 72004)      \
    X(LameMaxVbrBitrate, 72005) X(LameATHControl, 72006) X(LameChannels, 72007) X(LameAbrBitrate, 72008) \
    X(LameQuality, 72009) X(LameISOCompliance, -72010) X(LameShortBlocks, -72011)                        \
    X(LameBitReservoir, -72012) X(LameBlockTypes, -72013) X(LameCRC, -72014) X(LameEmphasis, 72015)      \
    X(LameExtra1, 72016) X(LameExtra3, 72017) X(LameVbrHeader, -72018) X(LameISOCompliance2, -72019)     \
    X(LameExtra2, 72020) X(LameExtra4, 72021) X(LameTab, 72022) X(LamePreset, 72023)                     \
    X(LameAbrValue, 72024) X(LameChannelMode, 72025) X(flgSameFolder, 26) X(FreqIndex, 27)               \
    X(ChannelsIndex, 28) X(VistaAnswer, 29)

// The arrays are missing from the list because each spans several lines, so loops fill them.
// FileTypeFilter runs from 2 to 28 and ends just before OutputFormat on 29; RipNameParts takes 68
// to 72, between RipFolderMode and flgAddPhoto.
ProgramValues goldenValues()
{
    ProgramValues v;
#define WL_SET(name, value) v.name = value;
    WL_GOLDEN_VALUES(WL_SET)
#undef WL_SET
    for (int i = 0; i < 27; ++i)
        v.FileTypeFilter[size_t(i)] = int16_t(i + 2);          // lines 2 to 28
    for (int i = 0; i < 5; ++i)
        v.RipNameParts[size_t(i)] = int16_t(i + 68);           // lines 68 to 72
    for (int i = 0; i < 25; ++i)
        v.MoreInfoSaved[size_t(i)] = QString("MoreInfo line %1").arg(i + 1);
    return v;
}

const char *const kSettingsFiles[] = {"Config.dat", "AACConfig.dat", "MConfig.dat", "MoreInfo.dat"};

} // namespace

TEST(SettingsGolden, EachFileIsWrittenLineForLineAsItsLayout)
{
    TestDir dir;
    const ProgramValues v = goldenValues();
    ASSERT_TRUE(writeConfig(v, dir.path()));
    ASSERT_TRUE(writeAACConfig(v, dir.path()));
    ASSERT_TRUE(writeMConfig(v, dir.path()));
    ASSERT_TRUE(writeMoreInfo(v, dir.path()));
    for (const char *name : kSettingsFiles) {
        SCOPED_TRACE(name);
        // WL_TEST_DATA must be a string literal, since it is joined to "/core/" at compile time.
        // Splitting at LF leaves the CR on each piece, so a wrong line end shows up as a
        // difference.
        const QList<QByteArray> want = readAll(QString(WL_TEST_DATA "/core/") + name).split('\n');
        const QList<QByteArray> got = readAll(dir.file(name)).split('\n');
        // An unreadable or empty golden file splits into a single empty piece; without this check
        // it would match an equally empty result.
        ASSERT_GT(want.size(), 1);
        EXPECT_EQ(got.size(), want.size());
        // Stops at the shorter file, as the size check has already reported any missing or extra
        // lines.
        for (qsizetype i = 0; i < qMin(got.size(), want.size()); ++i)
            EXPECT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i + 1;
    }
}

TEST(SettingsGolden, EachFileIsReadIntoTheValuesItsLayoutNames)
{
    ProgramValues v;
    readAACConfig(v, WL_TEST_DATA "/core");
    readConfig(v, WL_TEST_DATA "/core");
    readMConfig(v, WL_TEST_DATA "/core");
    readMoreInfo(v, WL_TEST_DATA "/core");
    const ProgramValues want = goldenValues();
// EXPECT_EQ goes on after a failure, so one run names every field that landed on the wrong line.
#define WL_CHECK(name, value) EXPECT_EQ(v.name, want.name) << #name;
    WL_GOLDEN_VALUES(WL_CHECK)
#undef WL_CHECK
    EXPECT_EQ(v.FileTypeFilter, want.FileTypeFilter);
    EXPECT_EQ(v.RipNameParts, want.RipNameParts);
    EXPECT_EQ(v.MoreInfoSaved, want.MoreInfoSaved);
}
