// The real program on a desktop of its own (an X server with GLX and a window manager):
// the first start with the update check, hostile update servers, and the end signals.
#include "common/CdImages.h"
#include "common/HttpTestServer.h"
#include "common/TestDirs.h"
#include "core/Settings.h"
#include "core/WebHosts.h"
#include "ProgramEnvironment.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kStartMs = 60000;

QByteArray xdotool(const QStringList &args)
{
    int code = -1;
    return runTool("xdotool", args, &code, 20000).trimmed();
}

// The windows of that exact title.
QList<WId> windowsNamed(const QString &title)
{
    QList<WId> out;
    for (const QByteArray &id : xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).split('\n'))
        if (!id.trimmed().isEmpty())
            out << WId(id.trimmed().toULongLong());
    return out;
}

// The first window of that exact title, or 0.
WId windowNamed(const QString &title)
{
    const QList<WId> ids = windowsNamed(title);
    return ids.isEmpty() ? 0 : ids.first();
}

// A click at x, y (pixels) inside the window.
void clickIn(WId id, int x, int y)
{
    xdotool({"mousemove", "--window", QString::number(id), "--sync", QString::number(x), QString::number(y), "click", "1"});
}

// The share of pixels in the window's upper third that are not (nearly) black.
double paintedShare(WId id)
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(id).toImage();
    if (shot.isNull() || shot.height() < 3)
        return 0;
    const int rows = shot.height() / 3;
    qint64 painted = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) > 24)
                ++painted;
    return double(painted) / double(qint64(rows) * shot.width());
}

// Peak resident memory of a process, in MB.
double peakMemoryMb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// One run of build/bin/wavelorn on folders of its own, every web host on the server.
struct Program {
    TestDir app, media, priv, config;
    QProcess process;

    explicit Program(const HttpTestServer &server, const QString &cdDrives = {})
    {
        QSettings hosts(config.file("Wavelorn/Wavelorn.conf"), QSettings::IniFormat);
        for (const WebHosts::Entry &e : WebHosts::entries())
            hosts.setValue(QStringLiteral("Hosts/") + QLatin1String(e.key), server.hostPort());
        hosts.sync();
        QProcessEnvironment env = programEnvironment(app.path(), media.path(), priv.path(), config.path());
        env.insert("WAVELORN_CD_DRIVES", cdDrives);
        env.insert("QT_QPA_PLATFORM", "xcb");
        process.setProcessEnvironment(env);
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Not the first start: Config.dat with the check on, no questions.
    void knownUser()
    {
        ProgramValues v;
        v.OutputFolder = v.DefaultAudioFolder = media.path();
        v.flgCheckUpdates = 1;
        ASSERT_TRUE(settings::writeConfig(v, app.path()));
    }

    void start(const QStringList &args = {})
    {
        process.start(WL_BIN_DIR "/wavelorn", args);
        ASSERT_TRUE(process.waitForStarted(kStartMs));
    }

    // The main window, once it is up.
    WId mainWindow()
    {
        WId id = 0;
        (void)QTest::qWaitFor([&] { return (id = windowNamed("Wavelorn")) != 0; }, kStartMs);
        return id;
    }

    // Ends with the signal; true when it left within the time a close takes.
    bool endWith(int sig)
    {
        ::kill(pid_t(process.processId()), sig);
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000) &&
               process.exitStatus() == QProcess::NormalExit;
    }

    QByteArray errors() { return process.readAllStandardError(); }

    // The sound device is open: its playback thread runs.
    bool playing() const
    {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(process.processId()));
        for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(t + "/comm"));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("SDLAudioP"))
                return true;
        }
        return false;
    }
};

// Answers a question window by its title with a key (Return: yes, Escape: no).
bool answer(const QString &title, const char *key)
{
    WId id = 0;
    if (!QTest::qWaitFor([&] { return (id = windowNamed(title)) != 0; }, kStartMs))
        return false;
    xdotool({"windowactivate", "--sync", QString::number(id)});
    xdotool({"key", "--clearmodifiers", key});
    return QTest::qWaitFor([&] { return windowNamed(title) != id; }, 10000);
}

TEST(Desktop, FirstStartWithTheUpdateCheckKeepsTheWindowPainted)
{
    HttpTestServer server;
    server.page("/Versions.htm", "xx99999"); // a newer version: the check ends with its window
    Program p(server);
    p.start();
    ASSERT_TRUE(answer("Update", "Return"));         // check for updates at start-up: yes
    ASSERT_TRUE(answer("Default Folder", "Escape")); // keep the audio folder
    ASSERT_TRUE(answer("Wizard", "Escape"));         // no wizard
    const WId id = p.mainWindow();
    ASSERT_NE(id, 0u);
    // Ten seconds after start-up the check fetches the page and tells of the new version;
    // the window must outlive it, and be drawn anew once moved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.count("/Versions.htm") == 1; }, 30000));
    ASSERT_TRUE(answer("Update", "Return"));
    const auto painted = [&] { return paintedShare(id) > 0.5; };
    EXPECT_TRUE(QTest::qWaitFor(painted, kStartMs)) << paintedShare(id);
    xdotool({"windowmove", "--sync", QString::number(id), "40", "30"});
    EXPECT_TRUE(QTest::qWaitFor(painted, kStartMs)) << paintedShare(id);

    // The check loaded no web engine.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(p.process.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("WebEngine"));

    ASSERT_TRUE(p.endWith(SIGTERM));
    const QByteArray errors = p.errors();
    EXPECT_FALSE(errors.contains("Failed to make context current")) << errors.left(2000).constData();
    // No browser engine was started for the check, and the answer was kept.
    EXPECT_FALSE(QDir(p.priv.file("WebBrowser")).exists());
    ASSERT_TRUE(QFile::exists(p.app.file("Config.dat")));
    ProgramValues saved;
    settings::readConfig(saved, p.app.path());
    EXPECT_EQ(saved.flgCheckUpdates, 1);
    // The program's settings under its own name, not Qt's stand-in.
    EXPECT_TRUE(QFile::exists(p.config.file("Wavelorn/Wavelorn.conf")));
    EXPECT_FALSE(QDir(p.config.file("Unknown Organization")).exists());
}

TEST(Desktop, HostileUpdateServersLeaveTheProgramResponsive)
{
    struct Case {
        const char *what;
        std::function<void(HttpTestServer &)> serve;
    };
    const Case cases[] = {
        {"a huge page", [](HttpTestServer &s) { s.page("/Versions.htm", "xx74244" + QByteArray(48 << 20, '9')); }},
        {"no answer", [](HttpTestServer &s) { s.silent("/Versions.htm"); }},
        {"a redirect loop", [](HttpTestServer &s) { s.redirect("/Versions.htm", "/Versions.htm"); }},
    };
    // All three at once: each waits out the start-up check's ten seconds.
    std::vector<std::unique_ptr<HttpTestServer>> servers;
    std::vector<std::unique_ptr<Program>> programs;
    for (const Case &c : cases) {
        servers.push_back(std::make_unique<HttpTestServer>());
        c.serve(*servers.back());
        programs.push_back(std::make_unique<Program>(*servers.back()));
        programs.back()->knownUser();
        programs.back()->start();
    }
    // Every check has asked; the huge page has been read as far as the program reads and
    // the redirects have been followed to their limit; the silent server still holds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return servers[0]->count("/Versions.htm") == 1 && servers[0]->openConnections() == 0 &&
                   servers[1]->count("/Versions.htm") == 1 && servers[2]->count("/Versions.htm") >= 6 &&
                   servers[2]->openConnections() == 0;
        },
        kStartMs));
    for (size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        Program &p = *programs[i];
        EXPECT_LT(peakMemoryMb(p.process.processId()), 400.0);
        // The event loop still runs: the end signal is heard and the settings are saved.
        QFile::remove(p.app.file("Config.dat"));
        ASSERT_TRUE(p.endWith(SIGTERM));
        EXPECT_TRUE(QFile::exists(p.app.file("Config.dat")));
    }
    EXPECT_LE(servers[2]->count("/Versions.htm"), 6); // the redirects stop at their limit
}

TEST(Desktop, EndSignalsCloseAsTheWindowDoesWhilePlaying)
{
    TestDir sounds;
    for (const char *name : {"a.wav", "b.wav"}) {
        int code = -1;
        runTool("sox", {"-n", "-r", "44100", "-c", "2", sounds.file(name), "synth", "30", "sine", "440"}, &code);
        ASSERT_EQ(code, 0);
    }
    HttpTestServer server;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Program p(server);
        p.knownUser();
        // The first file plays at once: the sound device is open when the signal comes.
        p.start({sounds.file("a.wav"), sounds.file("b.wav")});
        ASSERT_NE(p.mainWindow(), 0u);
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.playing(); }, kStartMs));
        ASSERT_TRUE(p.endWith(sig));
        EXPECT_EQ(p.process.exitCode(), 0);
        const QByteArray queue = [&] {
            QFile f(p.app.file("PL.m3u"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        EXPECT_TRUE(queue.contains("a.wav") && queue.contains("b.wav")) << queue.constData();
        for (const char *saved : {"Config.dat", "MConfig.dat", "Last100.lst", "EQConfig.dat", "Scope.rn"})
            EXPECT_TRUE(QFile::exists(p.app.file(saved))) << saved;
    }
}

TEST(Desktop, TheEndSignalAnswersWhileASongsShareHoldsItsRead)
{
    // The song plays from a share that stops answering its reads once it is heard:
    // they are held for good, signals included (a preloaded library holds them). Return
    // in the queue plays its row again (as a double-click does); the end signal then
    // ends the program as ever.
    TestDir sounds;
    const QString song = sounds.file("never-answers.wav");
    int code = -1;
    runTool("sox", {"-n", "-r", "44100", "-c", "2", song, "synth", "30", "sine", "440"}, &code);
    ASSERT_EQ(code, 0);
    HttpTestServer server;
    Program p(server);
    p.knownUser();
    QProcessEnvironment env = p.process.processEnvironment();
    env.insert("LD_PRELOAD", WL_STALL_READS);
    env.insert("STALL_READS_ONLY", "reads");
    env.insert("STALL_READS_WHEN", sounds.file("gone"));
    env.insert("STALL_READS_HELD", sounds.file("held"));
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", sounds.file("heard.raw"));
    p.process.setProcessEnvironment(env);
    p.start({song});
    const WId window = p.mainWindow();
    ASSERT_NE(window, 0u);
    const auto heard = [&] {
        QFile f(sounds.file("heard.raw"));
        return f.open(QIODevice::ReadOnly) && f.readAll().count('\0') < f.size();
    };
    ASSERT_TRUE(QTest::qWaitFor(heard, kStartMs));
    QFile(sounds.file("gone")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(sounds.file("held")); }, kStartMs));
    xdotool({"windowactivate", "--sync", QString::number(window)});
    xdotool({"key", "--clearmodifiers", "Return"});
    ASSERT_TRUE(p.endWith(SIGTERM)) << p.errors().left(2000).constData();
    EXPECT_EQ(p.process.exitCode(), 0);
}

// A first start on an empty program folder ended by a signal while one of its
// questions is up: the program ends at once and cleanly, with the settings saved.
TEST(Desktop, AnEndSignalDuringAFirstStartQuestionEndsCleanly)
{
    const struct Case {
        const char *question;
        QList<QPair<const char *, const char *>> before;   // questions answered first, with their keys
        int checkUpdates;                                  // the answer saved; -1 none given
    } cases[] = {
        {"Update", {}, -1},
        {"Default Folder", {{"Update", "Return"}}, 1},
        {"Wizard", {{"Update", "Escape"}, {"Default Folder", "Escape"}}, 0},
    };
    HttpTestServer server;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.question);
        Program p(server);
        p.start();
        for (const auto &[title, key] : c.before)
            ASSERT_TRUE(answer(title, key));
        ASSERT_TRUE(QTest::qWaitFor([&] { return windowNamed(c.question) != 0; }, kStartMs));
        ASSERT_TRUE(p.endWith(SIGTERM)) << p.errors().left(2000).constData();
        EXPECT_EQ(p.process.exitCode(), 0);
        ASSERT_TRUE(QFile::exists(p.app.file("Config.dat")));
        if (c.checkUpdates >= 0) {
            ProgramValues saved;
            settings::readConfig(saved, p.app.path());
            EXPECT_EQ(saved.flgCheckUpdates, c.checkUpdates);
        }
    }
}

// The queue PL.m3u holds: its paths in order.
QStringList savedQueue(const Program &p)
{
    QFile f(p.app.file("PL.m3u"));
    QStringList paths;
    if (!f.open(QIODevice::ReadOnly))
        return {"(no PL.m3u)"};
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith('#'))
            paths << QString::fromUtf8(line.trimmed());
    return paths;
}

// Every file below the folder, hidden ones too.
QStringList filesBelow(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// CD > Extract Audio on a disc image, the run ended by a signal at each stage: the CD
// window open, the extraction window open, during the rip, during the conversion of the
// ripped tracks. The queue saved for the next start is the user's, never the rip's work
// list, and nothing is converted once the signal came.
TEST(Desktop, AnEndSignalDuringACdRipKeepsTheUsersQueue)
{
    TestDir sounds, discs;
    QStringList rows;
    for (const char *name : {"one.wav", "two.wav", "three.wav"}) {
        int code = -1;
        runTool("sox", {"-n", "-r", "44100", "-c", "2", sounds.file(name), "synth", "1", "sine", "440"}, &code);
        ASSERT_EQ(code, 0);
        rows << sounds.file(name);
    }
    // Long enough tracks that the rip and the conversions are seen under way.
    const QString cue = CdDiscImage::audio(3, 60).write(discs.path(), "disc");
    enum class Stage { CdWindow, ExtractWindow, Ripping, Converting };
    const QList<QPair<Stage, const char *>> stages = {{Stage::CdWindow, "the CD window open"},
                                                      {Stage::ExtractWindow, "the extraction window open"},
                                                      {Stage::Ripping, "during the rip"},
                                                      {Stage::Converting, "during the conversion of the ripped tracks"}};
    HttpTestServer server;
    for (const auto &[stage, what] : stages) {
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(what) + ", signal " + std::to_string(sig));
            Program p(server, cue);
            p.knownUser();
            {
                QFile queue(p.app.file("PL.m3u"));
                ASSERT_TRUE(queue.open(QIODevice::WriteOnly));
                queue.write("#EXTM3U\r\n" + rows.join("\r\n").toUtf8() + "\r\n");
            }
            p.start();
            const WId main = p.mainWindow();
            ASSERT_NE(main, 0u);
            xdotool({"windowactivate", "--sync", QString::number(main)});
            xdotool({"key", "--clearmodifiers", "alt+c", "e"});
            WId cd = 0;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (cd = windowNamed("CD")) != 0; }, kStartMs));
            if (stage != Stage::CdWindow) {
                // Select All and Extract Audio once the disc's tracks are listed; before,
                // the window says none is ticked.
                WId extract = 0;
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        const QList<WId> said = windowsNamed("CD");
                        if (said.size() > 1) {
                            for (WId id : said)
                                if (id != cd) {
                                    xdotool({"windowactivate", "--sync", QString::number(id)});
                                    xdotool({"key", "--clearmodifiers", "Return"});
                                }
                            return false;
                        }
                        clickIn(cd, 52, 22);    // Select All
                        clickIn(cd, 258, 22);   // Extract Audio
                        return (extract = windowNamed("Extract Audio")) != 0;
                    },
                    kStartMs));
                if (stage != Stage::ExtractWindow) {
                    clickIn(extract, 186, 438);   // Go
                    const QString ripped = p.app.file("Temp");
                    if (stage == Stage::Ripping) {
                        ASSERT_TRUE(QTest::qWaitFor([&] { return !filesBelow(ripped).isEmpty(); }, kStartMs));
                    } else {
                        ASSERT_TRUE(QTest::qWaitFor([&] { return !filesBelow(p.media.path()).isEmpty(); }, kStartMs));
                    }
                }
            }
            const QStringList madeBefore = filesBelow(p.media.path());
            ASSERT_TRUE(p.endWith(sig)) << p.errors().left(2000).constData();
            EXPECT_EQ(p.process.exitCode(), 0);
            EXPECT_EQ(savedQueue(p), rows);
            // Nothing more was converted after the signal.
            for (const QString &f : filesBelow(p.media.path()))
                EXPECT_TRUE(madeBefore.contains(f) || QFileInfo(f).fileName().startsWith('.')) << f.toStdString();
        }
    }
}

} // namespace
