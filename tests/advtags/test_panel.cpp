// The tag panel: the Advanced rows laid out for the file's ID3v2 revision, the scroll
// range with the last step on the bottom edge, and the fields greyed or not.
#include "AdvTagsFixture.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>

namespace {

int topTwips(QWidget *w) { return w->y() * 15; }

} // namespace

TEST_F(AdvTags, AdvancedRowsFollowTheRevisionAndTheLastStepShowsTheBottomRow)
{
    file("v22.mp3", adv::mp3(2, fx::text(2, "TT2", "Old")));
    file("v23.mp3", adv::mp3(3, fx::text(3, "TIT2", "New")));
    file("v24.mp3", adv::mp3(4, fx::text(4, "TIT2", "Newer")));
    open(music.path());
    QScrollBar *bar = w->VScroll1;

    // Loaded while the Basic tab shows: nothing is laid out yet.
    click("v22.mp3");
    EXPECT_EQ(G.ID3Revision, 2);
    EXPECT_EQ(bar->maximum(), 29);
    EXPECT_FALSE(w->txtFileOwner->isHidden());

    struct Layout {
        const char *file;
        int revision;
        int maximum;
        int frameHeight;
        bool fourRows;
        int publisher, isrc, commercial, publisherURL, bottomRow;
    } layouts[] = {
        {"v22.mp3", 2, 16, 8385, false, 3960, 4320, 5040, 7200, 8040},
        {"v23.mp3", 3, 20, 9825, true, 4320, 5400, 6120, 8640, 9480},
        {"v22.mp3", 2, 16, 8385, false, 3960, 4320, 5040, 7200, 8040},
        {"v24.mp3", 4, 20, 9825, true, 4320, 5400, 6120, 8640, 9480},
    };
    w->TabStrip1->setCurrentIndex(1);   // the switch lays out the file in hand (v2.2)
    for (const Layout &l : layouts) {
        click(QString::fromLatin1(l.file));
        EXPECT_EQ(G.ID3Revision, l.revision);
        EXPECT_EQ(bar->maximum(), l.maximum) << l.file;
        EXPECT_EQ(w->frame3HeightTwips(), l.frameHeight);
        for (QWidget *row : {static_cast<QWidget *>(w->txtFileOwner), static_cast<QWidget *>(w->txtInternetRadioStationName),
                             static_cast<QWidget *>(w->txtInternetRadioStationOwner), static_cast<QWidget *>(w->txtPaymentURL),
                             w->Frame3->findChild<QWidget *>("Label27"), w->Frame3->findChild<QWidget *>("Label22")})
            EXPECT_EQ(!row->isHidden(), l.fourRows) << row->objectName().toStdString();
        EXPECT_EQ(topTwips(w->txtCopyright), 3600);   // rows above never move
        EXPECT_EQ(topTwips(w->txtPublisher), l.publisher);
        EXPECT_EQ(topTwips(w->txtISRC), l.isrc);
        EXPECT_EQ(topTwips(w->txtCommercialInfo), l.commercial);
        EXPECT_EQ(topTwips(w->txtPublisherURL), l.publisherURL);
        EXPECT_EQ(topTwips(w->txtBPM), l.bottomRow);
        EXPECT_EQ(topTwips(w->Frame3->findChild<QWidget *>("Label19")), l.bottomRow + 45);

        // Each step moves one row; the last puts the bottom edge on the panel's.
        bar->setValue(3);
        EXPECT_EQ(topTwips(w->Frame3), -3 * 360);
        bar->setValue(l.maximum - 1);
        EXPECT_EQ(topTwips(w->Frame3), -(l.maximum - 1) * 360);
        bar->setValue(l.maximum);
        EXPECT_EQ(topTwips(w->Frame3) + l.frameHeight, 2655);
        EXPECT_EQ(w->Frame3->width() * 15, 9000);
    }
    // Coming down from 20 the scroll bar brings its value to 16.
    bar->setValue(20);
    click("v22.mp3");
    EXPECT_EQ(bar->value(), 16);
    EXPECT_EQ(topTwips(w->Frame3) + 8385, 2655);

    // Files of one revision one after another move nothing.
    const int before = topTwips(w->txtPublisherURL);
    click("v22.mp3");
    EXPECT_EQ(topTwips(w->txtPublisherURL), before);

    // A new listing takes revision 3 and shows all rows again.
    TestDir empty;
    w->LoadFolder(empty.path());
    EXPECT_EQ(topTwips(w->txtPublisherURL), 8640);
    EXPECT_EQ(frmMain::NextWholeNumber(19.9167), 20.9167);
    EXPECT_EQ(frmMain::NextWholeNumber(-2.5), -1.5);
    EXPECT_EQ(frmMain::NextWholeNumber(16), 16);
}

TEST_F(AdvTags, FieldsGreyOutWithoutRowsAndKeepTheirColoursOnARepeat)
{
    file("a.mp3", adv::mp3(3, fx::text(3, "TIT2", "A")));
    open(music.path());
    const QColor on = w->palette().color(QPalette::Base), off = w->palette().color(QPalette::Button);
    ASSERT_NE(on, off);
    QWidget *const sample[] = {w->txtTitle, w->cmbGenre, w->txtTracksTotal, w->txtComments, w->txtArtistURL,
                               w->cmbKey, w->txtDiscsTotal};
    for (QWidget *c : sample) {
        EXPECT_TRUE(c->isEnabled());
        EXPECT_EQ(c->palette().color(QPalette::Base), on);
    }
    w->EnableTagFields(false);
    for (QWidget *c : sample) {
        EXPECT_FALSE(c->isEnabled());
        EXPECT_EQ(c->palette().color(QPalette::Base), off);
    }
    // A control already in the wanted state keeps whatever colour it has.
    QPalette pal = w->txtTitle->palette();
    pal.setColor(QPalette::Base, Qt::red);
    w->txtTitle->setPalette(pal);
    w->EnableTagFields(false);
    EXPECT_EQ(w->txtTitle->palette().color(QPalette::Base), QColor(Qt::red));
    EXPECT_TRUE(w->Command2->isEnabled());   // the buttons are not these fields
}
