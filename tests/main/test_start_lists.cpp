// A start after a run killed while it put the history or the favourites in place
// (each a pair of files: the paths and their titles), whose run records answer late
// or never: the window comes up and reads the pairs as they stand, half replaced;
// what it writes at its end never goes over a pair settled meanwhile. Afterwards
// (with a later start's clean-up) each pair is whole, the killed run's second file
// is not lost, and what the user added in the run is kept wherever the pair was
// settled before the end.
#include "KilledLists.h"
#include "ShellFixture.h"
#include "main/RunRecordNotice.h"
#include "platform/RunRecord.h"
#include "platform/Wait.h"
#include "platform/Worker.h"
#include "platform/WriteAll.h"
#include "player/History.h"
#include "player/Player.h"
#include "player/PlayerFiles.h"
#include "common/Deadlines.h"
#include "common/LockHolder.h"
#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string native(const QString &path) { return QFile::encodeName(path).toStdString(); }

// No process holds the flock lock of the file at path, nor waits on it (a line of
// /proc/locks that begins "N: -> FLOCK" names its inode).
bool lockLetGo(const QString &path)
{
    struct stat st;
    if (::stat(native(path).c_str(), &st) != 0)
        return true;
    const QByteArray inode = ":" + QByteArray::number(qulonglong(st.st_ino)) + " ";
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : locks.readAll().split('\n'))
        if (line.contains("-> FLOCK") && line.contains(inode))
            return false;
    const int fd = ::open(native(path).c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0)
        ::close(fd);
    return free;
}

} // namespace

using namespace killedlists;

using StartLists = Shell;

namespace {

// A start in folders of its own: its records folder.
QString startIn(TestDir &appDir, TestDir &privDir)
{
    G = ProgramValues();
    platform::setAppPath(appDir.path());
    platform::setPrivateFolder(privDir.path());
    return privDir.file("Runs");
}

} // namespace

TEST_F(StartLists, AListReadBeforeItsPairWasSettledIsNotWrittenOverIt)
{
    enum Records { Answer, Late, Never };
    enum End { Close, Killed };
    const struct Case {
        const char *what;
        Records records;
        bool secondGoes;   // the killed run's new titles removed before the start
        bool change;       // a song played and a favourite added in the run
        End end;
        const char *whole; // the pairs on disk in the end
        bool changeKept;
    } cases[] = {
        {"records answer, closed", Answer, false, true, Close, "new", true},
        {"late, closed", Late, false, true, Close, "new", true},
        {"late, the new titles gone, closed", Late, true, true, Close, "old", true},
        {"late, nothing changed, closed", Late, false, false, Close, "new", false},
        {"late, killed", Late, false, true, Killed, "new", false},
        {"never, closed", Never, false, true, Close, "new", false},
        {"never, the new titles gone, closed", Never, true, true, Close, "old", false},
        {"never, nothing changed, closed", Never, false, false, Close, "new", false},
        {"never, killed", Never, false, true, Killed, "new", false},
    };
    const QString added = "/music/four.mp3";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir appDir, privDir;
        const QString records = startIn(appDir, privDir);
        writeFile(appDir.file("Config.dat"), media.path().toUtf8() + "\r\n");

        ASSERT_TRUE(killedWhileSavingLists(records, appDir.path(), platform::PairStep::BetweenRenames));
        if (c.secondGoes) {
            const QStringList parts = QDir(appDir.path()).entryList({".*Def.lst.part-*"}, QDir::Files | QDir::Hidden);
            ASSERT_EQ(parts.size(), 2);
            for (const QString &part : parts)
                ASSERT_TRUE(QFile::remove(appDir.file(part)));
        }
        if (c.records != Answer)
            platform::stallReadsOf(native(records).c_str());

        // Started as main starts the window.
        const ListPairs pairs = settleListPairs(native(records), appDir.path());
        make();
        readListsAfter(*w, pairs);
        w->Form_Load();
        if (c.records != Answer) {
            // Read as the killed run left them: the new paths with the old titles.
            EXPECT_EQ(G.Last100Files[0], "/music/three.mp3");
            EXPECT_EQ(G.Last100Texts[0], "one (old)");
            EXPECT_EQ(G.FavTexts.value(1), "one (old favourite)");
        }
        if (c.change) {
            w->Update100(added);
            w->player->history->UpdateFavs(added);
        }
        // After the first paint.
        sweepRunRecords(native(records), pairs);
        if (c.records == Late)
            platform::stallReadsOf(nullptr);
        if (c.records != Never) {
            ASSERT_TRUE(platform::waitUntil([&] { return pairs.gate->settled(); }, kHangMs, 5));
        }
        if (c.end == Close)
            w->close();
        w.reset();

        // A later start, whose records answer.
        platform::stallReadsOf(nullptr);
        ASSERT_TRUE(platform::waitUntil([] { return platform::Worker::running() == 0; }, kHangMs, 5));
        platform::runrecord::sweep(native(records));

        EXPECT_EQ(rowsIn(appDir.path()), rows(withAdded(lists(c.whole), added, c.changeKept, c.changeKept)));
        // Nothing of either run is left beside the lists.
        EXPECT_TRUE(QDir(appDir.path()).entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty())
            << QDir(appDir.path()).entryList({".*"}, QDir::Files | QDir::Hidden).join(' ').toStdString();
    }
}

// A start after a run killed between the renames of both lists, whose read of the
// history's record fails (an open or a read that fails, a read cut short, a share that
// answers again later) or whose lock another start holds past the wait: that record is
// not taken for an empty one. The history is read half replaced and the close, whichever
// way the run ends, writes none of it while the pair stands so; the record and the
// killed run's files stay. A later start whose reads answer makes the pair whole and
// removes them. Where the record answers within the run, the sweep settles the pair and
// the close writes the run's changes over it, not the list as first read. The
// favourites, whose record answers, are settled at the start and written as ever.
TEST_F(StartLists, ARecordThatDoesNotAnswerIsNotTakenForRead)
{
    enum How { Reads, ReadsShort, Open, Lock };
    enum End { Close, Signal };
    const struct Case {
        const char *what;
        How how;
        int failures;      // reads that fail (negative: every one)
        bool change;       // a song played and a favourite added in the run
        End end;
        bool settledInRun; // the history's pair settled before the close
    } cases[] = {
        {"every read fails, closed", Reads, -1, true, Close, false},
        {"every read fails, nothing changed, closed", Reads, -1, false, Close, false},
        {"every read fails, ended by a signal", Reads, -1, true, Signal, false},
        {"every read ends short, closed", ReadsShort, -1, true, Close, false},
        {"the open fails, ended by a signal", Open, -1, true, Signal, false},
        {"the first read fails, closed", Reads, 1, true, Close, true},
        {"the first read fails, nothing changed, closed", Reads, 1, false, Close, true},
        {"the first two reads fail, closed", Reads, 2, true, Close, false},
        {"its lock held by another start past the wait, closed", Lock, 0, true, Close, false},
    };
    const QString added = "/music/four.mp3";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir appDir, privDir;
        const QString records = startIn(appDir, privDir);
        writeFile(appDir.file("Config.dat"), media.path().toUtf8() + "\r\n");

        ASSERT_TRUE(killedWhileSavingLists(records, appDir.path(), platform::PairStep::BetweenRenames));
        const QString record = historyRecord(records);
        ASSERT_FALSE(record.isEmpty());
        const QByteArrayList asKilled = historyOnDisk(appDir.path());
        std::unique_ptr<LockHolder> otherStart;
        if (c.how == Reads || c.how == ReadsShort)
            platform::failReadsOf(native(record).c_str(), c.failures, c.how == Reads ? EIO : 0);
        else if (c.how == Open)
            platform::failOpensOf(native(record).c_str(), EIO);
        else
            otherStart = std::make_unique<LockHolder>(record);

        // Started as main starts the window.
        const ListPairs pairs = settleListPairs(native(records), appDir.path());
        make();
        readListsAfter(*w, pairs);
        w->Form_Load();
        // The history as the killed run left it (the new paths with the old titles);
        // the favourites settled.
        EXPECT_EQ(G.Last100Files[0], "/music/three.mp3");
        EXPECT_EQ(G.Last100Texts[0], "one (old)");
        EXPECT_EQ(G.FavTexts.value(1), "three (new favourite)");
        if (c.change) {
            w->Update100(added);
            w->player->history->UpdateFavs(added);
        }
        // After the first paint.
        sweepRunRecords(native(records), pairs);
        ASSERT_TRUE(platform::waitUntil([] { return platform::Worker::running() == 0; }, kHangMs, 5));
        EXPECT_EQ(pairs.gate->settled(), c.settledInRun);
        if (c.end == Close)
            w->close();
        else
            w->Form_QueryUnload();   // as SIGTERM and SIGHUP end the window
        w.reset();
        if (!c.settledInRun) {
            EXPECT_EQ(historyOnDisk(appDir.path()), asKilled);
            EXPECT_TRUE(QFile::exists(record));
        }

        // A later start, whose records answer.
        platform::failReadsOf(nullptr);
        platform::failOpensOf(nullptr);
        otherStart.reset();
        // This start's look that waited on the other's lock lets it go.
        ASSERT_TRUE(platform::waitUntil([&] { return lockLetGo(record); }, kHangMs, 5));
        ASSERT_TRUE(platform::waitUntil([] { return platform::Worker::running() == 0; }, kHangMs, 5));
        platform::runrecord::sweep(native(records));

        // The favourites' record answered: this run's favourite is kept, and its song
        // played where the history's pair was settled before the close.
        EXPECT_EQ(rowsIn(appDir.path()), rows(withAdded(lists("new"), added, c.change && c.settledInRun, c.change)));
        // Nothing of the killed run is left beside the lists, nor its records.
        EXPECT_TRUE(QDir(appDir.path()).entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty())
            << QDir(appDir.path()).entryList({".*"}, QDir::Files | QDir::Hidden).join(' ').toStdString();
        EXPECT_TRUE(QDir(records).entryList({"*.pair.run"}, QDir::Files).isEmpty());
    }
}
