// The one way a user's file is replaced: a new file beside it, written whole,
// synced, renamed over it; the old file untouched on every failure.
#include "platform/OwnFiles.h"
#include "common/TestDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string native(const QString &path) { return QFile::encodeName(path).toStdString(); }

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What stands in a folder, hidden files too (a part file left behind shows).
QStringList entries(const QString &folder)
{
    QStringList out = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    out.removeAll(".filler");
    return out;
}

bool put(const QString &path, const QByteArray &bytes, int *error = nullptr)
{
    return platform::replaceFileWith(native(path), bytes.constData(), size_t(bytes.size()), error);
}

} // namespace

TEST(FileReplacement, ReplacesFilesAndLinksKeepsModeAndOwnerRefusesTheRest)
{
    TestDir dir;
    // A file replaced keeps its rights and its owner (root may give it back).
    const QString song = dir.file("song.mp3");
    ASSERT_TRUE(write(song, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(song).constData(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(song).constData(), 1234, 5678), 0);
    }
    ASSERT_TRUE(put(song, "new"));
    EXPECT_EQ(readAll(song), "new");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(song).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
    }

    // A planted link is replaced by the new file; what it named stays as it was.
    const QString target = dir.file("target.txt");
    ASSERT_TRUE(write(target, "not yours"));
    const QString planted = dir.file("planted.mp3");
    ASSERT_TRUE(QFile::link(target, planted));
    ASSERT_TRUE(put(planted, "mine"));
    EXPECT_FALSE(QFileInfo(planted).isSymLink());
    EXPECT_EQ(readAll(planted), "mine");
    EXPECT_EQ(readAll(target), "not yours");
    // The same for a link to a place that does not exist.
    const QString dangling = dir.file("dangling.wav");
    ASSERT_TRUE(QFile::link(dir.file("nowhere/x"), dangling));
    ASSERT_TRUE(put(dangling, "wav"));
    EXPECT_EQ(readAll(dangling), "wav");
    EXPECT_FALSE(QFileInfo::exists(dir.file("nowhere")));

    // A folder, a pipe (no open that waits on it), a missing folder, a path
    // below a file: refused with the system's reason, nothing left beside.
    ASSERT_TRUE(QDir().mkpath(dir.file("folder.mp3")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("pipe.mp3")).constData(), 0600), 0);
    struct Case { QString path; int error; };
    const Case refused[] = {{dir.file("folder.mp3"), EISDIR},
                            {dir.file("pipe.mp3"), EEXIST},
                            {dir.file("missing/x.mp3"), ENOENT},
                            {dir.file("song.mp3/x.mp3"), ENOTDIR}};
    const QStringList before = entries(dir.path());
    for (const Case &c : refused) {
        int error = 0;
        platform::clearWriteError();
        EXPECT_FALSE(put(c.path, "x", &error)) << c.path.toStdString();
        EXPECT_EQ(error, c.error) << c.path.toStdString();
        EXPECT_EQ(platform::lastWriteError(), c.error);
    }
    EXPECT_EQ(entries(dir.path()), before);
    EXPECT_EQ(platform::errorText(ENOSPC), "No space left on device");
}

TEST(FileReplacement, TheNewFileIsHiddenBesideKeepsTheTypeAndGoesUnlessCommitted)
{
    TestDir dir;
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // four bytes
    const QString longName = QString(60, 'a') + clef.repeated(48) + ".flac";
    for (const QString &name : {QStringLiteral("Song.mp3"), QStringLiteral("01 Track.g726"), QStringLiteral("noext"), longName}) {
        platform::FileReplacement file(native(dir.file(name)));
        ASSERT_TRUE(file.create()) << file.reason();
        const QString part = QFile::decodeName(QByteArray::fromStdString(file.partPath()));
        const QString partName = QFileInfo(part).fileName();
        EXPECT_EQ(QFileInfo(part).absolutePath(), dir.path());
        EXPECT_TRUE(partName.startsWith('.')) << partName.toStdString();
        EXPECT_LE(QFile::encodeName(partName).size(), 255);
        EXPECT_FALSE(partName.contains(QChar(0xFFFD)));   // cut between characters, never inside one
        const qsizetype dot = name.lastIndexOf('.');
        if (dot > 0)
            EXPECT_TRUE(partName.endsWith(name.mid(dot))) << partName.toStdString();
        // Dropped without a commit: nothing stays.
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());

    // A writer that opens the new file by name (the converter's): it is ours to
    // reopen, and the commit puts what it wrote in place.
    // An older file that is read-only: the new one is writable to us until the
    // commit gives it the older one's rights.
    const QString out = dir.file("out.wav");
    ASSERT_TRUE(write(out, "older"));
    ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0444), 0);
    platform::FileReplacement file(native(out));
    ASSERT_TRUE(file.create());
    ASSERT_TRUE(file.close());
    struct stat st;
    ASSERT_EQ(::stat(file.partPath().c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_EQ(st.st_mode & 0133, 0u);   // for us only, whatever the umask
    const int fd = platform::openOwnOutput(file.partPath().c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "RIFF", 4), 4);
    ::close(fd);
    EXPECT_EQ(readAll(out), "older");   // nothing changes before the commit
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readAll(out), "RIFF");
    EXPECT_EQ(entries(dir.path()), QStringList{"out.wav"});
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// A new file of ours that nothing reads yet, named by a ScratchInPlace: its
// replacement is written over its own bytes, so a tag that grows it needs room
// for the growth only; any other file is replaced through a new one as ever.
TEST(ScratchInPlace, AGrowingRewriteNeedsRoomForTheGrowthOnly)
{
    SmallDisk disk;
    const QString part = disk.file(".take.mp3.part-abcdef.mp3");
    const QByteArray audio(200000, 'a');
    const QByteArray tagged = QByteArray(5000, 't') + audio;
    auto ino = [](const QString &path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    struct Case {
        const char *name;
        qint64 free;
        bool scratch, whole;
    };
    const Case cases[] = {{"not named: a copy needs room", 60000, false, false},
                          {"named, room for the growth", 60000, true, true},
                          {"named, no room at all", 0, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(disk.file(".filler"));
        ASSERT_TRUE(write(part, audio));
        const ino_t before = ino(part);
        disk.leaveFree(c.free);
        int error = 0;
        bool ok = false;
        {
            auto limit = disk.limit();
            std::optional<platform::ScratchInPlace> scratch;
            if (c.scratch)
                scratch.emplace(native(part));
            platform::clearWriteError();
            ok = put(part, tagged, &error);
        }
        EXPECT_EQ(ok, c.whole);
        EXPECT_EQ(entries(disk.path()), QStringList{QFileInfo(part).fileName()});
        if (c.whole) {
            EXPECT_EQ(readAll(part), tagged);
            EXPECT_EQ(ino(part), before);   // the same file, written over
        } else {
            EXPECT_EQ(QString::fromLocal8Bit(platform::errorText(error).c_str()), disk.fullText());
            EXPECT_EQ(platform::lastWriteError(), error);
        }
        if (!c.scratch)
            EXPECT_EQ(readAll(part), audio);   // a replacement that failed leaves the file as it was
    }
}

TEST(FileReplacement, AFullDiskLeavesTheOldFileWhole)
{
    SmallDisk disk;
    const QString path = disk.file("take.wav");
    const QByteArray older(40000, 'o');
    ASSERT_TRUE(write(path, older));
    const QByteArray newer(40000, 'n');
    struct Case { const char *name; qint64 free; };
    const Case cases[] = {{"nothing free", 0}, {"half", 20000}, {"as much", 40000}, {"half as much again", 60000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write(path, older));
        QFile::remove(disk.file(".filler"));
        disk.leaveFree(c.free);
        int error = 0;
        bool ok = false;
        {
            auto limit = disk.limit();
            ok = put(path, newer, &error);
        }
        if (ok) {
            EXPECT_GE(c.free, newer.size());
            EXPECT_EQ(readAll(path), newer);
        } else {
            EXPECT_LT(c.free, newer.size() + 4096);
            EXPECT_EQ(QString::fromLocal8Bit(platform::errorText(error).c_str()), disk.fullText());
            EXPECT_EQ(readAll(path), older);
        }
        EXPECT_EQ(entries(disk.path()), QStringList{"take.wav"});
    }
}

TEST(FileReplacementGroup, PutsItsMembersInPlaceTogetherAndKeepsOutWhatItMustNot)
{
    TestDir dir;
    const QStringList names{"a.mp3", "b.mp3", "c.mp3", "d.mp3"};
    for (const QString &n : names)
        ASSERT_TRUE(write(dir.file(n), "old " + n.toUtf8()));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.file("a.mp3")).constData(), 0640), 0);
    const QString victim = dir.file("victim.txt");
    ASSERT_TRUE(write(victim, "not yours"));

    using platform::FileReplacement;
    platform::FileReplacementGroup group;
    for (const QString &n : names) {
        auto member = std::make_unique<FileReplacement>(native(dir.file(n)), FileReplacement::Sync::Group);
        ASSERT_TRUE(member->create());
        const QByteArray bytes = "new " + n.toUtf8();
        ASSERT_TRUE(member->write(bytes.constData(), size_t(bytes.size())));
        ASSERT_TRUE(member->finish());
        group.add(std::move(member));
    }
    // Nothing changes before the commit.
    for (const QString &n : names)
        EXPECT_EQ(readAll(dir.file(n)), "old " + n.toUtf8());
    EXPECT_EQ(entries(dir.path()).size(), 2 * names.size() + 1);
    // A link planted where c's new file waits is never put in c's place, nor followed.
    const std::string cPart = group.member(2).partPath();
    ASSERT_EQ(::unlink(cPart.c_str()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), cPart.c_str()), 0);

    // d is kept out by the caller (another program changed it meanwhile).
    const std::vector<int> errors = group.commit([](size_t i) { return i == 3 ? ESTALE : 0; });
    EXPECT_EQ(errors, (std::vector<int>{0, 0, EEXIST, ESTALE}));
    EXPECT_EQ(readAll(dir.file("a.mp3")), "new a.mp3");
    EXPECT_EQ(readAll(dir.file("b.mp3")), "new b.mp3");
    EXPECT_EQ(readAll(dir.file("c.mp3")), "old c.mp3");
    EXPECT_EQ(readAll(dir.file("d.mp3")), "old d.mp3");
    EXPECT_EQ(readAll(victim), "not yours");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(dir.file("a.mp3")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(group.size(), 0u);
    EXPECT_EQ(entries(dir.path()), (QStringList{"a.mp3", "b.mp3", "c.mp3", "d.mp3", "victim.txt"}));

    // Dropped without a commit, a group changes nothing and leaves nothing.
    {
        platform::FileReplacementGroup dropped;
        auto member = std::make_unique<FileReplacement>(native(dir.file("a.mp3")), FileReplacement::Sync::Group);
        ASSERT_TRUE(member->create() && member->write("x", 1) && member->finish());
        dropped.add(std::move(member));
    }
    EXPECT_EQ(readAll(dir.file("a.mp3")), "new a.mp3");
    EXPECT_EQ(entries(dir.path()), (QStringList{"a.mp3", "b.mp3", "c.mp3", "d.mp3", "victim.txt"}));
}

TEST(FileReplacement, ANewFileSwappedForALinkUnderTheWriterIsNotPutInPlace)
{
    TestDir dir;
    const QString out = dir.file("take.wav"), victim = dir.file("victim.txt");
    ASSERT_TRUE(write(out, "older"));
    ASSERT_TRUE(write(victim, "not yours"));
    for (const bool keepOpen : {true, false}) {
        SCOPED_TRACE(keepOpen);
        platform::FileReplacement file(native(out));
        ASSERT_TRUE(file.create());
        ASSERT_TRUE(file.write("RIFF", 4));
        if (!keepOpen)
            ASSERT_TRUE(file.close());
        // Someone with the folder's rights puts a link where the new file was.
        ASSERT_EQ(::unlink(file.partPath().c_str()), 0);
        ASSERT_EQ(::symlink(native(victim).c_str(), file.partPath().c_str()), 0);
        EXPECT_FALSE(file.commit());
        EXPECT_NE(file.error(), 0);
        EXPECT_EQ(readAll(out), "older");
        EXPECT_EQ(readAll(victim), "not yours");
        EXPECT_EQ(entries(dir.path()), (QStringList{"take.wav", "victim.txt"}));
    }
}

TEST(FileReplacement, APairTakesBothNamesOrNeither)
{
    TestDir dir;
    const QString bin = dir.file("disc.bin"), cue = dir.file("disc.cue"), victim = dir.file("victim.txt");
    ASSERT_TRUE(write(victim, "not yours"));
    struct Case {
        const char *name;
        bool binIsLink;        // a planted link stands at the first name
        bool secondRefused;    // a folder appears at the second name before the commit
    };
    const Case cases[] = {{"both put in place", false, false},
                          {"second refused: the first name keeps its file", false, true},
                          {"second refused: the first name keeps its link", true, true},
                          {"a link at the first name is replaced", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(bin);
        QDir(cue).removeRecursively();
        QFile::remove(cue);
        if (c.binIsLink)
            ASSERT_TRUE(QFile::link(victim, bin));
        else
            ASSERT_TRUE(write(bin, "older image"));
        platform::FileReplacement one(native(bin)), two(native(cue));
        ASSERT_TRUE(one.create() && one.write("new image", 9) && two.create() && two.write("new sheet", 9));
        if (c.secondRefused)
            ASSERT_TRUE(QDir().mkdir(cue));
        int error = 0;
        const bool ok = platform::commitPair(one, two, &error);
        EXPECT_EQ(ok, !c.secondRefused);
        if (ok) {
            EXPECT_EQ(readAll(bin), "new image");
            EXPECT_EQ(readAll(cue), "new sheet");
            EXPECT_FALSE(QFileInfo(bin).isSymLink());
        } else {
            EXPECT_EQ(error, EISDIR);
            EXPECT_EQ(QFileInfo(bin).isSymLink(), c.binIsLink);
            EXPECT_EQ(readAll(bin), c.binIsLink ? "not yours" : "older image");
            EXPECT_TRUE(QFileInfo(cue).isDir());
        }
        EXPECT_EQ(readAll(victim), "not yours");
        QStringList expected{"disc.bin", "disc.cue", "victim.txt"};
        EXPECT_EQ(entries(dir.path()), expected);
    }
}
