// How the CD window and the extraction window look: pictures grabbed (written to
// WAVELORN_SHOTS when set) and checked for what a person would notice first:
// nothing cut off, nothing outside its window.
//   WAVELORN_SHOTS=/tmp/shots QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/cd_look_tests
#include "CdWindowFixture.h"
#include "cd/frmCover.h"
#include "cd/frmFullSize.h"
#include "cd/frmMoreInfo.h"
#include "cd/frmSplit.h"
#include "widgets/PictureButton.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QSet>
#include <QTreeWidget>

namespace {

// Grabs the widget into an image and fails the test when the grab comes out empty. The file is
// written only if WAVELORN_SHOTS names a folder, which has to exist already because QImage::save()
// does not create one.
void save(QWidget &w, const QString &name)
{
    const QString folder = qEnvironmentVariable("WAVELORN_SHOTS");
    const QImage shot = w.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (!folder.isEmpty())
        shot.save(folder + '/' + name);
}

// Every shown control lies inside its parent, and captions fit their buttons.
void expectTidy(QWidget &window)
{
    // findChildren() searches the whole tree below the window, so nested controls come through
    // this loop too.
    for (QWidget *w : window.findChildren<QWidget *>()) {
        // isVisibleTo() asks whether the control would show once the window does, so the check
        // also works on a form that has not been shown.
        if (!w->isVisibleTo(&window) || !w->parentWidget() || w->inherits("PictureViewer"))
            continue; // the picture control stands outside the visible area on purpose
        // Qt lays out the inner parts of scroll areas, combo boxes, headers and scroll bars
        // itself, and may place them beyond their parent's edge.
        if (w->parentWidget()->inherits("QAbstractScrollArea") || w->parentWidget()->inherits("QComboBox") ||
            w->inherits("QHeaderView") || w->inherits("QScrollBar") || w->parentWidget()->inherits("QScrollBar"))
            continue;
        // The bounds test covers children and grandchildren of the window. geometry() is in the
        // parent's coordinates, so it is compared with the parent's own rect(), which starts at
        // 0,0.
        if (w->parentWidget() == &window || w->parentWidget()->parentWidget() == &window)
            EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
                << w->metaObject()->className() << " " << w->objectName().toStdString() << " in "
                << w->parentWidget()->objectName().toStdString();
        // Buttons with no caption or a single character are skipped. Two pixels of slack are
        // allowed: a hint of 82 passes on a button 80 wide, 83 fails.
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty() && b->text().size() > 1)
            EXPECT_LE(b->sizeHint().width(), b->width() + 2) << b->text().toStdString();
    }
}

} // namespace

TEST_F(CdWindows, LookOfTheCdWindow)
{
    ScriptedRecorder::Disc disc;
    const QStringList titles = {"Morning Light", "Harbour Song", "The Long Road (Live)", "Paper Moon", "Nine Lives",
                                "Quiet Water", "Northern Star", "Ashes & Ember", "Glass Houses", "Wild Geese",
                                "Last Train Home", "Goodnight: Reprise"};
    // Track lengths in seconds: 215 is 03:35, and the twelve add up to 2791, or 46:31.
    const int lengths[] = {215, 187, 342, 204, 256, 199, 301, 233, 178, 265, 290, 121};
    for (int i = 0; i < 12; ++i) {
        disc.lengths << lengths[i];
        disc.titles << titles[i];
    }
    // The disc goes into the recorder before openCd(), because opening the window reads it and
    // fills the list.
    rec.discs[0] = disc;
    auto w = openCd();
    w->FillNamedTracksList(0);
    G.CurrentAlbum = "Harbour Lights";
    G.CurrentArtist = "The Northern Band";
    w->lblAlbumName->setText(G.CurrentAlbum);
    w->lblArtist->setText(G.CurrentArtist);
    w->Command1_Click();
    // Rows count from 1, so this unticks "The Long Road (Live)" and the picture shows both ticked
    // and empty boxes.
    w->setTicked(3, false);
    w->Timer1_Timer();
    EXPECT_EQ(w->rowCount(), 12);
    expectTidy(*w);
    save(*w, "cd-window.png");

    w->Suggest();
    expectTidy(*w);
    save(*w, "cd-window-folder-panel.png");

    // Status 1 means no disc. It is set before a second window opens, so that window starts out
    // waiting; its timer handlers are called directly instead of letting time pass.
    rec.status[0] = 1;
    auto waiting = openCd();
    waiting->tmrGetCD_Timer();
    waiting->Timer1_Timer();
    EXPECT_TRUE(waiting->PanelWaiting->isVisible());
    expectTidy(*waiting);
    save(*waiting, "cd-window-waiting.png");
}

TEST_F(CdWindows, LookOfTheExtractionWindow)
{
    rec.discs[0] = audioDisc(12);
    G.SaveFormatName = "MP3";
    G.flgNormalise = 1;
    auto w = openCd();
    // The cover flag, album and track names are set after openCd(), since loading the window
    // clears them.
    G.flgCoverReady = 1; // a cover came with the names: offered for MP3
    G.CurrentAlbum = "Harbour Lights";
    G.CurrentArtist = "The Northern Band";
    G.CurrentYear = "2004";
    G.CurrentGenre = "Folk";
    G.flgCDDBNames = 1;
    for (int i = 1; i <= 12; ++i)
        G.TrackNames[i] = QStringLiteral("Song number %1").arg(i);
    w->Command1_Click();
    // The script stands in for the user and must be queued before cmdExtract_Click() opens the
    // dialog that it drives.
    script.push_back([this](QDialog *d) {
        auto *x = qobject_cast<frmExtract *>(d);
        expectTidy(*x);
        save(*x, "extract-before-go.png");
        x->cmdGo_Click();
        // Two finished tracks put the third one in work, so the panel reads "03 / 12" and the 42
        // percent reported next belongs to track 3.
        finishRip();
        finishRip();
        events.RipProgress(0, 0, 42);
        EXPECT_EQ(x->prgTrack->value(), 42);
        EXPECT_EQ(x->lblTrackProg->text(), "42%");
        EXPECT_EQ(x->sbrPanel1->text(), "03 / 12");
        expectTidy(*x);
        save(*x, "extract-mid-rip.png");
        x->cmdCancel_Click();
        return x->result();
    });
    w->cmdExtract_Click();
}

TEST_F(CdWindows, LookOfTheSmallWindows)
{
    ScriptedRecorder::Disc disc = audioDisc(12);
    for (int i = 1; i <= 12; ++i)
        disc.titles << QStringLiteral("Song number %1").arg(i);
    rec.discs[0] = disc;
    auto cd = openCd();
    cd->FillNamedTracksList(0);
    G.CurrentAlbum = "Harbour Lights";
    G.CurrentArtist = "The Northern Band";

    frmMoreInfo more;
    const QStringList filled = {"Anna Berg", "The Harbour Players", "Carl Dahl", "", "Eva Lind", "", "", "",
                                "", "", "(c) 2004 Harbour Records", "Harbour Records", "", "", "", "eng"};
    // The text fields count from 1 and the list from 0, so "Anna Berg" lands in field 1 and "eng"
    // in field 16.
    for (int i = 0; i < filled.size(); ++i)
        more.txtMoreInfo[size_t(i + 1)]->setText(filled[i]);
    more.txtMoreInfo[24]->setText("Wavelorn");
    expectTidy(more);
    save(more, "more-info.png");

    frmSplit split;
    expectTidy(split);
    save(split, "split.png");

    // An album picture: a gradient with a ring, so scaling and placing show.
    QImage picture(300, 300, QImage::Format_RGB32);
    {
        // The painter lives in its own block so that it has finished with the image before
        // anything copies it. The ring's outer edge is 96 from the centre, the radius of 90 plus
        // half the pen, well inside the 300 pixels.
        QPainter p(&picture);
        QLinearGradient g(0, 0, 300, 300);
        g.setColorAt(0, QColor(30, 60, 120));
        g.setColorAt(1, QColor(230, 170, 60));
        p.fillRect(picture.rect(), g);
        p.setPen(QPen(Qt::white, 12));
        p.drawEllipse(QPoint(150, 150), 90, 90);
    }
    {
        // Built before the album picture is set, so this shot shows the form without one.
        frmCover plain;
        expectTidy(plain);
        save(plain, "cover-default.png");
    }
    // The picture must be set before the next two forms are built, as neither is handed it
    // directly.
    cd->setAlbumPicture(picture);
    cd->cmdFullSize->setEnabled(true);
    frmFullSize full;   // its picture starts two pixels left of the window, as drawn
    save(full, "full-size.png");
    frmCover cover;
    expectTidy(cover);
    save(cover, "cover-picture.png");
}
