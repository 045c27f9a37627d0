/*
 * Puts the panel's cover box through right clicks, copy, paste, cover search and the editor
 * launchers. Results are checked in three places: the recorded hook calls and messages, the
 * picture on screen, and the MP3 file as mutagen reads it. The fixture builds on TrackPanel and
 * writes its songs anew for each test, one with a red cover and two without. Where hook calls
 * matter after a show, the list is cleared first, since refreshing the panel can record calls of
 * its own.
 */
#include "trackinfo/TrackInfoFixture.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>

namespace {
// What mutagen sees of an MP3 file's pictures and text frames.
QJsonObject id3View(const QString &path)
{
    // Pictures travel as SHA-1 digests, because JSON cannot carry raw bytes.
    static const char *script = R"PY(
import hashlib, json, sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
print(json.dumps({'pictures': [{'mime': f.mime, 'type': int(f.type), 'desc': f.desc,
                                'sha1': hashlib.sha1(f.data).hexdigest()} for f in t.getall('APIC')],
                  'album': [str(x) for f in t.getall('TALB') for x in f.text],
                  'artist': [str(x) for f in t.getall('TPE1') for x in f.text]}))
)PY";
    bool ok = false;
    const QByteArray out = media::runPython(QString::fromUtf8(script), {path}, &ok);
    EXPECT_TRUE(ok);
    // A failed run marks the test but does not stop it: output that is not JSON parses to a null
    // document, so callers get an empty object whose keys read as empty arrays.
    return QJsonDocument::fromJson(out).object();
}

// The event is delivered synchronously, so callers can compare the recorded calls on the next line
// without waiting.
void release(QWidget *w)
{
    // A release event lists the buttons still held, so the right button is given as the cause and
    // the held set is empty.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &up);
}
} // namespace

class CoverBox : public TrackPanel {
protected:
    QString withCover, noCover, other;
    void SetUp() override
    {
        TrackPanel::SetUp();
        media::Tags t;
        t.title = "Covered";
        t.artist = "Band";
        t.album = "Record";
        t.pictures = {media::picture("JPG", Qt::red, 32)};
        withCover = files.file("covered.mp3");
        ASSERT_TRUE(fx::writeFile(withCover, media::mp3(3, t)));
        // The same tags object goes on: bare and other both keep Band and Record, share the title
        // Bare and differ only in their path.
        t.title = "Bare";
        t.pictures.clear();
        noCover = files.file("bare.mp3");
        ASSERT_TRUE(fx::writeFile(noCover, media::mp3(3, t)));
        other = files.file("other.mp3");
        ASSERT_TRUE(fx::writeFile(other, media::mp3(3, t)));
    }
};

TEST_F(CoverBox, PopupOffersCopyForACoverAndPasteOnlyAfterACopy)
{
    show(noCover);
    calls.clear();
    release(cover);
    EXPECT_TRUE(calls.isEmpty());   // nothing copied yet: no popup on a file without a cover

    show(withCover);
    calls.clear();
    release(cover);
    EXPECT_EQ(calls, QStringList{"popup copy=1 paste=0"});
    copy->trigger();
    EXPECT_EQ(G.flgPictureCopied, 1);
    EXPECT_TRUE(near(info->imgCopy.pixelColor(16, 16), Qt::red));
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());

    show(noCover);
    calls.clear();
    release(cover);
    // The two entries are independent: copy follows the shown file, paste follows the earlier
    // copy. No cover but one copy made gives 0 and 1, so this time the popup does open.
    EXPECT_EQ(calls, QStringList{"popup copy=0 paste=1"});
}

TEST_F(CoverBox, PasteWritesTheCopiedCoverIntoTheFileThePanelShows)
{
    show(withCover);
    info->mnuCopy_Click();
    show(noCover);
    // The row last clicked may lie elsewhere (the player moved the panel on).
    queue->CurrentFile = other;
    // The bytes of other show whether the paste followed CurrentFile instead of the panel.
    const QByteArray otherBefore = fx::readFile(other);
    info->mnuPaste_Click();
    EXPECT_FALSE(searchShown());
    EXPECT_TRUE(near(coverColour(), Qt::red));
    const QJsonArray pictures = id3View(noCover)["pictures"].toArray();
    ASSERT_EQ(pictures.size(), 1);
    const QJsonObject p = pictures[0].toObject();
    EXPECT_EQ(p["mime"].toString(), "image/jpeg");
    EXPECT_EQ(p["type"].toInt(), 0);
    EXPECT_EQ(p["desc"].toString(), "Cover Comment.");
    // Equal hashes tie the embedded bytes to TempPic.jpg in the program folder, which a similar
    // colour alone would not prove.
    EXPECT_EQ(p["sha1"].toString(), QString::fromLatin1(fx::sha1(fx::readFile(appFile("TempPic.jpg")))));
    EXPECT_EQ(fx::readFile(other), otherBefore);
    // The next read shows the picture from the tag.
    show(noCover);
    EXPECT_TRUE(near(coverColour(), Qt::red));
    EXPECT_FALSE(searchShown());
}

TEST_F(CoverBox, APasteThatCannotBeWrittenSaysSoAndShowsWhatTheFileHolds)
{
    show(withCover);
    info->mnuCopy_Click();
    // Another song's picture, left from an earlier paste.
    const QByteArray older = media::picture("JPG", Qt::blue, 32);
    struct Case {
        const char *name;
        bool fullDisk;       // the program folder takes no new file
        bool songGone;       // the song went away after it was shown
    } cases[] = {{"picture not saved", true, false}, {"song not written", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString song = files.file("song.mp3");
        media::Tags t;
        t.title = "Bare";
        ASSERT_TRUE(fx::writeFile(song, media::mp3(3, t)));
        // The blue leftover stands for a stale file: if the new picture cannot be saved, embedding
        // what TempPic.jpg still holds would put another song's cover into this one.
        ASSERT_TRUE(fx::writeFile(appFile("TempPic.jpg"), older));
        show(song);
        if (c.songGone)
            QFile::remove(song);
        // Read after the removal, so for the vanished song this is what readFile gives for a
        // missing file, and the later comparison expects the same.
        const QByteArray before = fx::readFile(song);
        messages.clear();
        {
            // The limit must end with this block, because the next round writes song.mp3 and
            // TempPic.jpg again. A null pointer means no limit.
            std::unique_ptr<FileSizeLimit> full(c.fullDisk ? new FileSizeLimit(64) : nullptr);
            info->mnuPaste_Click();
        }
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Paste|")) << messages[0].toStdString();
        // An empty box yields an invalid colour, for which near is false, so this also holds when
        // no picture is shown.
        EXPECT_FALSE(near(coverColour(), Qt::red));
        EXPECT_EQ(fx::readFile(song), before);
        if (!c.songGone)
            EXPECT_TRUE(id3View(song)["pictures"].toArray().isEmpty());
    }
}

TEST_F(CoverBox, CoverSearchRoutes)
{
    struct Case {
        const char *name;
        QString album, artist;                  // the labels before the search
        std::function<void()> tagInfo;          // what the user does in "Album Information"
        bool deliver;                           // the advanced tag editor delivers a cover
        QStringList calls, messages;
        QString albumAfter, artistAfter;        // labels and tags afterwards
        bool pictureWritten;
    };
    // Known labels go straight to the advanced editor. A blank one opens Album Information first,
    // and the album and artist known afterwards pick the route: both give the editor, the artist
    // alone the browser, neither the message. Typed Album beside Band therefore records
    // frmTagInfo, then frmMain 2 .mp3.
    const QList<Case> cases = {
        {"both known", "Record", "Band", {}, true,
         {"frmMain 2 .mp3"}, {}, "Record", "Band", true},
        {"both known, nothing chosen", "Record", "Band", {}, false,
         {"frmMain 2 .mp3"}, {}, "Record", "Band", false},
        {"album asked for", "", "Band", [] { G.CurrentAlbum = "Typed Album"; }, true,
         {"frmTagInfo", "frmMain 2 .mp3"}, {}, "Typed Album", "Band", true},
        {"given up", " ", "", [] { G.CurrentAlbum.clear(); G.CurrentArtist.clear(); }, false,
         {"frmTagInfo"}, {"Tag Search|Need Artist and Album to search."}, " ", "", false},
        {"artist only: the browser", "", "Band", [] {}, false,
         {"frmTagInfo", "browser 12 Band"}, {}, "", "Band", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs a new file: a delivered cover was written into the last one, and a song
        // with a cover hides the search button. Tags are trimmed but labels are set by hand below,
        // so a label of one blank counts as unknown too.
        ASSERT_TRUE(fx::writeFile(noCover, media::mp3(3, [&] {
            media::Tags t;
            t.title = "Bare";
            t.album = c.album.trimmed();
            t.artist = c.artist.trimmed();
            return t;
        }())));
        show(noCover);
        album->setText(c.album);
        artist->setText(c.artist);
        ASSERT_TRUE(searchShown());
        messages.clear();
        calls.clear();
        onTagInfo = c.tagInfo;
        // Runs inside cmdCoverSearch_Click, so G is checked as the editor would find it. A
        // delivery takes both steps, the picture in the panel and the mode going from 2 to 3;
        // without them the file gets no picture. The lambda refers to this round's case and must
        // be set again for each.
        onAdvancedEditor = [&] {
            EXPECT_EQ(G.TrackNames[1], "Bare");
            EXPECT_EQ(G.CoverSearchTracks, 1);
            if (c.deliver) {
                QImage found(40, 40, QImage::Format_RGB32);
                found.fill(Qt::blue);
                info->setCoverPicture(found);
                G.CoverSearchMode = 3;
            }
        };
        info->cmdCoverSearch_Click();
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(messages, c.messages);
        // The mode returns to 0 whether the editor left it at 2 or 3, so nothing later starts from
        // an old search.
        EXPECT_EQ(G.CoverSearchMode, 0);
        EXPECT_EQ(album->text(), c.albumAfter);
        EXPECT_EQ(artist->text(), c.artistAfter);
        // This name hides the fixture's tree widget for the rest of the loop body.
        const QJsonObject view = id3View(noCover);
        EXPECT_EQ(view["pictures"].toArray().size(), c.pictureWritten ? 1 : 0);
        if (!c.messages.isEmpty())
            continue;
        // On an empty array first() gives an undefined value that reads as an empty string, so the
        // artist-only case passes without an album frame.
        EXPECT_EQ(view["album"].toArray().first().toString(), c.albumAfter.trimmed());
        EXPECT_EQ(view["artist"].toArray().first().toString(), c.artistAfter.trimmed());
    }
}

TEST_F(CoverBox, LaunchersRefuseDuringAConversion)
{
    QMenu tools;
    G.flgConverting = -1;
    info->btnCoverEditor_Click();
    info->btnID3_Click(&tools);
    info->mnuDoID3_Click();
    info->mnuID3V2_Click(".mp2");
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(messages, (QStringList{"Cover Editor|Not available during conversion", "ID3|Not available during conversion",
                                     "ID3|Not available during conversion", "ID3|Not available during conversion"}));

    G.flgConverting = 0;
    messages.clear();
    info->btnCoverEditor_Click();
    info->btnID3_Click(&tools);
    info->mnuDoID3_Click();
    info->mnuPopDoID3_Click();
    G.CoverSearchMode = 2;   // left over from a search: the editor still opens for plain editing
    info->mnuID3V2_Click(".mp2");
    info->mnuPopID3V2_Click(".mp3");
    EXPECT_TRUE(messages.isEmpty());
    // The popup hook reports the cover menu's two actions whichever menu it is given. No song was
    // shown here, so both are still enabled as created, hence 1 and 1.
    EXPECT_EQ(calls, (QStringList{"frmImageEditor", "popup copy=1 paste=1", "frmID3", "frmID3", "frmMain 0 .mp2",
                                  "frmMain 0 .mp3"}));
}
