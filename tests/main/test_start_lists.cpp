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
#include <QDir>

namespace {

std::string native(const QString &path) { return QFile::encodeName(path).toStdString(); }

} // namespace

using namespace killedlists;

using StartLists = Shell;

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
        G = ProgramValues();
        platform::setAppPath(appDir.path());
        platform::setPrivateFolder(privDir.path());
        const QString records = privDir.file("Runs");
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

        ProgramValues expected = lists(c.whole);
        if (c.changeKept) {
            for (int i = 100; i >= 1; --i) {
                expected.Last100Files[size_t(i)] = expected.Last100Files[size_t(i - 1)];
                expected.Last100Texts[size_t(i)] = expected.Last100Texts[size_t(i - 1)];
            }
            expected.Last100Files[0] = added;
            expected.Last100Texts[0] = QString();
            ++expected.Last100Count;
            expected.FavFiles << added;
            expected.FavTexts << QString();
            ++expected.FavCount;
        }
        EXPECT_EQ(rowsIn(appDir.path()), rows(expected));
        // Nothing of either run is left beside the lists.
        EXPECT_TRUE(QDir(appDir.path()).entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty())
            << QDir(appDir.path()).entryList({".*"}, QDir::Files | QDir::Hidden).join(' ').toStdString();
    }
}
