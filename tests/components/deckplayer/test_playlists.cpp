// Play-list files and the player's play-list slots.
#include "common/TestDirs.h"
#include "deckplayer/DeckPlayer.h"
#include "deckplayer/PlayListFile.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using playlist::Entry;

namespace {

// WL_TEST_DATA is joined to the literal by the preprocessor, so it has to be defined as a quoted
// string, not as a variable.
QString data(const QString &name) { return QStringLiteral(WL_TEST_DATA "/queue/") + name; }

// Returns void because ASSERT_TRUE leaves by a plain return. A failed open therefore ends only
// this helper, and the calling test goes on. The file is closed when f goes out of scope, so the
// bytes can be read back once the call returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList paths(const QList<Entry> &entries)
{
    QStringList out;
    for (const Entry &e : entries)
        out << e.path;
    return out;
}

// Names that strain each format in its own place: markup characters and quotes for the XML of WPL,
// = and ; for the key=value lines of PLS, # for the comment lines of M3U, and letters outside
// Latin-1 for the encoding. The songs themselves are never created; only their paths matter.
QList<Entry> awkwardEntries(const QString &dir)
{
    return {playlist::entryFor(dir + "/plain.mp3"),
            playlist::entryFor(dir + "/Rock & Roll <live> \"1\" 'a'.mp3"),
            playlist::entryFor(dir + "/Ünïcödé ♫ 日本.flac"),
            playlist::entryFor(dir + "/with=equals;semi#hash.ogg")};
}

} // namespace

TEST(PlayListFile, RoundTripInAllThreeFormats)
{
    TestDir dir;
    const QList<Entry> entries = awkwardEntries(dir.path());
    for (auto [format, ext] : {std::pair{playlist::Format::M3U, "m3u"}, std::pair{playlist::Format::PLS, "pls"},
                               std::pair{playlist::Format::WPL, "wpl"}}) {
        SCOPED_TRACE(ext);
        const QString file = dir.file(QStringLiteral("list.") + ext);
        ASSERT_TRUE(playlist::write(file, entries, format));
        QList<Entry> back;
        ASSERT_TRUE(playlist::read(file, &back));
        EXPECT_EQ(back, entries);
    }
}

// The extension runs from the last dot, whatever its length. Cutting a fixed four characters would
// turn "Tune.it" into "Tun" and leave the dot on "07 Salt and Stone.".
TEST(PlayListFile, TitlesTakeTheExtensionWhole)
{
    const QList<Entry> entries = {playlist::entryFor("/m/07 Salt and Stone.flac"), playlist::entryFor("/m/Tune.it")};
    const QByteArray m3u = playlist::toM3U(entries), pls = playlist::toPLS(entries);
    // The line end belongs to the match: without it, a title that kept its extension would pass
    // too.
    EXPECT_TRUE(m3u.contains("#EXTINF:-1,07 Salt and Stone\r\n")) << m3u.constData();
    EXPECT_TRUE(m3u.contains("#EXTINF:-1,Tune\r\n")) << m3u.constData();
    EXPECT_TRUE(pls.contains("Title1=07 Salt and Stone\r\n")) << pls.constData();
}

TEST(PlayListFile, WplIsWellFormedXmlWithEscapes)
{
    const QByteArray xml = playlist::toWPL({playlist::entryFor("/m/a&b<c>.mp3")}, "T & T");
    EXPECT_TRUE(xml.startsWith("<?wpl version=\"1.0\"?>")) << xml.left(60).constData();
    EXPECT_TRUE(xml.contains("src=\"/m/a&amp;b&lt;c&gt;.mp3\""));
    EXPECT_TRUE(xml.contains("<title>T &amp; T</title>"));
}

TEST(PlayListFile, ReadsListsOtherProgramsWrite)
{
    // Relative entries are resolved against the folder of the list, not the working directory;
    // absolute paths and web addresses stay as they are.
    const QString base = QStringLiteral(WL_TEST_DATA "/queue");
    QList<Entry> m3u, pls, wpl;
    ASSERT_TRUE(playlist::read(data("extended_relative.m3u"), &m3u));
    EXPECT_EQ(paths(m3u), (QStringList{base + "/Music/first.mp3", base + "/Music/Sub/second.flac",
                                       "/abs/path/third.ogg"}));
    // An entry's name keeps the extension, unlike the title written to a list.
    EXPECT_EQ(m3u[1].name, "second.flac");

    ASSERT_TRUE(playlist::read(data("sample.pls"), &pls));
    EXPECT_EQ(paths(pls), (QStringList{"/music/one.mp3", base + "/two words.wav", "http://radio.example/stream.mp3"}));
    EXPECT_EQ(pls[2].name, "stream.mp3");

    ASSERT_TRUE(playlist::read(data("sample.wpl"), &wpl));
    // Fatal, since the lines below index into the list.
    ASSERT_EQ(wpl.size(), 3);
    // cleanPath folds the "..", so the reader must return the folded path as well.
    EXPECT_EQ(wpl[0].path, QDir::cleanPath(base + "/../Music/Rock & Roll/song.mp3"));
    EXPECT_EQ(wpl[0].name, "song.mp3");
    EXPECT_EQ(wpl[1].name, "b's.wma"); // a Windows path keeps its drive; the name still follows the last separator
    EXPECT_EQ(wpl[2].path, "/abs/q\"uote.mp3");
}

// A marker in the content wins over the extension. A bare "a.mp3" carries none, so there the
// extension decides, and an unknown one such as .txt means M3U.
TEST(PlayListFile, FormatFollowsContentBeforeExtension)
{
    EXPECT_EQ(playlist::detect("[playlist]\nFile1=a.mp3\n", "x.m3u"), playlist::Format::PLS);
    EXPECT_EQ(playlist::detect("<?wpl version=\"1.0\"?><smil/>", "x.m3u"), playlist::Format::WPL);
    EXPECT_EQ(playlist::detect("#EXTM3U\n", "x.pls"), playlist::Format::M3U);
    EXPECT_EQ(playlist::detect("a.mp3\n", "x.pls"), playlist::Format::PLS);
    EXPECT_EQ(playlist::detect("a.mp3\n", "x.txt"), playlist::Format::M3U);
}

TEST(PlayListFile, BadInput)
{
    TestDir dir;
    const QString d = dir.path();
    // 1,048,576 characters without a line break; the reader drops that line and keeps both
    // neighbours.
    const QByteArray megaLine(1 << 20, 'x');
    struct Case {
        const char *what;
        // The binary row passes its length, 16, because it holds zero bytes at which a plain
        // literal would be cut off.
        QByteArray bytes;
        bool readable;
        // Compared only when readable is true. PLS entries come back in the order of their
        // numbers: File3 before File1 in the file still gives a.mp3, then c.mp3, and Filex is
        // skipped.
        QStringList expected;
    } cases[] = {
        {"blank and garbage lines", "\n\n   \r\n#EXTINF:oops\n\x01\x02junk\nsong.mp3\n\n", true, {d + "/song.mp3"}},
        {"a line of a megabyte", "a.mp3\n" + megaLine + "\nb.mp3\n", true, {d + "/a.mp3", d + "/b.mp3"}},
        {"latin-1", "caf\xe9.mp3\n", true, {d + QString::fromUtf8("/caf\xc3\xa9.mp3")}},
        {"utf-8 with bom", "\xEF\xBB\xBF" "caf\xc3\xa9.mp3\n", true, {d + QString::fromUtf8("/caf\xc3\xa9.mp3")}},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false, {}},
        {"pls without entries", "[playlist]\nNumberOfEntries=5\n", true, {}},
        {"pls with gaps and bad numbers", "[playlist]\nFile3=c.mp3\nFilex=bad.mp3\nFile1=a.mp3\n", true,
         {d + "/a.mp3", d + "/c.mp3"}},
        {"broken wpl keeps what came first", "<?wpl version=\"1.0\"?><smil><body><seq><media src=\"a.mp3\"/><media src=",
         true, {d + "/a.mp3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case uses this one name, so the PLS, WPL and binary rows have to be recognised by
        // content despite the .m3u ending.
        const QString file = dir.file("bad.m3u");
        writeFile(file, c.bytes);
        // Filled beforehand to show both outcomes: a successful read replaces the list, even with
        // an empty one, and a failed read leaves it alone.
        QList<Entry> out{playlist::entryFor("/untouched.mp3")};
        const bool ok = playlist::read(file, &out);
        EXPECT_EQ(ok, c.readable);
        if (ok)
            EXPECT_EQ(paths(out), c.expected);
        else
            EXPECT_EQ(paths(out), QStringList{"/untouched.mp3"});
    }
    QList<Entry> out;
    EXPECT_FALSE(playlist::read(dir.file("missing.m3u"), &out));
}

TEST(PlayListFile, AWriteCutShortLeavesTheOldList)
{
    TestDir dir;
    const QString path = dir.file("PL.m3u");
    const QList<Entry> old = {playlist::entryFor("/music/old.mp3")};
    ASSERT_TRUE(playlist::write(path, old, playlist::Format::M3U));
    const QList<Entry> longer = awkwardEntries("/a/folder/with/a/long/enough/name");
    // Starts as true, so the check below can pass only through what write returns.
    bool written = true;
    {
        // The folder name alone has 33 characters, so not even the first entry fits into 24 bytes.
        // The limit lives only in this block and is gone before the list is read back.
        FileSizeLimit limit(24);   // the disk fills part way through
        written = playlist::write(path, longer, playlist::Format::M3U);
    }
    EXPECT_FALSE(written);
    QList<Entry> back;
    ASSERT_TRUE(playlist::read(path, &back));
    EXPECT_EQ(paths(back), QStringList{"/music/old.mp3"});
}

TEST(DeckPlayerSlots, OperationsTheQueueReliesOn)
{
    TestDir dir;
    DeckPlayer player;
    player.OpenPlayList(3, QString(), 0);
    EXPECT_EQ(player.PlayListCount(3), 0);
    // Positions count from 0 and insert before what is there: b, then a in front of it, then c at
    // the end gives a, b, c.
    player.AddToPlayList(3, dir.file("b.mp3"), 0);
    player.AddToPlayList(3, dir.file("a.mp3"), 0);  // in front
    player.AddToPlayList(3, dir.file("c.wav"), 99); // past the end: appended
    ASSERT_EQ(player.PlayListCount(3), 3);
    // The last argument picks the field: 0 the path, 1 the name. Any other field, an index past
    // the end or a slot without entries gives an empty string.
    EXPECT_EQ(player.PlayListEntry(3, 0, 1), "a.mp3");
    EXPECT_EQ(player.PlayListEntry(3, 2, 0), dir.file("c.wav"));
    EXPECT_EQ(player.PlayListEntry(3, 3, 0), QString());
    EXPECT_EQ(player.PlayListEntry(3, 0, 2), QString());
    EXPECT_EQ(player.PlayListEntry(7, 0, 0), QString());

    for (int format = 0; format < 3; ++format) {
        // The name has no extension, so opening the list again relies on its content.
        const QString file = dir.file(QStringLiteral("out%1").arg(format));
        ASSERT_EQ(player.SavePlayList(3, file, format), 0);
        ASSERT_EQ(player.OpenPlayList(2, file, 0), 0);
        EXPECT_EQ(player.playList(2), player.playList(3));
    }
    // Formats run from 0 to 2, so 3 is refused; a result other than 0 means failure.
    EXPECT_NE(player.SavePlayList(3, dir.file("x"), 3), 0);
    EXPECT_NE(player.SavePlayList(3, dir.file("no/such/folder/x.m3u"), 0), 0);

    // A list that cannot be read leaves the slot as it was.
    EXPECT_NE(player.OpenPlayList(2, dir.file("missing.m3u"), 0), 0);
    // The three entries are those of the loop's last pass.
    EXPECT_EQ(player.PlayListCount(2), 3);
    player.ClearPlayList(2);
    EXPECT_EQ(player.PlayListCount(2), 0);
}

TEST(DeckPlayerSetup, RemembersTheStartUpCalls)
{
    DeckPlayer p;
    // The window handles here are made-up numbers; the test creates no windows and only reads the
    // values back.
    p.InitPlayers(4, WId(42), 0, 0, 0, 0);
    p.ConfigurePlayer(0, 1, 90);
    p.ConfigurePlayer(1, 2, 90);
    p.setPositionUnit(4);
    p.Spectrum->CreateForPlayer(1, WId(7));
    // With two arguments SpectrumStyle sets the style of a player, with one it reads it; LineWidth
    // and FaderEnabled pair up in the same way.
    p.Spectrum->SpectrumStyle(0, 6);
    p.Oscilloscope->LineWidth(1, 9);
    p.AutoFader->FaderEnabled(true);
    p.ShowSpectrum(0, true);
    EXPECT_EQ(p.playerCount(), 4);
    EXPECT_EQ(p.playerMark(1), 2);
    EXPECT_EQ(p.PositionUnit(), 4);
    EXPECT_EQ(p.SpectrumView->window(1), WId(7));
    EXPECT_EQ(p.Spectrum->SpectrumStyle(0), 6);
    EXPECT_EQ(p.Oscilloscope->LineWidth(1), 4); // 1..4
    EXPECT_TRUE(p.AutoFader->FaderEnabled());
    EXPECT_TRUE(p.spectrumShown(0));
    // Player 5 lies beyond the four set up above, and asking about it gives false.
    EXPECT_FALSE(p.spectrumShown(5));
}
