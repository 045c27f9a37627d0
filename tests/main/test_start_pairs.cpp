// The real program started after a run that was killed while it put the history or
// the favourites in place (each a pair of files: the paths and their titles): what it
// reads, and writes back at its close, is a whole pair, old or new, never the paths of
// one with the titles of the other.
#include "common/TestDirs.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "ProgramEnvironment.h"
#include "platform/OwnFiles.h"
#include "platform/RunRecord.h"
#include "player/PlayerFiles.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::PairStep;

// The history and the favourites as one run or the next left them.
ProgramValues lists(const QString &age)
{
    const QStringList songs = age == "old" ? QStringList{"one", "two"} : QStringList{"three", "one", "two"};
    ProgramValues v;
    for (int i = 0; i < songs.size(); ++i) {
        v.Last100Files[size_t(i)] = "/music/" + songs[i] + ".mp3";
        v.Last100Texts[size_t(i)] = songs[i] + " (" + age + ")";
        v.FavFiles << "/music/" + songs[i] + ".mp3";
        v.FavTexts << songs[i] + " (" + age + " favourite)";
    }
    v.Last100Count = int16_t(songs.size() - 1);
    v.FavCount = int16_t(songs.size());
    return v;
}

// The rows of both lists, each path with its title.
QStringList rows(const ProgramValues &v)
{
    QStringList out;
    for (int i = 0; i <= v.Last100Count; ++i)
        out << "history: " + v.Last100Files[size_t(i)] + " | " + v.Last100Texts[size_t(i)];
    for (int i = 1; i <= v.FavCount; ++i)
        out << "favourite: " + v.FavFiles.value(i) + " | " + v.FavTexts.value(i);
    return out;
}

// A run that keeps its record in records and is killed at step while it saves a list.
bool killedWhileSaving(const QString &records, PairStep step, const std::function<bool()> &save)
{
    const pid_t child = ::fork();
    if (child == 0) {
        platform::runrecord::begin(QFile::encodeName(records).toStdString());
        platform::setPairSteps([step](PairStep now) {
            if (now == step)
                ::_exit(9);
        });
        save();
        ::_exit(3);   // never got to where it should have stopped
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 9;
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
        const ProgramValues old = lists("old"), next = lists("new");
        ASSERT_TRUE(playerfiles::writeLast100(old, app.path()) && playerfiles::writeFavs(old, app.path()));
        ASSERT_TRUE(killedWhileSaving(records, c.killedAt, [&] { return playerfiles::writeLast100(next, app.path()); }));
        ASSERT_TRUE(killedWhileSaving(records, c.killedAt, [&] { return playerfiles::writeFavs(next, app.path()); }));
        if (c.secondPartGoes) {
            const QStringList parts = QDir(app.path()).entryList({".*Def.lst.part-*"}, QDir::Files | QDir::Hidden);
            ASSERT_EQ(parts.size(), 2);
            for (const QString &part : parts)
                ASSERT_TRUE(QFile::remove(app.file(part)));
        }
        // Not the first start: no questions.
        ProgramValues known;
        known.OutputFolder = known.DefaultAudioFolder = media.path();
        known.flgCheckUpdates = 0;
        ASSERT_TRUE(settings::writeConfig(known, app.path()));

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

        ProgramValues kept;
        ASSERT_EQ(playerfiles::readLast100(kept, app.path()), playerfiles::ListFile::Read);
        ASSERT_EQ(playerfiles::readFavs(kept, app.path()), playerfiles::ListFile::Read);
        EXPECT_EQ(rows(kept), rows(lists(c.shown)));
    }
}
