// The lyrics editor against a loopback lyrics site: its first page, the file handed
// over, writing the lyrics into MP3, MP2 and WMA files (read back by mutagen), the
// refusals, zoom, the text tools, the favourites file, the browser bar, the screen
// capture, and bad sites, files and lyrics. Last, the main window's launchers.
#include "common/Deadlines.h"
#include "common/FailingFiles.h"
#include "common/HttpTestServer.h"
#include "common/MediaFixtures.h"
#include "common/QtPrint.h"
#include "common/SlowFiles.h"
#include "common/TestDirs.h"
#include "common/WebTestSettings.h"
#include "core/Globals.h"
#include "main/ShellFixture.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Wait.h"
#include "trackinfo/TrackInfo.h"
#include "queue/ConversionQueue.h"
#include "tagattributes/TagStore.h"
#include "tags/OtherWriters.h"
#include "tags/TagFixtures.h"
#include "trackinfo/frmLyrics.h"
#include "webbrowser/WebBrowser.h"
#include "widgets/PictureButton.h"
#include <QApplication>
#include <cerrno>
#include <cstring>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString Accented = QStringLiteral("Él canta — über the sea\nSecond line, señor\n");

// The lyrics mutagen reads: an MP3/MP2's USLT frames, a WMA's "WM/Lyrics".
QString mutagenLyrics(const QString &path)
{
    static const char *script = R"PY(
import json, sys
path = sys.argv[1]
if path.lower().endswith('.wma'):
    from mutagen.asf import ASF
    values = [str(v) for v in ASF(path).get('WM/Lyrics', [])]
else:
    from mutagen.id3 import ID3
    values = [f.text for f in ID3(path).getall('USLT')]
print(json.dumps({'lyrics': values}))
)PY";
    bool ok = false;
    const QByteArray out = media::runPython(QString::fromUtf8(script), {path}, &ok);
    const QJsonDocument doc = QJsonDocument::fromJson(out);
    const auto values = doc.object().value("lyrics").toArray();
    return !ok ? QStringLiteral("<python failed>") : values.isEmpty() ? QStringLiteral("<none>")
                                                                      : values.first().toString();
}

struct LyricsEditor : ::testing::Test {
    HttpTestServer server;
    WebTestSettings web{server.hostPort()};
    TestDir app, files;
    std::unique_ptr<frmLyrics> w;
    int loads = 0;
    QStringList boxes;   // "title|text"
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    QStringList chosen;  // what the open dialog gives
    QStringList dialogs; // "caption|folder|filter"

    void SetUp() override
    {
        G = ProgramValues();
        G.AppPath = app.path();
        platform::setAppPath(app.path());
        server.page("/", "<html><body><h1>Lyrics home</h1></body></html>");
        server.page("/index.php", "<html><body>Results: harbour, Harbour and HARBOUR songs</body></html>");
        server.page("/a", "<html><body>page A</body></html>");
        server.page("/b", "<html><body>page B</body></html>");
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons) {
            boxes << title + '|' + text;
            return answer;
        });
        platform::setFileDialogHandler(
            [this](platform::FileDialogKind, const QString &caption, const QString &folder, const QString &filter) {
                dialogs << caption + '|' + folder + '|' + filter;
                return chosen;
            });
    }
    void TearDown() override
    {
        w.reset();
        platform::setMessageHandler({});
        platform::setFileDialogHandler({});
        platform::setAppPath(QString());
        setCoverEditorOpener({});
    }

    frmLyrics *open(const QString &searchText = {}, const QString &lyricsFile = {})
    {
        G.SearchText = searchText;
        G.LyricsFile = lyricsFile;
        w = std::make_unique<frmLyrics>();
        loads = 0;
        QObject::connect(w->WebBrowser1, &WebBrowser::DocumentComplete, [this] { ++loads; });
        w->show();
        return w.get();
    }
    bool loaded(int n = 1) { return platform::waitUntil([&] { return loads >= n; }, 15000); }
    bool requested(int n) { return platform::waitUntil([&] { return server.requests.size() >= n; }, 15000); }
    // The handed-over file is read 50 ms after the window.
    bool fileOpened() { return platform::waitUntil([&] { return !w->EditFile.isEmpty(); }, kHangMs); }
    // Open, and the chosen file's read in (it runs on a worker).
    void clickOpen()
    {
        w->cmdOpen->click();
        ASSERT_TRUE(platform::waitUntil([&] { return !w->reading(); }, kHangMs));
    }
    // Activation comes late on a real screen; edits count only after it.
    void activated()
    {
        w->activateWindow();
        platform::waitUntil([&] { return w->isActiveWindow(); }, kHangMs);
    }

    QString mp3(const QString &name, const QString &lyrics = {})
    {
        media::Tags t = media::sample();
        t.lyrics = lyrics;
        const QString path = files.file(name);
        EXPECT_TRUE(fx::writeFile(path, media::mp3(3, t)));
        return path;
    }
    QString wma(const QString &name, const QString &lyrics = {})
    {
        const QString path = files.file(name);
        EXPECT_TRUE(media::makeAudio(path, {"-c:a", "wmav2"}));
        media::Tags t = media::sample();
        t.lyrics = lyrics;
        EXPECT_TRUE(media::tagFiles({{path, t}}));
        return path;
    }
    QString favsFile() const { return app.file("Favs.wvn"); }
};

TEST_F(LyricsEditor, TheFirstPageIsTheSearchForTheWordsOrTheHomePage)
{
    const QByteArray tail = "&searchIn1=artist&searchIn3=song&searchWithinLyrics HTTP/1.1";
    struct Case {
        QString searchText;
        QByteArray line;
    };
    const Case cases[] = {
        // The main window's search: artist and title, blanks already "+".
        {"The+Paper+Boats+Morning+Light", "GET /index.php?section=search&searchW=The+Paper+Boats+Morning+Light" + tail},
        // The tag editor's: the artist as typed.
        {"The Paper Boats", "GET /index.php?section=search&searchW=The+Paper+Boats" + tail},
        // Nothing in the words can change the query or the page.
        {"AC/DC & #1", "GET /index.php?section=search&searchW=AC%2FDC+%26+%231" + tail},
        {"Sigur Rós 100%=?", "GET /index.php?section=search&searchW=Sigur+R%C3%B3s+100%25%3D%3F" + tail},
        {"", "GET / HTTP/1.1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.searchText.toStdString());
        server.requests.clear();
        open(c.searchText);
        EXPECT_EQ(w->cursor().shape(), Qt::WaitCursor);
        EXPECT_TRUE(G.SearchText.isEmpty());
        EXPECT_EQ(w->txtURL->text(), server.hostPort());
        ASSERT_TRUE(requested(1));
        EXPECT_EQ(server.requests.first().line, c.line);
        ASSERT_TRUE(loaded());
        EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(server.requests.size(), 1);
        w.reset();
    }
}

TEST_F(LyricsEditor, AHandedOverFileOpensJustAfterTheWindow)
{
    struct Case {
        QString path, lyrics;
    };
    const Case cases[] = {
        {mp3("song.mp3", "Morning light on the water\nBoats asleep in the bay"),
         "Morning light on the water\nBoats asleep in the bay"},
        // The whole value, letters outside ASCII included.
        {wma("song.wma", Accented), Accented},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        open({}, c.path);
        EXPECT_TRUE(w->txtLyrics->toPlainText().isEmpty());
        ASSERT_TRUE(fileOpened());
        EXPECT_EQ(w->txtLyrics->toPlainText(), c.lyrics);
        EXPECT_EQ(w->lblFileName->text(), c.path);
        EXPECT_TRUE(w->flgHadLyrics);
        EXPECT_TRUE(G.LyricsFile.isEmpty());
        // Edited lyrics are offered for writing, however the file came. This file had
        // lyrics, which the editor never replaces: the question says so instead of
        // offering a write that would be refused. Cancel stays with the edit, OK goes
        // without writing.
        const QByteArray before = fx::readFile(c.path);
        w->txtLyrics->append("more");
        const QString question = "Update Lyrics|This file already had lyrics, which cannot be replaced here.\n"
                                 "Go on without writing the changes?";
        answer = QMessageBox::Cancel;
        w->cmdDone->click();
        EXPECT_EQ(boxes, QStringList({question}));
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->txtLyrics->toPlainText().endsWith("more"));
        boxes.clear();
        answer = QMessageBox::Ok;
        w->cmdDone->click();
        EXPECT_EQ(boxes, QStringList({question}));
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(fx::readFile(c.path), before);
        boxes.clear();
        w.reset();
    }
}

// Escape and the close box leave as Done does: lyrics typed for a handed-over file
// (the lyrics button on the cover) are offered for writing before the window goes.
TEST_F(LyricsEditor, EscapeAndTheCloseBoxAskBeforeTypedLyricsAreLost)
{
    struct Case {
        const char *way;
        std::function<void(frmLyrics *)> leave;
        QMessageBox::StandardButton reply;
        QString inFile;   // what mutagen reads afterwards
    };
    const Case cases[] = {
        {"Escape, OK", [](frmLyrics *l) { QTest::keyClick(l->txtLyrics, Qt::Key_Escape); }, QMessageBox::Ok,
         "typed words"},
        {"Escape, Cancel", [](frmLyrics *l) { QTest::keyClick(l->txtLyrics, Qt::Key_Escape); }, QMessageBox::Cancel,
         "<none>"},
        {"close box, OK", [](frmLyrics *l) { l->close(); }, QMessageBox::Ok, "typed words"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.way);
        const QString song = mp3(QString("%1.mp3").arg(c.way));
        boxes.clear();
        answer = c.reply;
        open({}, song);
        ASSERT_TRUE(fileOpened());
        QTest::keyClicks(w->txtLyrics, "typed words");
        c.leave(w.get());
        EXPECT_EQ(boxes, QStringList({"Update Lyrics|Update file?"}));
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(mutagenLyrics(song), c.inFile);
        w.reset();
    }
    // Nothing typed, or typed back to what the file holds: nothing to ask.
    boxes.clear();
    open({}, mp3("untouched.mp3"));
    ASSERT_TRUE(fileOpened());
    QTest::keyClicks(w->txtLyrics, "x");
    QTest::keyClick(w->txtLyrics, Qt::Key_Backspace);
    QTest::keyClick(w->txtLyrics, Qt::Key_Escape);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(LyricsEditor, UpdateWritesTheBoxIntoMp3Mp2AndWmaFiles)
{
    const QString mp2 = files.file("old.mp2");
    ASSERT_TRUE(fx::writeFile(mp2, media::mp3(3, media::sample())));
    struct Case {
        QString path;
        bool readBack;   // the box shows what the file now holds
    };
    const Case cases[] = {{mp3("plain.mp3"), true}, {wma("plain.wma"), true}, {mp2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        open({}, c.path);
        ASSERT_TRUE(fileOpened());
        EXPECT_FALSE(w->flgHadLyrics);
        QApplication::clipboard()->setText(Accented);
        w->txtLyrics->setPlainText("replaced by the paste");
        w->cmdPaste->click();
        EXPECT_EQ(w->txtLyrics->toPlainText(), Accented);
        w->cmdUpdate->click();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(", ").toStdString();
        EXPECT_TRUE(w->flgUpdated);
        EXPECT_EQ(mutagenLyrics(c.path), Accented);
        if (c.readBack) {
            // Written, read back, and writable again within this opening.
            EXPECT_EQ(w->txtLyrics->toPlainText(), Accented);
            w->txtLyrics->setPlainText("second");
            w->cmdUpdate->click();
            EXPECT_EQ(mutagenLyrics(c.path), "second");
        }
        w.reset();
    }
}

// Files other programs wrote, with several values, several pictures and frames
// of their own: Update changes the lyrics and nothing else mutagen reads.
TEST_F(LyricsEditor, UpdateChangesTheLyricsAloneInFilesOtherProgramsWrote)
{
    static const char *script = R"PY(
import struct, sys
from mutagen import id3
from mutagen.asf import ASF, ASFByteArrayAttribute
kind, path, front, back = sys.argv[1], sys.argv[2], open(sys.argv[3], 'rb').read(), open(sys.argv[4], 'rb').read()
if kind == 'wma':
    a = ASF(path)
    a['Title'] = ['Old Title']
    a['Author'] = ['Simon', 'Garfunkel']
    a['WM/Genre'] = ['Rock', 'Pop']
    a['WM/TrackNumber'] = ['3']
    a['WM/Composer'] = ['Composer One; Two']
    a['WM/Picture'] = [ASFByteArrayAttribute(struct.pack('<bi', k, len(d)) + 'image/jpeg\0'.encode('utf-16-le')
                                             + (n + '\0').encode('utf-16-le') + d)
                       for k, n, d in ((3, 'front', front), (4, 'back', back))]
    a.save()
else:
    t = id3.ID3()
    t.add(id3.TIT2(encoding=3, text=['Love; Hate']))
    t.add(id3.TPE1(encoding=3, text=['Simon', 'Garfunkel']))
    t.add(id3.TCON(encoding=3, text=['Rock', 'Pop']))
    t.add(id3.TRCK(encoding=3, text=['3/12']))
    t.add(id3.COMM(encoding=3, lang='eng', desc='', text=['A comment']))
    t.add(id3.COMM(encoding=3, lang='eng', desc='iTunNORM', text=['000001A0']))
    t.add(id3.TXXX(encoding=3, desc='REPLAYGAIN_TRACK_GAIN', text=['-6.50 dB']))
    t.add(id3.POPM(email='a@b', rating=196, count=3))
    t.add(id3.PRIV(owner='WM/MediaClassPrimaryID', data=b'\x01\x02'))
    t.add(id3.APIC(encoding=3, mime='image/jpeg', type=3, desc='front', data=front))
    t.add(id3.APIC(encoding=3, mime='image/jpeg', type=4, desc='back', data=back))
    t.save(path, v1=0, v2_version=int(kind[-1]), v23_sep=None)
)PY";
    const QString front = files.file("front.jpg"), back = files.file("back.jpg");
    ASSERT_TRUE(fx::writeFile(front, media::picture("JPG", Qt::red, 24)));
    ASSERT_TRUE(fx::writeFile(back, media::picture("JPG", Qt::blue, 24)));
    const struct {
        const char *kind;
        const char *name;
        const char *lyricsKey;   // how mutagen names the lyrics
    } cases[] = {{"v3", "v23.mp3", "USLT::eng"}, {"v4", "v24.mp3", "USLT::eng"}, {"wma", "other.wma", "WM/Lyrics"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = files.file(c.name);
        ASSERT_TRUE(media::makeAudio(path, QString(c.name).endsWith(".wma") ? QStringList{"-c:a", "wmav2"}
                                                                           : QStringList{"-c:a", "libmp3lame"}));
        bool ok = false;
        media::runPython(QString::fromUtf8(script), {c.kind, path, front, back}, &ok);
        ASSERT_TRUE(ok);
        QJsonObject before = media::mutagenFrames(path);
        ASSERT_FALSE(before.contains(c.lyricsKey));
        open({}, path);
        ASSERT_TRUE(fileOpened());
        w->txtLyrics->setPlainText(Accented);
        w->cmdUpdate->click();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(", ").toStdString();
        EXPECT_EQ(mutagenLyrics(path), Accented);
        QJsonObject after = media::mutagenFrames(path);
        after.remove(c.lyricsKey);
        // The tag library writes an ID3v1 tag with every tag, which mutagen reads
        // as a second comment.
        after.remove("COMM:ID3v1 Comment:eng");
        EXPECT_EQ(QJsonDocument(after).toJson().toStdString(), QJsonDocument(before).toJson().toStdString());
        w.reset();
    }
}

// A file several programs tagged in turn, its ID3v2 (TYER and TDRC both), Lyrics3, APE
// and ID3v1 blocks each with values of their own: Update adds the lyrics and changes
// nothing else in any block.
TEST_F(LyricsEditor, UpdateLeavesEveryOtherFieldOfEachBlockAsItWas)
{
    others::Disagreeing blocks;
    ASSERT_TRUE(others::makeDisagreeing(files.path(), blocks));
    for (const QString &path : {blocks.v23, blocks.v24, blocks.v24NoAlbum}) {
        SCOPED_TRACE(path.toStdString());
        const QJsonObject before = others::views({path}).value(0);
        open({}, path);
        ASSERT_TRUE(fileOpened());
        ASSERT_TRUE(platform::waitUntil([&] { return !w->reading(); }, kHangMs));
        w->txtLyrics->setPlainText("Typed lyrics");
        w->cmdUpdate->click();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(", ").toStdString();
        others::expectOnlyTyped(before, others::views({path}).value(0), others::Typed::Lyrics, "Typed lyrics");
        w.reset();
    }
}

TEST_F(LyricsEditor, UpdateRefusesAndSaysWhy)
{
    const QString had = mp3("had.mp3", "old words");
    const QString m4a = files.file("song.m4a");
    ASSERT_TRUE(media::makeAudio(m4a));
    struct Case {
        QString file;
        QString box;
    };
    const Case cases[] = {
        // A file that had lyrics keeps them, even after the box is cleared.
        {had, "Lyrics|Lyrics already exists"},
        {{}, "Update|No file selected"},
        // An ID3 tag in front of an M4A file would break it.
        {m4a, "Update|Lyrics can only be added to MP3, MP2 and WMA files"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box.toStdString());
        const QByteArray before = c.file.isEmpty() ? QByteArray() : fx::readFile(c.file);
        boxes.clear();
        open({}, c.file);
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(fileOpened());
        }
        w->cmdClear->click();
        w->txtLyrics->setPlainText("new words");
        w->cmdUpdate->click();
        EXPECT_EQ(boxes, QStringList({c.box}));
        EXPECT_FALSE(w->flgUpdated);
        EXPECT_EQ(w->txtLyrics->toPlainText(), "new words");
        if (!c.file.isEmpty()) {
            EXPECT_EQ(fx::readFile(c.file), before);
        }
        w.reset();
    }
}

TEST_F(LyricsEditor, AFileChosenInTheDialogIsAskedForAtDone)
{
    const QString song = mp3("Morning Light.mp3");
    G.LastInputFolder = files.path();
    for (auto reply : {QMessageBox::Cancel, QMessageBox::Ok}) {
        boxes.clear();
        answer = reply;
        open();
        activated();
        chosen = {song};
        clickOpen();
        EXPECT_EQ(dialogs.last(), "Add Lyrics|" + (reply == QMessageBox::Cancel ? files.path() : song) +
                                      "|MP3 (*.mp3 *.MP3);;WMA (*.wma *.WMA)");
        EXPECT_EQ(w->lblFileName->text(), "Morning Light");
        EXPECT_EQ(G.LyricsFolder, song);
        QTest::keyClicks(w->txtLyrics, "typed words");
        w->cmdDone->click();
        EXPECT_EQ(boxes, QStringList({"Update Lyrics|Update file?"}));
        EXPECT_EQ(mutagenLyrics(song), reply == QMessageBox::Ok ? "typed words" : "<none>");
        w.reset();
    }
    // After an update, or with nothing typed since, Done asks nothing; a cancelled dialog opens nothing.
    boxes.clear();
    open();
    chosen = {song};
    clickOpen();
    w->cmdDone->click();
    EXPECT_TRUE(boxes.isEmpty());
    open();
    chosen.clear();
    G.LyricsFile.clear();
    clickOpen();
    EXPECT_TRUE(w->EditFile.isEmpty());
    EXPECT_TRUE(w->lblFileName->text().isEmpty());
}

// Open with typed lyrics in the box asks as Done does, before the box is replaced.
TEST_F(LyricsEditor, OpenAsksBeforeTypedLyricsAreReplaced)
{
    const QString other = mp3("other.mp3", "other words");
    struct Case {
        const char *what;
        QString first;                      // the file the lyrics are typed for
        QMessageBox::StandardButton reply;
        QStringList asked;
        bool opened;                        // the other file is open afterwards
        QString inFirst;                    // what mutagen reads in the first file then
    };
    const QString hadQuestion = "Update Lyrics|This file already had lyrics, which cannot be replaced here.\n"
                                "Go on without writing the changes?";
    const Case cases[] = {
        {"OK writes them, then opens", mp3("ok.mp3"), QMessageBox::Ok, {"Update Lyrics|Update file?"}, true,
         "typed words"},
        {"Cancel opens without writing", mp3("cancel.mp3"), QMessageBox::Cancel, {"Update Lyrics|Update file?"},
         true, "<none>"},
        {"a file that had lyrics: OK goes on", mp3("had-ok.mp3", "old"), QMessageBox::Ok, {hadQuestion}, true,
         "old"},
        {"a file that had lyrics: Cancel stays", mp3("had-cancel.mp3", "old"), QMessageBox::Cancel, {hadQuestion},
         false, "old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        dialogs.clear();
        open({}, c.first);
        ASSERT_TRUE(fileOpened());
        w->txtLyrics->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->txtLyrics, c.first.contains("had") ? " typed words" : "typed words");
        const QString typed = w->txtLyrics->toPlainText();
        answer = c.reply;
        chosen = {other};
        clickOpen();
        EXPECT_EQ(boxes, c.asked);
        EXPECT_EQ(dialogs.size(), c.opened ? 1 : 0);
        EXPECT_EQ(w->EditFile, c.opened ? other : c.first);
        EXPECT_EQ(w->txtLyrics->toPlainText(), c.opened ? "other words" : typed);
        EXPECT_EQ(mutagenLyrics(c.first), c.inFirst);
        w.reset();
    }
    // Nothing typed: Open asks nothing.
    boxes.clear();
    open({}, mp3("plain.mp3"));
    ASSERT_TRUE(fileOpened());
    chosen = {other};
    clickOpen();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(w->EditFile, other);
}

// A file whose read never ends (a named pipe nobody writes, named like an MP3):
// the window goes on meanwhile, another file opens in its place, and the
// window's end gives the read up.
TEST_F(LyricsEditor, AFileThatNeverOpensLeavesTheWindowAnswering)
{
    // Held by the test: a named pipe is refused at once.
    const QString pipe = mp3("pipe.mp3", "held words");
    const QString song = mp3("song.mp3", "harbour words");
    for (const bool handedOver : {true, false}) {
        SCOPED_TRACE(handedOver ? "handed over" : "chosen");
        platform::Worker::holdWork(true);
        open({}, handedOver ? pipe : QString());
        if (!handedOver) {
            chosen = {pipe};
            w->cmdOpen->click();
        }
        ASSERT_TRUE(platform::waitUntil([&] { return w->reading(); }, kHangMs));
        ASSERT_TRUE(slowfiles::loopGoesOn(w.get()));
        EXPECT_TRUE(w->reading());
        EXPECT_TRUE(w->EditFile.isEmpty());
        EXPECT_TRUE(w->txtLyrics->isReadOnly());
        EXPECT_FALSE(w->cmdUpdate->isEnabled());
        EXPECT_TRUE(w->lblFileName->text().startsWith("Reading ")) << w->lblFileName->text().toStdString();
        EXPECT_TRUE(w->lblFileName->text().contains("pipe")) << w->lblFileName->text().toStdString();
        // Another file takes its place.
        chosen = {song};
        w->cmdOpen->click();
        platform::Worker::holdWork(false);
        ASSERT_TRUE(platform::waitUntil([&] { return !w->reading(); }, kHangMs));
        EXPECT_EQ(w->EditFile, song);
        EXPECT_EQ(w->txtLyrics->toPlainText(), "harbour words");
        EXPECT_FALSE(w->txtLyrics->isReadOnly());
        EXPECT_TRUE(w->cmdUpdate->isEnabled());
        ASSERT_TRUE(slowfiles::workersEnded());
        // The window's end gives a waiting read up.
        platform::Worker::holdWork(true);
        chosen = {pipe};
        w->cmdOpen->click();
        EXPECT_TRUE(w->reading());
        w->close();
        w.reset();
        platform::Worker::holdWork(false);
        ASSERT_TRUE(slowfiles::workersEnded());
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(", ").toStdString();

    // A file that cannot be read is not taken: its reason is shown, and the
    // window stays with the file it had.
    const QString folder = files.file("folder.mp3");
    ASSERT_TRUE(QDir().mkpath(folder));
    open({}, song);
    ASSERT_TRUE(fileOpened());
    const QString shownBefore = w->lblFileName->text();
    chosen = {folder};
    clickOpen();
    EXPECT_EQ(boxes, QStringList{"Open|The lyrics of this file could not be read: it is not a file.\n" + folder +
                                 "\n\nIt was not opened."});
    EXPECT_EQ(w->EditFile, song);
    EXPECT_EQ(w->lblFileName->text(), shownBefore);
    EXPECT_EQ(w->txtLyrics->toPlainText(), "harbour words");
    EXPECT_TRUE(w->cmdUpdate->isEnabled());
}

// A file that is there but cannot be read (its reads or its open fail: a share
// that answers with errors, rights taken away for a moment) is not opened, with
// its reason, and an Update that meets such a file writes nothing and says why.
// An ID3v1-only file is the one that would lose every field.
TEST_F(LyricsEditor, AFileThatCannotBeReadIsNeitherOpenedNorWritten)
{
    const QString song = mp3("song.mp3", "harbour words");
    const QString v1Only = files.file("v1.mp3");
    ASSERT_TRUE(fx::writeFile(v1Only, fx::mpegFrames(20) + fx::v1("Title", "Artist", "Album", "1999", "Comment", 4, 13)));
    const QString wmaFile = wma("song.wma");
    for (const QString &file : {v1Only, wmaFile}) {
        for (const fx::Failing how : fx::everyFailing) {
            SCOPED_TRACE(file.toStdString() + ", " + fx::failingName(how));
            const QString reason = how == fx::Failing::Reads || file == wmaFile
                                       ? "the file could not be read"
                                       : "the file could not be read: " +
                                             QString::fromLocal8Bit(std::strerror(how == fx::Failing::OpenEIO ? EIO : EACCES));
            const QByteArray before = fx::sha1(fx::readFile(file));
            boxes.clear();
            open({}, song);
            ASSERT_TRUE(fileOpened());
            TagStore::forget();
            {
                fx::FailingFile failing(file, how);
                chosen = {file};
                clickOpen();
            }
            EXPECT_EQ(boxes, QStringList{"Open|The lyrics of this file could not be read: " + reason + ".\n" + file +
                                         "\n\nIt was not opened."});
            EXPECT_EQ(w->EditFile, song);
            w.reset();

            boxes.clear();
            open({}, file);
            ASSERT_TRUE(fileOpened());
            w->txtLyrics->setPlainText("new words");
            TagStore::forget();
            {
                fx::FailingFile failing(file, how);
                w->cmdUpdate->click();
            }
            EXPECT_EQ(boxes, QStringList{"Update|The lyrics could not be written into the file:\n" + file +
                                         "\n\nWhy: the file could not be read."});
            EXPECT_EQ(w->txtLyrics->toPlainText(), "new words");
            EXPECT_FALSE(w->flgUpdated);
            EXPECT_EQ(fx::sha1(fx::readFile(file)), before);
            w.reset();
        }
    }
}

TEST_F(LyricsEditor, ZoomStopsPastTwelveAndAtEightFromTheDesignedSize)
{
    open();
    EXPECT_DOUBLE_EQ(w->txtLyrics->font().pointSizeF(), 9.75);
    QList<qreal> up, down;
    for (int i = 0; i < 3; ++i) {
        w->cmdZoomUp->click();
        up << w->txtLyrics->font().pointSizeF();
    }
    EXPECT_EQ(up, QList<qreal>({11.75, 13.75, 13.75}));
    QFont f = w->txtLyrics->font();
    f.setPointSizeF(9.75);
    w->txtLyrics->setFont(f);
    for (int i = 0; i < 3; ++i) {
        w->cmdZoomDown->click();
        down << w->txtLyrics->font().pointSizeF();
    }
    EXPECT_EQ(down, QList<qreal>({8.75, 7.75, 7.75}));
}

TEST_F(LyricsEditor, CopyPasteAndClearWorkOnTheWholeText)
{
    open();
    w->txtLyrics->setPlainText("first\nsecond");
    w->cmdCopy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "first\nsecond");
    QApplication::clipboard()->setText("pasted");
    w->txtLyrics->moveCursor(QTextCursor::End);
    w->cmdPaste->click();
    EXPECT_EQ(w->txtLyrics->toPlainText(), "pasted");
    w->flgUpdated = true;
    w->cmdClear->click();
    EXPECT_TRUE(w->txtLyrics->toPlainText().isEmpty());
    EXPECT_FALSE(w->flgUpdated);
}

TEST_F(LyricsEditor, FavouritesFilesReadOneAddressALine)
{
    struct Case {
        QByteArray file;
        QStringList entries;
    };
    const Case cases[] = {
        {"http://a/\r\nhttp://b/\nhttp://c/\rhttp://d/", {"http://a/", "http://b/", "http://c/", "http://d/"}},
        // An address with a comma stays one entry; quotes of old files go; empty lines are skipped.
        {"http://x/?a=1,2\r\n\"http://q/\"\r\n\r\n  \r\n", {"http://x/?a=1,2", "http://q/"}},
        {"\xEF\xBB\xBFhttps://caf\xC3\xA9.example/\r\n", {"https://café.example/"}},
        {"http://caf\xE9/\r\n", {"http://café/"}},
        {"", {}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(fx::writeFile(favsFile(), c.file));
        QStringList read;
        EXPECT_TRUE(frmLyrics::readFavourites(favsFile(), read));
        EXPECT_EQ(read, c.entries);
    }
}

TEST_F(LyricsEditor, FavouritesAreKeptWhenTheWindowCloses)
{
    // Without a file: the two built-in addresses.
    open();
    const QString home = server.url("/");
    EXPECT_EQ(w->favourites(), QStringList({home, home}));
    EXPECT_EQ(w->Combo1->currentText(), "");
    // Closing without a change writes the list.
    w->cmdDone->click();
    EXPECT_EQ(fx::readFile(favsFile()), (home + "\r\n" + home + "\r\n").toUtf8());

    open();
    w->txtURL->clear();
    w->cmdAdd->click();
    w->txtURL->setText(server.url("/a"));
    w->cmdAdd->click();
    w->cmdAdd->click();
    EXPECT_EQ(w->favourites(), QStringList({home, home, server.url("/a"), server.url("/a")}));
    // The close box keeps them too.
    w->close();
    QStringList read;
    ASSERT_TRUE(frmLyrics::readFavourites(favsFile(), read));
    EXPECT_EQ(read, QStringList({home, home, server.url("/a"), server.url("/a")}));
}

TEST_F(LyricsEditor, ABadFavouritesFileLeavesTheWindowUsable)
{
    QByteArray garbage(3 * 1024 * 1024, '\0');
    QRandomGenerator rng(15);
    for (char &b : garbage)
        b = char(rng.bounded(256));
    ASSERT_TRUE(fx::writeFile(favsFile(), garbage));
    open();
    ASSERT_TRUE(loaded());
    EXPECT_GT(w->Combo1->count(), 0);
    w->txtURL->setText(server.url("/a"));
    w->cmdGo->click();
    ASSERT_TRUE(loaded(2));
    w->cmdDone->click();
    QStringList read;
    EXPECT_TRUE(frmLyrics::readFavourites(favsFile(), read));
    // Written as UTF-8 the bytes take more room; the start reads back the same.
    EXPECT_EQ(read.first(), w->favourites().first());

    // A folder where the file should be: the write fails quietly and the folder stays.
    QFile::remove(favsFile());
    ASSERT_TRUE(QDir().mkpath(favsFile()));
    open();
    w->cmdDone->click();
    EXPECT_TRUE(QFileInfo(favsFile()).isDir());
}

TEST_F(LyricsEditor, TheBarNavigatesFavouritesAddressesAndHistory)
{
    open();
    ASSERT_TRUE(loaded());
    // A chosen favourite opens and takes the address box.
    w->Combo1->addItem(server.url("/a"));
    emit w->Combo1->activated(w->Combo1->count() - 1);
    ASSERT_TRUE(loaded(2));
    EXPECT_EQ(server.requests.last().target, "/a");
    EXPECT_EQ(w->txtURL->text(), server.url("/a"));
    // Go with an empty box does nothing; Enter in the box goes and leaves the window open.
    w->txtURL->clear();
    w->cmdGo->click();
    w->txtURL->setText(server.url("/b"));
    QTest::keyClick(w->txtURL, Qt::Key_Return);
    ASSERT_TRUE(loaded(3));
    EXPECT_EQ(server.targets(), QList<QByteArray>({"/", "/a", "/b"}));
    EXPECT_TRUE(w->isVisible());

    w->cmdBack->click();
    ASSERT_TRUE(platform::waitUntil([&] { return w->WebBrowser1->LocationURL().path() == "/a"; }, 15000));
    w->cmdForward->click();
    ASSERT_TRUE(platform::waitUntil([&] { return w->WebBrowser1->LocationURL().path() == "/b"; }, 15000));
    // At the end of the history the button does nothing.
    w->cmdForward->click();
    const int before = int(server.requests.size());
    w->cmdRefresh->click();
    ASSERT_TRUE(requested(before + 1));
    EXPECT_EQ(server.requests.last().target, "/b");
}

TEST_F(LyricsEditor, ASiteThatFailsOrNeverAnswersGivesThePointerBack)
{
    for (bool never : {false, true}) {
        SCOPED_TRACE(never ? "never answers" : "answers 500");
        if (never)
            server.silent("/index.php");
        else
            server.page("/index.php", "<html><body>Internal error</body></html>", 500);
        server.requests.clear();
        open("x");
        ASSERT_TRUE(requested(1));
        if (never) {
            // Still waiting, and the window answers; Stop ends the wait.
            platform::waitFor(300);
            EXPECT_EQ(w->cursor().shape(), Qt::WaitCursor);
            w->cmdZoomUp->click();
            w->txtLyrics->setPlainText("typed while waiting");
            w->cmdStop->click();
        }
        ASSERT_TRUE(loaded());
        EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(server.requests.size(), 1);
        w->cmdDone->click();
        EXPECT_TRUE(boxes.isEmpty());
        server.dropSilent();
        w.reset();
    }
}

TEST_F(LyricsEditor, FindOnPageOpensTheFindBar)
{
    open("The Paper Boats", mp3("Morning Light.mp3", "Morning light on the water\nBoats asleep in the bay\n"
                                                     "We sail when the tide turns\nAnd the gulls call our name"));
    w->setWindowState(Qt::WindowNoState);
    w->resize(1100, 720);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(fileOpened());
    w->cmdFindOnPage->click();
    ASSERT_TRUE(w->WebBrowser1->findBarShown());
    QTest::keyClicks(w->WebBrowser1->findBox(), "harbour");
    EXPECT_TRUE(platform::waitUntil([&] { return w->WebBrowser1->findStatus()->text() == "3 matches"; }, 10000))
        << w->WebBrowser1->findStatus()->text().toStdString();
    // A picture of the window as the screen shows it (the page is drawn by Chromium).
    if (const QString dir = qEnvironmentVariable("WAVELORN_SHOTS"); !dir.isEmpty()) {
        platform::waitFor(300);
        w->screen()->grabWindow(w->winId()).save(QDir(dir).filePath("lyrics-editor.png"));
    }
    QTest::keyClick(w->WebBrowser1->findBox(), Qt::Key_Escape);
    EXPECT_FALSE(w->WebBrowser1->findBarShown());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(LyricsEditor, TheCaptureReachesTheCoverImageEditor)
{
    int16_t flagSeen = 0;
    bool picture = false;
    int opened = 0;
    setCoverEditorOpener([&] {
        ++opened;
        flagSeen = G.flgEditCapture;
        picture = !QApplication::clipboard()->image().isNull();
    });
    open();
    ASSERT_TRUE(loaded());
    QApplication::clipboard()->setText("old");
    w->cmdScreenCapture->click();
    EXPECT_EQ(opened, 0);
    ASSERT_TRUE(platform::waitUntil([&] { return opened > 0; }, kHangMs));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(flagSeen, -1);
    EXPECT_TRUE(picture);
    EXPECT_EQ(G.flgEditCapture, 0);
    EXPECT_FALSE(w->tmrImage->isActive());
}

TEST_F(LyricsEditor, LargeOrBinaryLyricsAndFilesThatCannotBeWritten)
{
    // A megabyte of lyrics reads in and writes out whole.
    QString big;
    for (int i = 0; big.size() < 1024 * 1024; ++i)
        big += QStringLiteral("Verse line %1 of a very long song\n").arg(i);
    const QString large = mp3("large.mp3", big);
    open({}, large);
    ASSERT_TRUE(fileOpened());
    EXPECT_EQ(w->txtLyrics->toPlainText(), big);
    w->cmdCopy->click();
    w.reset();
    const QString target = mp3("target.mp3");
    open({}, target);
    ASSERT_TRUE(fileOpened());
    w->cmdPaste->click();
    w->cmdUpdate->click();
    EXPECT_EQ(mutagenLyrics(target), big);
    w.reset();

    // Control characters in a tag show and write back without harm.
    const QString binary = QStringLiteral("a\x01\x02\x7F b\tc");
    const QString odd = mp3("odd.mp3");
    open({}, odd);
    ASSERT_TRUE(fileOpened());
    w->txtLyrics->setPlainText(binary);
    w->cmdUpdate->click();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(mutagenLyrics(odd), w->txtLyrics->toPlainText());
    w.reset();

    // A file that vanished, a read-only file, a disk that fills: the box keeps the
    // text, the user is told, nothing is damaged or left behind. (A folder in a
    // file's place is refused at Open.)
    const QString gone = mp3("gone.mp3");
    const QString readOnly = mp3("readonly.mp3");
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString full = mp3("full.mp3");
    const QString fullWma = wma("full.wma");
    const auto entries = [this] {
        return QDir(files.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    for (const QString &path : {gone, readOnly, full, fullWma}) {
        SCOPED_TRACE(path.toStdString());
        boxes.clear();
        open({}, path);
        ASSERT_TRUE(fileOpened());
        const QByteArray before = fx::sha1(fx::readFile(path));
        if (path == gone)
            QFile::remove(gone);
        const QStringList present = entries();
        w->txtLyrics->setPlainText(big);
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (path == full || path == fullWma)
                limit = std::make_unique<FileSizeLimit>(quint64(QFileInfo(path).size()) + 4096);
            w->cmdUpdate->click();
        }
        const QString why = path == gone       ? "the file does not exist"
                            : path == readOnly ? "the file is read-only"
                                               : "the new file could not be written: " +
                                                     QString::fromLocal8Bit(std::strerror(EFBIG));
        EXPECT_EQ(boxes, QStringList({"Update|The lyrics could not be written into the file:\n" + path + "\n\nWhy: " + why + "."}));
        EXPECT_EQ(w->txtLyrics->toPlainText(), big);
        EXPECT_FALSE(w->flgUpdated);
        if (path == gone) {
            EXPECT_FALSE(QFileInfo::exists(gone));
        } else {
            EXPECT_EQ(fx::sha1(fx::readFile(path)), before);
        }
        EXPECT_EQ(entries(), present);
        w.reset();
    }
}

// --- the main window's launchers ------------------------------------------------------------------

struct LyricsLaunchers : Shell {
    HttpTestServer server;
    WebTestSettings web{server.hostPort()};
    QStringList seen;

    void SetUp() override
    {
        Shell::SetUp();
        server.page("/", "<html><body>Lyrics home</body></html>");
        server.page("/index.php", "<html><body>Results</body></html>");
        // The editor as a user meets it: its first request, the file it opened, then Done.
        script.push_back([this](QDialog *d) {
            auto *editor = qobject_cast<frmLyrics *>(d);
            if (!editor)
                return int(QDialog::Rejected);
            platform::waitUntil([&] { return !server.requests.isEmpty(); }, 15000);
            if (!G.LyricsFile.isEmpty())
                platform::waitUntil([&] { return !editor->EditFile.isEmpty(); }, kHangMs);
            seen << QString::fromLatin1(server.requests.value(0).line) << editor->lblFileName->text()
                 << editor->txtLyrics->toPlainText();
            editor->cmdDone->click();
            return editor->result();
        });
    }
};

TEST_F(LyricsLaunchers, SearchForLyricsOpensTheEditorOnTheRowWithItsWords)
{
    notFirstRun();
    start();
    media::Tags t = media::sample();
    t.lyrics = "Morning light on the water";
    const QString song = media.file("song.mp3");
    ASSERT_TRUE(fx::writeFile(song, media::mp3(3, t)));
    w->queue->AddOne(song, platform::displayName(song));
    w->queue->selectItem(0);
    w->UpdateID();
    ASSERT_TRUE(platform::waitUntil([&] { return !w->trackInfo->panelPending(); }, 20000, 1));
    QTest::mouseClick(w->btnEditID3, Qt::LeftButton);
    ASSERT_EQ(shown, QStringList({"frmLyrics"}));
    EXPECT_EQ(seen, QStringList({"GET /index.php?section=search&searchW=The+Paper+Boats+Morning+Light"
                                 "&searchIn1=artist&searchIn3=song&searchWithinLyrics HTTP/1.1",
                                 song, "Morning light on the water"}));
    EXPECT_TRUE(G.LyricsFile.isEmpty());
    EXPECT_TRUE(G.SearchText.isEmpty());
}

TEST_F(LyricsLaunchers, TheLyricsButtonAndMenuOpenTheEditorOnTheSiteUnlessConverting)
{
    notFirstRun();
    start();
    QTest::mouseClick(w->btnLyrics, Qt::LeftButton);
    ASSERT_EQ(shown, QStringList({"frmLyrics"}));
    EXPECT_EQ(seen.value(0), "GET / HTTP/1.1");
    G.flgConverting = -1;
    w->mnuLyricsEditor->trigger();
    EXPECT_EQ(shown.last(), "frmMessage:Lyrics|Not available during conversion");
    G.flgConverting = 0;
}

} // namespace
