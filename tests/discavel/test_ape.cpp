// The APE encoder with a stand-in of the Monkey's Audio library that records its
// calls: their order and arguments, the tag behind the audio, the refusals, and rips
// through the control at each compression level.
#include "DiscavelFixture.h"
#include "EncoderFixtures.h"
#include "common/TestDirs.h"
#include "discavel/cDiscavel.h"
#include "discavel/encoders/EncoderAPE.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace discavel;

namespace {

// The stand-in's call log, and what it is told to fail, for the life of the object.
struct CallLog {
    TestDir dir;
    explicit CallLog(const char *fail = nullptr)
    {
        qputenv("WAVELORN_MAC_LOG", dir.file("calls.log").toLocal8Bit());
        if (fail)
            qputenv("WAVELORN_MAC_FAIL", fail);
    }
    ~CallLog()
    {
        qunsetenv("WAVELORN_MAC_LOG");
        qunsetenv("WAVELORN_MAC_FAIL");
    }
    QStringList calls() const
    {
        QStringList lines = QString::fromUtf8(readFile(dir.file("calls.log"))).split('\n', Qt::SkipEmptyParts);
        // The new file's unique part varies.
        for (QString &l : lines)
            l.replace(QRegularExpression("\\.part-[A-Za-z0-9]{6}\\."), ".part-??????.");
        return lines;
    }
};

QString startCall(const QString &file, int level)
{
    return QString("Start .%1.part-??????.ape tag=1 channels=2 rate=44100 bytes/s=176400 align=4 bits=16 extra=0 max=-1 "
                   "level=%2 header=none headerBytes=-1")
        .arg(file)
        .arg(level);
}

} // namespace

TEST(EncoderApeLibrary, CallsInOrderAndTheTagBehindTheAudio)
{
    CallLog log;
    TestDir dir;
    EncoderAPE ape;
    ape.setCompressionLevel(3000);
    ape.setArtist("Artist");
    ape.setTitle(QString::fromUtf8("Tïtle"));
    ape.setTrackNr("4");
    const QByteArray pcm = tonePcm(5000); // 20000 bytes
    const QString path = dir.file("t.ape");
    const EncodeRun run = encode(ape, path, pcm);
    EXPECT_EQ(run.init, 0);
    EXPECT_EQ(run.blockSize, 8192);
    EXPECT_EQ(run.encodes, (QList<qint32> {0, 0, 0}));
    EXPECT_EQ(run.deinit, 0);
    EXPECT_EQ(log.calls(), (QStringList {"Create", startCall("t.ape", 3000), "AddData 8192", "AddData 8192",
                                         "AddData 3616", "Finish none 0 0", "Destroy"}));

    const QByteArray file = readFile(path);
    const QByteArray tag = ape.TagBytes();
    ASSERT_EQ(file.size(), 4 + pcm.size() + tag.size());
    EXPECT_EQ(file.left(4 + pcm.size()), "MAC " + pcm); // the compressed audio intact
    EXPECT_EQ(file.mid(4 + pcm.size()), tag);
    EXPECT_EQ(filesIn(dir.path()), QStringList {"t.ape"});

    // Items first, no header; the value size counts the UTF-8 bytes and the zero byte.
    EXPECT_EQ(tag.left(8 + 7 + 7), QByteArray("\x07\0\0\0\0\0\0\0Artist\0Artist\0", 22));
    const QByteArray footer = tag.right(32);
    EXPECT_EQ(footer.left(8), "APETAGEX");
    EXPECT_EQ(qFromLittleEndian<quint32>(footer.constData() + 8), 1000u);
    EXPECT_EQ(qFromLittleEndian<quint32>(footer.constData() + 12), quint32(tag.size()));
    EXPECT_EQ(qFromLittleEndian<quint32>(footer.constData() + 16), 7u);
    EXPECT_EQ(footer.mid(20), QByteArray(12, '\0'));

    const QByteArray items = mutagen(R"(
import sys, json, mutagen.apev2
tag = mutagen.apev2.APEv2(sys.argv[1])
print(json.dumps({k: str(v).rstrip("\0") for k, v in tag.items()}))
)", {path});
    EXPECT_EQ(QJsonDocument::fromJson(items).object(),
              (QJsonObject {{"Artist", "Artist"}, {"Album", ""}, {"Title", QString::fromUtf8("Tïtle")}, {"Year", ""},
                            {"Genre", ""}, {"TrackNumber", "4"}, {"Comment", ""}}))
        << items.toStdString();

    EncoderAPE empty;
    EXPECT_EQ(empty.TagBytes().size(), 145);
}

TEST(EncoderApeLibrary, RefusalsLeaveNothing)
{
    TestDir dir;
    const QByteArray pcm = tonePcm(4096);
    {
        CallLog log;
        EncoderAPE ape;
        qint32 block = 0;
        EXPECT_EQ(ape.Init(dir.file("a.ape"), 44100, 0, 16, block), 4);
        EXPECT_EQ(ape.Init(QString(), 44100, 2, 16, block), 4);
        EXPECT_EQ(ape.Init(dir.file("missing/a.ape"), 44100, 2, 16, block), 4);
        EXPECT_TRUE(log.calls().isEmpty());
        ASSERT_EQ(ape.Init(dir.file("a.ape"), 44100, 2, 16, block), 0);
        EXPECT_EQ(ape.Encode(pcm.constData(), 8193), 3);
        EXPECT_EQ(log.calls().size(), 2); // nothing passed on
        ape.Abort();
        EXPECT_EQ(log.calls().mid(2), (QStringList {"Finish none 0 0", "Destroy"}));
    }
    const struct {
        const char *fail;
        QStringList calls;
    } failures[] = {
        {"create", {"Create"}},
        {"start", {"Create", startCall("a.ape", 0), "Finish none 0 0", "Destroy"}},
        {"adddata", {"Create", startCall("a.ape", 0), "AddData 8192"}},
    };
    for (const auto &f : failures) {
        CallLog log(f.fail);
        EncoderAPE ape;
        qint32 block = 0;
        const qint32 init = ape.Init(dir.file("a.ape"), 44100, 2, 16, block);
        if (QByteArray(f.fail) == "adddata") {
            ASSERT_EQ(init, 0);
            EXPECT_EQ(ape.Encode(pcm.constData(), block), 4);
            ape.Abort(); // as the rip does when a block is refused
        } else {
            EXPECT_EQ(init, 4) << f.fail;
        }
        EXPECT_EQ(log.calls().mid(0, f.calls.size()), f.calls) << f.fail;
        EXPECT_EQ(filesIn(dir.path()), QStringList {}) << f.fail;
    }
}

// The library writes the new file by the name it is given; the tag goes behind the
// audio through the file made for it, and a link put at that name meanwhile is
// neither written through nor put in place.
TEST(EncoderApeLibrary, ALinkSwappedInForTheNewFileIsNeverWrittenThrough)
{
    CallLog log;
    TestDir dir;
    const QString victim = dir.file("victim.txt");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly) && v.write("not yours") == 9);
    v.close();
    EncoderAPE ape;
    const QByteArray pcm = tonePcm(4096);
    qint32 block = 0;
    ASSERT_EQ(ape.Init(dir.file("t.ape"), 44100, 2, 16, block), 0);
    ASSERT_EQ(ape.Encode(pcm.constData(), block), 0);
    const QStringList made = filesIn(dir.path()).filter(".part-");
    ASSERT_EQ(made.size(), 1);
    ASSERT_TRUE(QFile::remove(dir.file(made[0])) && QFile::link(victim, dir.file(made[0])));
    EXPECT_NE(ape.DeInit(), 0);
    EXPECT_EQ(readFile(victim), "not yours");
    EXPECT_EQ(filesIn(dir.path()), QStringList {"victim.txt"});
}

TEST(EncoderApeLibrary, RipsAtEachLevelOfTheControl)
{
    TestDir dir;
    const CdImage disc(QList<TrackSpec> {{40}});
    DriveList drives({disc.write(dir.path(), "disc")});
    QDir(dir.path()).mkdir("out");
    cDiscavel control;
    EventLog events(control);
    ASSERT_EQ(control.Init(), 0);
    control.setDeviceIndex(0);
    control.setTrackNumber(1);
    control.setConvertTo(eConvertTo::APE);
    control.setTag_Album("Album");
    for (qint32 setting : {0, 1, 2, 3, 4, 7}) {
        CallLog log;
        control.setAPE_CompressionLevel(setting);
        control.setDestinationFileName(dir.file("out/t.ape"));
        ASSERT_TRUE(events.rip(control));
        EXPECT_EQ(events.withoutProgress(), QStringList {"Done"});
        const int level = setting == 7 ? 5000 : (setting + 1) * 1000; // 7 leaves the level as it was
        ASSERT_GE(log.calls().size(), 2);
        EXPECT_EQ(log.calls()[1], startCall("t.ape", level));
        const QByteArray file = readFile(dir.file("out/t.ape"));
        EXPECT_EQ(file.mid(4, 40 * 2352), disc.trackBytes(1));
        EXPECT_TRUE(file.right(32).startsWith("APETAGEX"));
        EXPECT_TRUE(file.contains(QByteArray("Album\0Album\0", 12)));
    }
    EXPECT_EQ(filesIn(dir.file("out")), QStringList {"t.ape"});
}
