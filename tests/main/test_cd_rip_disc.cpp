// One rip from the CD button to tagged MP3 files, with nothing scripted but the
// user's clicks: a disc image in the drive, the program's own recorder, a CD
// database on 127.0.0.1 answering with names that must not become paths, an album
// picture, the extra tag fields, and the clean-up of each track before encoding.
#include "CdRipShell.h"
#include "cd/frmExtract.h"
#include "cd/frmMoreInfo.h"
#include "cd/frmRipCD.h"
#include "common/CdImages.h"
#include "common/CddbTestServer.h"
#include "common/MediaFixtures.h"
#include "platform/Wait.h"
#include "recorder/SoundRecorder.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

namespace {

// Each MP3's ID3 frames as mutagen reads them (no translation to 2.4 names), its
// pictures, and the peak of its decoded audio.
QJsonObject readOutputs(const QStringList &files)
{
    static const char *script = R"PY(
import json, subprocess, sys, array
from mutagen.id3 import ID3
out = {}
for path in sys.argv[1:]:
    t = ID3(path, translate=False)
    frames = {}
    for f in t.values():
        if f.FrameID == 'APIC':
            continue
        frames[f.FrameID] = f.url if hasattr(f, 'url') else str(f.text[0])
    pcm = subprocess.run(['ffmpeg', '-v', 'quiet', '-i', path, '-f', 's16le', '-ac', '1', '-'],
                         capture_output=True).stdout
    a = array.array('h')
    a.frombytes(pcm[:len(pcm) // 2 * 2])
    out[path] = {'frames': frames, 'pictures': [p.data.hex() for p in t.getall('APIC')],
                 'peak': max((abs(x) for x in a), default=0)}
print(json.dumps(out))
)PY";
    return QJsonDocument::fromJson(media::runPython(QString::fromUtf8(script), files)).object();
}

// Go in the extraction window; its answer once the rip has closed it.
int goAndWait(QDialog *x)
{
    qobject_cast<frmExtract *>(x)->cmdGo_Click();
    EXPECT_TRUE(platform::waitUntil([x] { return !x->isVisible(); }, 60000));
    return x->result();
}

struct CdRipDisc : CdRipShell {
    TestDir discs;
    std::optional<CdDriveList> drive;
    std::unique_ptr<CddbTestServer> cddb;
    QString outputFolderAtEnd;

    void batchEnded() override { outputFolderAtEnd = G.OutputFolder; }
    void TearDown() override
    {
        CdRipShell::TearDown();
        qputenv("WAVELORN_CDDB_SERVER", "off");
    }
    // The drive holds the disc and the CD database knows it; then the window starts.
    void insert(const CdDiscImage &disc, const QByteArray &artist, const QByteArray &album,
                const QList<QByteArray> &titles)
    {
        drive.emplace(QStringList{disc.write(discs.path(), "disc")});
        cddb = std::make_unique<CddbTestServer>(CddbTestServer::Protocol::Cddbp);
        cddb->entry = CddbTestServer::makeEntry(disc.cddbDiscIdText(), artist, album, "1999", "Rock", titles);
        qputenv("WAVELORN_CDDB_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(cddb->port()));
        start();
        G.RipFolderMode = 2;   // artist and album folders under the default folder
    }
};

} // namespace

TEST_F(CdRipDisc, TheCdButtonRipsCleansTagsAndNamesEveryTrackInsideTheOutputFolder)
{
    const CdDiscImage disc = CdDiscImage::audio(4, 2);
    const QByteArray longTitle(300, 'A');
    insert(disc, "AC/DC: Live (1999).", "../../x",
           {"../../x", "Line\\nBreak", QByteArray("Nul\0Byte", 8), longTitle});
    const QString cover = priv.file("offered.png");
    writeFile(cover, media::picture("PNG", QColor(200, 40, 40), 64));

    std::array<QString, 25> extra;
    extra[0] = "4";
    for (int i = 1; i < 25; ++i)
        extra[size_t(i)] = i >= 17 && i <= 23 ? QStringLiteral("http://example.test/%1").arg(i)
                                              : QStringLiteral("Field %1").arg(i);
    extra[10] = "1971";

    script.push_back([&](QDialog *d) {
        auto *cd = qobject_cast<frmRipCD *>(d);
        EXPECT_TRUE(cd);
        if (!cd)
            return int(QDialog::Rejected);
        EXPECT_TRUE(platform::waitUntil([] { return G.flgCDReady; }, 30000));
        cd->cmdCDDB_Click();
        EXPECT_TRUE(platform::waitUntil([&] { return cd->PanelFolder->isVisible(); }, 30000));
        cd->cmdAuto_Click();
        cd->Command1_Click();
        // A picture source hands the album cover over while the window is open.
        w->ActiveSoundRecorder1->offerAlbumPicture(0, 2, cover);
        EXPECT_TRUE(platform::waitUntil([] { return G.flgCoverReady == 1; }, 10000));

        script.push_back([&](QDialog *x) {
            auto *ex = qobject_cast<frmExtract *>(x);
            EXPECT_TRUE(ex);
            if (!ex)
                return int(QDialog::Rejected);
            ex->chkFilters[0]->click();   // normalise each track before it is encoded
            EXPECT_TRUE(ex->chkAddCover->isVisible());
            if (!ex->chkAddCover->isChecked())
                ex->chkAddCover->click();
            script.push_back([&](QDialog *m) {
                auto *more = qobject_cast<frmMoreInfo *>(m);
                EXPECT_TRUE(more);
                if (!more)
                    return int(QDialog::Rejected);
                EXPECT_EQ(more->txtMoreInfo[0]->text(), "4");
                for (int i = 1; i < 25; ++i)
                    more->txtMoreInfo[size_t(i)]->setText(extra[size_t(i)]);
                more->cmdDone_Click();
                return more->result();
            });
            ex->cmdMoreInfo_Click();
            return goAndWait(x);
        });
        cd->cmdExtract_Click();
        return cd->result();
    });
    QTest::mouseClick(w->BtnCD, Qt::LeftButton);

    EXPECT_EQ(batches, 1) << questions.join('\n').toStdString() << shown.join('\n').toStdString();
    EXPECT_EQ(shown.count("frmNormalise"), 4) << shown.join(" ").toStdString() << questions.join("\n").toStdString();
    EXPECT_EQ(G.CurrentArtist, "AC-DC  Live  1999");
    EXPECT_EQ(G.CurrentAlbum, "--x");

    // Every file the rip wrote under the media folder lies in the output folder.
    const QString folder = outputFolderAtEnd;
    EXPECT_TRUE(folder.startsWith(media.path() + '/')) << folder.toStdString();
    QStringList mp3s;
    QDirIterator it(media.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        EXPECT_EQ(QFileInfo(f).absolutePath(), folder) << f.toStdString();
        EXPECT_LE(QFileInfo(f).fileName().toUtf8().size(), 255);
        mp3s << f;
    }
    mp3s.sort();
    ASSERT_EQ(mp3s.size(), 4) << mp3s.join('\n').toStdString();
    EXPECT_TRUE(QDir(app.file("Temp")).entryList(QDir::Files).isEmpty());

    const QByteArray jpeg = readFile(app.file("CoverPhoto.jpg"));
    EXPECT_TRUE(jpeg.startsWith("\xff\xd8"));
    static const char *extraFrames[25] = {"",     "TCOM", "TPE2", "TPE3", "TPE4", "TEXT", "TOPE", "TOAL", "TOFN",
                                          "TOLY", "TORY", "TCOP", "TPUB", "TRSN", "TRSO", "TSRC", "TLAN", "WCOM",
                                          "WCOP", "WOAF", "WOAR", "WOAS", "WORS", "WPUB", "TENC"};
    const QJsonObject tags = readOutputs(mp3s);
    for (int t = 1; t <= 4; ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        const QString file = mp3s.value(t - 1);
        EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("%1 ").arg(t, 2, 10, QChar('0'))));
        const QJsonObject o = tags[file].toObject();
        const QJsonObject f = o["frames"].toObject();
        const QString title = f["TIT2"].toString();
        EXPECT_EQ(title, G.TrackNames[size_t(t)]);
        EXPECT_FALSE(title.isEmpty());
        for (QChar c : {QChar('/'), QChar('\n'), QChar('\r'), QChar(0)})
            EXPECT_FALSE(title.contains(c)) << title.toStdString();
        EXPECT_EQ(f["TPE1"].toString(), "AC-DC  Live  1999");
        EXPECT_EQ(f["TALB"].toString(), "--x");
        EXPECT_EQ(f["TYER"].toString(), "1999");
        EXPECT_TRUE(f["TCON"].toString().endsWith("Rock")) << f["TCON"].toString().toStdString();
        EXPECT_EQ(f["TRCK"].toString(), QStringLiteral("%1/4").arg(t));
        for (int i = 1; i < 25; ++i)
            EXPECT_EQ(f[extraFrames[i]].toString(), extra[size_t(i)]) << extraFrames[i];
        EXPECT_EQ(o["pictures"].toArray(), QJsonArray{QString::fromLatin1(jpeg.toHex())});
        // The disc's tones peak near a third of full scale; normalised, near full scale.
        EXPECT_GT(o["peak"].toInt(), 20000);
    }
    EXPECT_TRUE(mp3s.value(3).contains(QString(longTitle.left(100))));
}

namespace {

// A rip, without the CD database, whose output folder lies on a small disk of its own.
struct CdRipFull : CdRipDisc {
    std::unique_ptr<SmallDisk> disk;

    void SetUp() override
    {
        qputenv("WAVELORN_CDDB_SERVER", "off");
        CdRipDisc::SetUp();
        disk = std::make_unique<SmallDisk>(4 << 20);
        writeFile(app.file("Config.dat"), disk->path().toUtf8() + "\r\n");
    }
    // Ticks every track of the disc in the drive and rips it with the window's names.
    // A second rip goes on in the same window.
    void ripAll(const CdDiscImage &disc, bool stopOnError = false)
    {
        if (!w) {
            drive.emplace(QStringList{disc.write(discs.path(), "disc")});
            start();
        }
        G.flgContinueOnError = stopOnError ? 0 : 1;
        script.push_back([this, count = disc.trackCount()](QDialog *d) {
            auto *cd = qobject_cast<frmRipCD *>(d);
            EXPECT_TRUE(cd);
            if (!cd)
                return int(QDialog::Rejected);
            EXPECT_TRUE(platform::waitUntil([&] { return cd->rowCount() == count; }, 30000));
            cd->Command1_Click();
            script.push_back([](QDialog *x) {
                EXPECT_TRUE(qobject_cast<frmExtract *>(x));
                return qobject_cast<frmExtract *>(x) ? goAndWait(x) : int(QDialog::Rejected);
            });
            cd->cmdExtract_Click();
            return cd->result();
        });
        QTest::mouseClick(w->BtnCD, Qt::LeftButton);
    }
    QString closingMessage() const
    {
        for (const QString &q : questions)
            if (q.startsWith(QStringLiteral("Wavelorn|Conversion")))
                return q.mid(9);
        return {};
    }
};

} // namespace

// Onto a disk with no room, or room for one track: every track is tried, and the closing
// message names each one that failed and why; the ripped files are gone afterwards.
TEST_F(CdRipFull, EveryTrackIsTriedAndEachFailureIsNamedWithItsReason)
{
    const CdDiscImage disc = CdDiscImage::audio(3, 2);
    struct Case {
        const char *what;
        qint64 free;
        int converted;
        bool stopOnError = false;
    };
    // An MP3 of one of these tracks takes 35 KB; its tags are written over it. The rips
    // follow one another in one window: what one batch met does not end the next.
    for (const Case &c : {Case{"no room", 0, 0}, Case{"room for one track", 56 << 10, 1},
                          Case{"no room, Stop on Error", 0, 0, true}, Case{"room again", 56 << 10, 1}}) {
        SCOPED_TRACE(c.what);
        questions.clear();
        for (const QString &f : QDir(disk->path()).entryList({"*.mp3"}, QDir::Files))
            QFile::remove(disk->file(f));
        QFile::remove(disk->file(".filler"));
        disk->leaveFree(c.free);
        const auto limit = disk->limit();
        ripAll(disc, c.stopOnError);

        const QString text = closingMessage();
        const QStringList mp3s = QDir(disk->path()).entryList({"*.mp3"}, QDir::Files, QDir::Name);
        EXPECT_EQ(mp3s.size(), c.converted) << mp3s.join(' ').toStdString() << '\n' << text.toStdString();
        if (c.stopOnError) {
            // The first failure ends it, and the message says so.
            EXPECT_EQ(text, QStringLiteral("Conversion aborted, no file converted, 1 failed\n01 Track.wav: cannot write "
                                           "to %1: %2\n2 tracks were not converted: \"Stop on Error\" is set\n")
                                .arg(disk->path(), disk->fullText()));
            continue;
        }
        const int failed = 3 - c.converted;
        EXPECT_TRUE(text.contains(QStringLiteral("%1 failed").arg(failed)) ||
                    (c.converted == 0 && text.contains(QStringLiteral("none of the 3 files"))))
            << text.toStdString();
        // One line a failed track: its file and the system's reason.
        QStringList lines = text.split('\n').filter(disk->fullText());
        EXPECT_EQ(lines.size(), failed) << text.toStdString();
        for (int t = c.converted + 1; t <= 3; ++t)
            EXPECT_EQ(lines.filter(QStringLiteral("%1 Track").arg(t, 2, 10, QChar('0'))).size(), 1)
                << "track " << t << '\n' << text.toStdString();
        EXPECT_TRUE(QDir(app.file("Temp")).entryList(QDir::Files).isEmpty());
    }
}

// A program folder with no room: no track can be ripped, and the rip says which and why.
TEST_F(CdRipFull, ARipIntoAFullProgramFolderNamesEveryTrackAndConvertsNothing)
{
    const CdDiscImage disc = CdDiscImage::audio(12, 1);
    writeFile(disk->file("Config.dat"), media.path().toUtf8() + "\r\n");
    QDir().mkpath(disk->file("Temp"));
    platform::setAppPath(disk->path());
    disk->leaveFree(0);
    const auto limit = disk->limit();
    ripAll(disc);
    w.reset();

    const QStringList ripped = questions.filter(QStringLiteral("Extract Audio|These tracks could not be ripped"));
    ASSERT_EQ(ripped.size(), 1) << questions.join('\n').toStdString();
    const QStringList lines = ripped[0].split('\n');
    ASSERT_EQ(lines.size(), 12) << ripped[0].toStdString();
    for (int t = 1; t <= 10; ++t)
        EXPECT_TRUE(lines[t].startsWith(QStringLiteral("Track %1: ").arg(t, 2, 10, QChar('0'))) &&
                    lines[t].contains(disk->fullText()))
            << lines[t].toStdString();
    EXPECT_EQ(lines[11], "and 2 more");
    EXPECT_TRUE(closingMessage().isEmpty()) << closingMessage().toStdString();
    EXPECT_TRUE(QDir(disk->file("Temp")).entryList(QDir::Files).isEmpty());
}
