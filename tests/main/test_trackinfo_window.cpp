// The track information as a user meets it in the main window: a row clicked,
// its tags, cover and lyrics shown, the cover copied, pasted and searched for.
// With WAVELORN_SHOTS set to a folder the test leaves pictures of what it saw.
#include "ShellFixture.h"
#include "common/MediaFixtures.h"
#include "convert/OutputFormats.h"
#include "net/frmTagInfo.h"
#include "platform/Wait.h"
#include "queue/ConversionQueue.h"
#include "tags/TagFixtures.h"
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
