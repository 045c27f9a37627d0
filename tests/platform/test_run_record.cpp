// What a killed run leaves: the record of its new files and scratch folders, and
// the clean-up at a later start that removes them and nothing else.
#include "platform/OwnFiles.h"
#include "platform/RunRecord.h"
#include "platform/WriteAll.h"
#include "common/LockHolder.h"
#include "common/TestDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace rr = platform::runrecord;

namespace {

std::string native(const QString &path) { return QFile::encodeName(path).toStdString(); }

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// A record's text: up to the room kept for the lines to come.
QByteArray recordTextAt(const QString &path)
{
    const QByteArray all = readAll(path);
    return all.left(all.indexOf('\0') < 0 ? all.size() : all.indexOf('\0'));
}

rr::Entry entryOf(const QString &path, bool folder)
{
    rr::Entry e;
    EXPECT_TRUE(rr::identify(native(path), folder, e)) << path.toStdString();
    return e;
}

void writeRecord(const QString &records, const rr::RunId &run, const std::vector<rr::Entry> &entries,
                 bool locked = true, const QString &name = QStringLiteral("1-1.run"))
{
    QDir().mkpath(records);
    const std::string text = rr::recordText(run, entries, locked);
    ASSERT_TRUE(write(records + '/' + name, QByteArray::fromStdString(text)));
}

// The one letter a forked child writes to the pipe once it is ready (0: none).
char childAnswer(int ready[2])
{
    ::close(ready[1]);
    char answer = 0;
    if (::read(ready[0], &answer, 1) != 1)
        answer = 0;
    ::close(ready[0]);
    return answer;
}

// The id of a process that has ended and been reaped: no run has it now.
rr::RunId goneRun()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    rr::RunId run = rr::self();
    run.pid = child;
    return run;
}

// A child that was killed and is not reaped yet (until the object goes): its
// process id and start are still there, but it runs no more.
struct KilledChild {
    pid_t pid = ::fork();
    rr::RunId run;
    KilledChild()
    {
        if (pid == 0) {
            ::pause();
            ::_exit(0);
        }
        EXPECT_TRUE(rr::runOf(pid, run));
        ::kill(pid, SIGKILL);
        siginfo_t info{};
        // Waits for its end without reaping it.
        ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
    }
    ~KilledChild() { ::waitpid(pid, nullptr, 0); }
};

// A child that lives until the object goes.
struct LiveChild {
    pid_t pid = ::fork();
    LiveChild()
    {
        if (pid == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~LiveChild()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(native(path).c_str(), &st) == 0;
}

} // namespace

// Whose record is removed: only that of a run that is gone, however its id came
// back (a reused process id, another boot). A run that holds the lock on its
// record goes on whatever its id says (a run in another process namespace, whose
// id means another process here); another machine's record waits for that
// machine. An older build's record, which has no lock, goes by the process id,
// and its entries, which hold no birth time, are never removed.
TEST(RunRecord, OnlyGoneRunsAreSwept)
{
    LiveChild child;
    rr::RunId childRun;
    ASSERT_TRUE(rr::runOf(child.pid, childRun));
    KilledChild killed;
    rr::RunId reused = rr::self();
    reused.start += 1;
    rr::RunId otherBoot = rr::self();
    otherBoot.boot = "00000000-0000-0000-0000-000000000000";
    rr::RunId otherMachine = otherBoot;
    otherMachine.machine = "another machine";
    struct Case {
        const char *what;
        rr::RunId run;
        bool locked, held;
        bool filesGo, recordGoes;
    } cases[] = {
        {"a run that has ended", goneRun(), true, false, true, true},
        {"a killed run not yet reaped", killed.run, true, false, true, true},
        {"a process id now used by another process", reused, true, false, true, true},
        {"a run of an earlier boot of this machine", otherBoot, true, false, true, true},
        {"a live run holding its lock", childRun, true, true, false, false},
        {"a run whose id looks gone holding its lock", goneRun(), true, true, false, false},
        {"a run of another machine", otherMachine, true, false, false, false},
        {"an older build's record of a run that has ended", goneRun(), false, false, false, true},
        {"an older build's record of a live run", childRun, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        const QString records = dir.file("runs");
        const QString part = dir.file(".song.part-abcdef.mp3"), scratch = dir.file("wavelorn-batch-abcdef");
        ASSERT_TRUE(write(part, "half a song"));
        ASSERT_TRUE(QDir().mkdir(scratch));
        ASSERT_TRUE(write(scratch + "/Temp.wav", "decoded"));
        writeRecord(records, c.run, {entryOf(part, false), entryOf(scratch, true)}, c.locked);
        std::unique_ptr<LockHolder> holder;
        if (c.held)
            holder = std::make_unique<LockHolder>(records + "/1-1.run");

        const std::vector<std::string> removed = rr::sweep(native(records));
        EXPECT_EQ(exists(part), !c.filesGo);
        EXPECT_EQ(exists(scratch), !c.filesGo);
        EXPECT_EQ(removed.size(), c.filesGo ? 2u : 0u);
        EXPECT_EQ(QDir(records).entryList(QDir::Files).isEmpty(), c.recordGoes);
        // Once the holder has gone, so have the run's files.
        if (holder) {
            holder.reset();
            EXPECT_EQ(rr::sweep(native(records)).size(), 2u);
            EXPECT_FALSE(exists(part));
        }
    }
}

// A recorded name that now holds something else is never touched: a link (even
// to the very file recorded), a file of the user's, another kind of entry.
TEST(RunRecord, WhatIsNoLongerTheRecordedFileStays)
{
    TestDir dir;
    const QString records = dir.file("runs");
    const QString user = dir.file("user.mp3"), userFolder = dir.file("userfolder");
    ASSERT_TRUE(write(user, "the user's song"));
    ASSERT_TRUE(QDir().mkdir(userFolder));
    ASSERT_TRUE(write(userFolder + "/keep.txt", "kept"));

    std::vector<rr::Entry> entries;
    // A link planted at the part's name, recorded as the file it points to.
    const QString linkToFile = dir.file(".a.part-aaaaaa.mp3");
    ASSERT_EQ(::symlink(native(user).c_str(), native(linkToFile).c_str()), 0);
    rr::Entry e = entryOf(user, false);
    e.path = native(linkToFile);
    entries.push_back(e);
    // The same for a scratch folder.
    const QString linkToFolder = dir.file("wavelorn-batch-aaaaaa");
    ASSERT_EQ(::symlink(native(userFolder).c_str(), native(linkToFolder).c_str()), 0);
    e = entryOf(userFolder, true);
    e.path = native(linkToFolder);
    entries.push_back(e);
    // The part was removed and another file came to stand at its name.
    const QString replaced = dir.file(".b.part-bbbbbb.mp3");
    ASSERT_TRUE(write(replaced, "first"));
    e = entryOf(replaced, false);
    ASSERT_TRUE(QFile::remove(replaced));
    ASSERT_TRUE(write(dir.file("spacer"), "x"));   // the next file takes another inode
    ASSERT_TRUE(write(replaced, "the user's own"));
    if (entryOf(replaced, false).ino != e.ino)
        entries.push_back(e);
    // A file put at the name right after the run died, on the very inode number
    // (ext4 hands a freed one out again at once). Where numbers do not come back,
    // the recorded file is one whose birth time and handle differ.
    const auto runsFileThenUsers = [&](const QString &path) {
        rr::Entry made;
        for (int attempt = 0; attempt < 50; ++attempt) {
            EXPECT_TRUE(write(path, "the run's"));
            made = entryOf(path, false);
            EXPECT_TRUE(QFile::remove(path));
            EXPECT_TRUE(write(path, "the user's own"));
            if (entryOf(path, false).ino == made.ino)
                return made;
            EXPECT_TRUE(QFile::remove(path));
        }
        EXPECT_TRUE(write(path, "the user's own"));
        made = entryOf(path, false);
        made.birth = "1.0";
        made.handle = made.handle.empty() ? std::string() : "1:00";
        return made;
    };
    const QString reusedName = dir.file(".e.part-eeeeee.mp3"), sameTick = dir.file(".g.part-gggggg.mp3");
    entries.push_back(runsFileThenUsers(reusedName));
    // The same within one tick of the clock that stamps birth times: the two share
    // it, and the handle's generation number tells them apart.
    e = runsFileThenUsers(sameTick);
    e.birth = entryOf(sameTick, false).birth;
    if (!e.handle.empty())
        entries.push_back(e);
    // Where the file system gives neither a birth time nor a handle, nothing shows
    // the file is still the one made (the very file recorded, here).
    const QString unproven = dir.file(".f.part-ffffff.mp3");
    ASSERT_TRUE(write(unproven, "half"));
    e = entryOf(unproven, false);
    e.birth.clear();
    e.handle.clear();
    entries.push_back(e);
    // A file where a folder was recorded, and a folder where a file was.
    const QString fileNow = dir.file("wavelorn-batch-cccccc");
    ASSERT_TRUE(write(fileNow, "user"));
    e = entryOf(fileNow, false);
    e.folder = true;
    entries.push_back(e);
    const QString folderNow = dir.file(".c.part-cccccc.mp3");
    ASSERT_TRUE(QDir().mkdir(folderNow));
    e = entryOf(folderNow, true);
    e.folder = false;
    entries.push_back(e);
    // The recorded file got a second name meanwhile.
    const QString linked = dir.file(".d.part-dddddd.mp3");
    ASSERT_TRUE(write(linked, "twice named"));
    ASSERT_EQ(::link(native(linked).c_str(), native(dir.file("second-name.mp3")).c_str()), 0);
    entries.push_back(entryOf(linked, false));

    writeRecord(records, goneRun(), entries);
    EXPECT_TRUE(rr::sweep(native(records)).empty());
    for (const QString &p : {linkToFile, linkToFolder, replaced, fileNow, folderNow, linked, reusedName, sameTick, unproven})
        EXPECT_TRUE(exists(p)) << p.toStdString();
    EXPECT_EQ(readAll(user), "the user's song");
    EXPECT_EQ(readAll(userFolder + "/keep.txt"), "kept");
    EXPECT_EQ(readAll(replaced), "the user's own");
    EXPECT_EQ(readAll(reusedName), "the user's own");
    EXPECT_EQ(readAll(sameTick), "the user's own");
}

// A scratch folder goes whole, but a link inside it is removed as a link: what
// it points to stays.
TEST(RunRecord, AFolderIsEmptiedWithoutFollowingLinks)
{
    TestDir dir;
    const QString records = dir.file("runs");
    const QString outside = dir.file("outside");
    ASSERT_TRUE(QDir().mkdir(outside));
    ASSERT_TRUE(write(outside + "/song.wav", "the user's"));
    const QString scratch = dir.file("wavelorn-batch-eeeeee");
    ASSERT_TRUE(QDir().mkpath(scratch + "/inner"));
    ASSERT_TRUE(write(scratch + "/inner/Temp.wav", "decoded"));
    ASSERT_EQ(::symlink(native(outside).c_str(), native(scratch + "/link").c_str()), 0);
    ASSERT_EQ(::symlink(native(outside + "/song.wav").c_str(), native(scratch + "/inner/song").c_str()), 0);

    writeRecord(records, goneRun(), {entryOf(scratch, true)});
    EXPECT_EQ(rr::sweep(native(records)).size(), 1u);
    EXPECT_FALSE(exists(scratch));
    EXPECT_EQ(readAll(outside + "/song.wav"), "the user's");
}

// A real kill -9 while a new file is on its way into place: the next start's
// clean-up removes it and the scratch folder, and keeps what was put in place.
TEST(RunRecord, KilledRunIsCleanedUp)
{
    TestDir dir;
    const QString records = dir.file("runs");
    const QString done = dir.file("done.mp3"), open = dir.file("open.mp3"), scratch = dir.file("wavelorn-batch-ffffff");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        rr::begin(native(records));
        platform::FileReplacement finished(native(done));
        const bool ok = finished.create() && finished.write("whole", 5) && finished.commit();
        auto *writing = new platform::FileReplacement(native(open));   // never ends: the run is killed
        const bool made = writing->create() && writing->write("half", 4);
        ::mkdir(native(scratch).c_str(), 0700);
        rr::noteFolder(native(scratch));
        const char answer = ok && made ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        for (;;)
            ::pause();
    }
    const char answer = childAnswer(ready);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(answer, 'y');

    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_EQ(before.filter(".open.mp3.part-").size(), 1) << before.join(' ').toStdString();
    const std::vector<std::string> removed = rr::sweep(native(records));
    EXPECT_EQ(removed.size(), 2u);
    const QStringList after = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(after, QStringList({"done.mp3", "runs"}));
    EXPECT_EQ(readAll(done), "whole");
    EXPECT_TRUE(QDir(records).entryList(QDir::Files).isEmpty());
}

// A run that goes on keeps its new file, whatever its process id means here: a
// run in a process namespace of its own (where the system lets a test make one),
// else a run whose recorded id is made to look gone. Once it has died, the next
// clean-up removes the file.
TEST(RunRecord, ALiveRunKeepsItsFilesWhereverItRuns)
{
    TestDir dir;
    const QString records = dir.file("runs"), song = dir.file("song.mp3");
    int ready[2], stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(stop[1]);
        const bool apart = ::unshare(CLONE_NEWPID) == 0;
        // The first child in the new namespace is its process 1; this one waits for it.
        if (apart && ::fork() > 0) {
            ::wait(nullptr);
            ::_exit(0);
        }
        rr::begin(native(records));
        auto *writing = new platform::FileReplacement(native(song));   // never ends: the run dies
        const char answer = writing->create() && writing->write("half", 4) ? (apart ? 'a' : 'h') : 'n';
        (void)!::write(ready[1], &answer, 1);
        char none;
        (void)!::read(stop[0], &none, 1);
        ::_exit(9);   // without a word, as a killed run
    }
    ::close(stop[0]);
    const char answer = childAnswer(ready);
    ASSERT_TRUE(answer == 'a' || answer == 'h') << int(answer);
    const QStringList names = QDir(records).entryList({"*.run"}, QDir::Files);
    ASSERT_EQ(names.size(), 1);
    const QString record = records + '/' + names[0];
    if (answer == 'a') {
        EXPECT_TRUE(names[0].startsWith("1-")) << names[0].toStdString();
    } else {
        QByteArray text = readAll(record);
        text.replace("run " + QByteArray::number(qint64(child)) + ' ', "run " + QByteArray::number(goneRun().pid) + ' ');
        ASSERT_TRUE(write(record, text));
    }
    const auto parts = [&] {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".song.mp3.part-");
    };
    ASSERT_EQ(parts().size(), 1);
    EXPECT_TRUE(rr::sweep(native(records)).empty());
    EXPECT_EQ(parts().size(), 1);
    EXPECT_TRUE(exists(record));

    ::close(stop[1]);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(rr::sweep(native(records)).size(), 1u);
    EXPECT_TRUE(parts().isEmpty());
    EXPECT_FALSE(exists(record));
}

// A run's own record names only what is still on its way: it is cut back as its
// files go, and removed at the end when it names nothing.
TEST(RunRecord, RecordFollowsTheRunsFiles)
{
    TestDir dir;
    const QString records = dir.file("runs");
    rr::begin(native(records));
    {
        platform::FileReplacement a(native(dir.file("a.mp3"))), b(native(dir.file("b.mp3")));
        ASSERT_TRUE(a.create());
        ASSERT_TRUE(b.create());
        const QString record = QString::fromStdString(rr::recordPath());
        ASSERT_FALSE(record.isEmpty());
        EXPECT_TRUE(readAll(record).contains(".a.mp3.part-"));
        ASSERT_TRUE(a.commit());
        b.abandon();
        EXPECT_EQ(recordTextAt(record), QByteArray::fromStdString(rr::recordText(rr::self(), {})));
        // Names that would break a line are kept whole.
        const QString odd = dir.file("two\nlines%");
        ASSERT_TRUE(QDir().mkdir(odd));
        rr::noteFolder(native(odd));
    }
    // Another run's clean-up leaves a living run's record alone.
    EXPECT_TRUE(rr::sweep(native(records)).empty());
    EXPECT_TRUE(exists(dir.file("two\nlines%")));
    const QString record = QString::fromStdString(rr::recordPath());
    rr::end();
    // Ended with an entry named: the record stays, and names the folder as it is;
    // its lock went with the run, so the next clean-up takes it.
    ASSERT_TRUE(exists(record));
    EXPECT_EQ(rr::sweep(native(records)).size(), 1u);
    EXPECT_FALSE(exists(dir.file("two\nlines%")));
    EXPECT_FALSE(exists(record));
}

namespace {

// Runs body in a forked child that ends without a word where it stops (as a killed
// run), and waits for it: true when the child got there.
bool inKilledRun(const std::function<void()> &body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(3);   // never got to where it should have stopped
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 9;
}

// A run that keeps its record in records, killed at step while it puts new files in
// place at first and second as a pair: true when it got there.
bool killedWhilePairing(const QString &records, platform::PairStep step, const QString &first,
                        const QByteArray &firstData, const QString &second, const QByteArray &secondData)
{
    return inKilledRun([&] {
        rr::begin(native(records));
        platform::setPairSteps([step](platform::PairStep now) {
            if (now == step)
                ::_exit(9);
        });
        platform::FileReplacement one(native(first)), two(native(second));
        if (one.create() && one.write(firstData.data(), size_t(firstData.size())) && two.create()
            && two.write(secondData.data(), size_t(secondData.size())))
            platform::commitPair(one, two);
    });
}

// What the two files of a pair hold: "first | second".
QByteArray holds(const QString &first, const QString &second) { return readAll(first) + " | " + readAll(second); }

QStringList folderNames(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll("runs");
    return names;
}

} // namespace

// A pair of files (a BIN image and its cue sheet) replaced by a run killed between
// the two renames: the next start finishes the pair, or, where the second new file
// has gone meanwhile, puts the old first file back; no hidden copy stays either way.
TEST(RunRecord, APairHalfReplacedByAKilledRunIsMadeWhole)
{
    struct Case {
        const char *what;
        bool firstExisted, secondPartGoes;
        const char *first, *second;   // what the pair holds after the next start
    } cases[] = {
        {"both files stood", true, false, "new bin", "new cue"},
        {"both stood, the second new file gone", true, true, "old bin", "old cue"},
        {"only the second stood", false, false, "new bin", "new cue"},
        {"only the second stood, its new file gone", false, true, "(none)", "old cue"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        const QString records = dir.file("runs"), bin = dir.file("disc.bin"), cue = dir.file("disc.cue");
        if (c.firstExisted) {
            ASSERT_TRUE(write(bin, "old bin"));
        }
        ASSERT_TRUE(write(cue, "old cue"));
        ASSERT_TRUE(killedWhilePairing(records, platform::PairStep::BetweenRenames, bin, "new bin", cue, "new cue"));
        // Killed with the new first file in place and the second waiting.
        EXPECT_EQ(readAll(bin), "new bin");
        EXPECT_EQ(readAll(cue), "old cue");
        const QStringList parts = QDir(dir.path()).entryList({".disc.cue.part-*"}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(parts.size(), 1);
        EXPECT_EQ(QDir(dir.path()).entryList({".disc.bin.old-*"}, QDir::Files | QDir::Hidden).size(),
                  c.firstExisted ? 1 : 0);
        if (c.secondPartGoes) {
            ASSERT_TRUE(QFile::remove(dir.file(parts[0])));
        }

        rr::sweep(native(records));
        EXPECT_EQ(readAll(bin), c.first);
        EXPECT_EQ(readAll(cue), c.second);
        QStringList left = folderNames(dir.path());
        left.removeAll("disc.bin");
        left.removeAll("disc.cue");
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        EXPECT_TRUE(QDir(records).entryList(QDir::Files).isEmpty());
    }
}

// A pair put in place whole leaves its record naming nothing, and a start after
// it changes nothing: the old first file's second name is gone with the pair.
TEST(RunRecord, AWholePairIsLeftAsItIs)
{
    TestDir dir;
    const QString records = dir.file("runs"), bin = dir.file("disc.bin"), cue = dir.file("disc.cue");
    ASSERT_TRUE(write(bin, "old bin"));
    ASSERT_TRUE(write(cue, "old cue"));
    rr::begin(native(records));
    {
        platform::FileReplacement one(native(bin)), two(native(cue));
        ASSERT_TRUE(one.create() && one.write("new bin", 7) && two.create() && two.write("new cue", 7));
        ASSERT_TRUE(platform::commitPair(one, two));
    }
    EXPECT_EQ(recordTextAt(QString::fromStdString(rr::recordPath())), QByteArray::fromStdString(rr::recordText(rr::self(), {})));
    rr::end();
    rr::sweep(native(records));
    EXPECT_EQ(readAll(bin), "new bin");
    EXPECT_EQ(readAll(cue), "new cue");
    EXPECT_EQ(folderNames(dir.path()), QStringList({"disc.bin", "disc.cue"}));
}

// Every point at which a run may be killed while it puts a pair in place, for each
// pair the program writes: the history and the favourites in the program folder, and
// a disc image with its cue sheet elsewhere. The start settles the program folder's
// pairs before it reads them, each whole, and touches nothing elsewhere; the sweep
// after it settles the rest and undoes nothing, also where the new run has put a pair
// in place anew meanwhile.
TEST(RunRecord, TheProgramFoldersPairsAreSettledBeforeTheRest)
{
    using platform::PairStep;
    struct Pair {
        const char *folder, *first, *second;
    } pairs[] = {
        {"app", "Last100.lst", "Last100Def.lst"},
        {"app", "Favs.lst", "FavsDef.lst"},
        {"images", "disc.bin", "disc.cue"},
    };
    struct Case {
        const char *what;
        PairStep killedAt;
        bool secondPartGoes;
        const char *holds;   // what both files of a pair hold once settled
    } cases[] = {
        {"killed before the renames", PairStep::BeforeRenames, false, "old"},
        {"killed between the renames", PairStep::BetweenRenames, false, "new"},
        {"killed between the renames, the second new file gone since", PairStep::BetweenRenames, true, "old"},
        {"killed after both renames", PairStep::AfterRenames, false, "new"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        const QString records = dir.file("runs"), app = dir.file("app"), images = dir.file("images");
        ASSERT_TRUE(QDir().mkpath(app) && QDir().mkpath(images));
        const auto at = [&](const Pair &p, const char *name) { return dir.file(p.folder) + '/' + name; };
        const auto contents = [&](const Pair &p) { return readAll(at(p, p.first)) + " | " + readAll(at(p, p.second)); };
        const auto settled = [&](const Pair &p, const char *age) {
            return QByteArray(age) + " " + p.first + " | " + age + " " + p.second;
        };
        for (const Pair &p : pairs) {
            ASSERT_TRUE(write(at(p, p.first), QByteArray("old ") + p.first));
            ASSERT_TRUE(write(at(p, p.second), QByteArray("old ") + p.second));
            ASSERT_TRUE(killedWhilePairing(records, c.killedAt, at(p, p.first), QByteArray("new ") + p.first,
                                           at(p, p.second), QByteArray("new ") + p.second));
            if (c.secondPartGoes) {
                const QStringList parts = QDir(dir.file(p.folder)).entryList({QString(".%1.part-*").arg(p.second)}, QDir::Files | QDir::Hidden);
                ASSERT_EQ(parts.size(), 1);
                ASSERT_TRUE(QFile::remove(at(p, parts[0].toUtf8().constData())));
            }
        }
        const QByteArray imagesLeft = contents(pairs[2]);
        const QStringList imagesNames = folderNames(images);

        rr::settlePairsIn(native(records), native(app));
        for (const Pair &p : pairs) {
            SCOPED_TRACE(p.first);
            if (QString(p.folder) == "app") {
                EXPECT_EQ(contents(p), settled(p, c.holds));
            }
        }
        // Elsewhere, left to the sweep.
        EXPECT_EQ(contents(pairs[2]), imagesLeft);
        EXPECT_EQ(folderNames(images), imagesNames);

        // The new run puts its history in place before its sweep runs.
        {
            platform::FileReplacement one(native(at(pairs[0], pairs[0].first))), two(native(at(pairs[0], pairs[0].second)));
            ASSERT_TRUE(one.create() && one.write("this run's Last100.lst", 22) && two.create()
                        && two.write("this run's Last100Def.lst", 25));
            ASSERT_TRUE(platform::commitPair(one, two));
        }
        rr::sweep(native(records));
        EXPECT_EQ(contents(pairs[0]), "this run's Last100.lst | this run's Last100Def.lst");
        EXPECT_EQ(contents(pairs[1]), settled(pairs[1], c.holds));
        EXPECT_EQ(contents(pairs[2]), settled(pairs[2], c.holds));
        EXPECT_EQ(folderNames(app), QStringList({"Favs.lst", "FavsDef.lst", "Last100.lst", "Last100Def.lst"}));
        EXPECT_EQ(folderNames(images), QStringList({"disc.bin", "disc.cue"}));
        EXPECT_TRUE(QDir(records).entryList(QDir::Files).isEmpty());
    }
}

// A pair settled at the start is no longer named: the sweep does not settle it again
// from what it finds later (here the second file gone meanwhile, which for a pair
// whose first file is new would have that file removed).
TEST(RunRecord, APairSettledAtTheStartIsLeftToTheRun)
{
    TestDir dir;
    const QString records = dir.file("runs"), favs = dir.file("Favs.lst"), texts = dir.file("FavsDef.lst");
    ASSERT_TRUE(killedWhilePairing(records, platform::PairStep::BetweenRenames, favs, "new", texts, "new"));
    rr::settlePairsIn(native(records), native(dir.path()));
    EXPECT_EQ(readAll(favs), "new");
    EXPECT_EQ(readAll(texts), "new");
    ASSERT_TRUE(QFile::remove(texts));
    rr::sweep(native(records));
    EXPECT_EQ(readAll(favs), "new");
    EXPECT_EQ(folderNames(dir.path()), QStringList({"Favs.lst"}));
    EXPECT_TRUE(QDir(records).entryList(QDir::Files).isEmpty());
}

// A file written through its descriptor alone has no name until it is put in place:
// a run killed while it writes, or while a group puts its files in place one by
// one, leaves no new file behind, with or without a later start.
TEST(RunRecord, AFileNamedLateLeavesNothingWhenTheRunIsKilled)
{
    TestDir dir;
    const QString records = dir.file("runs");
    QStringList songs;
    for (int i = 0; i < 3; ++i) {
        songs << dir.file(QString("song%1.mp3").arg(i));
        ASSERT_TRUE(write(songs.last(), "old"));
    }
    using platform::FileReplacement;
    // Killed while writing one file, and while a group's second file is being put in place.
    ASSERT_TRUE(inKilledRun([&] {
        rr::begin(native(records));
        auto *writing = new FileReplacement(native(songs[0]));
        if (writing->create(FileReplacement::Naming::Late) && writing->write("half", 4))
            ::_exit(9);
    }));
    EXPECT_EQ(folderNames(dir.path()), QStringList({"song0.mp3", "song1.mp3", "song2.mp3"}));
    ASSERT_TRUE(inKilledRun([&] {
        rr::begin(native(records));
        platform::FileReplacementGroup group;
        for (const QString &song : songs) {
            auto member = std::make_unique<FileReplacement>(native(song), FileReplacement::Sync::Group);
            if (!member->create(FileReplacement::Naming::Late) || !member->write("new", 3) || !member->finish())
                return;
            group.add(std::move(member));
        }
        group.commit([](size_t i) {
            if (i == 1)
                ::_exit(9);
            return 0;
        });
    }));
    EXPECT_EQ(readAll(songs[0]), "new");
    EXPECT_EQ(readAll(songs[1]), "old");
    EXPECT_EQ(folderNames(dir.path()), QStringList({"song0.mp3", "song1.mp3", "song2.mp3"}));
    rr::sweep(native(records));
    EXPECT_EQ(folderNames(dir.path()), QStringList({"song0.mp3", "song1.mp3", "song2.mp3"}));
    EXPECT_TRUE(QDir(records).entryList(QDir::Files).isEmpty());
}

// A record that cannot be written (its folder below a regular file, or a file where
// its folder should be; both refuse root too) is said once, whatever writes meet
// it, and the writes themselves go on.
TEST(RunRecord, ARecordThatCannotBeWrittenIsSaidOnce)
{
    struct Case {
        const char *what;
        const char *folder;
    } cases[] = {{"below a regular file", "plain/runs"}, {"a file where the folder is", "plain"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        ASSERT_TRUE(write(dir.file("plain"), "a file"));
        std::vector<int> said;
        rr::onFailure([&said](int error) { said.push_back(error); });
        rr::begin(native(dir.file(c.folder)));
        using platform::FileReplacement;
        for (auto naming : {FileReplacement::Naming::Now, FileReplacement::Naming::Late, FileReplacement::Naming::Now}) {
            FileReplacement out(native(dir.file("song.mp3")));
            ASSERT_TRUE(out.create(naming) && out.write("song", 4) && out.commit());
        }
        const QString folder = dir.file("scratch");
        ASSERT_TRUE(QDir().mkdir(folder));
        rr::noteFolder(native(folder));
        rr::failed(EIO);   // a helper program's word on its own record
        EXPECT_EQ(said, std::vector<int>({ENOTDIR}));
        EXPECT_EQ(readAll(dir.file("song.mp3")), "song");
        rr::end();
        rr::onFailure({});
    }
}

// A run that makes more new files than its record first had room for: every one
// is named, and the next start removes each; the files put in place stay.
TEST(RunRecord, ARecordOutgrowsItsFirstRoom)
{
    TestDir dir;
    const QString records = dir.file("runs");
    const QString longName = QString(120, 'x');
    ASSERT_TRUE(inKilledRun([&] {
        rr::begin(native(records));
        for (int i = 0; i < 300; ++i) {
            auto *open = new platform::FileReplacement(native(dir.file(QString("%1-%2-open.mp3").arg(longName).arg(i))));
            platform::FileReplacement done(native(dir.file(QString("%1-%2-done.mp3").arg(longName).arg(i))));
            if (!open->create() || !done.create() || !done.commit())
                return;
        }
        ::_exit(9);
    }));
    const auto parts = [&] { return QDir(dir.path()).entryList({".*.part-*"}, QDir::Files | QDir::Hidden).size(); };
    ASSERT_EQ(parts(), 300);
    const QStringList names = QDir(records).entryList({"*.run"}, QDir::Files);
    ASSERT_EQ(names.size(), 1);
    EXPECT_GT(QFileInfo(records + '/' + names[0]).size(), 64 * 1024);
    EXPECT_EQ(rr::sweep(native(records)).size(), 300u);
    EXPECT_EQ(parts(), 0);
    EXPECT_EQ(QDir(dir.path()).entryList({"*-done.mp3"}, QDir::Files).size(), 300);
}

// A pair a run was killed while putting in place, then a file of the user's at one of
// its names (written anew, or written over in place as `cp` does), or the name
// emptied, then a start: each step on the pair is taken only while every name it
// touches holds what the record names, or nothing. The user's file stays byte for
// byte, and no hidden copy of the old first file is left, neither after the start
// nor after the sweep that follows it.
TEST(RunRecord, AUsersFileAtAPairsNameStaysAsItIs)
{
    using platform::PairStep;
    enum How { Anew, InPlace, Removed };
    struct Case {
        const char *what;
        PairStep killedAt;
        bool atSecond;   // the user's change is at the second name, else at the first
        How how;
        const char *first, *second;   // what the names hold after the start
    } cases[] = {
        {"the second written anew", PairStep::BetweenRenames, true, Anew, "old", "the user's"},
        {"the second written over in place", PairStep::BetweenRenames, true, InPlace, "old", "the user's"},
        {"the second removed", PairStep::BetweenRenames, true, Removed, "new", "new"},
        {"the first written anew", PairStep::BetweenRenames, false, Anew, "the user's", "old"},
        {"the first written over in place", PairStep::BetweenRenames, false, InPlace, "the user's", "old"},
        {"the first removed", PairStep::BetweenRenames, false, Removed, "(none)", "old"},
        {"the first written anew, killed before the renames", PairStep::BeforeRenames, false, Anew, "the user's", "old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        const QString records = dir.file("runs"), app = dir.file("app");
        ASSERT_TRUE(QDir().mkpath(app));
        const QString first = app + "/Last100.lst", second = app + "/Last100Def.lst";
        ASSERT_TRUE(write(first, "old") && write(second, "old"));
        ASSERT_TRUE(killedWhilePairing(records, c.killedAt, first, "new", second, "new"));
        const QString at = c.atSecond ? second : first;
        const QByteArray users = "the user's";
        switch (c.how) {
        case Anew:
            ASSERT_TRUE(write(at + ".saved", users) && QFile::rename(at, at + ".was") && QFile::rename(at + ".saved", at)
                        && QFile::remove(at + ".was"));
            break;
        case InPlace:
            ASSERT_TRUE(write(at, users));
            break;
        case Removed:
            ASSERT_TRUE(QFile::remove(at));
            break;
        }
        const auto hidden = [&] { return QDir(app).entryList({".*"}, QDir::Files | QDir::Hidden); };

        rr::settlePairsIn(native(records), native(app));
        EXPECT_EQ(holds(first, second), QByteArray(c.first) + " | " + c.second);
        EXPECT_TRUE(hidden().filter(".old-").isEmpty()) << hidden().join(' ').toStdString();
        rr::sweep(native(records));
        EXPECT_EQ(holds(first, second), QByteArray(c.first) + " | " + c.second);
        EXPECT_TRUE(hidden().isEmpty()) << hidden().join(' ').toStdString();
        EXPECT_TRUE(QDir(records).entryList(QDir::Files).isEmpty());
    }
}

// The start reads only the records whose names say they name a pair: a run names
// its record so while it has a pair on its way and back once none is. A record that
// names a pair without saying so (as an older build wrote it) is left to the sweep.
TEST(RunRecord, TheStartReadsOnlyRecordsThatNameAPair)
{
    TestDir dir;
    const QString records = dir.file("runs"), first = dir.file("Favs.lst"), second = dir.file("FavsDef.lst");
    ASSERT_TRUE(write(first, "old") && write(second, "old"));
    rr::begin(native(records));
    QString namedBetween;
    platform::setPairSteps([&namedBetween](platform::PairStep step) {
        if (step == platform::PairStep::BetweenRenames)
            namedBetween = QString::fromStdString(rr::recordPath());
    });
    {
        platform::FileReplacement one(native(first)), two(native(second));
        ASSERT_TRUE(one.create() && one.write("new", 3) && two.create() && two.write("new", 3));
        ASSERT_TRUE(platform::commitPair(one, two));
    }
    platform::setPairSteps({});
    EXPECT_TRUE(namedBetween.endsWith(".pair.run")) << namedBetween.toStdString();
    EXPECT_FALSE(QString::fromStdString(rr::recordPath()).endsWith(".pair.run")) << rr::recordPath();
    rr::end();

    ASSERT_TRUE(killedWhilePairing(records, platform::PairStep::BetweenRenames, first, "newer", second, "newer"));
    const QStringList named = QDir(records).entryList(QDir::Files);
    ASSERT_EQ(named.size(), 1);
    ASSERT_TRUE(named[0].endsWith(".pair.run"));
    ASSERT_TRUE(QFile::rename(records + '/' + named[0], records + "/older.run"));
    rr::settlePairsIn(native(records), native(dir.path()));
    EXPECT_EQ(holds(first, second), "newer | new");
    rr::sweep(native(records));
    EXPECT_EQ(holds(first, second), "newer | newer");
    EXPECT_EQ(folderNames(dir.path()), QStringList({"Favs.lst", "FavsDef.lst"}));
}

// A start never waits on a record: one whose read does not answer (a share that has
// stalled) when the start reads its pairs is left as it is, with everything after
// it, and the settle gives up once its read answers; the sweep settles it later.
TEST(RunRecord, ARecordThatDoesNotAnswerIsLeftToTheSweep)
{
    TestDir dir;
    const QString records = dir.file("runs"), first = dir.file("Last100.lst"), second = dir.file("Last100Def.lst");
    ASSERT_TRUE(write(first, "old") && write(second, "old"));
    ASSERT_TRUE(killedWhilePairing(records, platform::PairStep::BetweenRenames, first, "new", second, "new"));

    const auto gate = std::make_shared<rr::PairGate>();
    platform::stallReads(true);
    std::thread settle([&] { rr::settlePairsIn(native(records), native(dir.path()), gate); });
    while (platform::stalledReads() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(gate->close());
    EXPECT_EQ(holds(first, second), "new | old");
    platform::stallReads(false);
    settle.join();
    EXPECT_EQ(holds(first, second), "new | old");

    rr::sweep(native(records));
    EXPECT_EQ(holds(first, second), "new | new");
    EXPECT_EQ(folderNames(dir.path()), QStringList({"Last100.lst", "Last100Def.lst"}));

    // One that answers is settled before the gate closes.
    ASSERT_TRUE(killedWhilePairing(records, platform::PairStep::BetweenRenames, first, "newer", second, "newer"));
    const auto open = std::make_shared<rr::PairGate>();
    rr::settlePairsIn(native(records), native(dir.path()), open);
    EXPECT_TRUE(open->close());
    EXPECT_EQ(readAll(second), "newer");
}

namespace {

// cond comes to hold (false: it hung).
bool soon(const std::function<bool()> &cond)
{
    for (int ms = 0; ms < 60000; ++ms) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

// The record a killed run left whose name says it names a pair, other than those given.
QString pairRecord(const QString &records, const QStringList &known = {})
{
    for (const QString &name : QDir(records).entryList({"*.pair.run"}, QDir::Files))
        if (!known.contains(records + '/' + name))
            return records + '/' + name;
    return {};
}

// A process waits on the flock lock of the file at path (a line of /proc/locks
// that begins "N: -> FLOCK" names its inode).
bool aLockIsWaitedOn(const QString &path)
{
    struct stat st;
    if (::stat(native(path).c_str(), &st) != 0)
        return false;
    const QByteArray inode = ":" + QByteArray::number(qulonglong(st.st_ino)) + " ";
    return soon([&] {
        for (const QByteArray &line : readAll("/proc/locks").split('\n'))
            if (line.contains("-> FLOCK") && line.contains(inode))
                return true;
        return false;
    });
}

} // namespace

// Each record is read on its own: one whose read does not answer holds no other,
// at the start (the pair of the record that answers is settled before the lists are
// read) and in the sweep (what the other records name is removed, and the pairs
// count as settled only once the stalled record too has been looked at).
TEST(RunRecord, ARecordThatDoesNotAnswerHoldsNoOther)
{
    TestDir dir;
    const QString records = dir.file("runs");
    const QString history = dir.file("Last100.lst"), titles = dir.file("Last100Def.lst");
    const QString favs = dir.file("Favs.lst"), favTitles = dir.file("FavsDef.lst");
    ASSERT_TRUE(write(history, "old") && write(titles, "old") && write(favs, "old") && write(favTitles, "old"));
    ASSERT_TRUE(killedWhilePairing(records, platform::PairStep::BetweenRenames, history, "new", titles, "new"));
    // The history's record does not answer, nor do more records than the start reads at once.
    const QString stalled = records + "/stalled-0.pair.run";
    ASSERT_TRUE(QFile::rename(pairRecord(records), stalled));
    QStringList stalledOnes{stalled};
    for (int i = 1; i <= 6; ++i) {
        writeRecord(records, goneRun(), {}, true, QString("stalled-%1.pair.run").arg(i));
        stalledOnes << records + QString("/stalled-%1.pair.run").arg(i);
    }
    ASSERT_TRUE(killedWhilePairing(records, platform::PairStep::BetweenRenames, favs, "new", favTitles, "new"));
    const QString answers = pairRecord(records, stalledOnes);
    // A run killed with a scratch file named in its record.
    const QString scratch = dir.file("scratch.wav");
    ASSERT_TRUE(inKilledRun([&] {
        rr::begin(native(records));
        if (write(scratch, "x")) {
            rr::noteFile(native(scratch));
            ::_exit(9);
        }
    }));

    platform::stallReadsOf(native(QFileInfo(records).canonicalFilePath() + "/stalled").c_str());
    const auto gate = std::make_shared<rr::PairGate>();
    std::thread settle([&] { rr::settlePairsIn(native(records), native(dir.path()), gate); });
    // The favourites are made whole while the history's record does not answer.
    EXPECT_TRUE(soon([&] { return holds(favs, favTitles) == "new | new" && platform::stalledReads() > 0; }));
    EXPECT_FALSE(gate->close());
    settle.join();
    // The start is done with the record that answered (it holds its lock no more).
    EXPECT_TRUE(soon([&] {
        const int fd = ::open(native(answers).c_str(), O_RDONLY | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        return free;
    }));
    EXPECT_EQ(holds(history, titles), "new | old");
    EXPECT_FALSE(gate->settled());

    // The sweep removes what the other records name while that one still does not answer.
    std::thread sweep([&] { rr::sweep(native(records), gate); });
    EXPECT_TRUE(soon([&] { return !exists(scratch); }));
    EXPECT_FALSE(gate->settled());
    platform::stallReadsOf(nullptr);
    sweep.join();
    EXPECT_TRUE(gate->settled());
    EXPECT_EQ(holds(history, titles), "new | new");
    EXPECT_EQ(holds(favs, favTitles), "new | new");
    EXPECT_EQ(folderNames(dir.path()), QStringList({"Favs.lst", "FavsDef.lst", "Last100.lst", "Last100Def.lst"}));
    EXPECT_TRUE(QDir(records).entryList(QDir::Files).isEmpty()) << QDir(records).entryList(QDir::Files).join(' ').toStdString();
}

namespace {

int threadsNow() { return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

} // namespace

// A share that has stalled stalls all its records alike: the start and the sweep read
// 1,000 of them with a few threads each, however long the reads wait (more threads
// would read none of them); once the share answers, each is looked at.
TEST(RunRecord, StalledRecordsTakeAFewThreads)
{
    constexpr int kReaders = 8;   // the most a look at the records has at once
    TestDir dir;
    const QString records = dir.file("runs");
    const rr::RunId gone = goneRun();
    for (int i = 0; i < 1000; ++i)
        writeRecord(records, gone, {}, true, QString("stalled-%1%2").arg(i).arg(i % 2 ? ".pair.run" : ".run"));
    const int before = threadsNow();
    platform::stallReadsOf(native(QFileInfo(records).canonicalFilePath() + "/stalled").c_str());
    const auto gate = std::make_shared<rr::PairGate>();
    std::thread settle([&] { rr::settlePairsIn(native(records), native(dir.path()), gate); });
    std::thread sweep([&] { rr::sweep(native(records), gate); });
    EXPECT_TRUE(soon([] { return platform::stalledReads() >= 2 * kReaders; }));
    // Looked at for a while: many readers would have come meanwhile, one every 100 ms.
    int most = 0;
    for (int i = 0; i < 300; ++i) {
        most = std::max(most, threadsNow() - before);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LE(most, 2 * kReaders + 2) << "threads besides the start's and the sweep's own";
    EXPECT_FALSE(gate->settled());
    platform::stallReadsOf(nullptr);
    settle.join();
    sweep.join();
    EXPECT_TRUE(gate->settled());
    rr::sweep(native(records));
    EXPECT_TRUE(QDir(records).entryList(QDir::Files).isEmpty());
}

// Records that do not list (here a file stands at the folder's name) may name a pair:
// neither the start nor the sweep counts the pairs as settled; where the folder is
// missing there is none to settle.
TEST(RunRecord, RecordsThatDoNotListSettleNothing)
{
    TestDir dir;
    const QString records = dir.file("runs");
    ASSERT_TRUE(write(records, "not a folder"));
    const auto gate = std::make_shared<rr::PairGate>();
    rr::settlePairsIn(native(records), native(dir.path()), gate);
    rr::sweep(native(records), gate);
    EXPECT_FALSE(gate->close());
    EXPECT_FALSE(gate->settled());

    const auto none = std::make_shared<rr::PairGate>();
    rr::settlePairsIn(native(dir.file("missing")), native(dir.path()), none);
    EXPECT_TRUE(none->close());
}

// A record of a run that is gone, whose lock another start holds (it settles that
// record now): the start waits for it before it reads its lists, and settles what
// is still named once it may; a live run's record is not waited on.
TEST(RunRecord, ARecordAnotherStartHoldsIsWaitedFor)
{
    TestDir dir;
    const QString records = dir.file("runs"), first = dir.file("Favs.lst"), second = dir.file("FavsDef.lst");
    ASSERT_TRUE(write(first, "old") && write(second, "old"));
    ASSERT_TRUE(killedWhilePairing(records, platform::PairStep::BetweenRenames, first, "new", second, "new"));
    const QString record = pairRecord(records);
    auto other = std::make_unique<LockHolder>(record);
    const auto gate = std::make_shared<rr::PairGate>();
    std::thread settle([&] { rr::settlePairsIn(native(records), native(dir.path()), gate); });
    ASSERT_TRUE(aLockIsWaitedOn(record));
    EXPECT_EQ(holds(first, second), "new | old");
    other.reset();   // the other start lets it go
    settle.join();
    EXPECT_TRUE(gate->close());
    EXPECT_EQ(holds(first, second), "new | new");
    EXPECT_TRUE(gate->settled());

    // A live run's record is not waited on, whatever holds its lock.
    LiveChild run;
    rr::RunId live;
    ASSERT_TRUE(rr::runOf(run.pid, live));
    writeRecord(records, live, {}, true, "live.pair.run");
    LockHolder holder(records + "/live.pair.run");
    const auto next = std::make_shared<rr::PairGate>();
    rr::settlePairsIn(native(records), native(dir.path()), next);
    EXPECT_TRUE(next->close());
}
