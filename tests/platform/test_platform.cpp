/*
 * Checks the platform helpers for file names, timed waiting, replacing a file at a path and making
 * the program's work folders. The name tests are plain tables of input and expected text. The file
 * tests run in a TestDir, and their steps build on each other: each one starts from the contents
 * or link the step before left at the same path. After a replacement or a refusal they also read
 * the neighbouring files, to show that nothing else changed.
 */
#include "common/TestDirs.h"
#include "platform/FileNames.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/Wait.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(Paths, NamesFromPaths)
{
    struct Case { const char *path, *display, *type, *title; };
    // The type is the last three characters in capitals, dot or no dot: "Track.flac" gives "LAC"
    // and "noext" gives "EXT". Both kinds of slash end a folder name.
    const Case cases[] = {
        {"/music/Song.mp3", "Song.mp3", "MP3", "Song"},
        {"/music/Track.flac", "Track.flac", "LAC", "Track"},
        {"C:\\My Media\\a.wav", "a.wav", "WAV", "a"},
        {"noext", "noext", "EXT", "noext"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(platform::displayName(c.path), c.display) << c.path;
        EXPECT_EQ(platform::fileType(c.path), c.type) << c.path;
        EXPECT_EQ(platform::titleOf(c.path), c.title) << c.path;
    }
    // Titles and output names take the extension whole, whatever its length.
    const struct { const char *name, *bare; } names[] = {
        {"07 Salt and Stone.flac", "07 Salt and Stone"}, {"a.b.aiff", "a.b"}, {"Tune.it", "Tune"},
        {"noext", "noext"}, {".hidden", ""}, {"v1.2 mix.mp3", "v1.2 mix"},
    };
    // Only the last dot cuts: "a.b.aiff" keeps "a.b", and ".hidden", whose one dot comes first,
    // leaves an empty name.
    for (const auto &n : names)
        EXPECT_EQ(platform::withoutExtension(n.name), n.bare) << n.name;
    // A dot in a folder's name does not count as the start of an extension.
    EXPECT_EQ(platform::extension("/a.b/c"), "");
    EXPECT_EQ(platform::extension("/a/c.Flac"), "FLAC");
}

TEST(Wait, ReturnsWhenTimerSetsFlag)
{
    bool flag = false;
    // The timer can fire only if waitUntil lets this thread's events run while it waits; a wait
    // that merely slept would use up its 30000 and fail.
    QTimer::singleShot(30, [&] { flag = true; });
    EXPECT_TRUE(platform::waitUntil([&] { return flag; }, 30000));
    EXPECT_FALSE(platform::waitUntil([] { return false; }, 20));
}

// --- putFileInPlace

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}
} // namespace

TEST(PutFileInPlace, PutsTheWholeFileInPlaceOrLeavesTheOldOne)
{
    TestDir dir;
    const QString path = dir.file("cover.jpg");
    ASSERT_TRUE(platform::putFileInPlace(path, "first"));
    EXPECT_EQ(readAll(path), "first");
    // A replaced file keeps its rights.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    ASSERT_TRUE(platform::putFileInPlace(path, "second"));
    EXPECT_EQ(readAll(path), "second");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also holds, leaving the rights alone to
    // compare.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A link at the name is replaced; the file it named stays as it was.
    const QString other = dir.file("other.txt");
    ASSERT_TRUE(platform::putFileInPlace(other, "not yours"));
    // The name must be free first, since QFile::link does not overwrite an existing file.
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(other, path));
    ASSERT_TRUE(platform::putFileInPlace(path, "third"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readAll(path), "third");
    EXPECT_EQ(readAll(other), "not yours");

    // A full disk (for root too) and a folder that is a file: nothing changes,
    // nothing is left beside it.
    {
        // 4000 bytes cannot fit under a limit of 1000. The inner block ends the limit before the
        // later writes.
        FileSizeLimit full(1000);
        EXPECT_FALSE(platform::putFileInPlace(path, QByteArray(4000, 'x')));
    }
    EXPECT_EQ(readAll(path), "third");
    QString reason;
    // A regular file stands where the path needs a folder, so the system's own error text is
    // expected in reason.
    EXPECT_FALSE(platform::putFileInPlace(dir.file("other.txt/cover.jpg"), "x", &reason));
    EXPECT_EQ(reason, "Not a directory");
    // Hidden files are listed too, so a leftover under a dot name would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"cover.jpg", "other.txt"}));

    // A scratch file goes in place the same way.
    ASSERT_TRUE(platform::putScratchFile(path, "WER\r\n"));
    EXPECT_EQ(readAll(path), "WER\r\n");
    ASSERT_TRUE(QFile::remove(path) && QFile::link(other, path));
    ASSERT_TRUE(platform::putScratchFile(path, "WER\r\n"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readAll(other), "not yours");
}

// --- the program's work folders

TEST(OwnFolder, ALinkAtAWorkFolderIsReplacedAndWhatItNamedIsLeftAlone)
{
    TestDir dir;
    const QString music = dir.file("Music");
    ASSERT_TRUE(QDir().mkpath(music));
    ASSERT_TRUE(platform::putFileInPlace(music + "/01.WAV", "the user's"));
    ASSERT_TRUE(platform::putFileInPlace(dir.file("notes"), "a file"));
    struct Case {
        const char *name;
        // Puts the case's starting state at the folder's path; the lambdas hold music and dir by
        // reference, so both must outlive the table.
        std::function<void(const QString &)> plant;
        // Whether makeOwnFolder is to succeed; only a regular file at the name makes it refuse.
        bool made;
    };
    const Case cases[] = {
        {"missing", [](const QString &) {}, true},
        {"a folder already", [](const QString &p) { QDir().mkpath(p); }, true},
        {"a link to a folder", [&](const QString &p) { QFile::link(music, p); }, true},
        {"a link to nowhere", [&](const QString &p) { QFile::link(dir.file("nowhere"), p); }, true},
        {"a link to a file", [&](const QString &p) { QFile::link(dir.file("notes"), p); }, true},
        {"a file", [](const QString &p) { platform::putFileInPlace(p, "keep me"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.file("app/TempCD");
        // Clears what the previous case left, then makes only the parent, so that plant decides
        // what stands at TempCD.
        QDir(dir.file("app")).removeRecursively();
        QDir().mkpath(dir.file("app"));
        c.plant(folder);
        // Before the call only a real folder counts as own; a link to a folder does not.
        EXPECT_EQ(platform::isOwnFolder(folder), QString(c.name) == "a folder already");
        EXPECT_EQ(platform::makeOwnFolder(folder), c.made);
        EXPECT_EQ(platform::isOwnFolder(folder), c.made);
        if (c.made)
            EXPECT_FALSE(QFileInfo(folder).isSymLink());
        else
            EXPECT_EQ(readAll(folder), "keep me");
        EXPECT_EQ(readAll(music + "/01.WAV"), "the user's");
        EXPECT_EQ(readAll(dir.file("notes")), "a file");
        // Had the dangling link been followed, the folder would have been made at its target.
        EXPECT_FALSE(QFileInfo::exists(dir.file("nowhere")));
    }
    // A folder missing above it is made too.
    EXPECT_TRUE(platform::makeOwnFolder(dir.file("new/app/TmpFiles")));
    EXPECT_TRUE(platform::isOwnFolder(dir.file("new/app/TmpFiles")));
}
