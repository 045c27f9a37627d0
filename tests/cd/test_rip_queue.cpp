// The rip uses the queue as its work list; the rows the user built come back however
// the rip ends: converted, cancelled, the extraction window closed, no rip at all.
#include "CdWindowFixture.h"
#include "cd/RipDriver.h"
#include "cd/RipDriverHost.h"
#include "deckplayer/DeckPlayer.h"
#include "queue/ConversionQueue.h"

#include <QTreeWidget>

namespace {

// The main window's side of a rip over a real queue; the conversion engine only
// notes the rows it was given.
struct QueueHost : RipDriverHost {
    QueueHost(RipRecorder &r, ConversionQueue &q) : rec(r), queue(q) {}
    RipRecorder &recorder() override { return rec; }
    void ClearAll() override { queue.ClearAll(); }
    int queueRows() const override { return queue.count(); }
    void clearQueue() override { queue.clearLists(); }
    void addRippedRow(const QString &path, const QString &displayName, const QString &title,
                      const QString &size) override
    {
        queue.AddOne(path, displayName, title);
        QTreeWidgetItem *item = queue.lstvQueue()->topLevelItem(queue.count() - 1);
        item->setText(2, QStringLiteral("CDA CD Audio"));
        item->setText(3, size);
    }
    void writeQueueHeader() override { queue.writeHeader(); }
    void setQueueEnabled(bool) override {}
    void keepUsersRows() override { queue.keepUsersRows(); }
    void giveBackUsersRows() override { queue.giveBackUsersRows(); }
    void cmdConvert_Click() override { converted << queue.lstQueue(); }

    RipRecorder &rec;
    ConversionQueue &queue;
    QList<QStringList> converted;   // the work list of each batch
};

QStringList texts(const QTreeWidget &view)
{
    QStringList out;
    for (int i = 0; i < view.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = view.topLevelItem(i);
        out << item->text(1) + '|' + item->text(2) + '|' + item->text(3);
    }
    return out;
}

} // namespace

TEST_F(CdWindows, TheUsersRowsComeBackHoweverTheRipEnds)
{
    QTreeWidget view;
    DeckPlayer player;
    ConversionQueue queue(&view, &player);
    QueueHost driverHost(rec, queue);
    RipDriver driver(driverHost);
    rec.discs[0] = audioDisc(3);

    // Rows of the user's: one with a title of its own, one of a missing file.
    QStringList paths;
    for (const char *name : {"a.mp3", "b.flac"}) {
        paths << media.file(name);
        QFile(paths.last()).open(QIODevice::WriteOnly);
    }
    paths << media.file("gone.wav");
    struct Case {
        const char *what;
        std::function<int(QDialog *)> extract;   // the extraction window; none: the CD window closes unused
        QStringList converted;                   // the rip's work list
        QStringList said;
    };
    const Case cases[] = {
        {"a finished rip", goAndRip(), {"01 Track", "02 Track", "03 Track"}, {}},
        {"Cancel during the rip",
         [this](QDialog *d) {
             auto *x = qobject_cast<frmExtract *>(d);
             x->cmdGo_Click();
             finishRip();
             x->cmdCancel_Click();
             events.TrackRipped(0, 0, 1);
             return x->result();
         },
         {}, {"Veviv Ozezado|Ripping Aborted."}},
        {"the extraction window closed mid-rip",
         [this](QDialog *d) {
             auto *x = qobject_cast<frmExtract *>(d);
             x->cmdGo_Click();
             x->reject();
             events.TrackRipped(0, 0, 1);
             return x->result();
         },
         {}, {"Veviv Ozezado|Ripping Aborted."}},
        {"the CD window closed without a rip", {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        queue.ClearAll();
        queue.AddOne(paths[0], "a.mp3", "My Own Title");
        queue.AddOne(paths[1], "b.flac");
        queue.AddOne(paths[2], "gone.wav");
        queue.selectItem(1);
        queue.LstPosn = 1;
        queue.PlayPosn = 2;
        queue.writeHeader();
        const QStringList shownBefore = texts(view);
        ASSERT_EQ(shownBefore.first(), "My Own Title|" + ConversionQueue::rowTexts(paths[0], "a.mp3").folder + '|' +
                                           ConversionQueue::sizeText(0));
        driverHost.converted.clear();
        messages.clear();
        rec.rips.clear();
        G.flgRipStarted = 0;

        int queueDuringRip = -1;
        QStringList usersDuringRip;   // what an end of the program would save meanwhile
        script.push_back([&](QDialog *d) {
            auto *cd = qobject_cast<frmRipCD *>(d);
            if (!c.extract)
                return int(QDialog::Rejected);
            cd->Command1_Click();
            script.push_back([&](QDialog *x) {
                queueDuringRip = queue.count();   // the rip's work list starts empty
                usersDuringRip = queue.usersPaths();
                return c.extract(x);
            });
            cd->cmdExtract_Click();
            return cd->result();
        });
        driver.DoCD();

        EXPECT_TRUE(script.empty());
        if (c.extract) {
            EXPECT_EQ(queueDuringRip, 0);
            EXPECT_EQ(usersDuringRip, paths);
        }
        EXPECT_EQ(queue.usersPaths(), paths);
        EXPECT_EQ(driverHost.converted, c.converted.isEmpty() ? QList<QStringList>{} : QList<QStringList>{c.converted});
        EXPECT_EQ(messages, c.said);
        EXPECT_EQ(queue.lstFullFileName(), paths);
        EXPECT_EQ(queue.lstQueue(), (QStringList{"a.mp3", "b.flac", "gone.wav"}));
        EXPECT_EQ(texts(view), shownBefore);
        EXPECT_EQ(view.headerItem()->text(1), "Title    ( 3 Songs )");
        EXPECT_EQ(queue.selectedRow(), 1);
        EXPECT_EQ(queue.LstPosn, 1);
        EXPECT_EQ(queue.PlayPosn, 2);
        EXPECT_TRUE(QDir(app.file("Temp")).entryList({"*.wav"}, QDir::Files).isEmpty());
    }
}
