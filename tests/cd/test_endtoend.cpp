// One rip from start to end: a disc image in a drive, the real recorder, a CD database
// on 127.0.0.1, the recorder's events wired to the windows as the main window's
// handlers do it.
#include "CdWindowFixture.h"
#include "common/CddbTestServer.h"
#include "discavel/cDiscavel.h"
#include "platform/Wait.h"
#include "recorder/SoundRecorder.h"
#include "widgets/PictureButton.h"

#include <QDir>
#include <QDirIterator>
#include <QTreeWidget>

namespace {

struct RealHost : RipHost {
    explicit RealHost(SoundRecorder *r) : port(soundRecorderPort(r)) {}
    RipRecorder &recorder() override { return *port; }
    std::unique_ptr<RipRecorder> port;
};

// The recorder's CD events to the program's handlers, as the main window connects them.
void wire(SoundRecorder &rec, RipEvents &events)
{
    QObject::connect(&rec, &SoundRecorder::CDDBConnectDone, &events, &RipEvents::CDDBConnectDone);
    QObject::connect(&rec, &SoundRecorder::RipProgress, &events, &RipEvents::RipProgress);
    QObject::connect(&rec, &SoundRecorder::TrackRipped, &events, &RipEvents::TrackRipped);
    QObject::connect(&rec, &SoundRecorder::CDDBQueryDone, &events, &RipEvents::CDDBQueryDone);
    QObject::connect(&rec, &SoundRecorder::CDPictureAvailable, &events, &RipEvents::CDPictureAvailable);
}

// The program's own recorder asking the CD database on 127.0.0.1, its events wired to
// the windows' handlers.
struct RealRecorder {
    RealRecorder(quint16 cddbPort, const QString &cacheFolder)
    {
        CddbServer s;
        s.host = "127.0.0.1";
        s.port = cddbPort;
        s.cacheFolder = cacheFolder;
        rec.setCDDBServer(s);
        wire(rec, events);
    }
    SoundRecorder rec;
    RealHost host{&rec};
    RipEvents events{host};
};

} // namespace

TEST_F(CdWindows, RipADiscEndToEnd)
{
    const CdDiscImage disc({{300, 0, true}, {500, 150}, {420}, {377, 75}});
    drives.reset();
    CdDriveList drive({disc.write(discs.path(), "mixed")});
    CddbTestServer server(CddbTestServer::Protocol::Cddbp);
    server.entry = CddbTestServer::makeEntry(disc.cddbDiscIdText(), "The / Band", "Live (1999).", "1999", "Rock",
                                             {"Data", "Some Artist - First Song", "Second: Song (Live)", "../../Third"});
    RealRecorder real(server.port(), priv.file("cddb"));
    G.RipFolderMode = 2;

    frmRipCD cd(real.host);
    script.push_back([&](QDialog *d) {
        EXPECT_EQ(d, &cd);
        EXPECT_EQ(cd.rowCount(), 4);
        EXPECT_EQ(cd.rowText(1, 5), "Data ");
        // The poll connects; the button then asks for the names.
        EXPECT_TRUE(platform::waitUntil([] { return G.flgCDReady; }, 30000));
        cd.cmdCDDB_Click();
        EXPECT_TRUE(platform::waitUntil([&] { return cd.PanelFolder->isVisible(); }, 30000));
        cd.cmdAuto_Click();
        cd.Command1_Click();
        script.push_back([](QDialog *x) {
            qobject_cast<frmExtract *>(x)->cmdGo_Click();
            EXPECT_TRUE(platform::waitUntil([x] { return !x->isVisible(); }, 60000));
            return x->result();
        });
        cd.cmdExtract_Click();
        return cd.result();
    });
    platform::execModal(&cd);

    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(shown, (QStringList{"frmRipCD", "frmExtract"}));
    EXPECT_EQ(G.flgRipStarted, 1);
    EXPECT_EQ(G.flgRipCancelled, 0);
    EXPECT_EQ(G.CurrentArtist, "The - Band");
    EXPECT_EQ(G.CurrentAlbum, "Live  1999");
    EXPECT_EQ(G.OutputFolder, media.file("The - Band/Live 1999"));
    EXPECT_TRUE(QFileInfo(G.OutputFolder).isDir());
    EXPECT_EQ(server.queries().size(), 1);

    const QStringList names = {"02 Some Artist - First Song.wav", "03 Second  Song  Live.wav", "04 --Third.wav"};
    EXPECT_EQ(QDir(app.file("Temp")).entryList(QDir::Files, QDir::Name), names);
    for (int t = 2; t <= 4; ++t)
        EXPECT_TRUE(wavData(app.file("Temp/" + names[t - 2])) == disc.trackBytes(t)) << "track " << t;
    EXPECT_EQ(G.RipFileNames[2], "02 Some Artist - First Song");
    EXPECT_EQ(G.RipFileNames[4], "04 --Third");
    EXPECT_EQ((QList<int>{G.TrackOfRow[1], G.TrackOfRow[2], G.TrackOfRow[3]}), (QList<int>{2, 3, 4}));
    // The program folder holds only the rip and the cover-search placeholders.
    QDirIterator it(app.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = QDir(app.path()).relativeFilePath(it.next());
        EXPECT_TRUE(f.startsWith("Temp/") || f.startsWith("TmpFiles/")) << f.toStdString();
    }
}

// cdrdao images naming WAV files (one for the disc, one per track) in the drive after
// a missing image and a broken one: the window and the Discavel control number the
// drives alike, so Extract asks nothing, and every track is ripped sample for sample.
TEST_F(CdWindows, TocImagesBehindUnreadableDrivesRipSampleExact)
{
    const CdDiscImage disc = CdDiscImage::audio(3, 2);
    using Data = CdDiscImage::TocData;
    QFile broken(discs.file("broken.toc"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("TRACK AUDIO\nFILE \"nothing.raw\" 0\n");
    broken.close();
    struct Case { const char *what; QString toc; };
    const Case cases[] = {
        {"one WAV file", disc.writeToc(discs.path(), "disc", "disc.wav", Data::Wav)},
        {"a WAV file per track", disc.writeToc(discs.path(), "tracks", "track", Data::WavPerTrack)},
    };
    CddbTestServer server(CddbTestServer::Protocol::Cddbp);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        drives.reset();
        CdDriveList list({discs.file("missing.toc"), broken.fileName(), c.toc});
        RealRecorder real(server.port(), priv.file("cddb"));
        messages.clear();
        shown.clear();

        frmRipCD cd(real.host);
        script.push_back([&](QDialog *) -> int {
            EXPECT_EQ(cd.cboDevices->count(), 3);
            cd.cboDevices->setCurrentIndex(2);
            cd.cboDevices_Click();
            EXPECT_EQ(cd.rowCount(), disc.trackCount());
            for (int t = 1; t <= disc.trackCount(); ++t)
                cd.setTicked(t, true);
            script.push_back([&](QDialog *x) -> int {
                auto *extract = qobject_cast<frmExtract *>(x);
                const QStringList devices = extract->CDA->GetDevices();
                EXPECT_EQ(devices.size(), cd.cboDevices->count());
                for (int i = 0; i < devices.size(); ++i)
                    EXPECT_EQ(devices[i].left(2), cd.cboDevices->itemText(i).left(2)) << "drive " << i;
                EXPECT_EQ(extract->CDA->DeviceIndex(), 2);
                extract->cmdGo_Click();
                EXPECT_TRUE(platform::waitUntil([x] { return !x->isVisible(); }, 60000));
                return x->result();
            });
            cd.cmdExtract_Click();
            return cd.result();
        });
        platform::execModal(&cd);

        // Nothing is said of the missing image the window opened on (a drive
        // without a disc) and nothing is asked (the control selected the same
        // drive as the window).
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        EXPECT_EQ(shown, (QStringList{"frmRipCD", "frmExtract"}));
        const QStringList names = {"01 Track.wav", "02 Track.wav", "03 Track.wav"};
        EXPECT_EQ(QDir(app.file("Temp")).entryList(QDir::Files, QDir::Name), names);
        for (int t = 1; t <= disc.trackCount(); ++t)
            EXPECT_TRUE(wavData(app.file("Temp/" + names[t - 1])) == disc.trackBytes(t)) << "track " << t;
        QDir(app.file("Temp")).removeRecursively();
    }
}

// A TOC asking for ten minutes of a WAV file that holds two seconds and then a 2 MB
// tag chunk: the window names the image and why it cannot be read, and lists no
// track to rip (the tag's bytes are never taken for sound).
TEST_F(CdWindows, ATocAskingForMoreAudioThanItsWavHoldsIsRefusedWithTheReason)
{
    const QString toc = writeOverlongToc(discs.path(), CdDiscImage::audio(1, 2));
    ASSERT_FALSE(toc.isEmpty());
    drives.reset();
    CdDriveList list({toc});
    CddbTestServer server(CddbTestServer::Protocol::Cddbp);
    RealRecorder real(server.port(), priv.file("cddb"));
    frmRipCD cd(real.host);
    cd.show();
    EXPECT_TRUE(platform::waitUntil([&] { return !messages.isEmpty(); }, 20000));
    EXPECT_EQ(messages, QStringList{"CD|The disc image " + toc + " asks for more audio than the file " +
                                    discs.file("long.wav") + " holds"});
    EXPECT_EQ(cd.rowCount(), 0);
}

