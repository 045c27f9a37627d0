// The small windows around the CD window: the extra tag fields, the title-split
// question, the picture at full size, and the cover insert with its print.
#include "CdWindowFixture.h"
#include "cd/frmCover.h"
#include "cd/frmFullSize.h"
#include "cd/frmMoreInfo.h"
#include "cd/frmSplit.h"
#include "core/Settings.h"
#include "widgets/PictureButton.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

// Drives four small dialogs and checks what they leave in the shared values in G, on screen and on
// paper. cdWith puts a made disc into the recorder, opens the CD window over it and fills its
// track list; the tests whose dialog takes a count, titles or a picture from that window call it
// before they build the dialog. G outlives each dialog, so a test sets the fields it depends on
// first and reads the results back after a click. Static members of frmMoreInfo and frmCover
// outlive the dialogs as well and are reset or put back by hand.
struct SmallWindows : CdWindows {
    std::unique_ptr<frmRipCD> cd;
    // A CD window with n tracks titled "Song i" (its list column "NN Song i").
    frmRipCD &cdWith(int n)
    {
        rec.discs[0] = audioDisc(n);
        for (int i = 1; i <= n; ++i)
            rec.discs[0].titles << QStringLiteral("Song %1").arg(i);
        cd = openCd();
        cd->FillNamedTracksList(0);
        // The reference stays valid until the next cdWith or TearDown, since cd owns the window.
        return *cd;
    }
    void TearDown() override
    {
        // The window has to go before the base class tears down; left to the member's destructor,
        // it would outlive CdWindows::TearDown.
        cd.reset();
        // The path is static, so the one set by the print test would otherwise reach later tests.
        frmCover::printToFile.clear();
        CdWindows::TearDown();
    }
};

// --- frmMoreInfo

TEST_F(SmallWindows, MoreInfoButtons)
{
    struct Case {
        const char *what;
        QStringList steps;              // "i=text" types into box i, else a button
        QStringList moreInfo, saved;    // slots 0 and 1 after the window
        QStringList boxes;              // boxes 0 and 1 before it closed
    };
    // The window opens with box 0 at the track count, here 3, and box 1 empty, whatever G.MoreInfo
    // held. Copy takes the count along, so 12 comes back after Clear, while Recover brings "Old"
    // but leaves 3 in place of the saved 7.
    const Case cases[] = {
        {"Done with only the count keeps the saved set", {"Done"}, {"3", ""}, {"7", "Old"}, {"3", ""}},
        {"Done with a field replaces the saved set", {"1=Bach", "Done"}, {"3", "Bach"}, {"3", "Bach"}, {"3", "Bach"}},
        {"Cancel empties the fields of the rip", {"1=Bach", "Cancel"}, {"", ""}, {"7", "Old"}, {"3", "Bach"}},
        {"the close box leaves them", {"1=Bach", "Close"}, {"x", "y"}, {"7", "Old"}, {"3", "Bach"}},
        {"Paste before a Copy empties every box", {"1=Bach", "Paste", "Done"}, {"", ""}, {"7", "Old"}, {"", ""}},
        {"Copy, Clear, Paste", {"0=12", "1=Bach", "Copy", "Clear", "Paste", "Done"}, {"12", "Bach"}, {"12", "Bach"},
         {"12", "Bach"}},
        {"Recover Last keeps the count", {"Recover", "Done"}, {"3", "Old"}, {"3", "Old"}, {"3", "Old"}},
        {"Clear", {"1=Bach", "Clear", "Done"}, {"", ""}, {"7", "Old"}, {"", ""}},
    };
    cdWith(3);
    for (const Case &c : cases) {
        // The copied set outlives a window, so it is emptied for each row; the row that pastes
        // before a Copy depends on it.
        frmMoreInfo::MoreInfoCopy.fill(QString());
        G.MoreInfo.fill(QString());
        // Only the close box row expects x and y back, which tells leaving the fields alone from
        // emptying them as Cancel does.
        G.MoreInfo[0] = "x";
        G.MoreInfo[1] = "y";
        G.MoreInfoSaved.fill(QString());
        G.MoreInfoSaved[0] = "7";
        G.MoreInfoSaved[1] = "Old";
        frmMoreInfo w;
        w.show();
        QStringList boxes;
        for (const QString &step : c.steps) {
            // "1=Bach" puts Bach into box 1; the text is all that follows the first equals sign.
            if (step.contains('=')) {
                w.txtMoreInfo[size_t(step.section('=', 0, 0).toInt())]->setText(step.section('=', 1));
                continue;
            }
            // Read again before each button, so the values that remain are those just before the
            // last step. In the Copy, Clear, Paste row that is after Paste: 12 and Bach.
            boxes = QStringList{w.txtMoreInfo[0]->text(), w.txtMoreInfo[1]->text()};
            PictureButton *b = step == "Done"      ? w.cmdDone
                               : step == "Cancel"  ? w.SSCommand1
                               : step == "Copy"    ? w.cmdCopy
                               : step == "Paste"   ? w.cmdPaste
                               : step == "Recover" ? w.cmdRecover
                               : step == "Clear"   ? w.SSCommand4
                                                   : nullptr;
            // "Close" has no button and goes to reject(), which QDialog also runs for its close
            // box. A misspelt step would land here too.
            if (b)
                QTest::mouseClick(b, Qt::LeftButton);
            else
                w.reject();
        }
        EXPECT_EQ((QStringList{G.MoreInfo[0], G.MoreInfo[1]}), c.moreInfo) << c.what;
        EXPECT_EQ((QStringList{G.MoreInfoSaved[0], G.MoreInfoSaved[1]}), c.saved) << c.what;
        EXPECT_EQ(boxes, c.boxes) << c.what;
        EXPECT_FALSE(w.isVisible()) << c.what;
    }
}

TEST_F(SmallWindows, MoreInfoRecoversTheLastSetAfterARestart)
{
    // Eleven tracks give a count that differs from the saved "field 0", so box 0 shows which of
    // the two won.
    cdWith(11);
    for (int i = 0; i < frmMoreInfo::Fields; ++i)
        G.MoreInfoSaved[size_t(i)] = QStringLiteral("field %1").arg(i);
    G.MoreInfoSaved[5] = QString(10000, 'L');   // a long text survives as it stands
    ASSERT_TRUE(settings::writeMoreInfo(G, app.path()));
    // Fresh values stand for the restart: what Recover finds afterwards can only have come through
    // the file. AppPath is lost with the rest and is set again.
    G = ProgramValues();
    G.AppPath = app.path();
    settings::readMoreInfo(G, app.path());
    frmMoreInfo w;
    EXPECT_EQ(w.txtMoreInfo[0]->text(), "11");
    for (int i = 1; i < frmMoreInfo::Fields; ++i)
        EXPECT_EQ(w.txtMoreInfo[size_t(i)]->text(), "") << i;
    w.cmdRecover_Click();
    EXPECT_EQ(w.txtMoreInfo[0]->text(), "11");
    EXPECT_EQ(w.txtMoreInfo[24]->text(), "field 24");
    // QLineEdit holds up to 32767 characters by default, so 10000 fit without being cut.
    EXPECT_EQ(w.txtMoreInfo[5]->text().size(), 10000);
    w.cmdDone_Click();
    EXPECT_EQ(G.MoreInfo[0], "11");
    EXPECT_EQ(G.MoreInfo[24], "field 24");
}

// --- frmSplit

TEST_F(SmallWindows, SplitAnswersAndHasNoOtherWayOut)
{
    for (int option = 0; option < 3; ++option) {
        // The answers run from 1 to 3, so 0 cannot be mistaken for one of them.
        G.TitleSplitChoice = 0;
        frmSplit w;
        w.show();
        EXPECT_TRUE(w.optAction[0]->isChecked());
        // A plain QDialog closes on Escape; this one must stay open until OK.
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_TRUE(w.isVisible());
        w.optAction[size_t(option)]->setChecked(true);
        QTest::mouseClick(w.cmdOK, Qt::LeftButton);
        EXPECT_EQ(G.TitleSplitChoice, option + 1);
        EXPECT_FALSE(w.isVisible());
    }
}

// --- frmFullSize

TEST_F(SmallWindows, FullSizeTakesThePicturesSize)
{
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    cdWith(2).setAlbumPicture(picture);
    frmFullSize w;   // the CD window's picture
    // A pixel is 15 twips: 400 pixels make 6000 and 300 make 4500. The extra 600 twips are the 40
    // pixel strip above the picture, hence a window 340 high.
    EXPECT_EQ(w.widthTwips(), 6000);
    EXPECT_EQ(w.heightTwips(), 4500 + 600);
    EXPECT_EQ(w.size(), QSize(400, 340));
    EXPECT_EQ(w.Image1->pixmap().size(), QSize(400, 300));
    // The Close button stands in the middle of the top strip.
    EXPECT_EQ(w.cmdClose->x(), (400 - w.cmdClose->width()) / 2);
    EXPECT_LT(w.cmdClose->geometry().bottom(), 34);
    QTest::mouseClick(w.cmdClose, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);

    // A picture larger than the screen scrolls in a window that fits it.
    QImage huge(4000, 3000, QImage::Format_RGB32);
    huge.fill(Qt::gray);
    frmFullSize big(huge);
    const QSize screen = big.screen()->availableGeometry().size();
    // The width in twips still tells the picture's full size, 4000 times 15, although the window
    // itself is held to the screen.
    EXPECT_EQ(big.widthTwips(), 60000);
    EXPECT_LE(big.width(), screen.width());
    EXPECT_LE(big.height(), screen.height());
    EXPECT_EQ(big.Image1->size(), QSize(4000, 3000));
}

// --- frmCover

TEST_F(SmallWindows, CoverTitlesStandInTheMiddleOfTheSquare)
{
    // The count falls to 0 at 24 tracks and stays there; 25 and 30 check that it never turns
    // negative.
    const struct { int tracks, lines; } cases[] = {{0, 12}, {1, 12}, {10, 8}, {12, 6}, {23, 1}, {24, 0}, {25, 0}, {30, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(frmCover::leadingLines(c.tracks), c.lines) << c.tracks;

    cdWith(12);
    G.CurrentAlbum = "The Album";
    G.CurrentArtist = "The Band";
    frmCover w;
    // Twelve tracks are led by six empty lines, as in the table above. The titles come without the
    // number the list puts before them: "01 Song 1" becomes "Song 1".
    QString want = QString(6, '\n') + "The Album\nThe Band\n\n";
    for (int i = 1; i <= 12; ++i)
        want += QStringLiteral("Song %1\n").arg(i);
    EXPECT_EQ(w.lblTitles->text(), want);

    // Various artists: each line names the track's artist first.
    G.flgVariousArtists = 1;
    // Track artists are counted from 1, so the first list line takes entry 1.
    G.TrackArtists[1] = "Ann";
    G.TrackArtists[2] = "Bob";
    EXPECT_EQ(frmCover::titleLines({"01 First", "02 Second"}),
              QString(12, '\n') + "The Album\nThe Band\n\nAnn / First\nBob / Second\n");
}

TEST_F(SmallWindows, CoverShowsThePictureOrTheNamesOverTheDefault)
{
    frmRipCD &c = cdWith(3);
    // The markup shows whether a label takes names literally; QLabel's default format would turn
    // this one into bold text.
    G.CurrentAlbum = "<b>Album</b>";
    G.CurrentArtist = "Artist";
    {
        frmCover w;
        w.show();
        EXPECT_EQ(w.coverPicture(), frmCover::defaultCover());
        EXPECT_TRUE(w.lblAlbumTitle->isVisible());
        EXPECT_EQ(w.lblAlbumTitle->text(), "<b>Album</b>");
        EXPECT_EQ(w.lblAlbumTitle->textFormat(), Qt::PlainText);
        EXPECT_EQ(w.lblTitles->textFormat(), Qt::PlainText);
        EXPECT_EQ(w.lblArtist->text(), "Artist");
    }
    QImage picture(200, 200, QImage::Format_RGB32);
    picture.fill(Qt::red);
    c.setAlbumPicture(picture);
    c.cmdFullSize->setEnabled(true);
    frmCover w;
    w.show();
    // QImage compares by content, so an equal copy passes as well.
    EXPECT_EQ(w.coverPicture(), picture);
    EXPECT_FALSE(w.lblAlbumTitle->isVisible());
    EXPECT_FALSE(w.lblArtist->isVisible());
}

TEST_F(SmallWindows, CoverWithoutAPrinterSaysSoAndCanPrintLater)
{
    auto keep = frmCover::defaultPrinterName;
    frmCover::defaultPrinterName = [] { return QString(); };
    cdWith(2);
    frmCover w;
    w.show();
    w.cmdPrint_Click();
    // Put back before the ASSERT below, which leaves the test when it fails and would hand the
    // stub to later tests.
    frmCover::defaultPrinterName = keep;
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Print CD Cover|No printer is set up")) << messages[0].toStdString();
    EXPECT_TRUE(w.cmdPrint->isEnabled());
    EXPECT_TRUE(w.cmdPrint->isVisible());
}

namespace {

// The bounding box of every pixel darker than paper.
QRect inked(const QImage &page)
{
    // The bounds start inside out, so the first dark pixel sets all four. If there is none, right
    // stays -1 and the result is a null rectangle.
    int left = page.width(), right = -1, top = page.height(), bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
        // Reading a row as QRgb needs 32 bits a pixel, so the caller converts the page to RGB32
        // first.
        const QRgb *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            if (qRed(line[x]) < 245 || qGreen(line[x]) < 245 || qBlue(line[x]) < 245) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

TEST_F(SmallWindows, CoverPrintsTwoSquaresOfTwelveCentimetresOnALandscapePage)
{
    cdWith(12);
    G.CurrentAlbum = "Printed Album";
    G.CurrentArtist = "Printed Artist";
    frmCover w;
    w.show();
    frmCover::printToFile = media.file("cover.pdf");
    w.cmdPrint_Click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_FALSE(w.cmdPrint->isEnabled());   // once per opening
    EXPECT_TRUE(w.cmdPrint->isVisible());
    EXPECT_TRUE(w.cmdClose->isVisible());

    // The text reads in order.
    int rc = -1;
    const QString text = QString::fromUtf8(runTool("pdftotext", {media.file("cover.pdf"), "-"}, &rc));
    ASSERT_EQ(rc, 0);
    QStringList order = {"Printed Album", "Printed Artist"};
    for (int i = 1; i <= 12; ++i)
        order << QStringLiteral("Song %1").arg(i);
    // Each search starts where the last text was found, which is what proves the order. "Song 1"
    // also matches inside "Song 10", but the earlier line is met first.
    qsizetype at = 0;
    for (const QString &s : order) {
        const qsizetype found = text.indexOf(s, at);
        EXPECT_GE(found, at) << s.toStdString() << " in\n" << text.toStdString();
        // A missing text gives -1; keeping the old position lets the remaining ones still be
        // searched from there.
        at = qMax(at, found);
    }
    // The line break is needed because "Printed Album" contains "Print" too.
    EXPECT_FALSE(text.contains("Print\n")) << "a button was printed";
    EXPECT_FALSE(text.contains("Close"));

    // At 300 dpi: landscape, the squares 12 cm high and 24 cm wide together (1 mm = 11.8 dots).
    runTool("pdftoppm", {"-r", "300", "-png", "-singlefile", media.file("cover.pdf"), media.file("page")}, &rc);
    ASSERT_EQ(rc, 0);
    const QImage page = QImage(media.file("page.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(page.width(), page.height());
    const QRect box = inked(page);
    // 6795 twips at 1440 to the inch are 4.72 inches, or 119.9 mm, which makes about 1416 dots at
    // 300 dpi. The tolerance below is one millimetre.
    const double side = 6795.0 / 1440.0 * 300.0;
    EXPECT_NEAR(box.height(), side, 11.8) << box.height();
    EXPECT_NEAR(box.width(), 2 * side, 11.8) << box.width();
    // The line between the squares stands in the middle, the full height.
    const int middle = box.left() + int(side);
    // Counts rows, not pixels: the break ends a row at its first dark pixel within six columns of
    // the middle. For a box 1416 high, more than 1345 rows must have one.
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = middle - 6; x <= middle + 6; ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                ++dark;
                break;
            }
    EXPECT_GT(dark, box.height() * 95 / 100);
    // When the variable names a folder, the page is kept there for a look by eye. The folder must
    // exist, as QImage does not create it.
    const QString shots = qEnvironmentVariable("WAVELORN_SHOTS");
    if (!shots.isEmpty())
        page.save(shots + "/cover-printed.png");
}
