// The track information as a user meets it in the main window: a row clicked,
// its tags, cover and lyrics shown, the cover copied, pasted and searched for.
// With WAVELORN_SHOTS set to a folder the test leaves pictures of what it saw.
#include "ShellFixture.h"
#include "common/MediaFixtures.h"
#include "convert/OutputFormats.h"
#include "net/frmTagInfo.h"
#include "platform/Wait.h"
#include "platform/Worker.h"
#include "queue/ConversionQueue.h"
#include "tags/TagFixtures.h"
#include "trackinfo/LyricsPanel.h"
#include "trackinfo/M4AMetadata.h"
#include "trackinfo/TrackInfo.h"
#include <QAction>
#include <QBuffer>
#include <QPainter>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>
#include <QTreeWidget>

namespace {
void saveShot(QWidget *w, const QString &name)
{
    const QString folder = qEnvironmentVariable("WAVELORN_SHOTS");
    if (!folder.isEmpty())
        w->grab().save(QDir(folder).filePath(name));
}

QString makeMp3(const QString &path, const media::Tags &t)
{
    // Real audio from ffmpeg, the tags by mutagen's ID3 writer.
    if (!media::makeAudio(path, {}, 1.0))
        return {};
    static const char *script = R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TCON, COMM, USLT, APIC
path, title, artist, album, genre, comment, lyrics, picture = sys.argv[1:9]
t = ID3(path)
t.add(TIT2(encoding=3, text=title)); t.add(TPE1(encoding=3, text=artist)); t.add(TALB(encoding=3, text=album))
t.add(TCON(encoding=3, text=genre)); t.add(COMM(encoding=3, lang='eng', desc='', text=comment))
if lyrics: t.add(USLT(encoding=3, lang='eng', desc='', text=lyrics))
if picture: t.add(APIC(encoding=3, mime='image/jpeg', type=3, desc='', data=open(picture, 'rb').read()))
t.save(v2_version=3)
)PY";
    QString picture;
    if (!t.pictures.isEmpty()) {
        picture = path + ".jpg";
        fx::writeFile(picture, t.pictures.first());
    }
    bool ok = false;
    media::runPython(QString::fromUtf8(script),
                     {path, t.title, t.artist, t.album, t.genre, t.comment, t.lyrics, picture}, &ok);
    return ok ? path : QString();
}

QByteArray coverPicture()
{
    return media::coverPicture(QColor(230, 120, 40), QColor(90, 20, 120), "HARBOUR SONGS");
}
} // namespace

class TrackInfoWindow : public Shell {
protected:
    QStringList popped;
    QString covered, bare;

    void SetUp() override
    {
        Shell::SetUp();
        media::Tags t = media::sample();
        t.lyrics = "Morning light on the water\nBoats asleep in the bay\nWe sail when the tide turns\n";
        t.pictures = {coverPicture()};
        covered = makeMp3(media.file("01 Morning Light.mp3"), t);
        t.title = "Low Tide";
        t.album = "";
        t.lyrics.clear();
        t.pictures.clear();
        bare = makeMp3(media.file("02 Low Tide.mp3"), t);
        ASSERT_FALSE(covered.isEmpty());
        ASSERT_FALSE(bare.isEmpty());
        notFirstRun();
        start();
        w->show();
        w->popUp = [this](QMenu *m) {
            popped << m->title();
            // Shown and pictured without waiting for a choice.
            m->popup(w->imgAlbumCover->mapToGlobal(QPoint(40, 60)));
            saveShot(m, "cover-popup-menu.png");
            m->hide();
        };
        w->queue->AddOne(covered, platform::displayName(covered));
        w->queue->AddOne(bare, platform::displayName(bare));
    }

    void clickRow(int row)
    {
        QTreeWidgetItem *item = w->lstvQueue->topLevelItem(row);
        QTest::mouseClick(w->lstvQueue->viewport(), Qt::LeftButton, {}, w->lstvQueue->visualItemRect(item).center());
        // The panel reads the row's file on a worker.
        ASSERT_TRUE(platform::waitUntil([&] { return !w->trackInfo->panelPending(); }, 20000, 1));
    }
    QStringList labels() const
    {
        return {w->lblCurrentTitle->text(), w->lblCurrentAlbum->text(), w->lblCurrentArtist->text(),
                w->lblGenre->text(), w->lblComment->text()};
    }
    bool searchShown() const { return !w->trackInfo->cmdCoverSearch->isHidden(); }
};

TEST_F(TrackInfoWindow, ARowClickShowsItsTagsCoverAndLyrics)
{
    clickRow(0);
    EXPECT_EQ(labels(), (QStringList{"Morning Light", "Harbour Songs", "The Paper Boats", "Rock", "Live take"}));
    EXPECT_TRUE(w->WMALyrics.startsWith("Morning light on the water"));
    EXPECT_TRUE(w->PanelLyrics->isVisible());
    EXPECT_EQ(w->txtLyrics->toPlainText(), w->WMALyrics);
    EXPECT_FALSE(searchShown());
    EXPECT_FALSE(w->trackInfo->coverPicture().isNull());
    EXPECT_TRUE(QFileInfo::exists(app.file("TempPic.jpg")));
    EXPECT_TRUE(QFileInfo::exists(priv.file("TempPic.jpg")));
    EXPECT_EQ(w->lstvQueue->headerItem()->text(1), "Title    ( 2 Songs )");
    saveShot(w.get(), "main-window-row-shown.png");

    // The cover box's popup, then a copy.
    QTest::mouseClick(w->imgAlbumCover, Qt::RightButton);
    EXPECT_EQ(popped, QStringList{"CopyPaste"});
    EXPECT_TRUE(w->mnuCopy->isEnabled());
    EXPECT_FALSE(w->mnuPaste->isEnabled());
    w->mnuCopy->trigger();
    EXPECT_EQ(G.flgPictureCopied, 1);

    // A row without a cover offers the search and the paste.
    clickRow(1);
    EXPECT_EQ(labels(), (QStringList{"Low Tide", "", "The Paper Boats", "Rock", "Live take"}));
    EXPECT_FALSE(w->PanelLyrics->isVisible());
    EXPECT_TRUE(searchShown());
    EXPECT_FALSE(QFileInfo::exists(app.file("TempPic.jpg")));
    saveShot(w.get(), "main-window-cover-search-button.png");
    QTest::mouseClick(w->imgAlbumCover, Qt::RightButton);
    EXPECT_EQ(popped.size(), 2);
    EXPECT_FALSE(w->mnuCopy->isEnabled());
    EXPECT_TRUE(w->mnuPaste->isEnabled());
    w->mnuPaste->trigger();
    EXPECT_FALSE(searchShown());
    clickRow(0);
    clickRow(1);
    EXPECT_FALSE(searchShown());   // the pasted cover is in the file now
    EXPECT_FALSE(w->trackInfo->coverPicture().isNull());
}

TEST_F(TrackInfoWindow, CoverSearchAsksForTheAlbumFirst)
{
    clickRow(1);
    ASSERT_TRUE(searchShown());
    script = {[](QDialog *d) {
        auto *info = qobject_cast<frmTagInfo *>(d);
        EXPECT_NE(info, nullptr);
        if (!info)
            return int(QDialog::Rejected);
        EXPECT_EQ(info->txtArtist->text(), "The Paper Boats");
        info->show();
        info->txtAlbum->setText("Harbour Songs");
        saveShot(info, "album-information.png");
        info->cmdSearch_Click();
        return info->result();
    }};
    QTest::mouseClick(w->trackInfo->cmdCoverSearch, Qt::LeftButton);
    // With artist and album the search goes on in the advanced tag editor.
    EXPECT_EQ(shown, QStringList({"frmTagInfo", "frmMain"}));
    // The album typed goes to the label and into the file; the search ends in plain mode.
    EXPECT_EQ(w->lblCurrentAlbum->text(), "Harbour Songs");
    EXPECT_EQ(G.CoverSearchMode, 0);
    EXPECT_FALSE(searchShown());
    clickRow(1);
    EXPECT_EQ(w->lblCurrentAlbum->text(), "Harbour Songs");
}

TEST_F(TrackInfoWindow, LaunchersAndTheBatchGoThroughTheTrackInformation)
{
    // The tag-editor and cover-editor launchers refuse during a conversion.
    G.flgConverting = -1;
    for (QAction *a : {w->mnuCoverEditor, w->mnuDoID3, w->mnuMP3ID3V2, w->mnuMP2ID3V2}) {
        shown.clear();
        script = {ok};
        a->trigger();
        ASSERT_EQ(shown.size(), 1) << a->text().toStdString();
        EXPECT_TRUE(shown[0].endsWith("|Not available during conversion"));
    }
    G.flgConverting = 0;
    w->mnuPopMP2ID3V2->trigger();
    EXPECT_EQ(G.TagEditorExtension, ".mp2");
    EXPECT_EQ(G.CoverSearchMode, 0);

    // An MP3 row converted to M4A keeps its lyrics in the appended block.
    const QString out = QDir(media.path()).filePath("out");
    QDir().mkpath(out);
    G.OutputFolder = G.SavedOutputFolder = out;
    w->queue->clearLists();
    w->queue->AddOne(covered, platform::displayName(covered));
    clickRow(0);
    w->formats->SetFormat(6);
    script.assign(4, ok);
    QTest::mouseClick(w->btnStart, Qt::LeftButton);
    ASSERT_TRUE(platform::waitUntil([] { return G.flgConverting == 0; }, 60000));
    const QString m4a = QDir(out).filePath("01 Morning Light.m4a");
    ASSERT_TRUE(QFileInfo::exists(m4a)) << shown.join('\n').toStdString();
    const M4AMetadata m = readM4AMetadata(m4a);
    EXPECT_EQ(m.title, "Morning Light");
    EXPECT_TRUE(m.lyrics.startsWith("Morning light on the water"));
}

TEST_F(TrackInfoWindow, ConvertingToMP3AndWMACarriesTheTagsLyricsAndCover)
{
    const QString out = QDir(media.path()).filePath("carried");
    QDir().mkpath(out);
    G.OutputFolder = G.SavedOutputFolder = out;
    w->queue->clearLists();
    w->queue->AddOne(covered, platform::displayName(covered));
    clickRow(0);
    const QByteArray cover = fx::readFile(covered + ".jpg");
    for (const auto &[format, ext] : {std::pair{3, "mp3"}, std::pair{1, "wma"}}) {
        SCOPED_TRACE(ext);
        w->formats->SetFormat(format);
        script.assign(4, ok);
        QTest::mouseClick(w->btnStart, Qt::LeftButton);
        ASSERT_TRUE(platform::waitUntil([] { return G.flgConverting == 0; }, 60000));
        const QString file = QDir(out).filePath(QStringLiteral("01 Morning Light.") + ext);
        ASSERT_TRUE(QFileInfo::exists(file)) << shown.join('\n').toStdString();
        static const char *script = R"PY(
import sys, mutagen
f = mutagen.File(sys.argv[1])
if sys.argv[1].endswith('.mp3'):
    print(f.tags['TIT2'].text[0]); print(f.tags['TPE1'].text[0])
    print(f.tags.getall('USLT')[0].text.splitlines()[0]); sys.stdout.flush()
    sys.stdout.buffer.write(f.tags.getall('APIC')[0].data)
else:
    print(f['Title'][0]); print(f['Author'][0]); print(str(f['WM/Lyrics'][0]).splitlines()[0]); sys.stdout.flush()
    b = f['WM/Picture'][0].value
    size = int.from_bytes(b[1:5], 'little'); i = 5
    for _ in range(2):
        while b[i:i + 2] != b'\0\0': i += 2
        i += 2
    sys.stdout.buffer.write(b[i:i + size])
)PY";
        bool ran = false;
        const QByteArray got = media::runPython(QString::fromUtf8(script), {file}, &ran);
        ASSERT_TRUE(ran);
        const QList<QByteArray> lines = got.split('\n');
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[0], "Morning Light");
        EXPECT_EQ(lines[1], "The Paper Boats");
        EXPECT_EQ(lines[2], "Morning light on the water");
        EXPECT_EQ(got.mid(lines[0].size() + lines[1].size() + lines[2].size() + 3), cover);
    }
}

// A batch moves the highlight from row to row without the panel reading every row, and
// empties the lyrics the full-screen window takes: at its end the panel, its lyrics and
// the full-screen window show the highlighted row, also when the last row failed.
TEST_F(TrackInfoWindow, ThePanelShowsTheHighlightedRowWhenABatchEnds)
{
    const QString out = QDir(media.path()).filePath("out");
    QDir().mkpath(out);
    const QString lyrics = "Morning light on the water\nBoats asleep in the bay\nWe sail when the tide turns\n";
    const QString gone = media.file("03 Gone.mp3");
    struct Case {
        const char *what;
        QStringList rows;
        int continueOnError;
        int highlighted;
        QString lyrics;
    };
    const Case cases[] = {
        {"every row converted, the last with lyrics", {bare, covered}, 1, 1, lyrics},
        {"the last row failing, failures passed over", {covered, bare, gone}, 1, 2, {}},
        {"the last row failing, the batch stopping there", {covered, gone}, 0, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        G.OutputFolder = G.SavedOutputFolder = out;
        G.flgContinueOnError = int16_t(c.continueOnError);
        w->queue->clearLists();
        for (const QString &row : c.rows)
            w->queue->AddOne(row, platform::displayName(row));
        clickRow(0);
        ASSERT_EQ(w->PanelLyrics->isVisible(), c.rows[0] == covered);
        w->formats->SetFormat(8);   // WAV
        QTest::mouseClick(w->btnStart, Qt::LeftButton);
        ASSERT_TRUE(platform::waitUntil([] { return G.flgConverting == 0; }, 60000));
        EXPECT_EQ(w->queue->selectedRow(), c.highlighted);
        expectPanelShowsHighlightedRow(c.lyrics);
    }
}

// A crafted comment of 100,000 characters (megabytes alike): the one-line label takes its beginning only, so the
// window never lays the whole text out.
TEST_F(TrackInfoWindow, ALabelShowsTheBeginningOfAHugeComment)
{
    media::Tags t = media::sample();
    t.title = "Long Talk";
    t.comment = QString(100000, QLatin1Char('w'));
    const QString huge = makeMp3(media.file("03 Long Talk.mp3"), t);
    ASSERT_FALSE(huge.isEmpty());
    w->queue->AddOne(huge, platform::displayName(huge));
    clickRow(2);
    EXPECT_EQ(w->lblCurrentTitle->text(), "Long Talk");
    const QString shown = w->lblComment->text();
    EXPECT_GE(shown.size(), 200);
    EXPECT_LE(shown.size(), 1024);
    EXPECT_TRUE(t.comment.startsWith(shown));
}

// --- the panel follows the highlighted row ---------------------------------------------------

class HighlightedRow : public TrackInfoWindow {
protected:
    QString ferry, lights;
    QStringList editorOpened;   // the file each Search for Lyrics handed over

    void SetUp() override
    {
        TrackInfoWindow::SetUp();
        media::Tags t = media::sample();
        t.title = "Night Ferry";
        t.lyrics = "Lanterns on the night ferry\n";
        ferry = makeMp3(media.file("03 Night Ferry.mp3"), t);
        t.title = "Harbour Lights";
        t.lyrics.clear();
        lights = makeMp3(media.file("04 Harbour Lights.mp3"), t);
        ASSERT_FALSE(ferry.isEmpty());
        ASSERT_FALSE(lights.isEmpty());
        w->queue->AddOne(ferry, platform::displayName(ferry));
        w->queue->AddOne(lights, platform::displayName(lights));
        w->lyricsPanel->showLyricsEditor = [this] { editorOpened << G.LyricsFile; };
    }
    QString titleOf(const QString &path) const
    {
        return path == covered ? "Morning Light" : path == bare ? "Low Tide" : path == ferry ? "Night Ferry" : "Harbour Lights";
    }
    // A key as the keyboard gives it: to whichever widget of the window holds the focus.
    void key(Qt::Key k)
    {
        QWidget *focus = w->focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, k);
    }
    void settle() { ASSERT_TRUE(platform::waitUntil([&] { return !w->trackInfo->panelPending(); }, 20000, 1)); }
    // What Search for Lyrics hands the editor now: the file, or the message's text.
    QString lyricsButton()
    {
        editorOpened.clear();
        shown.clear();
        QTest::mouseClick(w->btnEditID3, Qt::LeftButton);
        return !editorOpened.isEmpty() ? editorOpened.join('|') : shown.join('|');
    }
};

// However the highlight moves, the "Selected file" panel, its lyrics and the file Search for
// Lyrics opens follow it; with no row highlighted the panel names none.
TEST_F(HighlightedRow, ThePanelAndItsLyricsButtonFollowTheHighlight)
{
    const QString noFile = "frmMessage:Search Lyrics|Need Artist or Track Title";
    struct Step {
        const char *what;
        std::function<void()> act;
        QString row;   // the file highlighted after it; empty: none
    };
    const std::vector<Step> steps = {
        {"a click", [&] { clickRow(1); }, bare},
        {"Down", [&] { key(Qt::Key_Down); }, ferry},
        {"Down again", [&] { key(Qt::Key_Down); }, lights},
        {"Up", [&] { key(Qt::Key_Up); }, ferry},
        {"Home, a row with lyrics: the lyrics panel opens", [&] { key(Qt::Key_Home); }, covered},
        {"Down with the lyrics panel open", [&] { key(Qt::Key_Down); }, bare},
        {"End", [&] { key(Qt::Key_End); }, lights},
        {"Page Up", [&] { key(Qt::Key_PageUp); }, covered},
        {"Page Down", [&] { key(Qt::Key_PageDown); }, lights},
        {"Find", [&] {
             w->txtSearch->setFocus();
             QTest::keyClicks(w->txtSearch, "low");
             QTest::keyClick(w->txtSearch, Qt::Key_Return);
         }, bare},
        {"the highlighted row removed: the row above", [&] {
             w->lstvQueue->setFocus();
             script = {ok};
             key(Qt::Key_Delete);
         }, covered},
        {"a row added below", [&] { w->queue->AddOne(bare, platform::displayName(bare)); }, covered},
        {"the first row removed: none", [&] {
             script = {ok};
             key(Qt::Key_Delete);
         }, {}},
        {"Down from none", [&] { key(Qt::Key_Down); }, ferry},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        settle();
        const int row = w->queue->lstFullFileName().indexOf(s.row);
        ASSERT_EQ(w->queue->selectedRow(), s.row.isEmpty() ? -1 : row);
        EXPECT_EQ(w->trackInfo->panelFile(), s.row);
        EXPECT_EQ(w->lblCurrentTitle->text(), s.row.isEmpty() ? QString() : titleOf(s.row));
        EXPECT_EQ(w->PanelLyrics->isVisible(), s.row == covered || s.row == ferry);
        if (!s.row.isEmpty()) {
            EXPECT_EQ(w->lstvQueue->currentItem(), w->lstvQueue->topLevelItem(row));
            EXPECT_TRUE(w->lstvQueue->topLevelItem(row)->isSelected());
            EXPECT_EQ(w->queue->CurrentFile, s.row);
            EXPECT_EQ(w->trackInfo->rowCoverJpeg().isEmpty(), s.row != covered);
        }
        EXPECT_EQ(lyricsButton(), s.row.isEmpty() ? noFile : s.row);
    }
}

// Down pressed fast, each read held on its worker: the panel names no file until the last
// row's read is in, the lyrics button waits for it, and no earlier read shows.
TEST_F(HighlightedRow, AFastRunOfDownEndsOnTheLastRow)
{
    clickRow(0);
    const int base = platform::Worker::running();
    struct Release {
        ~Release() { platform::Worker::holdWork(false); }
    } release;
    platform::Worker::holdWork(true);
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(w->queue->selectedRow(), 3);
    EXPECT_TRUE(w->trackInfo->panelPending());
    // The earlier reads, given up, have ended; only the last one waits.
    ASSERT_TRUE(platform::waitUntil([&] { return platform::Worker::running() <= base + 1; }, 20000, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(w->trackInfo->panelFile(), QString());
    EXPECT_FALSE(QStringList({"Low Tide", "Night Ferry"}).contains(w->lblCurrentTitle->text()));
    EXPECT_EQ(lyricsButton(), QString());
    platform::Worker::holdWork(false);
    settle();
    EXPECT_EQ(w->trackInfo->panelFile(), lights);
    EXPECT_EQ(w->lblCurrentTitle->text(), "Harbour Lights");
    EXPECT_EQ(lyricsButton(), lights);
}
