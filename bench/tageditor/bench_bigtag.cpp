// Selecting a file whose tag is large: an MP3 of one second with an ID3v2.3 tag
// of about 80 MB (title, artist and one front cover of 80 MB, written by mutagen).
// Each side runs in a process of its own and reports its own peak memory (VmHWM)
// and what it still holds once done (VmRSS), beside the same figures of a process
// that starts and stops without reading anything:
//   window:  the tag editor's window, the file queued and its row selected (the
//            current frame filled, the cover shown);
//   mutagen: a script reading the same file's tag (mutagen.File);
//   empty:   each side's process without the read (the window shown empty, the
//            script importing mutagen).
// Every run is printed.
//   build/bin/bench_bigtag [--runs N] [--mb N]
#include "../common/ChildRun.h"
#include "core/Globals.h"
#include "platform/Paths.h"
#include "platform/Wait.h"
#include "tageditor/frmID3.h"
#include "trackinfo/GenreList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

long residentKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

const char *const MakeScript = R"PY(
import os, shutil, sys
from mutagen.id3 import ID3, APIC, TIT2, TPE1
base, out, mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
shutil.copy(base, out)
t = ID3()
t.add(TIT2(encoding=3, text='Big')); t.add(TPE1(encoding=3, text='Artist'))
t.add(APIC(encoding=0, mime='image/jpeg', type=3, desc='Front', data=b'\xff\xd8\xff\xe0' + os.urandom(mb << 20)))
t.save(out, v2_version=3)
)PY";

const char *const MutagenScript = R"PY(
import sys, time
t = time.perf_counter()
import mutagen
if sys.argv[1] != '-':
    f = mutagen.File(sys.argv[1])
    assert str(f.tags['TIT2']) == 'Big'
status = dict(l.split(':', 1) for l in open('/proc/self/status'))
print('seconds=%.4f peak_kb=%s rss_kb=%s' % (time.perf_counter() - t, status['VmHWM'].split()[0], status['VmRSS'].split()[0]))
)PY";

struct Side {
    double seconds = -1;
    long peakKb = -1, rssKb = -1;
};

Side run(const QString &program, const QStringList &args)
{
    Side s;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        fprintf(stderr, "%s failed\n", qPrintable(program));
        return s;
    }
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        sscanf(line.constData(), "seconds=%lf peak_kb=%ld rss_kb=%ld", &s.seconds, &s.peakKb, &s.rssKb);
    return s;
}

// The window's side: "-" for a window that reads nothing.
int windowSide(const QString &file)
{
    QTemporaryDir work;
    G.AppPath = work.path();
    platform::setAppPath(work.path());
    platform::setPrivateFolder(work.path());
    InitGenre();
    QElapsedTimer timer;
    timer.start();
    frmID3 w;
    w.show();
    if (file != "-") {
        w.addToQueue(file);
        w.List1->setCurrentRow(0);
        // The row is read on a worker; its title shows once the read is in.
        platform::waitUntil([&w] { return !w.reading(); }, -1, 1);
        if (w.txtTitle[0]->text() != "Big") {
            fprintf(stderr, "the window shows no title\n");
            return 1;
        }
    }
    QCoreApplication::processEvents();
    printf("seconds=%.4f peak_kb=%ld rss_kb=%ld\n", timer.nsecsElapsed() / 1e9, benchrun::ownPeakKb(), residentKb());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--window")
        return windowSide(QString::fromLocal8Bit(argv[2]));
    int runs = 3, mb = 80;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (QByteArray(argv[i]) == "--runs")
            runs = QByteArray(argv[i + 1]).toInt();
        else if (QByteArray(argv[i]) == "--mb")
            mb = QByteArray(argv[i + 1]).toInt();
    }
    QTemporaryDir work;
    const QString base = work.filePath("base.mp3"), big = work.filePath("big.mp3");
    const QString python = "/usr/bin/python3";
    if (QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame", "-y", base}) != 0
        || QProcess::execute(python, {"-c", MakeScript, base, big, QString::number(mb)}) != 0) {
        fprintf(stderr, "cannot make the file\n");
        return 1;
    }
    printf("file: %s, %.1f MB, tag of a %d MB cover\n", qPrintable(big), QFile(big).size() / 1048576.0, mb);
    printf("%-4s %-30s %10s %12s %12s\n", "run", "side", "seconds", "peak MB", "kept MB");
    auto line = [](int r, const char *what, const Side &s) {
        printf("%-4d %-30s %10.3f %12.1f %12.1f\n", r, what, s.seconds, s.peakKb / 1024.0, s.rssKb / 1024.0);
    };
    const QString self = QString::fromLocal8Bit(argv[0]);
    for (int r = 1; r <= runs; ++r) {
        line(r, "window, empty", run(self, {"--window", "-"}));
        line(r, "window, file selected", run(self, {"--window", big}));
        line(r, "mutagen, nothing read", run(python, {"-c", MutagenScript, "-"}));
        line(r, "mutagen, file read", run(python, {"-c", MutagenScript, big}));
    }
    return 0;
}
