// The online lookup from the editor against two scripted HTTP servers on 127.0.0.1
// (the metadata service and the album-art service), the match chooser on answers
// made in the test, and the cover panel in each mode.
#include "AdvTagsFixture.h"
#include "advtags/frmSelection.h"
#include "common/MediaFixtures.h"
#include "core/WebHosts.h"
#include "net/NetFixture.h"
#include "net/ScriptedServer.h"
#include "net/frmAlbumArtDL.h"
#include "net/frmConnecting.h"
#include "net/modSocket.h"
#include "platform/Paths.h"
#include "tags/GDIPlusCandy.h"
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

namespace {

// The length counts the bytes of the body, so http("404 Not Found", "<html>no</html>") announces
// 15 and an empty body 0.
QByteArray http(const QByteArray &status, const QByteArray &body)
{
    return "HTTP/1.0 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The value goes in unescaped. That lets elements nest, as in el("track", el("trackTitle", "A")),
// and lets a case supply its own entities, but a plain "&" or "<" must be encoded by the caller.
QByteArray el(const char *tag, const QByteArray &value) { return "<" + QByteArray(tag) + ">" + value + "</" + tag + ">"; }

// A track element of an answer, from (tag, value) pairs.
QByteArray track(std::initializer_list<std::pair<const char *, QByteArray>> values)
{
    // An empty list still gives "<track></track>", which the chooser has to skip.
    QByteArray t;
    for (const auto &[tag, value] : values)
        t += el(tag, value);
    return el("track", t);
}

QByteArray metadata(const QByteArray &album, const QByteArray &tracks)
{
    return "<?xml version=\"1.0\"?>" + el("METADATA", el("MDR-CD", album + tracks));
}

// The release date supplies the year 2004, and largeCoverParams ends up as the tail of the path
// asked of the art server, "/cover/200/cover-id.jpg". Leaving it out is how a case gets a
// candidate without a picture.
const QByteArray kAlbum = el("albumTitle", "Harbour Songs") + el("albumArtist", "The Paper Boats")
                          + el("releaseDate", "2004-11-02") + el("label", "Tidal") + el("genre", "Pop")
                          + el("largeCoverParams", "200/cover-id.jpg");

} // namespace

// Runs the whole lookup inside one click on Command6. Each modal window goes to drive(), which
// plays the user and notes the window in seen, so once click() returns a test can compare the full
// sequence. What the user does is set beforehand through choose and cancelDownload, and what the
// services say through the answers of meta and art.
struct Lookup : AdvTags {
    LookupSeam seam;
    ScriptedServer meta, art;
    TestDir app, priv;
    QStringList seen;            // each modal window as it came: "name: what it showed"
    int choose = 1;              // the chooser's row to select; 0: close the chooser
    bool cancelDownload = false;
    QList<frmSelection::Candidate> offered;
    // Not square on purpose: a scaled 150 by 150 copy can then be told from the original 60 by 40.
    QByteArray jpeg = media::picture("JPG", Qt::darkYellow, 60, 40);

    void SetUp() override
    {
        AdvTags::SetUp();
        // Both services share one host name, and the port alone tells the two servers apart.
        WebHosts::setValue("MetadataServiceHost", "lookup.test:" + QString::number(meta.port()));
        WebHosts::setValue("CoverArtServiceHost", "lookup.test:" + QString::number(art.port()));
        platform::setAppPath(app.path());
        platform::setPrivateFolder(priv.path());
        platform::setModalHandler([this](QDialog *d) { return drive(d); });
    }
    void TearDown() override
    {
        // The base class tears down first, so that sockets of windows it closes are no longer in
        // the count.
        AdvTags::TearDown();
        EXPECT_EQ(modSocket::WinsockUsers(), 0) << "a window left its socket behind";
    }

    // Tells the windows apart by type. A dialog of another type is neither noted nor closed here,
    // so a new window in the chain needs its own branch.
    int drive(QDialog *d)
    {
        const QString name = d->objectName();
        if (auto *c = qobject_cast<frmConnecting *>(d)) {
            // Two outcomes end the wait: the window hides itself on success, or it stays with its
            // button turned to "&Close" and a message in the label. The text is noted before the
            // click that dismisses it.
            waitFor([&] { return !c->isVisible() || c->Command1->text() == "&Close"; }, 15000);
            seen << name + ": " + (c->isVisible() ? c->Label1->text() : QStringLiteral("done"));
            if (c->isVisible())
                c->Command1->click();
        } else if (auto *s = qobject_cast<frmSelection *>(d)) {
            offered = s->candidates();
            seen << name + ": " + QString::number(offered.size());
            // choose counts from 1 and the tree's items from 0, so 1 picks item 0. It must not
            // exceed the number of rows, as topLevelItem() returns null beyond them.
            if (choose > 0) {
                s->ListView1->topLevelItem(choose - 1)->setSelected(true);
                s->Command1->click();
            } else {
                s->Command2->click();
            }
        } else if (auto *a = qobject_cast<frmAlbumArtDL *>(d)) {
            if (cancelDownload) {
                waitFor([&] { return art.connections > 0; }, 15000);
                a->Command1->click();
            }
            // The download window closes by itself after success, a 404 and a cancel alike, and
            // shows no message to note. The entry in seen is therefore the same for all three, and
            // the pictures and the panel have to tell them apart.
            waitFor([&] { return !a->isVisible(); }, 15000);
            seen << name;
        }
        return d->result();
    }

    // The file name is fixed, so a loop that calls this again works on the same path. Revision 2
    // needs the three-letter frame names. The caller's frames follow the title and the number, and
    // must be built for the same revision.
    QString song(int revision = 3, const QByteArray &frames = {})
    {
        const QByteArray title = fx::text(revision, revision == 2 ? "TT2" : "TIT2", "Morning Light");
        const QByteArray number = fx::text(revision, revision == 2 ? "TRK" : "TRCK", "4");
        return file("song.mp3", adv::mp3(revision, title + number + frames));
    }
};

TEST_F(Lookup, EveryWayTheChainCanGo)
{
    // Differs from jpeg in colour and size, so the bytes in ArtData show whether the old picture
    // stayed or the new one came.
    const QByteArray oldJpeg = media::picture("JPG", Qt::red, 24);
    const QByteArray withPicture = metadata(kAlbum, track({{"trackRequestID", "1"}, {"trackTitle", "Morning Light"},
                                                          {"trackNumber", "4"}, {"trackPerformer", "Ann; Bo"}}));
    const QByteArray noPicture = metadata(el("albumTitle", "Harbour Songs"), track({{"trackRequestID", "1"},
                                                                                  {"trackTitle", "Found"}}));
    struct Case {
        const char *what;
        QByteArray metaAnswer;
        int choose;
        QByteArray artAnswer;
        bool cancel;
        QStringList windows;
        bool fieldsChanged;
        QList<QByteArray> pictures;   // afterwards
        bool panel;
    };
    // Choosing a candidate writes the fields whatever becomes of the picture. The old picture
    // stays when the chain ends before a choice or the download is cancelled; a candidate without
    // a cover, or a 404, leaves none. The panel opens after a finished download and after a
    // cancelled one, but not after a failed one. "No candidate" shows frmConnecting twice: once
    // for the exchange, then again with the message.
    const Case cases[] = {
        {"failed exchange", http("503 Service Unavailable", ""), 1, {}, false,
         {"frmConnecting: HTTP 503: Service Unavailable"}, false, {oldJpeg}, false},
        {"no candidate", http("200 OK", metadata(kAlbum, "")), 1, {}, false,
         {"frmConnecting: done", "frmConnecting: Data not found."}, false, {oldJpeg}, false},
        {"chooser closed", http("200 OK", withPicture), 0, {}, false,
         {"frmConnecting: done", "frmSelection: 1"}, false, {oldJpeg}, false},
        {"candidate without picture", http("200 OK", noPicture), 1, {}, false,
         {"frmConnecting: done", "frmSelection: 1"}, true, {}, false},
        {"picture downloaded", http("200 OK", withPicture), 1, http("200 OK", jpeg), false,
         {"frmConnecting: done", "frmSelection: 1", "frmAlbumArtDL"}, true, {jpeg}, true},
        {"download failed", http("200 OK", withPicture), 1, http("404 Not Found", "<html>no</html>"), false,
         {"frmConnecting: done", "frmSelection: 1", "frmAlbumArtDL"}, true, {}, false},
        {"download cancelled", http("200 OK", withPicture), 1, {}, true,
         {"frmConnecting: done", "frmSelection: 1", "frmAlbumArtDL"}, true, {oldJpeg}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        song(3, adv::picFrame(3, "image/jpeg", 3, oldJpeg));
        open(music.path());
        // A marker: neither answer has a composer, so a selection empties this box, and "Before"
        // surviving proves that the fields were left alone.
        w->txtComposer->setText("Before");
        meta.setAnswer({c.metaAnswer});
        ScriptedServer::Answer artAnswer{c.artAnswer};
        if (c.cancel)
            artAnswer = {"", 0, 0, false};   // holds its answer until the user gives up
        art.setAnswer(artAnswer);
        seen.clear();
        choose = c.choose;
        cancelDownload = c.cancel;
        w->Command6->click();
        EXPECT_EQ(seen, c.windows);
        EXPECT_EQ(w->txtComposer->text(), c.fieldsChanged ? "" : "Before");
        EXPECT_EQ(w->ArtData, c.pictures);
        // isHidden() asks for the panel's own state, while isVisible() would also depend on its
        // window being shown.
        EXPECT_EQ(!w->PanelCover->isHidden(), c.panel);
        // There is one picture widget, and it moves into the panel by changing its parent.
        if (c.panel)
            EXPECT_EQ(w->picArt->parentWidget(), w->PanelCover);
        w.reset();
    }
    // The 35 characters end just before the minor version, so the check holds for HTTP/1.0 and
    // HTTP/1.1.
    EXPECT_EQ(art.requests.last().left(35), "GET /cover/200/cover-id.jpg HTTP/1.");
}

TEST_F(Lookup, NothingWithoutASelectedRow)
{
    song();
    open(music.path());
    w->ListView1->selectRow(-1);
    w->Command6->click();
    EXPECT_TRUE(seen.isEmpty());
    // Asked of the server as well, because an exchange made without a window would leave no trace
    // in seen.
    EXPECT_EQ(meta.connections, 0);
}

TEST_F(Lookup, TheDownloadedCoverIsWrittenAsAFrontCover)
{
    // A missing tool fails the test instead of skipping it, so the check of the written file
    // cannot drop out unnoticed.
    if (fx::mutagenPython().isEmpty())
        GTEST_FAIL() << "python3-mutagen is needed (scripts/install-deps.sh installs it)";
    const QByteArray xml = metadata(kAlbum, track({{"trackRequestID", "1"}, {"trackTitle", "Morning Light"}}));
    // The two revisions store the picture's format differently: a v2.3 APIC frame has the MIME
    // type "image/jpeg", a v2.2 PIC frame the three letters "JPG".
    for (int revision : {3, 2}) {
        SCOPED_TRACE(revision);
        const QString path = song(revision);
        open(music.path());
        meta.setAnswer({http("200 OK", xml)});
        art.setAnswer({http("200 OK", jpeg)});
        w->Command6->click();
        // Asserted before saving, so that a failed download is not mistaken for a fault in writing
        // the tag.
        ASSERT_EQ(w->ArtData, QList<QByteArray>{jpeg});
        w->Command2_Click();
        settle();
        ASSERT_TRUE(messages.isEmpty());
        // translate=False keeps mutagen from updating old frames, so the result shows what is
        // stored in the file. The picture travels as hex because JSON cannot hold raw bytes.
        static const char *script = R"PY(
import sys, json
from mutagen.id3 import ID3
t = ID3(sys.argv[1], translate=False)
print(json.dumps([{'mime': f.mime, 'type': int(f.type), 'data': f.data.hex()}
                  for f in t.values() if f.FrameID in ('APIC', 'PIC')]))
)PY";
        bool ok = false;
        const QJsonArray a = QJsonDocument::fromJson(media::runPython(QString::fromUtf8(script), {path}, &ok)).array();
        // Checked before the array's size: a script that failed would otherwise look like a file
        // without pictures.
        ASSERT_TRUE(ok);
        ASSERT_EQ(a.size(), 1);
        EXPECT_EQ(a[0]["mime"].toString(), revision == 2 ? "JPG" : "image/jpeg");
        EXPECT_EQ(a[0]["type"].toInt(), 3);
        EXPECT_EQ(QByteArray::fromHex(a[0]["data"].toString().toLatin1()), jpeg);
        w.reset();
    }
}

// --- the chooser on its own ----------------------------------------------------------------

TEST_F(Lookup, ChooserRowsFromAnswers)
{
    song();
    open(music.path());
    struct Case {
        const char *what;
        QByteArray xml;
        QStringList titles;   // the rows
        int preselected;      // 1-based, -1 none
        QString artist, year; // of the first row
    };
    // A track without a title gives no row, and nothing outside METADATA counts. The first row
    // with a trackRequestID is preselected: with ids on B and C only, that is row 2. The album's
    // artist does not stand in for a missing performer, so that column stays empty. Entities are
    // decoded after the elements are split, so an encoded "</trackTitle>" stays text. The literal
    // "\x01" "C" is in two pieces because the hex escape would otherwise swallow the C.
    const Case cases[] = {
        {"album values without tracks", metadata(kAlbum, ""), {}, -1, "", ""},
        {"no METADATA", "<other>" + track({{"trackTitle", "x"}}) + "</other>", {}, -1, "", ""},
        {"only empty tracks", el("METADATA", track({}) + track({{"trackTitle", ""}})), {}, -1, "", ""},
        {"no request ids", metadata(kAlbum, track({{"trackTitle", "A"}}) + track({{"trackTitle", "B"}})), {"A", "B"},
         -1, "", "2004"},
        {"first of two ids", metadata(kAlbum, track({{"trackTitle", "A"}}) + track({{"trackRequestID", "7"}, {"trackTitle", "B"}})
                                                + track({{"trackRequestID", "8"}, {"trackTitle", "C"}})),
         {"A", "B", "C"}, 2, "", "2004"},
        {"names joined", metadata(el("releaseDate", "1999"), track({{"trackTitle", "A"}, {"trackPerformer", "Ann; Bo; Cy"}})),
         {"A"}, -1, "Ann/Bo/Cy", "1999"},
        {"encoded and UTF-8",
         metadata("", track({{"trackTitle", "Caf\xC3\xA9 &amp; &lt;/trackTitle&gt; tea"}, {"trackPerformer", "Bj&#246;rk"}})),
         {QString::fromUtf8("Café & </trackTitle> tea")}, -1, QString::fromUtf8("Björk"), ""},
        {"control characters dropped", metadata("", track({{"trackTitle", "A&#0;B\x01" "C"}})), {"ABC"}, -1, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        G.LookupResult = c.xml;
        // Both flags start out so that the constructor has to act: flgArtPending must be cleared
        // in each case, while flgLookupOK turns true just when there are no rows to offer.
        G.flgLookupOK = false;
        G.flgArtPending = true;
        frmSelection s(*w);
        QStringList titles;
        for (int i = 0; i < s.ListView1->topLevelItemCount(); ++i)
            titles << s.ListView1->topLevelItem(i)->text(0);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(G.flgLookupOK, c.titles.isEmpty());
        EXPECT_FALSE(G.flgArtPending);
        // The index counts from 1 and is -1 without a selection. The button follows it, so an
        // answer without request ids leaves it disabled until the user picks a row.
        EXPECT_EQ(SelectedItemIndex(s.ListView1), c.preselected);
        EXPECT_EQ(s.Command1->isEnabled(), c.preselected > 0);
        // Without rows topLevelItem(0) is null, so the columns are read only when a row is
        // expected.
        if (!c.titles.isEmpty()) {
            EXPECT_EQ(s.ListView1->topLevelItem(0)->text(1), c.artist);
            EXPECT_EQ(s.ListView1->topLevelItem(0)->text(5), c.year);
        }
        EXPECT_EQ(s.ListView1->columnCount(), 6);
    }
}

TEST_F(Lookup, SelectWritesTheFieldsAndKeepsATrackNumber)
{
    // The file brings a URL for each of the two multi-value fields and a picture, so the checks
    // below can tell what a selection clears from what it keeps.
    song(3, adv::urlFrame(3, "WCOM", "http://shop/") + adv::urlFrame(3, "WOAR", "http://artist/")
                + adv::picFrame(3, "image/jpeg", 3, jpeg));
    open(music.path());
    const QByteArray xml = metadata(kAlbum, track({{"trackRequestID", "1"}, {"trackTitle", "T"}, {"trackNumber", "9"},
                                                 {"trackPerformer", "P1; P2"}, {"trackComposer", "C1; C2"},
                                                 {"trackConductor", "D"}}));
    // Two rounds for the track number: an existing "7" wins over the answer's "9", and an empty
    // box takes the "9".
    for (const char *number : {"7", ""}) {
        SCOPED_TRACE(number);
        // Fills the enabled boxes with "old", so that a field the selection forgets to write or to
        // clear shows up.
        for (QLineEdit *box : w->findChildren<QLineEdit *>())
            if (box != w->Text1 && box->parent() != nullptr && box->isEnabled())
                box->setText("old");
        // Comes after the loop, which would overwrite the number with "old".
        w->txtTrackNumber->setText(number);
        w->txtLyrics->setPlainText("old");
        G.LookupResult = xml;
        // The constructor reads G.LookupResult, so the answer is set first. The track's request id
        // preselects its row, which is why Command1_Click() can follow without a selection.
        frmSelection s(*w);
        s.Command1_Click();
        settle();
        EXPECT_EQ(w->txtTitle->text(), "T");
        EXPECT_EQ(w->txtArtist->text(), "P1/P2");
        EXPECT_EQ(w->txtAlbum->text(), "Harbour Songs");
        EXPECT_EQ(w->cmbGenre->currentText(), "Pop");
        EXPECT_EQ(w->txtTrackNumber->text(), *number ? number : "9");
        EXPECT_EQ(w->txtYear->text(), "2004");
        EXPECT_EQ(w->txtComposer->text(), "C1/C2");
        EXPECT_EQ(w->txtConductor->text(), "D");
        // The band comes from the album's artist and the publisher from its label, whereas the
        // artist box above takes the track's performers.
        EXPECT_EQ(w->txtBand->text(), "The Paper Boats");
        EXPECT_EQ(w->txtPublisher->text(), "Tidal");
        // The answer has no values for these, and a selection empties them instead of leaving the
        // old text.
        for (QLineEdit *box : {w->txtLyricist, w->txtISRC, w->txtCopyrightInfo, w->txtEncodedBy, w->txtDiscsTotal,
                               w->txtCommercialInfo, w->txtArtistURL})
            EXPECT_EQ(box->text(), "") << box->objectName().toStdString();
        // The field's list must be emptied along with its box; here it held the one URL loaded
        // from the file.
        EXPECT_TRUE(w->CommercialInfo.urls.isEmpty());
        EXPECT_EQ(w->txtLyrics->toPlainText(), "");
        // Selecting only marks the picture as wanted and stores where it is; the download is a
        // later step of the chain.
        EXPECT_TRUE(G.flgArtPending);
        EXPECT_EQ(G.ArtCoverParams, "200/cover-id.jpg");
        EXPECT_EQ(w->ArtData, QList<QByteArray>{jpeg});   // kept until the download replaces them
    }
}

// --- the cover panel -----------------------------------------------------------------------

struct CoverPanel : Lookup {
    // What the Select button hands over. The count shows a missing delivery or a second one, which
    // the image alone would not.
    QImage delivered;
    int deliveries = 0;
    QStringList saveDialogs;
    QString saveAs;

    // A window showing the cover panel over a file with one picture.
    void openWithCover(int mode)
    {
        // Mode 0 edits tags and shows the picture read from the file. In the other modes the
        // search is prepared with coverSearch(), the mode asked for is set after it and before
        // open(), and the picture comes in by pasting.
        G.CoverSearchMode = 0;
        if (mode != 0)
            coverSearch(3, "The Paper Boats", "Harbour Songs", "Track %1");
        G.CoverSearchMode = int16_t(mode);
        song(3, adv::picFrame(3, "image/jpeg", 3, jpeg));
        open(music.path());
        if (mode != 0) {
            QGuiApplication::clipboard()->setImage(GDIPlusCandy().DataToImage(jpeg));
            w->DoPaste();
        }
        auto take = [this](const QImage &cover) {
            delivered = cover;
            ++deliveries;
        };
        // Both callbacks lead to the same function, so a test sees that a picture was delivered
        // and how often, but not by which of the two. They belong to the window, so they can be
        // set only once open() has made it.
        w->deliverToCdWindow = take;
        w->deliverToMainWindow = take;
        // Notes each request as "kind|folder|filter". An empty saveAs plays the user cancelling,
        // which the handler reports as an empty list.
        platform::setFileDialogHandler([this](platform::FileDialogKind kind, const QString &, const QString &folder,
                                              const QString &filter) {
            saveDialogs << QString::number(int(kind)) + '|' + folder + '|' + filter;
            return saveAs.isEmpty() ? QStringList() : QStringList{saveAs};
        });
        w->show();
        w->showCoverPanel();
    }
    // Measured with ffprobe, so the written file must be a readable picture and not merely exist.
    // The answer has the form "60,40".
    QString size(const QString &jpg)
    {
        return QString::fromUtf8(runTool("ffprobe", {"-v", "error", "-show_entries", "stream=width,height", "-of",
                                                     "csv=p=0", jpg}))
            .trimmed();
    }
};

TEST_F(CoverPanel, SelectForTheCdWindowWritesTwoScaledCoverFiles)
{
    // A size of 150 forces a square, and 60 by 40 becomes 150 by 150 without keeping its
    // proportions. Zero means no scaling. Only the files are scaled, and the same picture goes to
    // both the application folder and the private one.
    for (int coverSize : {150, 0}) {
        SCOPED_TRACE(coverSize);
        G.CoverPicSize = coverSize;
        openWithCover(1);
        EXPECT_EQ(w->cmdSaveImage->text(), "Select");
        w->cmdSaveImage->click();
        EXPECT_EQ(deliveries, 1);
        EXPECT_EQ(delivered.size(), QSize(60, 40));   // the window's picture keeps its size
        EXPECT_EQ(G.flgCoverReady, 1);
        EXPECT_EQ(G.CoverSearchMode, 1);
        EXPECT_FALSE(w->isVisible());
        const QString want = coverSize ? "150,150" : "60,40";
        EXPECT_EQ(size(app.file("CoverPhoto.jpg")), want);
        EXPECT_EQ(size(priv.file("CoverPhoto.jpg")), want);
        // The window goes and the counters return to zero, so the second round again expects
        // exactly one delivery.
        w.reset();
        deliveries = 0;
        G.flgCoverReady = 0;
    }
}

TEST_F(CoverPanel, SelectAndCloseInTheMainWindowsSearch)
{
    openWithCover(2);
    w->cmdSaveImage->click();
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(delivered.size(), QSize(60, 40));
    // The mode carries the outcome here: Select turns 2 into 3, while Close below leaves it at 2
    // and delivers nothing. In mode 1 it stays as it was.
    EXPECT_EQ(G.CoverSearchMode, 3);
    EXPECT_FALSE(w->isVisible());
    w.reset();

    deliveries = 0;
    openWithCover(2);
    w->cmdClose->click();
    EXPECT_EQ(deliveries, 0);
    EXPECT_EQ(G.CoverSearchMode, 2);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(CoverPanel, SaveCoverInTagEditing)
{
    openWithCover(0);
    EXPECT_EQ(w->cmdSaveImage->text(), "Save Cover");
    struct Case {
        const char *what;
        QString name;
        bool written, panelHidden;
        int messages;
    };
    const TestDir out;
    // The order matters: the last case needs front.jpg from the second to exist as a file, so that
    // nothing can be created beneath it. Cancelling hides the panel just as a finished save does;
    // only a failed write keeps it open, with one message.
    const Case cases[] = {
        {"cancelled", "", false, true, 0},
        {"with .jpg", out.file("front.jpg"), true, true, 0},
        {"as named", out.file("front"), true, true, 0},
        {"under a file", out.file("front.jpg/inner.jpg"), false, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Shown again in each round, because most outcomes hide the panel.
        w->showCoverPanel();
        messages.clear();
        saveDialogs.clear();
        saveAs = c.name;
        w->cmdSaveImage->click();
        ASSERT_EQ(saveDialogs.size(), 1);
        EXPECT_EQ(saveDialogs.first(), "2|" + w->ListedFolder + "|JPEG (*.jpg *.JPG)");
        if (!c.name.isEmpty()) {
            EXPECT_EQ(QFileInfo(c.name).isFile(), c.written);
            if (c.written)
                EXPECT_EQ(size(c.name), "60,40");
        }
        EXPECT_EQ(w->PanelCover->isHidden(), c.panelHidden);
        EXPECT_EQ(messages.size(), c.messages);
    }
    // The plain name "front" got no extension added, and the failed save left nothing behind.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList({"front", "front.jpg"}));
    EXPECT_TRUE(QDir(app.path()).isEmpty());   // no temporary picture files anywhere

    // Close hides the panel; the editor and its picture stay.
    w->showCoverPanel();
    w->cmdClose->click();
    EXPECT_TRUE(w->PanelCover->isHidden());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->ArtData, QList<QByteArray>{jpeg});
    // Turning to the pictures page takes the picture widget back from the panel into that page's
    // frame.
    w->TabStrip1->setCurrentIndex(2);
    EXPECT_EQ(w->picArt->parentWidget(), w->Frame2[2]);
}
