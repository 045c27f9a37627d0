// The extraction window with a scripted recorder: rip order and totals, names,
// cancel, the cleaner, genres, the naming and clean-up boxes, failed tracks.
#include "CdWindowFixture.h"
#include "discavel/cDiscavel.h"
#include "tagattributes/TagHolder.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

namespace {

// In a recorded rip, element 1 of the tuple is the track number and element 2 the full path of the
// file; only the last part of the path is kept here.
QStringList fileNames(const QList<std::tuple<int, int, QString>> &rips)
{
    QStringList out;
    for (const auto &r : rips)
        out << QFileInfo(std::get<2>(r)).fileName();
    return out;
}

} // namespace

TEST_F(CdWindows, RipOrderAndTotals)
{
    struct Case { const char *what; int tracks; QList<int> ticked; QList<int> totals; };
    // Each total is the share of finished tracks, rounded: 1 of 3 is 33 and 2 of 3 is 67. With
    // eight tracks the exact halves go to the even number, so 12.5 gives 12 but 37.5 gives 38.
    const Case cases[] = {
        {"tracks 2, 5 and 9 of 10", 10, {2, 5, 9}, {33, 67, 100}},
        {"seven tracks", 7, {1, 2, 3, 4, 5, 6, 7}, {14, 29, 43, 57, 71, 86, 100}},
        {"the last track only", 4, {4}, {100}},
        {"eight tracks (a half goes to the even side)", 8, {1, 2, 3, 4, 5, 6, 7, 8}, {12, 25, 38, 50, 62, 75, 88, 100}},
    };
    for (const Case &c : cases) {
        rec.discs[0] = audioDisc(c.tracks);
        // The recorder and G outlive a pass of the loop, so the rips and the flag of the case
        // before have to be cleared here.
        rec.rips.clear();
        G.flgRipStarted = 0;
        auto w = openCd();
        for (int t : c.ticked)
            w->setTicked(t, true);
        QStringList panels;
        QList<int> totals;
        // The step must be queued before cmdExtract_Click(), which shows the extraction window
        // modally and returns once the step has finished with it. That is also why the step may
        // hold references to locals.
        script.push_back(goAndRip({}, [&](frmExtract &x, int) {
            totals << x.prgTotal->value();
            panels << x.sbrPanel1->text();
        }));
        w->cmdExtract_Click();
        QList<int> ripped;
        for (const auto &r : rec.rips)
            ripped << std::get<1>(r);
        // Tracks are ripped in disc order, one request for each ticked row and none for the
        // others.
        EXPECT_EQ(ripped, c.ticked) << c.what;
        // TrackOfRow counts from 1 and has no gaps: ticking 2, 5 and 9 fills rows 1, 2 and 3 with
        // those numbers.
        for (int i = 0; i < c.ticked.size(); ++i)
            EXPECT_EQ(G.TrackOfRow[i + 1], c.ticked[i]) << c.what;
        EXPECT_EQ(totals, c.totals) << c.what;
        // The panel names the next track while it rips; the last shows its own count.
        for (int i = 0; i + 1 < c.ticked.size(); ++i)
            EXPECT_EQ(panels[i], QStringLiteral("%1 / %2").arg(i + 2, 2, 10, QChar('0')).arg(c.ticked.size(), 2, 10, QChar('0')));
        EXPECT_EQ(G.RipTotalTracks, c.ticked.size());
        EXPECT_EQ(G.flgRipStarted, 1) << "nothing clears it before the CD routine looks";
        EXPECT_FALSE(w->isVisible()) << "the CD window closes after the extraction";
        EXPECT_EQ(host.queueCleared, 1);
        host.queueCleared = 0;
    }
}

// The bars count ripped tracks: failed ones fill neither, so a rip where every track
// failed does not end at 100 %.
TEST_F(CdWindows, FailedTracksFillNoBar)
{
    struct Case { const char *what; QList<int> results; QList<int> totals; int trackBar; };
    // A result of 0 is a ripped track and anything else a failed one. With the second of three
    // failed the total stays at 33 and ends at 67, since 2 of 3 were ripped.
    const Case cases[] = {
        {"all ripped", {0, 0, 0}, {33, 67, 100}, 100},
        {"the second failed", {0, 1, 0}, {33, 33, 67}, 100},
        {"every track failed", {1, 1, 1}, {0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        rec.discs[0] = audioDisc(3);
        rec.rips.clear();
        auto w = openCd();
        for (int t = 1; t <= 3; ++t)
            w->setTicked(t, true);
        QList<int> totals;
        // No case expects -1, so a loop that never ran cannot pass for a bar at 0.
        int trackBar = -1;
        script.push_back([&](QDialog *d) {
            auto *x = qobject_cast<frmExtract *>(d);
            x->cmdGo_Click();
            // If the window closed early the loop stops, and the shorter list of totals then fails
            // the comparison.
            for (int i = 0; i < c.results.size() && x->isVisible(); ++i) {
                finishRip(c.results[i]);
                totals << x->prgTotal->value();
                trackBar = x->prgTrack->value();
            }
            return x->result();
        });
        w->cmdExtract_Click();
        EXPECT_EQ(totals, c.totals) << c.what;
        EXPECT_EQ(trackBar, c.trackBar) << c.what;
    }
}

TEST_F(CdWindows, FileNamesWithoutTheCddb)
{
    rec.discs[0] = audioDisc(3);
    struct Case { const char *what; QString typed; QStringList files; };
    // The number in front is the track's number on the disc, so ticking 1 and 3 gives 01 and 03.
    // In the last case the dots go, slashes become dashes and the backslash a space, which leaves
    // no way out of the folder.
    const Case cases[] = {
        {"the default", "Track", {"01 Track.wav", "03 Track.wav"}},
        {"typed", "Song", {"01 Song.wav", "03 Song.wav"}},
        {"typed separators and dots", "../x\\y/z.", {"01 -x y-z.wav", "03 -x y-z.wav"}},
    };
    for (const Case &c : cases) {
        rec.rips.clear();
        auto w = openCd();
        w->setTicked(1, true);
        w->setTicked(3, true);
        script.push_back(goAndRip([&](frmExtract &x) {
            EXPECT_EQ(x.txtFilename->text(), "Track");
            EXPECT_TRUE(x.txtFilename->isEnabled());
            x.txtFilename->setText(c.typed);
        }));
        w->cmdExtract_Click();
        EXPECT_EQ(fileNames(rec.rips), c.files) << c.what;
        for (const auto &r : rec.rips)
            EXPECT_EQ(QFileInfo(std::get<2>(r)).absolutePath(), app.file("Temp")) << c.what;
        // The names kept in G are filled only when the database's names are used; a typed name
        // goes into the file path alone.
        for (const QString &n : G.RipFileNames)
            EXPECT_TRUE(n.isEmpty()) << c.what;
    }
}

TEST_F(CdWindows, FileNamesFromTheCddb)
{
    // The five switches are, in order, the number in front, the title, the album, the artist and
    // the number at the end. They shape only the names in G (outputs); the ripped files have
    // number and title in all cases.
    struct Case { const char *what; std::array<int16_t, 5> parts; QStringList files; QStringList outputs; };
    const Case cases[] = {
        {"number and title", {1, 1, 0, 0, 0}, {"01 Some Title.wav", "02 Track.wav", "03 Third.wav"},
         {"01 Some Title", "02 Track", "03 Third"}},
        {"all five parts", {1, 1, 1, 1, 1}, {"01 Some Title.wav", "02 Track.wav", "03 Third.wav"},
         {"01 Some Title - Live - Best - Band - 01", "02 Track - Live - Best - Band - 02", "03 Third - Live - Best - Band - 03"}},
        {"title only", {0, 1, 0, 0, 0}, {"01 Some Title.wav", "02 Track.wav", "03 Third.wav"},
         {"Some Title", "Track", "Third"}},
    };
    for (const Case &c : cases) {
        rec.discs[0] = audioDisc(3);
        rec.rips.clear();
        auto w = openCd();
        // The slash and the final dot show the cleaning: the album enters the output names as
        // "Live - Best".
        G.CurrentAlbum = "Live / Best.";
        G.CurrentArtist = "Band";
        G.TrackNames[1] = "Some Title";
        G.TrackNames[3] = "Third"; // track 2 has no title
        G.flgCDDBNames = 1;
        G.RipNameParts = c.parts;
        // This click ticks all tracks, which is why three files are expected without any
        // setTicked().
        w->Command1_Click();
        script.push_back(goAndRip([&](frmExtract &x) {
            EXPECT_EQ(x.txtFilename->text(), "Automatic");
            EXPECT_FALSE(x.txtFilename->isEnabled());
            EXPECT_EQ(x.Label1->text(), "Output File Name - Using CDDB");
        }));
        w->cmdExtract_Click();
        EXPECT_EQ(fileNames(rec.rips), c.files) << c.what;
        EXPECT_EQ((QStringList{G.RipFileNames[1], G.RipFileNames[2], G.RipFileNames[3]}), c.outputs) << c.what;
    }
}

TEST_F(CdWindows, VariousArtistsTagEachTrack)
{
    rec.discs[0] = audioDisc(2);
    auto w = openCd();
    G.CurrentAlbum = "Hits";
    G.TrackNames[1] = "One";
    G.TrackNames[2] = "Two";
    G.TrackArtists[1] = "First ";
    G.TrackArtists[2] = "Second ";
    G.flgCDDBNames = 1;
    w->Command1_Click();
    QStringList artists;
    script.push_back(goAndRip({}, [&](frmExtract &x, int) { artists << x.txtArtist->text(); }));
    w->cmdExtract_Click();
    // The box is read after each finished track, when the next one has already begun and put its
    // artist there. After track 1 it therefore shows the second artist, and after track 2 nothing
    // replaces it.
    EXPECT_EQ(artists, (QStringList{"Second ", "Second "}));
    EXPECT_EQ(G.CurrentArtist, "Second "); // the last one stays in the box
}

TEST_F(CdWindows, CancelDuringARip)
{
    rec.discs[0] = audioDisc(5);
    auto w = openCd();
    w->Command1_Click();
    script.push_back([this](QDialog *d) {
        auto *x = qobject_cast<frmExtract *>(d);
        x->cmdGo_Click();
        finishRip();          // track 1 done
        x->cmdCancel_Click(); // during track 2
        EXPECT_FALSE(x->isVisible());
        events.TrackRipped(0, 0, 1); // the cancelled rip's own event
        return x->result();
    });
    w->cmdExtract_Click();
    // Tracks 1 and 2 were asked for. The late event of the cancelled rip must not start track 3;
    // it only clears the pending flag checked below.
    EXPECT_EQ(rec.rips.size(), 2);
    EXPECT_EQ(rec.cancels, 1);
    EXPECT_EQ(G.flgRipCancelled, 1);
    EXPECT_EQ(G.flgRipCancelPending, 0);
    // Cancelling also clears the ticks, those of the tracks that were never reached included.
    for (int t = 1; t <= 5; ++t)
        EXPECT_FALSE(w->isTicked(t));
    EXPECT_FALSE(w->isVisible());

    // The next rip is not affected.
    G.flgRipCancelled = 0;
    rec.rips.clear();
    auto again = openCd();
    again->setTicked(1, true);
    script.push_back(goAndRip());
    again->cmdExtract_Click();
    EXPECT_EQ(rec.rips.size(), 1);
    EXPECT_EQ(G.flgRipCancelled, 0);
}

TEST_F(CdWindows, ClosingMidRipCancels)
{
    rec.discs[0] = audioDisc(3);
    auto w = openCd();
    w->Command1_Click();
    script.push_back([](QDialog *d) {
        auto *x = qobject_cast<frmExtract *>(d);
        x->cmdGo_Click();
        x->reject(); // the close box
        return x->result();
    });
    w->cmdExtract_Click();
    // The close box takes the same path as the Cancel button: one cancel goes to the recorder and
    // the session counts as cancelled.
    EXPECT_EQ(rec.cancels, 1);
    EXPECT_EQ(G.flgRipCancelled, 1);
    EXPECT_EQ(G.flgRipCancelPending, 1); // the rip's TrackRipped is still to come
}

TEST_F(CdWindows, FailedTracksAreNamedAtTheEnd)
{
    rec.discs[0] = audioDisc(3);
    auto w = openCd();
    w->Command1_Click();
    script.push_back([this](QDialog *d) {
        auto *x = qobject_cast<frmExtract *>(d);
        x->cmdGo_Click();
        finishRip();
        // A failure does not stop the rip: track 3 still follows, and the message waits until the
        // last track is done.
        finishRip(3);
        EXPECT_TRUE(messages.isEmpty()) << "one message, at the end";
        finishRip();
        return x->result();
    });
    w->cmdExtract_Click();
    // An ASSERT, since the next line reads messages[0] and must not do so on an empty list.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Track 02: Could not read track")) << messages[0].toStdString();
    EXPECT_TRUE(QFile::exists(app.file("Temp/01 Track.wav")));
    EXPECT_FALSE(QFile::exists(app.file("Temp/02 Track.wav")));
    EXPECT_EQ(G.flgRipStarted, 1);
}

TEST_F(CdWindows, TheExtractionWindowOpensWithTheAlbum)
{
    rec.discs[0] = audioDisc(12);
    G.SaveFormatName = "MP3";
    G.flgNormalise = 1;
    G.flgCropStart = 1;
    G.flgAddPhoto = 1;
    // Number, title and album are on, which gives the sample "01 Track-Album" below. Switch 4
    // later adds the number at the end.
    G.RipNameParts = {1, 1, 1, 0, 0};
    auto w = openCd();
    G.flgCoverReady = 1;
    G.flgCDDBNames = 1;
    G.CurrentAlbum = "Album";
    G.CurrentArtist = "Artist";
    G.CurrentYear = "2001";
    G.CurrentGenre = "Hard Rock";
    // A name left over from an earlier disc. Opening the window must empty it even though track 4
    // is not ticked.
    G.RipFileNames[4] = "stale";
    w->setTicked(1, true);
    script.push_back([this](QDialog *d) {
        auto *x = qobject_cast<frmExtract *>(d);
        EXPECT_EQ(x->windowTitle(), "Extract Audio");
        EXPECT_EQ(x->lblEncType->text(), "MP3");
        EXPECT_EQ(x->lblFilters->text(), "ON");
        EXPECT_TRUE(x->chkFilters[0]->isChecked());
        EXPECT_TRUE(x->chkFilters[5]->isChecked());
        EXPECT_FALSE(x->chkFilters[1]->isChecked());
        EXPECT_EQ(x->txtAlbum->text(), "Album");
        EXPECT_EQ(x->txtYear->text(), "2001");
        EXPECT_EQ(x->cboGenre->currentIndex(), 79); // "Hard Rock", not the "Rock" within it
        EXPECT_TRUE(x->chkAddCover->isVisible());
        EXPECT_TRUE(x->chkAddCover->isChecked());
        EXPECT_TRUE(x->chkCDDBFileName[2]->isChecked());
        EXPECT_EQ(x->lblCDDBFileName->text(), "01 Track-Album");
        EXPECT_EQ(G.RipFileNames[4], "");
        // This is the number of tracks on the disc, not of ticked ones, of which there is one.
        EXPECT_EQ(G.MoreInfo[0], "12");
        EXPECT_TRUE(QFileInfo(app.file("Temp")).isDir());
        EXPECT_TRUE(x->cmdGo->isEnabled());
        EXPECT_FALSE(x->Star->isVisible());

        // The naming boxes: the title cannot be unticked.
        x->chkCDDBFileName[1]->click();
        EXPECT_TRUE(x->chkCDDBFileName[1]->isChecked());
        x->chkCDDBFileName[4]->click();
        EXPECT_EQ(G.RipNameParts[4], 1);
        EXPECT_EQ(x->lblCDDBFileName->text(), "01 Track-Album 01");
        // The clean-up boxes.
        x->chkFilters[0]->click();
        x->chkFilters[5]->click();
        EXPECT_EQ(G.flgNormalise, 0);
        EXPECT_EQ(x->lblFilters->text(), "OFF");
        x->chkFilters[3]->click();
        x->chkAddCover->setChecked(false);
        x->cmdMoreInfo->click();
        EXPECT_EQ(host.moreInfos, 1);
        x->reject();
        return x->result();
    });
    w->cmdExtract_Click();
    // The choices are kept although the window was rejected and Go was never pressed.
    EXPECT_EQ(G.flgFadeOut, 1);
    EXPECT_EQ(G.flgAddPhoto, 0);
    EXPECT_TRUE(rec.rips.isEmpty());
}

TEST_F(CdWindows, GoHandsTheAlbumToTheTags)
{
    rec.discs[0] = audioDisc(1);
    auto w = openCd();
    w->setTicked(1, true);
    TagHolder *holder = TagHolder::instance();
    // Set to a value that is no index, so the 17 expected below can only come from Go.
    holder->HolderGenreIndex = -1;
    script.push_back(goAndRip([](frmExtract &x) {
        x.txtAlbum->setText("My Album");
        x.txtArtist->setText("Simon; Garfunkel");
        x.txtComment->setText("Note");
        x.txtYear->setText("1987");
        x.cboGenre->setCurrentIndex(17);
    }));
    w->cmdExtract_Click();
    EXPECT_EQ(holder->HolderAlbum, "My Album");
    // The names are one value each, whatever they hold.
    EXPECT_EQ(holder->HolderArtist.values(), QStringList{"Simon; Garfunkel"});
    EXPECT_EQ(holder->HolderAlbum.values(), QStringList{"My Album"});
    EXPECT_EQ(G.CurrentArtist, "Simon; Garfunkel");
    // The tags hold the year as a number, while G keeps the text of the box.
    EXPECT_EQ(holder->HolderYear, 1987);
    EXPECT_EQ(holder->HolderGenreIndex, 17);
    EXPECT_EQ(G.CurrentAlbum, "My Album");
    EXPECT_EQ(G.CurrentYear, "1987");
    EXPECT_EQ(G.CurrentGenreID, 17);

    // A genre typed but not from the list is no genre index.
    holder->HolderGenreIndex = -1;
    auto again = openCd();
    again->setTicked(1, true);
    script.push_back(goAndRip([](frmExtract &x) { x.cboGenre->setEditText("Zydeco"); }));
    again->cmdExtract_Click();
    EXPECT_EQ(holder->HolderGenreIndex, -1);
    // The first rip left 17 here, so the typed genre must replace it with -1 and not let the old
    // index stand.
    EXPECT_EQ(G.CurrentGenreID, -1);
}

TEST_F(CdWindows, GoWithNothingTicked)
{
    rec.discs[0] = audioDisc(2);
    auto w = openCd();
    w->setTicked(1, true);
    script.push_back([&](QDialog *d) {
        auto *x = qobject_cast<frmExtract *>(d);
        w->setTicked(1, false); // unticked behind its back
        x->cmdGo_Click();
        return x->result();
    });
    w->cmdExtract_Click();
    EXPECT_EQ(messages, QStringList{"Extract Audio|No Tracks Selected for Extraction."});
    EXPECT_TRUE(rec.rips.isEmpty());
    // The flag is 1 although the recorder was asked for nothing, so it cannot be read as proof
    // that a track was ripped.
    EXPECT_EQ(G.flgRipStarted, 1);
}

TEST_F(CdWindows, TheDiscavelControlIsPreparedAndItsErrorAnswered)
{
    rec.discs[0] = audioDisc(1);
    drives.reset();
    CdDriveList none({}); // the control finds no drive to select
    struct Case { QMessageBox::StandardButton answer; bool stays; };
    for (const Case c : {Case{QMessageBox::Ok, true}, Case{QMessageBox::Cancel, false}}) {
        // Set before the window opens, because the question has been asked and answered by the
        // time the scripted step runs.
        answer = c.answer;
        messages.clear();
        G.flgRipCancelled = 0;
        auto w = openCd();
        w->setTicked(1, true);
        script.push_back([&](QDialog *d) {
            auto *x = qobject_cast<frmExtract *>(d);
            EXPECT_EQ(messages, QStringList{"Extract Audio|Can't direct rip this CD, try standard rip?"});
            EXPECT_TRUE(rec.rips.isEmpty()) << "OK starts no rip; Go does";
            EXPECT_EQ(x->isVisible(), c.stays);
            // After OK the window is still up and no rip will close it, so the step has to end the
            // modal run itself.
            if (x->isVisible())
                x->accept();
            return x->result();
        });
        w->cmdExtract_Click();
        EXPECT_EQ(G.flgRipCancelled, c.stays ? 0 : 1) << "Cancel to the question cancels the session";
    }
}

TEST_F(CdWindows, TheWindowsCleanerAndGenres)
{
    // A slash becomes a dash, and a colon, backslash, tab or 0x1f becomes a space, while dots and
    // the null character are dropped. The album cleaner checked in the event tests differs: it
    // drops control characters and trims the ends.
    const std::pair<QString, QString> texts[] = {
        {"AC/DC: Live", "AC-DC  Live"},
        {"Vol. 2", "Vol 2"},
        {" (keep) [these] ", " (keep) [these] "}, // its own set: brackets stay, nothing trimmed
        {QStringLiteral("a\tb") + QChar(0) + "c\x1f", "a bc "},
        {"..\\..", " "},
    };
    for (const auto &[in, out] : texts)
        EXPECT_EQ(frmExtract::FilterBadChars(in), out) << in.toStdString();

    rec.discs[0] = audioDisc(1);
    auto w = openCd();
    frmExtract x(host, *w);
    // The list has 80 names, numbered 0 to 79, so 80 means "not found" and is also the answer for
    // an empty text. Upper and lower case are not told apart.
    const std::pair<QString, int> genres[] = {
        {"Classic Rock", 1}, {"Synthpop", 13}, {"Zydeco", 80}, {"Hard Rock", 79}, {"hard rock", 79},
        {"Techno -Industrial", 51}, {"Jazz Funk", 29}, {"", 80},
    };
    for (const auto &[text, index] : genres)
        EXPECT_EQ(x.GetListNumber(text), index) << text.toStdString();
    EXPECT_EQ(frmExtract::genreNames().size(), 80);

    // A genre that is not in the list stays as typed.
    G.CurrentAlbum = "A";
    G.CurrentGenre = "Zydeco";
    // Shown without a modal run, so no scripted step is needed. The box then holds the typed text
    // with index -1, not the 80 that GetListNumber() gives for it.
    x.show();
    EXPECT_EQ(x.cboGenre->currentText(), "Zydeco");
    EXPECT_EQ(x.cboGenre->currentIndex(), -1);
}
