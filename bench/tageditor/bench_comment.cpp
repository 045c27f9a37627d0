// A new album in a FLAC and an Ogg Vorbis file whose comment holds many fields
// (several MB, as a hostile or careless writer leaves it; FLAC allows 16 MB):
//   ours:    the attribute tag object's SetAttribute on the file (read, edit, write);
//   mutagen: a script doing the same (load, set ALBUM, save), timed from the load.
// Each run edits fresh copies of the same generated file; every run is printed.
//   build/bin/bench_comment [--runs N] [--mb N]
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char *const MakeScript = R"PY(
import sys
from mutagen.flac import FLAC
from mutagen.oggvorbis import OggVorbis
path, mb = sys.argv[1], float(sys.argv[2])
f = FLAC(path) if path.endswith('.flac') else OggVorbis(path)
if f.tags is None:
    f.add_tags()
f.tags.clear()
f.tags.append(('ALBUM', 'Old Album'))
n = int(mb * (1 << 20) / 32)
f.tags.extend(('FIELD%d' % i, 'v=' + 'x' * 18) for i in range(n))
f.save()
)PY";

const char *const EditScript = R"PY(
import sys, time
from mutagen.flac import FLAC
from mutagen.oggvorbis import OggVorbis
path = sys.argv[1]
t = time.perf_counter()
f = FLAC(path) if path.endswith('.flac') else OggVorbis(path)
f['ALBUM'] = 'New Album'
f.save()
print('%.4f' % (time.perf_counter() - t))
)PY";

QByteArray python(const QString &script, const QStringList &args, bool *ok)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{"-c", script} + args);
    p.waitForFinished(-1);
    *ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return p.readAllStandardOutput().trimmed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 3;
    double mb = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = atoi(argv[i + 1]);
        else if (qstrcmp(argv[i], "--mb") == 0)
            mb = atof(argv[i + 1]);
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    printf("comment of %.1f MB (fields of 32 bytes); seconds per edit\n", mb);
    for (const char *type : {"flac", "ogg"}) {
        const QString base = dir.filePath(QStringLiteral("base.") + QLatin1String(type));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-loglevel", "error", "-f", "lavfi", "-i", "sine=d=1", "-c:a",
                      qstrcmp(type, "flac") == 0 ? "flac" : "libvorbis", "-y", base});
        ffmpeg.waitForFinished(-1);
        bool ok = false;
        python(QString::fromUtf8(MakeScript), {base, QString::number(mb)}, &ok);
        if (!ok || ffmpeg.exitCode() != 0) {
            fprintf(stderr, "could not make the %s file\n", type);
            return 1;
        }
        for (int run = 1; run <= runs; ++run) {
            const QString ours = dir.filePath(QStringLiteral("ours.") + QLatin1String(type));
            const QString theirs = dir.filePath(QStringLiteral("theirs.") + QLatin1String(type));
            QFile::remove(ours);
            QFile::remove(theirs);
            QFile::copy(base, ours);
            QFile::copy(base, theirs);
            TagStore::forget();
            QElapsedTimer t;
            t.start();
            const int status = TagAttributes().SetAttribute(ours, 0, QStringLiteral("WM/AlbumTitle"), 1,
                                                            QStringLiteral("New Album"), 0);
            const double ourSeconds = t.nsecsElapsed() / 1e9;
            const QByteArray peer = python(QString::fromUtf8(EditScript), {theirs}, &ok);
            printf("%-4s run %d: ours %.4f (status %d)  mutagen %s%s\n", type, run, ourSeconds, status,
                   peer.constData(), ok ? "" : " (failed)");
            fflush(stdout);
        }
    }
    return 0;
}
