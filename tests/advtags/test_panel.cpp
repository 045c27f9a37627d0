// The tag panel: the Advanced rows laid out for the file's ID3v2 revision, the scroll
// range with the last step on the bottom edge, and the fields greyed or not.
#include "AdvTagsFixture.h"
#include "common/SlowFiles.h"
#include "common/FailingFiles.h"
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <cstring>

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
    settle();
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

TEST_F(AdvTags, TheListingIsReadAsideAndAPipeIsPassedOver)
{
    file("a.mp3", adv::mp3(3, fx::text(3, "TIT2", "A")));
    ASSERT_TRUE(slowfiles::makePipe(music.file("pipe.mp3")));
    {
        // A listing whose read never ends: the window answers, and closing ends it.
        slowfiles::HeldWork held;
        platform::Worker::holdWork(true);
        store(QStringLiteral("MP3s/Directory"), music.path());
        w = std::make_unique<frmMain>();
        w->Timer1_Timer();
        EXPECT_TRUE(w->reading());
        EXPECT_TRUE(slowfiles::loopGoesOn(w.get()));
        EXPECT_TRUE(w->Command1->isEnabled());   // another folder can be chosen meanwhile
        EXPECT_EQ(rows()->rowCount(), 0);
        w->close();
        EXPECT_TRUE(slowfiles::workersEnded());
    }
    // The pipe is no track: the listing ends without it.
    open(music.path());
    EXPECT_EQ(column(0), QStringList({"a.mp3"}));
    EXPECT_EQ(w->txtTitle->text(), "A");
}

TEST_F(AdvTags, ARowNotReadWholeShowsNothingAndIsNotSaved)
{
    const QByteArray bytesB = adv::mp3(3, fx::text(3, "TIT2", "B"));
    file("a.mp3", adv::mp3(3, fx::text(3, "TIT2", "A")));
    const QString b = file("b.mp3", bytesB);
    open(music.path());
    ASSERT_EQ(w->txtTitle->text(), "A");

    slowfiles::HeldWork held;
    platform::Worker::holdWork(true);
    w->ListView1->selectRow(rowOf("b.mp3"));
    w->ListView1_ItemClick();
    EXPECT_TRUE(w->reading());
    EXPECT_TRUE(slowfiles::loopGoesOn(w.get()));
    // Nothing of a's read stands for b: the panel is empty and greyed.
    EXPECT_EQ(w->txtTitle->text(), "");
    EXPECT_FALSE(w->txtTitle->isEnabled());
    w->txtTitle->setText("typed");
    w->Command2_Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Update File|")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("its tags are still being read")) << messages[0].toStdString();
    QFile f(b);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytesB);

    // Another row can be selected: b's read is dropped, a's comes in once let go.
    w->ListView1->selectRow(rowOf("a.mp3"));
    w->ListView1_ItemClick();
    platform::Worker::holdWork(false);
    settle();
    EXPECT_EQ(w->txtTitle->text(), "A");
    EXPECT_TRUE(w->txtTitle->isEnabled());
    EXPECT_TRUE(slowfiles::workersEnded());

    // A file that turns out not to be one by the time it is read: the panel stays
    // empty, the user is told why, and Save refuses with that reason.
    platform::Worker::holdWork(true);
    w->ListView1->selectRow(rowOf("b.mp3"));
    w->ListView1_ItemClick();
    ASSERT_TRUE(QFile::remove(b));
    ASSERT_TRUE(QDir(music.path()).mkdir("b.mp3"));
    platform::Worker::holdWork(false);
    settle();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], "Read File|Could not read the tags of " + b + ": it is not a file.");
    EXPECT_EQ(w->txtTitle->text(), "");
    EXPECT_FALSE(w->txtTitle->isEnabled());
    w->Command2_Click();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages[2].contains("its tags could not be read (it is not a file)")) << messages[2].toStdString();
    ASSERT_TRUE(QDir(music.path()).rmdir("b.mp3"));
    fx::writeFile(b, bytesB);

    // A file whose reads fail part way (a share that answers with errors) or whose
    // open fails (an I/O error, rights taken away for a moment): what the read
    // left is not its tag, so nothing is shown, its row says so, and Save refuses.
    // Nor does a Save go on when the file fails only then: the reason is the real one.
    for (const fx::Failing how : fx::everyFailing) {
        SCOPED_TRACE(fx::failingName(how));
        messages.clear();
        const QString reason = how == fx::Failing::Reads       ? "the file could not be read"
                               : how == fx::Failing::OpenEIO ? "the file could not be read: " + QString::fromLocal8Bit(strerror(EIO))
                                                             : "the file could not be read: " + QString::fromLocal8Bit(strerror(EACCES));
        {
            fx::FailingFile failing(b, how);
            open(music.path());
            EXPECT_EQ(column(1).value(rowOf("b.mp3")), "(the file could not be read)");
            messages.clear();
            w->ListView1->selectRow(rowOf("b.mp3"));
            w->ListView1_ItemClick();
            settle();
        }
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0], "Read File|Could not read the tags of " + b + ": " + reason + ".");
        EXPECT_FALSE(w->txtTitle->isEnabled());
        w->txtTitle->setText("typed");
        w->Command2_Click();
        ASSERT_EQ(messages.size(), 2);
        EXPECT_TRUE(messages[1].contains("its tags could not be read (" + reason + ")")) << messages[1].toStdString();
        EXPECT_EQ(fx::sha1(fx::readFile(b)), fx::sha1(bytesB));

        click("b.mp3");
        ASSERT_EQ(w->txtTitle->text(), "B");
        w->txtTitle->setText("typed");
        {
            fx::FailingFile failing(b, how);
            w->Command2_Click();
        }
        ASSERT_EQ(messages.size(), 3);
        EXPECT_TRUE(messages[2].contains("Why: the file could not be read. The file is left as it was."))
            << messages[2].toStdString();
        EXPECT_EQ(fx::sha1(fx::readFile(b)), fx::sha1(bytesB));
    }

    // Closing ends a read under way.
    platform::Worker::holdWork(true);
    w->ListView1->selectRow(rowOf("b.mp3"));
    w->ListView1_ItemClick();
    EXPECT_TRUE(w->reading());
    w->close();
    EXPECT_TRUE(slowfiles::workersEnded());
}
