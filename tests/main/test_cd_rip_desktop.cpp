// Rips through the real windows on a desktop with a window manager: nothing answers the
// modal windows but clicks, so the CD window is activated by the window manager as the
// extraction window goes, exactly as on a user's machine. Repeated so that a race shows.
#include "common/Deadlines.h"
#include "CdRipShell.h"
#include "cd/frmExtract.h"
#include "cd/frmRipCD.h"
#include "common/CdImages.h"
#include "common/CddbTestServer.h"
#include "common/MediaFixtures.h"
#include "platform/Wait.h"

#include <QApplication>
#include <QDirIterator>
#include <QTimer>

namespace {

struct CdRipDesktop : CdRipShell {
    TestDir discs;
    std::optional<CdDriveList> drive;
    std::unique_ptr<CddbTestServer> cddb;

    void SetUp() override
    {
        CdRipShell::SetUp();
        platform::setModalHandler({}); // the windows run their own modal loops
    }
    void TearDown() override
    {
        CdRipShell::TearDown();
        qputenv("WAVELORN_CDDB_SERVER", "off");
    }
};

// Clicks through whichever modal window is up, one step at a time, from timers, so
// that each window's own loop runs as it would for a user.
struct Clicker : QObject {
    QTimer poll;
    enum { Disc, Lookup, Extract, Go, Done } stage = Disc;
    QStringList seen;

    Clicker()
    {
        poll.setInterval(30);
        connect(&poll, &QTimer::timeout, this, &Clicker::step);
        poll.start();
    }
    static void clickLater(QWidget *button)
    {
        QPointer<QWidget> b(button);
        QTimer::singleShot(0, [b] {
            if (b)
                QTest::mouseClick(b, Qt::LeftButton);
        });
    }
    void step()
    {
        QWidget *top = QApplication::activeModalWidget();
        if (!top)
            return;
        if (auto *cd = qobject_cast<frmRipCD *>(top)) {
            if (stage == Disc && G.flgCDReady && cd->rowCount() > 0) {
                stage = Lookup;
                clickLater(cd->cmdCDDB);
            } else if (stage == Lookup && cd->PanelFolder->isVisible()) {
                stage = Extract;
                QTest::mouseClick(cd->cmdAuto, Qt::LeftButton);
                QTest::mouseClick(cd->Command1, Qt::LeftButton);
                clickLater(cd->cmdExtract);
            }
        } else if (auto *ex = qobject_cast<frmExtract *>(top)) {
            if (stage == Extract && ex->cmdGo->isEnabled()) {
                stage = Go;
                clickLater(ex->cmdGo);
            }
        } else if (!seen.contains(top->metaObject()->className())) {
            seen << top->metaObject()->className();
        }
    }
};

} // namespace

TEST_F(CdRipDesktop, EveryRipFromTheCdButtonIsConvertedAndTagged)
{
    const CdDiscImage disc = CdDiscImage::audio(2, 1);
    drive.emplace(QStringList{disc.write(discs.path(), "disc")});
    cddb = std::make_unique<CddbTestServer>(CddbTestServer::Protocol::Cddbp);
    cddb->entry = CddbTestServer::makeEntry(disc.cddbDiscIdText(), "Band", "Album", "2001", "Rock", {"One", "Two"});
    qputenv("WAVELORN_CDDB_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(cddb->port()));
    start();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), kHangMs));

    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE("rip " + std::to_string(round));
        G.RipFolderMode = 2;
        const int before = batches;
        Clicker clicker;
        bool returned = false;
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(w->BtnCD, Qt::LeftButton);   // returns once the rip is converted
            returned = true;
        });
        ASSERT_TRUE(platform::waitUntil([&] { return returned; }, 60000))
            << "stage " << int(clicker.stage) << " windows " << clicker.seen.join(' ').toStdString();
        EXPECT_EQ(batches, before + 1) << questions.join('\n').toStdString();

        QStringList mp3s;
        QDirIterator it(media.path(), {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            mp3s << it.next();
        mp3s.sort();
        ASSERT_EQ(mp3s.size(), 2) << mp3s.join('\n').toStdString();
        EXPECT_TRUE(mp3s[0].endsWith("01 One.mp3")) << mp3s[0].toStdString();
        EXPECT_TRUE(mp3s[1].endsWith("02 Two.mp3")) << mp3s[1].toStdString();
        const QByteArray tags = media::runPython(
            QStringLiteral("import sys\nfrom mutagen.id3 import ID3\n"
                           "for p in sys.argv[1:]:\n t = ID3(p)\n print(t['TIT2'].text[0], t['TALB'].text[0])\n"),
            mp3s);
        EXPECT_EQ(tags, "One Album\nTwo Album\n");
        EXPECT_TRUE(QDir(app.file("Temp")).entryList({QStringLiteral("*.wav")}, QDir::Files).isEmpty());
        for (const QString &f : mp3s)
            QFile::remove(f);
    }
}
