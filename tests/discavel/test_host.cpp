// A host of the shared library: it includes only the public header and links only
// libdiscavel, prepares the control as Wavelorn's extraction window does, and sees
// nothing of the library but cDiscavel and its public types.
#include "discavel/cDiscavel.h"
#include "common/TestDirs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// A BIN/CUE disc of two audio tracks (300 and 150 sectors) of a rising ramp.
QString writeDisc(const TestDir &dir)
{
    QFile bin(dir.file("host.bin"));
    EXPECT_TRUE(bin.open(QIODevice::WriteOnly));
    QByteArray sector(2352, 0);
    for (int s = 0; s < 450; ++s) {
        for (int i = 0; i < 2352; ++i)
            sector[i] = char((s + i) & 0xFF);
        bin.write(sector);
    }
    bin.close();
    QFile cue(dir.file("host.cue"));
    EXPECT_TRUE(cue.open(QIODevice::WriteOnly));
    cue.write("FILE \"host.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n");
    return cue.fileName();
}

bool waitFor(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

TEST(Host, SeesOnlyThePublicTypes)
{
    Dl_info info {};
    ASSERT_NE(dladdr(reinterpret_cast<const void *>(&cDiscavel::staticMetaObject), &info), 0);
    int exitCode = -1;
    const QString symbols = QString::fromUtf8(runTool("nm", {"-DC", "--defined-only", QString::fromLocal8Bit(info.dli_fname)}, &exitCode));
    ASSERT_EQ(exitCode, 0);
    // Strong definitions are the public types' own; weak ones are copies of inline
    // code and templates of other libraries, never of the library's insides.
    static const QRegularExpression ours(QStringLiteral(
        "^(?:(?:typeinfo name for |typeinfo for |vtable for |non-virtual thunk to )?(?:cDiscavel|DiscavelError|IDSPCallback)\\b"
        "|__bss_start$|_edata$|_end$|_init$|_fini$|__odr_asan|__asan|__ubsan)"));
    int count = 0;
    for (const QString &line : symbols.split('\n', Qt::SkipEmptyParts)) {
        const QString type = line.section(' ', 1, 1), name = line.section(' ', 2);
        if (QStringLiteral("TDBR").contains(type))
            EXPECT_TRUE(ours.match(name).hasMatch()) << "exported: " << line.toStdString();
        EXPECT_FALSE(name.contains("discavel::") || name.contains("cDiscavel::Private") || name.contains("platform::"))
            << "exported: " << line.toStdString();
        count += name.contains("cDiscavel::");
    }
    EXPECT_GT(count, 40);
}

TEST(Host, PreparesTheControlAndRips)
{
    TestDir dir;
    qputenv("WAVELORN_CD_DRIVES", writeDisc(dir).toLocal8Bit());
    cDiscavel CDA;
    QStringList events;
    QObject::connect(&CDA, &cDiscavel::Error, [&](qint32 n, const QString &text) {
        events << QString("Error %1 %2").arg(n).arg(text);
        CDA.Cancel(); // the extraction window's answer may cancel
    });
    QObject::connect(&CDA, &cDiscavel::Done, [&] { events << "Done"; });
    QObject::connect(&CDA, &cDiscavel::Stoped, [&] { events << "Stoped"; });

    // Failures of members cross the library's edge as DiscavelError.
    try {
        CDA.TrackCount();
        FAIL() << "TrackCount before Init must throw";
    } catch (const DiscavelError &e) {
        EXPECT_EQ(e.Number(), DiscavelError::NotInitialised);
    }

    // The extraction window's preparation, by name as a host binds it.
    qint32 status = -1;
    ASSERT_TRUE(QMetaObject::invokeMethod(&CDA, "Init", Q_RETURN_ARG(qint32, status)));
    EXPECT_EQ(status, 0);
    CDA.setProperty("DeviceIndex", 0);
    bool selected = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(&CDA, "SelectDevice", Q_RETURN_ARG(bool, selected), Q_ARG(qint32, 0)));
    EXPECT_TRUE(selected);
    ASSERT_TRUE(QMetaObject::invokeMethod(&CDA, "setConvertTo", Q_ARG(qint32, qint32(eConvertTo::WAV))));
    ASSERT_TRUE(QMetaObject::invokeMethod(&CDA, "setWAV_SampleRate", Q_ARG(qint32, 44100)));
    ASSERT_TRUE(QMetaObject::invokeMethod(&CDA, "setWAV_BitsPerSample", Q_ARG(qint16, 16)));
    ASSERT_TRUE(QMetaObject::invokeMethod(&CDA, "setWAV_Cahnnels", Q_ARG(qint16, 2)));
    ASSERT_TRUE(QMetaObject::invokeMethod(&CDA, "setWAV_WrtieHeader", Q_ARG(bool, true)));
    EXPECT_TRUE(events.isEmpty());

    EXPECT_EQ(CDA.GetDevices(), QStringList {"D: Generic CD-ROM drive v1"});
    EXPECT_EQ(CDA.TrackCount(), 2);
    EXPECT_EQ(CDA.TrackLength(1), "00:04");
    EXPECT_EQ(CDA.TrackType(2), 1);

    CDA.setTrackNumber(2);
    CDA.setDestinationFileName(dir.file("track02.wav"));
    CDA.Rip();
    ASSERT_TRUE(waitFor([&] { return !events.isEmpty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(events, QStringList {"Done"});
    QFile wav(dir.file("track02.wav"));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray file = wav.readAll();
    ASSERT_EQ(file.size(), 46 + 150 * 2352);
    EXPECT_EQ(file.left(4), "RIFF");
    for (int s = 0; s < 150; ++s) // track 2 starts at sector 300 of the ramp
        ASSERT_EQ(quint8(file[46 + s * 2352 + 5]), quint8((300 + s + 5) & 0xFF)) << s;
    events.clear();

    CDA.setProperty("DeviceIndex", 3);
    EXPECT_EQ(events, QStringList {"Error 1 Can't select device"});
    EXPECT_EQ(CDA.DeInit(), 0);
    qunsetenv("WAVELORN_CD_DRIVES");
}
