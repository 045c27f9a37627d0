// Ripping a CD from the main window: the CD button, "Extract Audio" and the guide
// lead to DoCD. The CD window is scripted (it writes small WAV files into Temp and
// sets the flags the real windows set); the batch that follows is the real one,
// converting to MP3.
#include "CdRipShell.h"
#include "cd/frmRipCD.h"
#include "common/CdWav.h"
#include "common/MediaFixtures.h"
#include "convert/ConversionBatch.h"
#include "convert/OutputFormats.h"
#include "queue/ConversionQueue.h"
#include "queue/frmGuide.h"
#include "tags/TagFixtures.h"
#include "platform/Wait.h"
#include "trackinfo/TrackInfo.h"
#include <QAction>
#include <QDir>
#include <QTimer>
#include <QTreeWidget>

namespace {

struct Row {
    QString title, type, size, name;
    bool operator==(const Row &o) const
    {
        return title == o.title && type == o.type && size == o.size && name == o.name;
    }
};
void PrintTo(const Row &r, std::ostream *os)
{
    *os << '{' << r.title.toStdString() << " | " << r.type.toStdString() << " | " << r.size.toStdString() << " | "
        << r.name.toStdString() << '}';
}

// Counts how often a widget is shown, and can act as it shows.
struct ShowCount : QObject {
    explicit ShowCount(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show) {
            ++shows;
            if (onShow)
                onShow();
        }
        return false;
    }
    int shows = 0;
    std::function<void()> onShow;
};

struct CdRip : CdRipShell {
    QString src;
    // What the queue showed when the batch ended (its closing message).
    QList<Row> rowsAtEnd;
    QString headerAtEnd;

    void SetUp() override
    {
        CdRipShell::SetUp();
        src = media.file("src");
        QDir().mkpath(src);
        start();
    }
    void batchEnded() override
    {
        rowsAtEnd = rows();
        headerAtEnd = w->lstvQueue->headerItem()->text(1);
    }
    QList<Row> rows() const
    {
        QList<Row> r;
        for (int i = 0; i < w->lstvQueue->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = w->lstvQueue->topLevelItem(i);
            r << Row{item->text(1), item->text(2), item->text(3), w->queue->displayName(i)};
        }
        return r;
    }
    QString tone(const QString &name)
    {
        const QString path = QDir(src).filePath(name);
        writeFile(path, cdwav::wav(cdwav::pcm(44100, 1)));
        return path;
    }
    QString temp(const QString &name) const { return app.file("Temp/" + name); }
    QStringList tempFiles() const { return QDir(app.file("Temp")).entryList(QDir::Files); }

    // The CD window as a rip leaves it: WAV files of the given data sizes in Temp,
    // the track of each row, and the flags.
    std::function<int(QDialog *)> rip(const QList<QPair<QString, qint64>> &files, bool cancelled = false,
                                      std::function<void()> inside = {})
    {
        return [this, files, cancelled, inside](QDialog *d) {
            EXPECT_TRUE(qobject_cast<frmRipCD *>(d));
            if (inside)
                inside();
            QDir().mkpath(app.file("Temp"));
            int row = 0;
            for (const auto &[name, bytes] : files) {
                writeFile(temp(name), cdwav::wav(cdwav::pcm(bytes, quint32(row + 1))));
                G.TrackOfRow[size_t(++row)] = int16_t(name.left(2).toInt());
            }
            G.flgRipStarted = 1;
            G.flgRipCancelled = cancelled ? 1 : 0;
            return int(QDialog::Accepted);
        };
    }
    int count(const QString &entry) const { return int(questions.count(entry)) + int(shown.count(entry)); }
};

} // namespace

TEST_F(CdRip, CdButtonConvertsTheRippedTracksInOneBatchAndPutsTheQueueBack)
{
    const QStringList before = {tone("a.wav"), tone("b.wav")};
    for (const QString &p : before)
        w->queue->AddOne(p, platform::displayName(p));
    G.MoreInfo[3] = "from an earlier rip";
    // "Reading Disk" stands until the CD window has loaded.
    ShowCount readingDisk(w->lblReadingDisk);
    const qint64 threeAndAHalf = 3670016 - 44;   // a file of 3.5 MB
    script.push_back(rip({{"01 First.wav", threeAndAHalf}, {"02 Second.wav", 88200}, {"05 Fifth.wav", 88200}}, false,
                         [&] {
                             EXPECT_EQ(readingDisk.shows, 1);
                             EXPECT_EQ(G.MoreInfo[3], "");
                         }));
    QTest::mouseClick(w->BtnCD, Qt::LeftButton);

    EXPECT_EQ(shown.count("frmRipCD"), 1);
    EXPECT_EQ(batches, 1);
    const QString size = ConversionQueue::sizeText(88244);
    EXPECT_EQ(rowsAtEnd, (QList<Row>{{"01 First", "CDA CD Audio", ConversionQueue::sizeText(3670016), "01 First"},
                                     {"02 Second", "CDA CD Audio", size, "02 Second"},
                                     {"05 Fifth", "CDA CD Audio", size, "05 Fifth"}}));
    EXPECT_TRUE(rowsAtEnd.value(0).size == "03.50 MB" || rowsAtEnd.value(0).size == "03,50 MB");
    EXPECT_EQ(headerAtEnd, "Title    ( 3 Songs )");
    for (const char *f : {"01 First.mp3", "02 Second.mp3", "05 Fifth.mp3"})
        EXPECT_TRUE(QFile::exists(QDir(out).filePath(f))) << f;
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(' ').toStdString();
    // The queue that stood before is back; nothing is left marked running.
    EXPECT_EQ(w->queue->lstFullFileName(), before);
    EXPECT_FALSE(w->lblReadingDisk->isVisible());
    EXPECT_EQ(G.flgRipConvert, 0);
    EXPECT_EQ(G.flgConverting, 0);
    EXPECT_EQ(G.flgRipCancelled, 0);
    EXPECT_TRUE(w->lstvQueue->isEnabled());
}

TEST_F(CdRip, ExtractAudioShowsAComposedNameAndPutsTheQueueBack)
{
    const QString a = tone("a.wav");
    w->queue->AddOne(a, "a.wav");
    G.MoreInfo[1] = "Composer";
    script.push_back(rip({{"01 One.wav", 44100}, {"02 Two.wav", 44100}}, false, [] {
        G.RipFileNames[2] = "02 Two - The Album - The Band";
    }));
    w->mnuExtractAudio->trigger();

    ASSERT_EQ(rowsAtEnd.size(), 2);
    EXPECT_EQ(rowsAtEnd[0].title, "01 One");
    EXPECT_EQ(rowsAtEnd[1].title, "02 Two - The Album - The Band");
    EXPECT_EQ(rowsAtEnd[1].name, "02 Two");   // the engine's base name
    EXPECT_EQ(w->queue->lstFullFileName(), QStringList{a});
    EXPECT_EQ(w->lstvQueue->headerItem()->text(1), "Title    ( 1 Songs )");
    EXPECT_TRUE(tempFiles().isEmpty());
    EXPECT_EQ(G.MoreInfo[1], "Composer");   // only the CD button empties them
}

TEST_F(CdRip, CancelledRipDeletesTheFilesAndSaysSoOnce)
{
    const QString kept = tone("a.wav");
    w->queue->AddOne(kept, "a.wav");
    script.push_back(rip({{"01 One.wav", 44100}, {"02 Two.wav", 1000}}, true));
    QTest::mouseClick(w->BtnCD, Qt::LeftButton);
    EXPECT_EQ(count("Veviv Ozezado|Ripping Aborted."), 1);
    EXPECT_EQ(batches, 0);
    EXPECT_TRUE(tempFiles().isEmpty());
    EXPECT_EQ(G.flgRipCancelled, 0);
    EXPECT_EQ(w->queue->lstFullFileName(), QStringList{kept});

    // The next rip starts clean.
    script.push_back(rip({{"03 Three.wav", 44100}}));
    w->mnuExtractAudio->trigger();
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(count("Veviv Ozezado|Ripping Aborted."), 1);
    EXPECT_TRUE(QFile::exists(QDir(out).filePath("03 Three.mp3")));
}

// The rows the user built outlive a cancelled "Extract Audio", also into the queue
// saved at exit.
TEST_F(CdRip, ExtractAudioCancelledKeepsTheQueueForTheNextStart)
{
    const QStringList rows = {tone("a.wav"), tone("b.wav")};
    for (const QString &p : rows)
        w->queue->AddOne(p, platform::displayName(p));
    script.push_back(rip({{"01 One.wav", 44100}}, true));
    w->mnuExtractAudio->trigger();
    EXPECT_EQ(count("Veviv Ozezado|Ripping Aborted."), 1);
    EXPECT_EQ(batches, 0);
    EXPECT_EQ(w->queue->lstFullFileName(), rows);
    w->close();
    const QByteArray saved = readFile(app.file("PL.m3u"));
    for (const QString &p : rows)
        EXPECT_TRUE(saved.contains(p.toUtf8())) << saved.toStdString();
}

// However the program ends while the rip uses the queue as its work list (the end an
// end signal or a log-out makes, the close box's question answered OK), the queue saved
// for the next start is the user's, and nothing ripped is converted once it has ended.
TEST_F(CdRip, AnEndDuringARipSavesTheUsersQueue)
{
    enum class End { WithTheExtractionWindowOpen, DuringTheRipsConversion, ClosedDuringTheRipsConversion };
    const QList<QPair<End, const char *>> cases = {
        {End::WithTheExtractionWindowOpen, "ended with the extraction window open"},
        {End::DuringTheRipsConversion, "ended during the conversion of the ripped tracks"},
        {End::ClosedDuringTheRipsConversion, "closed during the conversion of the ripped tracks, the question answered OK"},
    };
    const QStringList user = {tone("a.wav"), tone("b.wav"), tone("c.wav")};
    constexpr qint64 tenSeconds = 44100 * 4 * 10;
    for (const auto &[end, what] : cases) {
        SCOPED_TRACE(what);
        w->queue->ClearAll();   // the queue the case before saved
        for (const QString &p : user)
            w->queue->AddOne(p, platform::displayName(p));
        batches = 0;
        questions.clear();
        script.push_back(rip({{"01 One.wav", tenSeconds}, {"02 Two.wav", tenSeconds}}, false, [this, end = end] {
            w->queue->ClearAll();   // as the CD window does before its rip
            if (end == End::WithTheExtractionWindowOpen)
                w->Form_QueryUnload();   // what an end signal does
        }));
        bool ended = false;
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&, end = end] {
            if (ended || end == End::WithTheExtractionWindowOpen ||
                w->batch->state() != ConversionBatch::State::StepRunning)
                return;
            ended = true;
            if (end == End::ClosedDuringTheRipsConversion)
                w->mnuExit_Click();
            else
                w->Form_QueryUnload();
        });
        during.start(5);
        w->mnuExtractAudio->trigger();
        during.stop();
        EXPECT_TRUE(script.empty());
        EXPECT_EQ(batches, 0) << questions.join('\n').toStdString();
        if (end == End::WithTheExtractionWindowOpen)
            EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());
        else
            EXPECT_TRUE(ended);
        EXPECT_EQ(questions.filter("A conversion is running").size(), end == End::ClosedDuringTheRipsConversion ? 1 : 0);
        EXPECT_TRUE(tempFiles().isEmpty());
        QStringList saved;
        for (const QByteArray &line : readFile(app.file("PL.m3u")).split('\n'))
            if (!line.trimmed().isEmpty() && !line.startsWith('#'))
                saved << QString::fromUtf8(line.trimmed());
        EXPECT_EQ(saved, user);
        w.reset();
        start();
    }
}

TEST_F(CdRip, NoRipNoBatchAndOnlyTheRipsFilesAreQueued)
{
    // The window closed without Go: files standing in Temp are not converted.
    script.push_back([this](QDialog *) {
        QDir().mkpath(app.file("Temp"));
        writeFile(temp("01 Stale.wav"), cdwav::wav(cdwav::pcm(4410, 1)));
        return int(QDialog::Rejected);
    });
    w->mnuExtractAudio->trigger();
    EXPECT_EQ(batches, 0);
    EXPECT_EQ(tempFiles(), QStringList{"01 Stale.wav"});

    // The CD button clears them before the window opens.
    script.push_back([this](QDialog *) {
        EXPECT_TRUE(tempFiles().isEmpty());
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(w->BtnCD, Qt::LeftButton);

    // Foreign files beside a rip: a link, a name without a track number, a folder.
    script.push_back(rip({{"01 Real.wav", 44100}}, false, [this] {
        QDir().mkpath(app.file("Temp/02 Folder.wav"));
        writeFile(temp("notes.wav"), "not a rip");
        writeFile(src + "/elsewhere.wav", cdwav::wav(cdwav::pcm(4410, 9)));
        QFile::link(src + "/elsewhere.wav", temp("03 Link.wav"));
    }));
    w->mnuExtractAudio->trigger();
    ASSERT_EQ(rowsAtEnd.size(), 1);
    EXPECT_EQ(rowsAtEnd[0].title, "01 Real");
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"01 Real.mp3"});
    EXPECT_TRUE(QFile::exists(src + "/elsewhere.wav"));
}

TEST_F(CdRip, RefusedDuringAConversion)
{
    w->queue->AddOne(tone("a.wav"), "a.wav");
    G.flgConverting = -1;
    QTest::mouseClick(w->BtnCD, Qt::LeftButton);
    w->mnuExtractAudio->trigger();
    G.flgConverting = 0;
    EXPECT_EQ(shown, (QStringList{"frmMessage:CD|Not available during conversion",
                                  "frmMessage:Audio|Not available during conversion"}));
    EXPECT_EQ(w->queue->count(), 1);
}

TEST_F(CdRip, TheGuidesThreeEndings)
{
    auto guide = [](bool fromCD) {
        return [fromCD](QDialog *d) {
            EXPECT_TRUE(qobject_cast<frmGuide *>(d));
            G.flgFromCD = fromCD ? 1 : 0;
            return int(QDialog::Accepted);
        };
    };
    // The CD choice rips.
    script.push_back(guide(true));
    script.push_back(rip({{"01 One.wav", 44100}}));
    QTest::mouseClick(w->btnWizard, Qt::LeftButton);
    EXPECT_EQ(shown, (QStringList{"frmGuide", "frmRipCD"}));
    EXPECT_TRUE(QFile::exists(QDir(out).filePath("01 One.mp3")));
    EXPECT_EQ(batches, 1);

    // Files in the queue are converted.
    shown.clear();
    questions.clear();
    w->queue->AddOne(tone("a.wav"), "a.wav");
    script.push_back(guide(false));
    QTest::mouseClick(w->btnWizard, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{"frmGuide"});
    EXPECT_TRUE(QFile::exists(QDir(out).filePath("a.mp3")));
    EXPECT_EQ(questions, QStringList{"Wavelorn|Conversion complete, files saved in " + out});

    // An empty queue: nothing.
    shown.clear();
    questions.clear();
    w->queue->ClearAll();
    script.push_back(guide(false));
    QTest::mouseClick(w->btnWizard, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{"frmGuide"});
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(CdRip, ReadingDiskShowsOverTheWindowWhileTheDriveIsRead)
{
    // Captured for a look when WAVELORN_SHOTS is set.
    w->show();
    ShowCount readingDisk(w->lblReadingDisk);
    QImage shot;
    readingDisk.onShow = [&] { shot = w->grab().toImage(); };
    script.push_back(rip({}));
    QTest::mouseClick(w->BtnCD, Qt::LeftButton);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(w->lblReadingDisk->parentWidget()->rect().contains(w->lblReadingDisk->geometry()));
    EXPECT_EQ(w->lblReadingDisk->text(), "Reading Disk");
    if (const QString folder = qEnvironmentVariable("WAVELORN_SHOTS"); !folder.isEmpty())
        shot.save(folder + "/main-reading-disk.png");
}

// After a rip the queue is put back (the CD button from PL.m3u, Extract Audio as it
// stood, here after a ripped track that fails to convert): the panel, its lyrics and
// the full-screen window show the highlighted row.
TEST_F(CdRip, ThePanelShowsTheHighlightedRowAfterARip)
{
    media::Tags t = media::sample();
    t.lyrics = "Words of the first song\nand its second line\n";
    const QString a = QDir(src).filePath("a.mp3");
    ASSERT_TRUE(fx::writeFile(a, media::mp3(3, t)));
    const QString b = tone("b.wav");
    struct Case {
        const char *what;
        std::function<void()> rip;
        QString lyrics;
    };
    const Case cases[] = {
        {"the CD button", [this] { QTest::mouseClick(w->BtnCD, Qt::LeftButton); }, t.lyrics},
        {"Extract Audio, a track failing",
         [this] {
             G.flgContinueOnError = 0;
             w->mnuExtractAudio->trigger();
         },
         t.lyrics},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w->queue->ClearAll();
        w->queue->AddOne(a, platform::displayName(a));
        w->queue->AddOne(b, platform::displayName(b));
        w->queue->selectItem(0);
        w->queue->rowClicked();
        ASSERT_TRUE(platform::waitUntil([&] { return !w->trackInfo->panelPending(); }, 20000, 1));
        ASSERT_TRUE(w->PanelLyrics->isVisibleTo(w.get()));
        script.push_back(rip({{"01 First.wav", 88200}}, false, [this] {
            QDir().mkpath(app.file("Temp"));
            writeFile(temp("02 Bad.wav"), "not audio at all");
        }));
        c.rip();
        EXPECT_TRUE(script.empty());
        expectPanelShowsHighlightedRow(c.lyrics);
    }
}
