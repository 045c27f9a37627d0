// One rip from start to end: a disc image in a drive, the real recorder, a CD database
// on 127.0.0.1, the recorder's events wired to the windows as the main window's
// handlers do it.
#include "CdWindowFixture.h"
#include "common/CddbTestServer.h"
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

} // namespace

TEST_F(CdWindows, RipADiscEndToEnd)
{
    const CdDiscImage disc({{300, 0, true}, {500, 150}, {420}, {377, 75}});
    drives.reset();
    CdDriveList drive({disc.write(discs.path(), "mixed")});
    CddbTestServer server(CddbTestServer::Protocol::Cddbp);
    server.entry = CddbTestServer::makeEntry(disc.cddbDiscIdText(), "The / Band", "Live (1999).", "1999", "Rock",
                                             {"Data", "Some Artist - First Song", "Second: Song (Live)", "../../Third"});
    SoundRecorder rec;
    CddbServer s;
    s.host = "127.0.0.1";
    s.port = server.port();
    s.cacheFolder = priv.file("cddb");
    rec.setCDDBServer(s);
    RealHost realHost(&rec);
    RipEvents realEvents(realHost);
    wire(rec, realEvents);
    G.RipFolderMode = 2;

    frmRipCD cd(realHost);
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
