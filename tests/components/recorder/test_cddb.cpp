// The recorder's CD-database side against a loopback server speaking cddbp and HTTP.
#include "RecorderCdFixture.h"
#include "common/CddbTestServer.h"

#include <QDir>
#include <QDirIterator>
#include <memory>

namespace {

const CddbTestServer::Protocol Protocols[] = {CddbTestServer::Protocol::Cddbp, CddbTestServer::Protocol::Http};
const char *name(CddbTestServer::Protocol p) { return p == CddbTestServer::Protocol::Http ? "HTTP" : "cddbp"; }

struct RecorderCddb : ::testing::Test {
    TestDir dir;
    // A disc with a data track first and a pregap: the offsets are not a plain sequence.
    CdDiscImage disc{{{300, 0, true}, {900, 150}, {1200}, {2251, 75}}};
    QString cue = disc.write(dir.path(), "disc");
    CdDriveList drives{{cue}};

    CddbServer serverFor(const CddbTestServer &s, int timeout = 5)
    {
        CddbServer c;
        c.host = QStringLiteral("127.0.0.1");
        c.port = s.port();
        c.http = s.protocol() == CddbTestServer::Protocol::Http;
        c.timeoutSeconds = timeout;
        c.cacheFolder = dir.file("cache");
        return c;
    }
    // Connects, then queries drive 0; the query's result (-1: no answer).
    int lookUp(SoundRecorder &rec, RecorderEvents &ev, int timeoutMs = 120000)
    {
        ev.queries.clear();
        rec.CDDBQuery(0, 0);
        if (!platform::waitUntil([&] { return !ev.queries.isEmpty(); }, timeoutMs, 10))
            return -1;
        return ev.queries.first().value(1);
    }
    QByteArray entry(const QList<QByteArray> &titles, const QByteArray &artist = "The Band", const QByteArray &album = "The Album")
    {
        return CddbTestServer::makeEntry(disc.cddbDiscIdText(), artist, album, "1999", "Rock", titles);
    }
};

} // namespace

TEST_F(RecorderCddb, QueryCarriesTheDiscIdAndOffsetsAndTheEntryIsRead)
{
    for (const auto protocol : Protocols) {
        CddbTestServer server(protocol);
        server.entry = entry({"One", "Two", "Three", "Four"});
        SoundRecorder rec;
        RecorderEvents ev(rec);
        CddbServer s = serverFor(server);
        s.cacheFolder.clear(); // each protocol asks its server
        rec.setCDDBServer(s);
        ASSERT_EQ(rec.CDDriveCount(), 1);

        rec.CDDBConnect();
        ASSERT_TRUE(platform::waitUntil([&] { return !ev.connects.isEmpty(); }, 30000, 10)) << name(protocol);
        EXPECT_EQ(ev.connects, QList<int>{1}) << name(protocol);
        EXPECT_TRUE(rec.isCDDBReady());

        ASSERT_EQ(lookUp(rec, ev), 1) << name(protocol);
        ASSERT_EQ(server.queries().size(), 1) << name(protocol) << server.commands.join("\n").toStdString();
        QStringList expected{"cddb", "query", disc.cddbDiscIdText(), QString::number(disc.trackCount())};
        for (int offset : disc.cddbOffsets())
            expected << QString::number(offset);
        expected << QString::number(disc.cddbSeconds());
        EXPECT_EQ(server.queries().first().split(' ', Qt::SkipEmptyParts), expected) << name(protocol);

        EXPECT_EQ(rec.CDDBDiscInfo(0, 0), "The Album");
        EXPECT_EQ(rec.CDDBDiscInfo(0, 1), "The Band");
        EXPECT_EQ(rec.CDDBDiscInfo(0, 2), "1999");
        EXPECT_EQ(rec.CDDBDiscInfo(0, 3), "Rock");
        EXPECT_EQ(rec.CDDBDiscInfo(0, 4), "");
        EXPECT_EQ(rec.CDDBTrackTitle(0, 1), "One");
        EXPECT_EQ(rec.CDDBTrackTitle(0, 4), "Four");
        EXPECT_EQ(rec.CDDBTrackTitle(0, 5), "");
        EXPECT_EQ(rec.CDDBTrackTitle(1, 1), "");
        EXPECT_EQ(rec.CDAlbumPicture(0, 2), ""); // no picture source
    }
}

TEST_F(RecorderCddb, MatchKinds)
{
    struct Case { CddbTestServer::Match match; int result; const char *readCategory; };
    const Case cases[] = {
        {CddbTestServer::Match::Exact, 1, "rock"},
        {CddbTestServer::Match::Inexact, 1, "rock"}, // the first of the list is read
        {CddbTestServer::Match::None, 0, nullptr},
        {CddbTestServer::Match::Error, 0, nullptr},
    };
    for (const auto protocol : Protocols) {
        for (const Case &c : cases) {
            CddbTestServer server(protocol);
            server.match = c.match;
            server.entry = entry({"One", "Two", "Three", "Four"});
            SoundRecorder rec;
            RecorderEvents ev(rec);
            CddbServer s = serverFor(server);
            s.cacheFolder.clear();
            rec.setCDDBServer(s);
            EXPECT_EQ(lookUp(rec, ev), c.result) << name(protocol) << " match " << int(c.match);
            QStringList reads;
            for (const QString &cmd : server.commands)
                if (cmd.startsWith("cddb read"))
                    reads << cmd;
            if (c.readCategory)
                EXPECT_EQ(reads, QStringList{QStringLiteral("cddb read %1 %2").arg(c.readCategory, disc.cddbDiscIdText())});
            else
                EXPECT_TRUE(reads.isEmpty());
            EXPECT_EQ(rec.CDDBTrackTitle(0, 2), c.result ? "Two" : "") << name(protocol) << " match " << int(c.match);
        }
    }
}

TEST_F(RecorderCddb, ASecondLookUpOfTheDiscComesFromTheCache)
{
    CddbTestServer server(CddbTestServer::Protocol::Cddbp);
    server.entry = entry({"One", "Two", "Three", "Four"});
    SoundRecorder rec;
    RecorderEvents ev(rec);
    rec.setCDDBServer(serverFor(server));
    ASSERT_EQ(lookUp(rec, ev), 1);
    ASSERT_EQ(lookUp(rec, ev), 1);
    // One read reached the server (libcddb may answer the query itself from memory).
    EXPECT_EQ(server.commands.filter("cddb read").size(), 1);
    EXPECT_EQ(server.connections, 1);
    EXPECT_EQ(rec.CDDBTrackTitle(0, 3), "Three");
    // Every file the lookups wrote lies in the cache folder.
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    QStringList written;
    while (it.hasNext())
        written << QDir(dir.path()).relativeFilePath(it.next());
    written.removeAll("disc.bin");
    written.removeAll("disc.cue");
    ASSERT_FALSE(written.isEmpty());
    for (const QString &f : written)
        EXPECT_TRUE(f.startsWith("cache/")) << f.toStdString();
}

TEST_F(RecorderCddb, ConnectFailuresWaitLongerEachTime)
{
    // A closed port, and a server that refuses in its greeting.
    CddbTestServer refusing(CddbTestServer::Protocol::Cddbp);
    refusing.refuseGreeting = true;
    quint16 closedPort = 0;
    {
        CddbTestServer gone(CddbTestServer::Protocol::Cddbp);
        closedPort = gone.port();
    }
    for (quint16 port : {closedPort, refusing.port()}) {
        SoundRecorder rec;
        RecorderEvents ev(rec);
        CddbServer s = serverFor(refusing);
        s.port = port;
        rec.setCDDBServer(s);
        const int before = refusing.connections;
        rec.CDDBConnect();
        ASSERT_TRUE(platform::waitUntil([&] { return !ev.connects.isEmpty(); }, 30000, 10));
        EXPECT_EQ(ev.connects, QList<int>{0});
        EXPECT_FALSE(rec.isCDDBReady());
        EXPECT_EQ(rec.cddbFailures(), 1);
        // What is left of the first second's wait (a busy machine may have used most of it).
        const qint64 firstWait = rec.cddbRetryDelayMs();
        EXPECT_GT(firstWait, 0);
        EXPECT_LE(firstWait, 1000);
        // The poll's calls while it waits make no attempt.
        for (int i = 0; i < 5; ++i)
            rec.CDDBConnect();
        platform::waitFor(100);
        EXPECT_EQ(ev.connects.size(), 1);
        if (port == refusing.port())
            EXPECT_EQ(refusing.connections - before, 1);
        // After the wait the next attempt fails again and waits twice as long.
        ASSERT_TRUE(platform::waitUntil([&] { return rec.cddbRetryDelayMs() == 0; }, 30000, 10));
        rec.CDDBConnect();
        ASSERT_TRUE(platform::waitUntil([&] { return ev.connects.size() == 2; }, 30000, 10));
        EXPECT_EQ(rec.cddbFailures(), 2);
        EXPECT_GT(rec.cddbRetryDelayMs(), 1000); // of two seconds: longer than any first wait
    }
    // The waits double up to a minute.
    const std::pair<int, qint64> waits[] = {{1, 1000}, {2, 2000}, {6, 32000}, {7, 60000}, {40, 60000}};
    for (const auto &[failures, ms] : waits)
        EXPECT_EQ(SoundRecorder::connectRetryMs(failures), ms) << failures;
}

// The connect attempt runs aside: a name is looked up (each address tried in turn), and
// a server changed while an attempt waits ends that attempt without charging the new one.
TEST_F(RecorderCddb, ConnectLooksUpNamesAndAChangedServerEndsTheAttempt)
{
    CddbTestServer greeting(CddbTestServer::Protocol::Cddbp);
    CddbTestServer silent(CddbTestServer::Protocol::Cddbp);
    silent.silent = true;
    SoundRecorder rec;
    RecorderEvents ev(rec);
    CddbServer byName = serverFor(greeting);
    byName.host = QStringLiteral("localhost");
    rec.setCDDBServer(byName);
    rec.CDDBConnect();
    ASSERT_TRUE(platform::waitUntil([&] { return !ev.connects.isEmpty(); }, 30000, 10));
    EXPECT_EQ(ev.connects, QList<int>{1});

    ev.connects.clear();
    rec.setCDDBServer(serverFor(silent, 60));
    rec.CDDBConnect();
    ASSERT_TRUE(platform::waitUntil([&] { return silent.connections == 1; }, 30000, 10));
    rec.setCDDBServer(serverFor(greeting));
    ASSERT_TRUE(platform::waitUntil([&] { return !ev.connects.isEmpty(); }, 30000, 10));
    EXPECT_EQ(ev.connects, QList<int>{0});
    EXPECT_EQ(rec.cddbFailures(), 0);
    EXPECT_EQ(rec.cddbRetryDelayMs(), 0);
    rec.CDDBConnect();
    ASSERT_TRUE(platform::waitUntil([&] { return ev.connects.size() == 2; }, 30000, 10));
    EXPECT_EQ(ev.connects, (QList<int>{0, 1}));
    EXPECT_TRUE(rec.isCDDBReady());
}

TEST_F(RecorderCddb, ASilentServerEndsInNoDataWithoutBlocking)
{
    for (const auto protocol : Protocols) {
        auto server = std::make_unique<CddbTestServer>(protocol);
        server->silent = true;
        SoundRecorder rec;
        RecorderEvents ev(rec);
        rec.setCDDBServer(serverFor(*server, 1));
        rec.CDDBConnect();
        ASSERT_TRUE(platform::waitUntil([&] { return !ev.connects.isEmpty(); }, 30000, 10)) << name(protocol);
        // cddbp waits for a greeting that never comes; HTTP only needs the connection.
        EXPECT_EQ(ev.connects.first(), protocol == CddbTestServer::Protocol::Http ? 1 : 0) << name(protocol);

        // The lookup could only end by its own minute-long wait or by the server going:
        // the call returns and the window goes on while it runs.
        rec.setCDDBServer(serverFor(*server, 60));
        rec.CDDBQuery(0, 0);
        EXPECT_TRUE(rec.isQuerying());
        platform::waitFor(100);
        EXPECT_TRUE(ev.queries.isEmpty()) << name(protocol);
        server.reset();
        ASSERT_TRUE(platform::waitUntil([&] { return !ev.queries.isEmpty(); }, 30000, 10)) << name(protocol);
        EXPECT_EQ(ev.queries.first(), (QList<int>{0, 0})) << name(protocol);
        EXPECT_FALSE(rec.isCDDBReady()); // a failed lookup asks the next connect to try again
    }
}

TEST_F(RecorderCddb, HostileEntriesEndWithoutHarm)
{
    const QByteArray longTitle(64 * 1024, 'x');
    struct Case { const char *what; QByteArray entry; bool finalDot; int result; int title1Max; };
    const Case cases[] = {
        {"path characters", entry({"../../etc/passwd", "/abs/path", "back\\\\slash", "C:\\\\x"}), true, 1, 100},
        {"escaped control characters", entry({"tab\\there", "new\\nline", "bell\x07", "nul\\0x"}), true, 1, 100},
        {"64 KB titles", entry({longTitle, longTitle, longTitle, longTitle}, longTitle, longTitle), true, 1, CddbFieldLimit},
        {"surplus titles", entry({"1", "2", "3", "4", "5", "6", "7"}), true, 0, 100}, // libcddb refuses the entry
        {"invalid UTF-8", entry({"\xff\xfe bad", "\xc3", "ok \xe2\x82", "\xed\xa0\x80"}, "\xff", "\xc0\xaf"), true, 1, 100},
        {"no final dot", entry({"One", "Two", "Three", "Four"}), false, -2, 100},
    };
    for (const auto protocol : Protocols) {
        for (const Case &c : cases) {
            CddbTestServer server(protocol);
            server.entry = c.entry;
            server.finalDot = c.finalDot;
            SoundRecorder rec;
            RecorderEvents ev(rec);
            CddbServer s = serverFor(server, 2);
            s.cacheFolder.clear();
            rec.setCDDBServer(s);
            const int result = lookUp(rec, ev);
            ASSERT_GE(result, 0) << c.what << " over " << name(protocol);
            if (c.result >= 0)
                EXPECT_EQ(result, c.result) << c.what << " over " << name(protocol);
            for (int t = 1; t <= disc.trackCount(); ++t)
                EXPECT_LE(rec.CDDBTrackTitle(0, t).size(), c.title1Max) << c.what;
            EXPECT_EQ(rec.CDDBTrackTitle(0, 5), "") << c.what;
            EXPECT_LE(rec.CDDBDiscInfo(0, 0).size(), CddbFieldLimit) << c.what;
        }
    }
}

// Servers that hang up, answer in Latin-1 or never answer: the process lives (no
// SIGPIPE is ignored here), the lookup ends and says why, and old entries read right.
TEST_F(RecorderCddb, MisbehavingServersEndTheLookupAndSayWhy)
{
    struct Case {
        const char *what;
        CddbTestServer::Protocol protocol;
        bool closeAfterGreeting, silent;
        QByteArray entry;
        int result;
        QString title1;
        QString why = {};   // part of the reason a failed lookup gives
    };
    const QByteArray latin1Entry = CddbTestServer::makeEntry(disc.cddbDiscIdText(), "Bj\xf6rk", "Caf\xe9", "1999",
                                                             "Rock\x1b[2J\x07\t", {"Ca\xe7\x61", "\xc9t\xe9", "3", "4"});
    const Case cases[] = {
        {"closed after the greeting", CddbTestServer::Protocol::Cddbp, true, false, {}, 0, {}, "closed the connection"},
        {"never answers", CddbTestServer::Protocol::Cddbp, false, true, {}, 0, {}},
        {"never answers over HTTP", CddbTestServer::Protocol::Http, false, true, {}, 0, {}},
        {"Latin-1", CddbTestServer::Protocol::Cddbp, false, false, latin1Entry, 1, QStringLiteral("Ca\u00e7a")},
        {"Latin-1 over HTTP", CddbTestServer::Protocol::Http, false, false, latin1Entry, 1, QStringLiteral("Ca\u00e7a")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CddbTestServer server(c.protocol);
        server.closeAfterGreeting = c.closeAfterGreeting;
        server.silent = c.silent;
        server.entry = c.entry;
        SoundRecorder rec;
        RecorderEvents ev(rec);
        CddbServer s = serverFor(server, c.silent ? 1 : 5);
        s.cacheFolder.clear();
        rec.setCDDBServer(s);
        ASSERT_EQ(lookUp(rec, ev), c.result);
        if (c.result == 0) {
            const QString why = rec.CDDBErrorText(0);
            EXPECT_FALSE(why.isEmpty());
            EXPECT_NE(why, "ok"); // libcddb's word when nothing went wrong on its side
            EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
            continue;
        }
        EXPECT_EQ(rec.CDDBErrorText(0), "");
        EXPECT_EQ(rec.CDDBTrackTitle(0, 1), c.title1);
        EXPECT_EQ(rec.CDDBTrackTitle(0, 2), QStringLiteral("\u00c9t\u00e9"));
        EXPECT_EQ(rec.CDDBDiscInfo(0, 1), QStringLiteral("Bj\u00f6rk"));
        EXPECT_EQ(rec.CDDBDiscInfo(0, 0), QStringLiteral("Caf\u00e9"));
    }
}
