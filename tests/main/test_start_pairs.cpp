// The real program started after a run that was killed while it put the history or
// the favourites in place (each a pair of files: the paths and their titles): what it
// reads, and writes back at its close, is a whole pair, old or new, never the paths of
// one with the titles of the other.
#include "KilledLists.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "ProgramEnvironment.h"
#include "platform/OwnFiles.h"
#include "platform/RunRecord.h"
#include "player/PlayerFiles.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::PairStep;
using namespace killedlists;

namespace {

// Settings in app as a start before left them: no first-start questions.
bool notTheFirstStart(const QString &app, const QString &media)
{
    ProgramValues known;
    known.OutputFolder = known.DefaultAudioFolder = media;
    known.flgCheckUpdates = 0;
    return settings::writeConfig(known, app);
}

} // namespace

TEST(StartAfterAKilledSave, ShowsAndKeepsWholeLists)
{
    struct Case {
        const char *what;
        PairStep killedAt;
        bool secondPartGoes;   // the new titles' file removed before the start
        const char *shown;     // the lists the start reads and writes back
    } cases[] = {
        {"killed before the renames", PairStep::BeforeRenames, false, "old"},
        {"killed between the renames", PairStep::BetweenRenames, false, "new"},
        {"killed between the renames, the new titles gone since", PairStep::BetweenRenames, true, "old"},
        {"killed after both renames", PairStep::AfterRenames, false, "new"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir app, media, priv, config, shots;
        const QString records = priv.file("Runs");
        ASSERT_TRUE(killedWhileSavingLists(records, app.path(), c.killedAt));
        if (c.secondPartGoes) {
            const QStringList parts = QDir(app.path()).entryList({".*Def.lst.part-*"}, QDir::Files | QDir::Hidden);
            ASSERT_EQ(parts.size(), 2);
            for (const QString &part : parts)
                ASSERT_TRUE(QFile::remove(app.file(part)));
        }
        ASSERT_TRUE(notTheFirstStart(app.path(), media.path()));

        // Started as a user starts it; it reads the lists, is pictured and closes,
        // writing them back.
        QProcess program;
        QProcessEnvironment env = programEnvironment(app.path(), media.path(), priv.path(), config.path());
        env.insert("WAVELORN_SCREENSHOT", shots.file("window.png"));
        program.setProcessEnvironment(env);
        program.start(WL_BIN_DIR "/wavelorn", {});
        ASSERT_TRUE(program.waitForStarted(60000));
        ASSERT_TRUE(program.waitForFinished(300000)) << program.readAllStandardError().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        ASSERT_TRUE(QFile::exists(shots.file("window.png")));

        EXPECT_EQ(rowsIn(app.path()), rows(lists(c.shown)));
    }
}

namespace {

// Watches a folder for a file of it being read to its end and closed.
struct ReadWatch {
    int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    explicit ReadWatch(const QString &folder)
    {
        if (fd >= 0)
            ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_CLOSE_NOWRITE);
    }
    ~ReadWatch()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // name was opened for reading and closed again (false: it hung).
    bool read(const QString &name)
    {
        for (int waited = 0; fd >= 0 && waited < 120000; waited += 50) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
                if (e->len && QFile::decodeName(e->name) == name)
                    return true;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return false;
    }
};

} // namespace

// The real program after a run killed between the renames of both lists, its records
// on a share that answers late (once the window has read its lists) or never, ended
// by a signal or killed: the window reads the lists half replaced and writes none of
// them back over a pair settled meanwhile. With a later start's clean-up each pair is
// whole and new: the killed run's second file is not lost.
TEST(StartAfterAKilledSave, ListsReadBeforeTheRecordsAnsweredAreNotWrittenBack)
{
    struct Case {
        const char *what;
        bool late;
        int signal;
    } cases[] = {
        {"late, SIGTERM", true, SIGTERM},   {"late, SIGHUP", true, SIGHUP},   {"late, kill -9", true, SIGKILL},
        {"never, SIGTERM", false, SIGTERM}, {"never, SIGHUP", false, SIGHUP}, {"never, kill -9", false, SIGKILL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir app, media, priv, config, scratch;
        const QString records = priv.file("Runs");
        ASSERT_TRUE(killedWhileSavingLists(records, app.path(), PairStep::BetweenRenames));
        // Both records on the share that does not answer.
        const QStringList named = QDir(records).entryList({"*.pair.run"}, QDir::Files);
        ASSERT_EQ(named.size(), 2);
        for (const QString &name : named)
            ASSERT_TRUE(QFile::rename(records + '/' + name, records + "/never-answers-" + name));
        ASSERT_TRUE(notTheFirstStart(app.path(), media.path()));

        ReadWatch watch(app.path());
        QProcess program;
        QProcessEnvironment env = programEnvironment(app.path(), media.path(), priv.path(), config.path());
        env.insert("LD_PRELOAD", WL_STALL_READS);
        const QString answer = scratch.file("answer");
        if (c.late)
            env.insert("STALL_READS_UNTIL", answer);
        program.setProcessEnvironment(env);
        program.start(WL_BIN_DIR "/wavelorn", {});
        ASSERT_TRUE(program.waitForStarted(60000));
        // The window has read both lists, the favourites' titles last.
        ASSERT_TRUE(watch.read("FavsDef.lst"));
        if (c.late) {
            QFile(answer).open(QIODevice::WriteOnly);
            // The clean-up after the first paint makes both pairs whole.
            const auto whole = [&] { return rowsIn(app.path()) == rows(lists("new")); };
            for (int waited = 0; !whole() && waited < 120000; waited += 10)
                ::usleep(10000);
            ASSERT_TRUE(whole());
        }
        ::kill(pid_t(program.processId()), c.signal);
        ASSERT_TRUE(program.waitForFinished(120000));
        if (c.signal != SIGKILL) {
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        }

        // A later start, whose records answer.
        platform::runrecord::sweep(QFile::encodeName(records).toStdString());
        EXPECT_EQ(rowsIn(app.path()), rows(lists("new")));
        EXPECT_TRUE(QDir(app.path()).entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

// The real program after a run killed between the renames of both lists, whose read of
// the history's record fails (every time, or the first two times: the start's read and
// the sweep's), ended by the close, SIGTERM or SIGHUP: the history stands on disk as the
// killed run left it (never written whole from the half it read), and its record stays.
// A later start whose reads answer makes both pairs whole and leaves nothing of the run.
TEST(StartAfterAKilledSave, AListWhoseRecordFailsToReadIsLeftToALaterStart)
{
    struct Case {
        const char *what;
        int failures;   // reads that fail (negative: every one)
        int signal;     // 0: the window closes itself
    } cases[] = {
        {"every read fails, closed", -1, 0},
        {"every read fails, SIGTERM", -1, SIGTERM},
        {"every read fails, SIGHUP", -1, SIGHUP},
        {"the first two reads fail, SIGTERM", 2, SIGTERM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir app, media, priv, config, shots;
        const QString records = priv.file("Runs");
        ASSERT_TRUE(killedWhileSavingLists(records, app.path(), PairStep::BetweenRenames));
        const QString named = historyRecord(records);
        ASSERT_FALSE(named.isEmpty());
        const QString record = records + "/fails-reads-" + QFileInfo(named).fileName();
        ASSERT_TRUE(QFile::rename(named, record));
        const QStringList recordNames = QDir(records).entryList({"*.pair.run"}, QDir::Files);
        ASSERT_EQ(recordNames.size(), 2);
        const QString favsRecord = records + '/' + recordNames[recordNames[0].startsWith("fails-reads") ? 1 : 0];
        const QByteArrayList asKilled = historyOnDisk(app.path());
        ASSERT_TRUE(notTheFirstStart(app.path(), media.path()));

        ReadWatch watch(app.path());
        QProcess program;
        QProcessEnvironment env = programEnvironment(app.path(), media.path(), priv.path(), config.path());
        env.insert("LD_PRELOAD", WL_STALL_READS);
        if (c.failures >= 0)
            env.insert("STALL_READS_FAILURES", QString::number(c.failures));
        if (!c.signal)
            env.insert("WAVELORN_SCREENSHOT", shots.file("window.png"));
        program.setProcessEnvironment(env);
        program.start(WL_BIN_DIR "/wavelorn", {});
        ASSERT_TRUE(program.waitForStarted(60000));
        // The window has read both lists, the favourites' titles last; then the sweep
        // after the first paint removes the favourites' record, which answers.
        ASSERT_TRUE(watch.read("FavsDef.lst"));
        if (c.signal) {
            for (int waited = 0; QFile::exists(favsRecord) && waited < 120000; waited += 10)
                ::usleep(10000);
            EXPECT_FALSE(QFile::exists(favsRecord));
            ::kill(pid_t(program.processId()), c.signal);
        }
        ASSERT_TRUE(program.waitForFinished(120000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        EXPECT_EQ(historyOnDisk(app.path()), asKilled);
        EXPECT_TRUE(QFile::exists(record));

        // A later start, whose records answer.
        platform::runrecord::sweep(QFile::encodeName(records).toStdString());
        EXPECT_EQ(rowsIn(app.path()), rows(lists("new")));
        EXPECT_TRUE(QDir(app.path()).entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(QDir(records).entryList(QDir::Files).isEmpty());
    }
}
