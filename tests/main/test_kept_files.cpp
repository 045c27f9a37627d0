// The files the program keeps beside itself (settings, player lists, favourites, the
// saved queue), the play lists and cover pictures the user saves: each goes in place whole through a
// new file beside its name. A link planted at the name is replaced and what it named
// stays; on a nearly full disk the file is whole, or the write fails with the
// system's reason and the older file is byte-identical.
#include "ShellFixture.h"
#include "core/Settings.h"
#include "main/RunRecordNotice.h"
#include "deckplayer/PlayListFile.h"
#include "net/frmFavourites.h"
#include "pictureviewer/PictureViewer.h"
#include "platform/FileWrite.h"
#include "platform/OwnFiles.h"
#include "platform/RunRecord.h"
#include "player/PlayerFiles.h"
#include "queue/ConversionQueue.h"
#include "trackinfo/frmLyrics.h"
#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <thread>

namespace {

std::string native(const QString &path) { return QFile::encodeName(path).toStdString(); }

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// What a folder holds, hidden files too (a new file left beside its name shows).
QStringList entriesOf(const QString &folder)
{
    QStringList out = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    out.removeAll(".filler");
    return out;
}

// A long text that differs by generation, so that the files are many pages long
// where their layout lets them grow.
QString longText(int generation, int i, int length = 600)
{
    return QStringLiteral("/music/%1/%2/").arg(generation).arg(i) + QString(length, QChar('a' + generation));
}

// One writer of a kept file: the files it writes and how, at a generation (1 the
// older file, 2 the newer one).
struct Writer {
    const char *name;
    QStringList files;
    std::function<bool(const QString &folder, int generation)> write;
};

QList<playlist::Entry> playListOf(int generation)
{
    QList<playlist::Entry> entries;
    for (int i = 0; i < 60; ++i)
        entries << playlist::entryFor(longText(generation, i, 300) + ".mp3");
    return entries;
}

QList<Writer> writers()
{
    using namespace settings;
    using namespace playerfiles;
    const auto values = [](int g) {
        ProgramValues v;
        v.OutputFolder = v.SavedOutputFolder = longText(g, 1, 3000);
        v.LastInputFolder = longText(g, 2, 3000);
        v.LyricsFolder = longText(g, 3, 3000);
        v.DefaultAudioFolder = longText(g, 4, 3000);
        v.ConvAACQuality = int16_t(100 + g);
        v.Volume = int16_t(10 * g);
        for (size_t i = 0; i < v.MoreInfoSaved.size(); ++i)
            v.MoreInfoSaved[i] = longText(g, int(i));
        v.EQPreset = int16_t(g);
        v.ScopeType = int16_t(g);
        for (int i = 1; i <= 40; ++i) {
            v.SpeedPitchFiles << longText(g, i);
            v.SpeedPitchSpeeds << QString::number(g);
            v.SpeedPitchPitches << QString::number(-g);
        }
        v.SpeedPitchCount = 40;
        for (int i = 0; i <= 100; ++i) {
            v.Last100Files[size_t(i)] = longText(g, i, 200);
            v.Last100Texts[size_t(i)] = longText(g, -i, 100);
        }
        v.Last100Count = 100;
        for (int i = 1; i <= 50; ++i) {
            v.FavFiles << longText(g, i, 200);
            v.FavTexts << longText(g, -i, 100);
        }
        v.FavCount = 50;
        return v;
    };
    const auto in = [](const QString &folder, const char *name) { return QDir(folder).filePath(name); };
    return {
        {"Config.dat", {ConfigFile}, [=](const QString &f, int g) { return writeConfig(values(g), f); }},
        {"AACConfig.dat", {AACConfigFile}, [=](const QString &f, int g) { return writeAACConfig(values(g), f); }},
        {"MConfig.dat", {MConfigFile}, [=](const QString &f, int g) { return writeMConfig(values(g), f); }},
        {"MoreInfo.dat", {MoreInfoFile}, [=](const QString &f, int g) { return writeMoreInfo(values(g), f); }},
        {"EQConfig.dat", {EQConfigFile}, [=](const QString &f, int g) { return writeEQConfig(values(g), f); }},
        {"SpeedPitch.rn", {SpeedPitchFile}, [=](const QString &f, int g) { return writeSpeedPitch(values(g), f); }},
        {"Scope.rn", {ScopeFile}, [=](const QString &f, int g) { return writeScope(values(g), f); }},
        {"Last100", {Last100File, Last100DefFile}, [=](const QString &f, int g) { return writeLast100(values(g), f); }},
        {"Favs", {FavsFile, FavsDefFile}, [=](const QString &f, int g) { return writeFavs(values(g), f); }},
        {"Favs.txt", {"Favs.txt"},
         [=](const QString &f, int g) {
             QStringList a, t;
             for (int i = 0; i < 40; ++i)
                 a << "http://" + longText(g, i, 200), t << longText(g, -i, 100);
             return frmFavourites::writeFavourites(in(f, "Favs.txt"), a, t);
         }},
        {"Favs.wvn", {"Favs.wvn"},
         [=](const QString &f, int g) {
             QStringList a;
             for (int i = 0; i < 40; ++i)
                 a << "http://" + longText(g, i, 300);
             return frmLyrics::writeFavourites(in(f, "Favs.wvn"), a);
         }},
        {"cover.jpg", {"cover.jpg"},
         [=](const QString &f, int g) {
             // Noise, so that the picture is many pages long as JPEG.
             QImage picture(200, 200, QImage::Format_RGB32);
             quint32 x = 2463534242u * quint32(g);
             for (int y = 0; y < picture.height(); ++y)
                 for (int i = 0; i < picture.width(); ++i) {
                     x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                     picture.setPixel(i, y, x);
                 }
             PictureViewer viewer;
             viewer.setImage(picture);
             return viewer.SaveJpgAs(in(f, "cover.jpg"));
         }},
        {"PL.m3u", {"PL.m3u"},
         [=](const QString &f, int g) { return playlist::write(in(f, "PL.m3u"), playListOf(g), playlist::Format::M3U); }},
        {"list.pls", {"list.pls"},
         [=](const QString &f, int g) { return playlist::write(in(f, "list.pls"), playListOf(g), playlist::Format::PLS); }},
        {"list.wpl", {"list.wpl"},
         [=](const QString &f, int g) { return playlist::write(in(f, "list.wpl"), playListOf(g), playlist::Format::WPL); }},
    };
}

} // namespace

TEST(KeptFiles, EachWriterReplacesALinkAtItsNamesAndLeavesWhatItNamed)
{
    for (const Writer &w : writers()) {
        SCOPED_TRACE(w.name);
        TestDir want, dir, victims;
        ASSERT_TRUE(w.write(want.path(), 2));
        for (const QString &f : w.files) {
            ASSERT_TRUE(platform::putFileInPlace(victims.file(f), "not yours"));
            ASSERT_TRUE(QFile::link(victims.file(f), dir.file(f)));
        }
        ASSERT_TRUE(w.write(dir.path(), 2));
        for (const QString &f : w.files) {
            EXPECT_FALSE(QFileInfo(dir.file(f)).isSymLink()) << f.toStdString();
            EXPECT_EQ(contentOf(dir.file(f)), contentOf(want.file(f))) << f.toStdString();
            EXPECT_EQ(contentOf(victims.file(f)), "not yours") << f.toStdString();
        }
        EXPECT_EQ(entriesOf(dir.path()).size(), w.files.size());
    }
}

TEST(KeptFiles, OnANearlyFullDiskEachFileIsWholeOrTheOlderOneStays)
{
    SmallDisk disk(1 << 20);
    struct Share { const char *name; double share; };
    const Share shares[] = {{"nothing free", 0}, {"half", 0.5}, {"as much", 1}, {"half as much again", 1.5}};
    for (const Writer &w : writers()) {
        TestDir want;
        ASSERT_TRUE(w.write(want.path(), 2));
        qint64 size = 0;
        for (const QString &f : w.files)
            size += QFileInfo(want.file(f)).size();
        for (const Share &s : shares) {
            SCOPED_TRACE(std::string(w.name) + ", " + s.name);
            const QStringList left = entriesOf(disk.path()) << ".filler";
            for (const QString &f : left)
                QFile::remove(disk.file(f));
            ASSERT_TRUE(w.write(disk.path(), 1));
            QList<QByteArray> older;
            for (const QString &f : w.files)
                older << contentOf(disk.file(f));
            disk.leaveFree(qint64(s.share * double(size)));
            platform::clearWriteError();
            bool ok = false;
            {
                auto limit = disk.limit();
                ok = w.write(disk.path(), 2);
            }
            if (ok) {
                // Free space comes in whole pages: a file of a page or two fits in half its size.
                EXPECT_TRUE(s.share >= 1 || size < 4096 * 2 * w.files.size()) << size;
                for (const QString &f : w.files)
                    EXPECT_EQ(contentOf(disk.file(f)), contentOf(want.file(f))) << f.toStdString();
            } else {
                EXPECT_LT(s.share, 1.5) << size;
                EXPECT_EQ(QString::fromLocal8Bit(platform::errorText(platform::lastWriteError()).c_str()),
                          disk.fullText());
                for (int i = 0; i < w.files.size(); ++i)
                    EXPECT_EQ(contentOf(disk.file(w.files[i])), older[i]) << w.files[i].toStdString();
            }
            EXPECT_EQ(entriesOf(disk.path()).size(), w.files.size()) << entriesOf(disk.path()).join(' ').toStdString();
        }
    }
}

// Closing the program writes every file it keeps over links planted at their names;
// the start empties Temp, and the close TempCD, only when each is a folder of its own.
TEST_F(Shell, ClosingWritesOverLinksAtEveryKeptNameAndLeavesWhatTheyNamed)
{
    TestDir victims;
    QDir(victims.path()).mkdir("Music");
    writeFile(victims.file("Music/01.WAV"), "the user's");
    ASSERT_TRUE(QFile::link(victims.file("Music"), app.file("Temp")));
    notFirstRun();
    start();
    EXPECT_EQ(readFile(victims.file("Music/01.WAV")), "the user's");
    w->queue->AddOne("/music/a.mp3", "a.mp3");
    w->queue->AddOne("/music/b.mp3", "b.mp3");
    // Lists with rows, so that every file is written.
    G.FavFiles << "/music/a.mp3";
    G.FavTexts << "a";
    G.FavCount = 1;
    G.SpeedPitchFiles << "/music/a.mp3";
    G.SpeedPitchSpeeds << "5";
    G.SpeedPitchPitches << "-2";
    G.SpeedPitchCount = 1;
    const QStringList names = {"Config.dat", "AACConfig.dat", "MConfig.dat", "MoreInfo.dat", "EQConfig.dat",
                               "SpeedPitch.rn", "Scope.rn", "Last100.lst", "Last100Def.lst", "Favs.lst",
                               "FavsDef.lst", "PL.m3u"};
    for (const QString &n : names) {
        QFile::remove(app.file(n));
        writeFile(victims.file(n), "not yours");
        ASSERT_TRUE(QFile::link(victims.file(n), app.file(n))) << n.toStdString();
    }
    ASSERT_TRUE(QFile::link(victims.file("Music"), app.file("TempCD")));
    w->close();
    for (const QString &n : names) {
        EXPECT_EQ(readFile(victims.file(n)), "not yours") << n.toStdString();
        EXPECT_FALSE(QFileInfo(app.file(n)).isSymLink()) << n.toStdString();
        EXPECT_TRUE(QFileInfo(app.file(n)).isFile()) << n.toStdString();
    }
    EXPECT_TRUE(readFile(app.file("PL.m3u")).contains("/music/b.mp3"));
    EXPECT_EQ(readFile(victims.file("Music/01.WAV")), "the user's");
}

// The program cannot keep the list of the files it is making (its folder lies below
// a regular file, which refuses root too): the user is told once, whichever thread
// meets it first and however many files are written after, and the files are written.
TEST_F(Shell, ARunThatCannotKeepItsRecordSaysSoOnce)
{
    ASSERT_TRUE(platform::replaceFileWith(native(priv.file("plain")), "a file", 6));
    keepRunRecord(native(priv.file("plain") + "/Runs"));
    start();
    std::thread worker([this] { platform::replaceFileWith(native(media.file("one.m3u")), "one", 3); });
    worker.join();
    for (const char *name : {"two.m3u", "three.m3u"})
        ASSERT_TRUE(platform::replaceFileWith(native(media.file(name)), name, std::strlen(name)));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QStringList said = questions.filter("cannot keep its list");
    EXPECT_EQ(said.size(), 1) << questions.join('\n').toStdString();
    EXPECT_TRUE(said.value(0).contains(priv.file("plain") + "/Runs")) << said.value(0).toStdString();
    EXPECT_EQ(contentOf(media.file("three.m3u")), "three.m3u");
    platform::runrecord::end();
    platform::runrecord::onFailure({});
}
