// The player's files against damaged and outsized content, and a save that
// fails part-way.
#include "PlayerFixture.h"

#include "player/PlayerFiles.h"

#include <QDir>

TEST_F(PlayerTest, DamagedPlayerFilesGiveTheDefaults)
{
    const QByteArray huge(2 * 1024 * 1024, '7');
    const QByteArray binary("\x7f" "ELF\0\0\1\2\3\n 5 \n", 14);
    for (const QByteArray &content : {huge, binary}) {
        G = ProgramValues();
        G.AppPath = app.path();
        G.EQPresets[16].fill(2);
        for (const char *name : {"EQConfig.dat", "Scope.rn", "SpeedPitch.rn", "Last100.lst", "Favs.lst"})
            writeFile(name, content);
        playerfiles::readEQConfig(G, G.AppPath);
        playerfiles::readScope(G, G.AppPath);
        playerfiles::readSpeedPitch(G, G.AppPath);
        EXPECT_EQ(playerfiles::readLast100(G, G.AppPath), playerfiles::ListFile::Unreadable);
        EXPECT_EQ(playerfiles::readFavs(G, G.AppPath), playerfiles::ListFile::Unreadable);
        const ProgramValues defaults;
        EXPECT_EQ(G.flgEQOn, 0);
        EXPECT_EQ(G.EQPreset, 0);
        EXPECT_EQ(G.EQPresets[16][0], 2);
        EXPECT_EQ(G.ScopeLineColour, defaults.ScopeLineColour);
        EXPECT_EQ(G.ScopeWidth, defaults.ScopeWidth);
        EXPECT_EQ(G.SpeedPitchCount, 0);
        EXPECT_EQ(G.Last100Count, 0);
        EXPECT_EQ(G.FavCount, 0);
    }

    // Numbers too large for their type, and Custom gains past the sliders' range.
    G = ProgramValues();
    G.AppPath = app.path();
    writeFile("EQConfig.dat", " 70000 \r\n 3 \r\n 99 \r\n-15 \r\n 16 \r\n 15 \r\n");
    playerfiles::readEQConfig(G, G.AppPath);
    EXPECT_EQ(G.flgEQOn, 0);
    EXPECT_EQ(G.EQPreset, 3);
    EXPECT_EQ((std::vector<int>(G.EQPresets[16].begin(), G.EQPresets[16].begin() + 4)), (std::vector<int>{0, -15, 0, 15}));
}

TEST_F(PlayerTest, ASaveThatFailsLeavesTheOldFile)
{
    writeFile("Last100.lst", "/m/old.mp3\r\n");
    for (int i = 0; i < 100; ++i)
        G.Last100Files[size_t(i)] = "/m/" + QString(200, QChar('a' + i % 26)) + ".mp3";
    G.Last100Count = 99;
    {
        // The disk fills after 4 KB: for root too.
        FileSizeLimit full(4096);
        EXPECT_FALSE(playerfiles::writeLast100(G, G.AppPath));
    }
    EXPECT_EQ(readFile("Last100.lst"), "/m/old.mp3\r\n");
    // The history's two files change together: when the texts cannot take their
    // place (a folder stands at the name), the paths stay as they were too.
    QDir(G.AppPath).mkpath("Last100Def.lst/inside");
    G.Last100Count = 1;
    EXPECT_FALSE(playerfiles::writeLast100(G, G.AppPath));
    EXPECT_EQ(readFile("Last100.lst"), "/m/old.mp3\r\n");
    EXPECT_EQ(QDir(G.AppPath).entryList(QDir::Files | QDir::Hidden), QStringList{"Last100.lst"});
    QDir(G.AppPath).removeRecursively();
    QDir().mkpath(G.AppPath);
    ASSERT_TRUE(playerfiles::writeLast100(G, G.AppPath));
    EXPECT_TRUE(readFile("Last100.lst").startsWith("/m/aaa"));
    EXPECT_EQ(QDir(G.AppPath).entryList(QDir::Files | QDir::Hidden), (QStringList{"Last100.lst", "Last100Def.lst"}));
    // A program folder that cannot hold files: nothing written, nothing thrown.
    G.AppPath = app.file("Last100.lst") + "/below-a-file";
    EXPECT_FALSE(playerfiles::writeScope(G, G.AppPath));
    EXPECT_FALSE(playerfiles::writeEQConfig(G, G.AppPath));
}

// What a run changed of a list it read half replaced, made over the list as it was
// settled on disk since: rows the run removed go, rows it added come in (once), and
// every other row is the disk's, with the disk's title.
TEST(ListChanges, TheRunsChangesGoOverTheSettledList)
{
    using playerfiles::ListRows;
    const auto rowsOf = [](const QString &text) {
        ListRows r;
        for (const QString &row : text.split(' ', Qt::SkipEmptyParts)) {
            r.paths << row.section('=', 0, 0);
            r.texts << row.section('=', 1);
        }
        return r;
    };
    const struct Case {
        const char *what;
        bool atFront;
        int most;
        const char *read, *now, *onDisk, *out;
    } cases[] = {
        {"nothing changed", true, 100, "a=old b=old", "a=old b=old", "a=new b=new", "a=new b=new"},
        {"a song played", true, 100, "a=old b=old", "c= a=old b=old", "a=new b=new", "c= a=new b=new"},
        {"a favourite added", false, 100, "a=old b=old", "a=old b=old c=", "a=new b=new", "a=new b=new c="},
        {"a row removed", false, 100, "a=old b=old", "b=old", "a=new b=new", "b=new"},
        {"the old first put back", true, 100, "x=old a=old", "c= x=old a=old", "a=old z=old", "c= a=old z=old"},
        {"added, and on disk already", true, 100, "a=old", "b=mine a=old", "b=disk a=new", "b=disk a=new"},
        {"the history's empty last slot", true, 100, "a=old =", "c= a=old =", "a=new =", "c= a=new ="},
        {"the history full", true, 3, "a=1 b=2 c=3", "d= a=1 b=2 c=3", "a=1 b=2 c=3", "d= a=1 b=2"},
        {"all removed", false, 100, "a=old b=old", "", "a=new b=new", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ListRows out = playerfiles::withChanges(rowsOf(c.read), rowsOf(c.now), rowsOf(c.onDisk), c.atFront, c.most);
        const ListRows want = rowsOf(c.out);
        EXPECT_EQ(out.paths, want.paths);
        EXPECT_EQ(out.texts, want.texts);
    }
}
