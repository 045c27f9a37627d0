// The tag editor beside peers doing the same work in the same run, on the same
// generated MP3 files (about 1 MB each, an ID3v2.3 tag with seven fields and a
// cover photo written by mutagen, with its padding):
//   update: the window's Update All writing ten fields into every file and
//           replacing its cover with the New frame's; a TagLib program writing the
//           same; a mutagen script writing the same, and one that also makes each
//           file and its folder durable (fsync), as the window does. Two cases:
//           "fitting", a new cover a little smaller than the files' own, so that
//           every new tag fits where the old one stood; "growing", a larger one, so
//           that every tag outgrows its padding and the audio moves.
//           Each side runs in a process of its own on its own fresh copy of the
//           files and reports its time and its own peak memory (VmHWM of its
//           process); every run is printed with window / mutagen.
//           The window's time runs from the click on Update All to its end (the
//           last write and the reading of the selected row); TagLib's is its loop;
//           mutagen's is given both with Python's start and for its loop alone.
//           The window keeps the record of its new files as the program does (see
//           BenchRecord.h); "window, no record" is the same work without it.
//   read:   the window reading each file into its current frame (GetTag2, pictures
//           decoded for the thumbnails), and TagLib reading the same eleven fields
//           and decoding every picture (in this process).
//   wav:    one title set in a 1 GB WAV file (sparse, its ID3 chunk after the
//           audio), by the tag objects and by mutagen, each in a process of its
//           own: time and its own peak memory.
//   build/bin/bench_tageditor [--files N] [--runs N] [--only update|read|wav]
//                             [--case fitting|growing] [--in FOLDER] [--records FOLDER]
// --in puts the files on another file system (a RAM disk such as /dev/shm shows
// what each side costs apart from the disk).
#include "../common/BenchPictures.h"
#include "../common/BenchRecord.h"
#include "../common/ChildRun.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/RunRecord.h"
#include "platform/Wait.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"
#include "tageditor/frmID3.h"
#include "tageditor/frmUpdateAll.h"
#include "trackinfo/GenreList.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

TagLib::String ts(const QString &s) { return TagLib::String(s.toUtf8().toStdString(), TagLib::String::UTF8); }
QString qs(const TagLib::String &s) { return QString::fromStdString(s.to8Bit(true)); }
TagLib::ByteVector tb(const QByteArray &b) { return TagLib::ByteVector(b.constData(), unsigned(b.size())); }

// The ten fields every side writes, in the window's New frame order.
struct Values {
    QString year = "2011", track = "4", album = "New Album", artist = "New Artist", comment = "New note",
            genre = "Jazz", origArtist = "First Singer", encodedBy = "Studio", copyright = "(c) 2011",
            composer = "Writer";
    QStringList list() const
    {
        return {year, track, album, artist, comment, genre, origArtist, encodedBy, copyright, composer};
    }
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tags an MP3 file as the corpus has them: seven fields and a front cover, v2.3.
void tagFile(const QString &path, int i, const QByteArray &cover)
{
    TagLib::MPEG::File f(QFile::encodeName(path).constData(), false);
    TagLib::ID3v2::Tag *t = f.ID3v2Tag(true);
    t->setTitle(ts(QStringLiteral("Title %1").arg(i)));
    t->setArtist("Some Artist");
    t->setAlbum("An Album");
    t->setGenre("Rock");
    t->setComment("A comment");
    t->setYear(1999);
    t->setTrack(unsigned(i % 20 + 1));
    auto *p = new TagLib::ID3v2::AttachedPictureFrame;
    p->setMimeType("image/jpeg");
    p->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    p->setPicture(tb(cover));
    t->addFrame(p);
    f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3);
}

// Seven fields and a front cover in an ID3v2.3 tag, as the corpus has them.
const char *const MutagenTagging = R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TCON, COMM, TDRC, TRCK, APIC
lines = [l.rstrip('\n') for l in open(sys.argv[1], encoding='utf-8')]
for i in range(0, len(lines) - 1, 2):
    t = ID3()
    t.add(TIT2(encoding=1, text=['Title %d' % (i // 2)])); t.add(TPE1(encoding=1, text=['Some Artist']))
    t.add(TALB(encoding=1, text=['An Album'])); t.add(TCON(encoding=1, text=['Rock']))
    t.add(COMM(encoding=1, lang='eng', desc='', text=['A comment'])); t.add(TDRC(encoding=1, text=['1999']))
    t.add(TRCK(encoding=1, text=[str(i // 2 % 20 + 1)]))
    t.add(APIC(encoding=0, mime='image/jpeg', type=3, desc='', data=open(lines[i + 1], 'rb').read()))
    t.save(lines[i], v2_version=3)
)PY";

struct Corpus {
    QTemporaryDir dir{inFolder};
    QStringList files;
    struct Cover {
        QString jpeg, source;   // the cover every side writes, and an MP3 that holds it
    };
    Cover fitting, growing;
    // The files live in a temporary folder of their own: in inFolder, where the
    // file system under test is (the system's temporary folder by default).
    static inline QString inFolder = QDir::tempPath() + QStringLiteral("/bench_tageditor-XXXXXX");
    explicit Corpus(int count)
    {
        // About 1 MB of audio: 64 s at 128 kbit/s.
        const QString base = dir.filePath("base.mp3");
        QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=64", "-c:a",
                                     "libmp3lame", "-b:a", "128k", "-y", base});
        QDir().mkpath(dir.filePath("corpus"));
        QDir().mkpath(dir.filePath("covers"));
        QStringList covers;
        for (int i = 0; i < count; ++i) {
            const QString path = dir.filePath(QStringLiteral("corpus/f%1.mp3").arg(i, 4, 10, QLatin1Char('0')));
            QFile::copy(base, path);
            covers << dir.filePath(QStringLiteral("covers/c%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            writeFile(covers.last(), bench::photoJpeg(quint32(i), 300));
            files << path;
        }
        // Tagged by another program, as a user's files are: mutagen, with its padding.
        const QString list = dir.filePath("corpus.txt");
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << files[i] << covers[i];
        writeFile(list, lines.join('\n').toUtf8() + '\n');
        QProcess::execute("/usr/bin/python3", {"-c", QString::fromLatin1(MutagenTagging), list});
        // A little smaller than the covers it replaces, so that every side's new tag
        // fits where the old one stood; and one twice their size, so that none does.
        fitting = cover(base, "fitting", bench::photoJpeg(7777, 280));
        growing = cover(base, "growing", bench::photoJpeg(7777, 420));
    }
    Cover cover(const QString &base, const QString &name, const QByteArray &jpeg)
    {
        Cover c{dir.filePath(name + "-cover.jpg"), dir.filePath(name + "-cover-source.mp3")};
        writeFile(c.jpeg, jpeg);
        QFile::copy(base, c.source);
        tagFile(c.source, 0, jpeg);
        return c;
    }
    // A fresh copy of the corpus for one side, on the disk before it starts.
    QStringList copy(const QString &name) const
    {
        QDir out(dir.filePath(name));
        out.removeRecursively();
        QDir().mkpath(out.path());
        QStringList copies;
        for (const QString &f : files) {
            const QString to = out.filePath(QFileInfo(f).fileName());
            QFile::copy(f, to);
            copies << to;
        }
        ::sync();
        return copies;
    }
};

struct SideRun {
    double seconds = -1;   // as the side measured it
    double whole = -1;     // the process, from start to end
    long peakKb = -1;
};

// Runs one side's process and reads the "seconds=... peak_kb=..." line it prints.
SideRun runSide(const QString &program, const QStringList &args)
{
    SideRun r;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    p.waitForFinished(-1);
    r.whole = timer.nsecsElapsed() / 1e9;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        fprintf(stderr, "%s failed\n", qPrintable(program));
        return {};
    }
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        double s = 0;
        long kb = 0;
        if (sscanf(line.constData(), "seconds=%lf peak_kb=%ld", &s, &kb) == 2) {
            r.seconds = s;
            r.peakKb = kb;
        }
    }
    return r;
}

QString writeList(const QString &path, const QStringList &lines)
{
    writeFile(path, lines.join('\n').toUtf8() + '\n');
    return path;
}

// --- the window (in its own process) ---------------------------------------------------

int windowSide(const QString &listFile, const QString &coverSource, const QString &records)
{
    // As the program keeps it: from the start of the run.
    if (!records.isEmpty())
        platform::runrecord::begin(QFile::encodeName(records).toStdString());
    const QStringList files = QString::fromUtf8(readFile(listFile)).split('\n', Qt::SkipEmptyParts);
    const Values v;
    frmID3 w;
    // The New frame's cover comes from a file that holds it, as a user copies it.
    w.addToQueue(coverSource);
    w.List1->setCurrentRow(0);
    // The row is read on a worker: its cover is there to copy once the read is in.
    platform::waitUntil([&w] { return !w.reading(); }, -1, 1);
    w.cmdCopyCover->click();
    w.cmdRemoveAll->click();
    for (const QString &f : files)
        w.addToQueue(f);
    w.txtYear[1]->setText(v.year);
    w.txtTrack[1]->setText(v.track);
    w.txtAlbum[1]->setText(v.album);
    w.txtArtist[1]->setText(v.artist);
    w.txtComment[1]->setText(v.comment);
    w.cboGenre[1]->setEditText(v.genre);
    w.txtOrigArtist[1]->setText(v.origArtist);
    w.txtEncodedBy[1]->setText(v.encodedBy);
    w.txtCopyright[1]->setText(v.copyright);
    w.txtComposer[1]->setText(v.composer);
    w.List1->setCurrentRow(0);
    platform::waitUntil([&w] { return !w.reading(); }, -1, 1);
    w.show();
    platform::setModalHandler([](QDialog *d) {
        auto *picker = qobject_cast<frmUpdateAll *>(d);
        picker->cmdSelectAll->click();
        picker->cmdUpdate->click();
        return int(QDialog::Accepted);
    });
    bool failed = false;
    platform::setMessageHandler([&failed](QMessageBox::Icon, const QString &, const QString &text,
                                          QMessageBox::StandardButtons) {
        if (text.startsWith("These files")) {
            fprintf(stderr, "%s\n", qPrintable(text));
            failed = true;
        }
        return QMessageBox::Ok;
    });
    QElapsedTimer timer;
    timer.start();
    w.Command1->click();
    const double seconds = timer.nsecsElapsed() / 1e9;
    printf("seconds=%.4f peak_kb=%ld\n", seconds, benchrun::ownPeakKb());
    platform::runrecord::end();
    return failed ? 1 : 0;
}

// --- mutagen ----------------------------------------------------------------------------

// With "sync" as its fourth argument, each file and then its folder are flushed
// to disk after the save, so that the edit outlives a crash.
const char *const MutagenScript = R"PY(
import os, sys, time
from mutagen.id3 import ID3, TDRC, TRCK, TALB, TPE1, COMM, TCON, TOPE, TENC, TCOP, TCOM, APIC
start = time.perf_counter()
cover = open(sys.argv[1], 'rb').read()
v = [l.rstrip('\n') for l in open(sys.argv[2], encoding='utf-8')]
files = [l.rstrip('\n') for l in open(sys.argv[3], encoding='utf-8') if l.strip()]
durable = len(sys.argv) > 4 and sys.argv[4] == 'sync'
def flush(path, flags):
    fd = os.open(path, flags)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)
for path in files:
    t = ID3(path)
    t.setall('TDRC', [TDRC(encoding=1, text=v[0])]); t.setall('TRCK', [TRCK(encoding=1, text=v[1])])
    t.setall('TALB', [TALB(encoding=1, text=v[2])]); t.setall('TPE1', [TPE1(encoding=1, text=v[3])])
    t.setall('COMM', [COMM(encoding=1, lang='eng', desc='', text=v[4])])
    t.setall('TCON', [TCON(encoding=1, text=v[5])]); t.setall('TOPE', [TOPE(encoding=1, text=v[6])])
    t.setall('TENC', [TENC(encoding=1, text=v[7])]); t.setall('TCOP', [TCOP(encoding=1, text=v[8])])
    t.setall('TCOM', [TCOM(encoding=1, text=v[9])])
    t.setall('APIC', [APIC(encoding=0, mime='image/jpeg', type=3, desc='', data=cover)])
    t.save(v2_version=3)
    if durable:
        flush(path, os.O_RDONLY)
        flush(os.path.dirname(path) or '.', os.O_RDONLY | os.O_DIRECTORY)
peak = [l for l in open('/proc/self/status') if l.startswith('VmHWM')][0].split()[1]
print('seconds=%.4f peak_kb=%s' % (time.perf_counter() - start, peak))
)PY";

// What one side left in a file: every attribute but the title, and each picture's
// kind, description and bytes; with the file's size unless told otherwise (each
// side pads its tags in its own way).
QString summary(const QString &path, bool withSize = true)
{
    TagStore::forget();
    const auto snap = TagStore::read(path);
    if (!snap)
        return "unreadable";
    QStringList out;
    for (const TagAttribute &a : snap->attributes) {
        if (a.picture)
            out << QStringLiteral("picture(kind %1, \"%2\", %3 bytes, sha1 %4)")
                       .arg(a.pictureType)
                       .arg(a.description)
                       .arg(a.bytes.size())
                       .arg(QString::fromLatin1(QCryptographicHash::hash(a.bytes, QCryptographicHash::Sha1)
                                                    .toHex()
                                                    .left(8)));
        else if (a.name != "Title")
            out << a.name + '=' + a.text;
    }
    out.sort();
    return out.join(' ') + (withSize ? QStringLiteral(" | %1 bytes").arg(QFileInfo(path).size()) : QString());
}

// --- reads (in this process) -------------------------------------------------------------

double windowReads(const QStringList &files)
{
    frmID3 w;
    for (const QString &f : files)
        w.addToQueue(f);
    QElapsedTimer timer;
    timer.start();
    // Each row is read on a worker; the next is selected once its read is in.
    for (int row = 0; row < files.size(); ++row) {
        w.List1->setCurrentRow(row);
        platform::waitUntil([&w] { return !w.reading(); }, -1, 1);
    }
    return timer.nsecsElapsed() / 1e9;
}

double taglibReads(const QStringList &files)
{
    double sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : files) {
        TagLib::MPEG::File f(QFile::encodeName(path).constData(), false);
        TagLib::ID3v2::Tag *t = f.ID3v2Tag();
        if (!t)
            continue;
        sink += qs(t->title()).size() + qs(t->artist()).size() + qs(t->album()).size() + qs(t->comment()).size() +
                qs(t->genre()).size() + t->year() + t->track();
        const TagLib::PropertyMap props = t->properties();
        for (const char *key : {"ORIGINALARTIST", "ENCODEDBY", "COPYRIGHT", "COMPOSER"})
            if (props.contains(key))
                sink += qs(props[key].toString()).size();
        for (TagLib::ID3v2::Frame *frame : t->frameList("APIC")) {
            const TagLib::ByteVector b = static_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame)->picture();
            sink += QImage::fromData(reinterpret_cast<const uchar *>(b.data()), int(b.size())).width();
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    return sink > 0 ? seconds : -1;
}

// --- a 1 GB WAV file ----------------------------------------------------------------

// A WAV file of 1 GB of silence (a hole in the file system) and an ID3 chunk after
// it holding a title, as mutagen and most taggers leave one.
bool makeBigWav(const QString &path)
{
    const quint32 audio = 1u << 30;
    auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    QByteArray tag = "ID3";
    tag.append(char(3)).append(char(0)).append(char(0));
    const QByteArray title = QByteArray(1, '\0') + "Old title";
    QByteArray frame = "TIT2" + QByteArray(3, '\0') + char(title.size()) + QByteArray(2, '\0') + title;
    const int body = frame.size() + 1024;
    tag.append(char((body >> 21) & 0x7F)).append(char((body >> 14) & 0x7F)).append(char((body >> 7) & 0x7F)).append(char(body & 0x7F));
    tag += frame + QByteArray(1024, '\0');
    QByteArray fmt = "fmt " + le32(16) + QByteArray::fromHex("01000200" "44ac0000" "10b10200" "04001000");
    const qint64 total = 12 + fmt.size() + 8 + qint64(audio) + 8 + tag.size();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("RIFF" + le32(quint32(total - 8)) + "WAVE" + fmt + "data" + le32(audio));
    if (!f.resize(f.pos() + audio) || !f.seek(f.size()))
        return false;
    f.write("id3 " + le32(quint32(tag.size())) + tag);
    return f.size() == total;
}

void bigWav(const QString &dir, const char *self)
{
    const QString ours = dir + "/big-ours.wav", theirs = dir + "/big-mutagen.wav";
    if (!makeBigWav(ours) || !makeBigWav(theirs)) {
        fprintf(stderr, "cannot make the 1 GB WAV files\n");
        return;
    }
    const SideRun a = runSide(QString::fromLocal8Bit(self), {"--wav-edit", ours});
    const SideRun b = runSide(
        "/usr/bin/python3",
        {"-c", "import sys, time\nfrom mutagen.wave import WAVE\nfrom mutagen.id3 import TIT2\nt = time.perf_counter()\n"
               "f = WAVE(sys.argv[1]); f.tags.add(TIT2(encoding=0, text='New title')); f.save(v2_version=3)\n"
               "peak = [l for l in open('/proc/self/status') if l.startswith('VmHWM')][0].split()[1]\n"
               "print('seconds=%.4f peak_kb=%s' % (time.perf_counter() - t, peak))\n",
         theirs});
    printf("file     ours:    %s\n", qPrintable(summary(ours)));
    printf("file     mutagen: %s\n", qPrintable(summary(theirs)));
    printf("\n%-44s %10s %10s %12s\n", "1 GB WAV, set the title", "edit s", "process s", "own peak MB");
    printf("%-44s %10.4f %10.3f %12.1f\n", "tag objects (a process of its own)", a.seconds, a.whole, a.peakKb / 1024.0);
    printf("%-44s %10.4f %10.3f %12.1f\n", "mutagen script (a process of its own)", b.seconds, b.whole,
           b.peakKb / 1024.0);
    QFile::remove(ours);
    QFile::remove(theirs);
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}

// Update All and its peers on one case, each side on a fresh copy of the corpus.
void updateCase(const Corpus &corpus, const char *caseName, int runs, const QString &values, const QString &records)
{
    const bool growing = caseName == QByteArray("growing");
    const Corpus::Cover &cover = growing ? corpus.growing : corpus.fitting;
    const QString self = QCoreApplication::applicationFilePath();
    const QString taglibPeer = QCoreApplication::applicationDirPath() + "/bench_tageditor_taglib";
    const int count = int(corpus.files.size());
    printf("\nUpdate All, %s: a new cover of %.1f kB over covers of about %.1f kB (%s)\n", caseName,
           QFileInfo(cover.jpeg).size() / 1024.0, bench::photoJpeg(0, 300).size() / 1024.0,
           growing ? "every tag outgrows its room" : "every tag fits its room");
    enum { Window, WindowBare, TagLibSide, Mutagen, MutagenSync, SideCount };
    struct Side {
        const char *name;
        QList<double> seconds, whole, peak;
        QStringList summaries;   // what the last run left in every file
        QList<qint64> sizes;
    } sides[SideCount] = {{"window"}, {"window, no record"}, {"TagLib"}, {"mutagen"}, {"mutagen+fsync"}};
    printf("%-4s %-18s %12s %12s %12s\n", "run", "side", "seconds", "process s", "own peak MB");
    for (int run = 0; run < runs; ++run) {
        // Each run starts with another side, so that none always meets a busier disk.
        for (int k = 0; k < SideCount; ++k) {
            const int which = (run + k) % SideCount;
            Side &side = sides[which];
            const QString folder = QStringLiteral("side-%1").arg(which);
            const QStringList files = corpus.copy(folder);
            const QString list = writeList(corpus.dir.filePath(folder + ".txt"), files);
            const QString mutagen = QString::fromLatin1(MutagenScript);
            SideRun r;
            switch (which) {
            case Window: r = runSide(self, {"--window", list, cover.source, records}); break;
            case WindowBare: r = runSide(self, {"--window", list, cover.source, QString()}); break;
            case TagLibSide: r = runSide(taglibPeer, {cover.jpeg, values, list}); break;
            case Mutagen: r = runSide("/usr/bin/python3", {"-c", mutagen, cover.jpeg, values, list}); break;
            default: r = runSide("/usr/bin/python3", {"-c", mutagen, cover.jpeg, values, list, "sync"}); break;
            }
            if (r.seconds < 0)
                ::exit(1);
            side.seconds << r.seconds;
            side.whole << r.whole;
            side.peak << r.peakKb / 1024.0;
            printf("%-4d %-18s %12.3f %12.3f %12.1f\n", run + 1, side.name, r.seconds, r.whole, r.peakKb / 1024.0);
            fflush(stdout);
            if (run == runs - 1) {
                for (const QString &f : files) {
                    side.summaries << summary(f, false);
                    side.sizes << QFileInfo(f).size();
                }
            }
            QDir(corpus.dir.filePath(folder)).removeRecursively();
        }
        printf("run %d, %s: window / mutagen %.2f (its loop), %.2f (with Python's start); window / mutagen+fsync "
               "%.2f; window / TagLib %.2f; window / window without the record %.2f\n",
               run + 1, caseName, sides[Window].seconds.last() / sides[Mutagen].seconds.last(),
               sides[Window].seconds.last() / sides[Mutagen].whole.last(),
               sides[Window].seconds.last() / sides[MutagenSync].seconds.last(),
               sides[Window].seconds.last() / sides[TagLibSide].seconds.last(),
               sides[Window].seconds.last() / sides[WindowBare].seconds.last());
        fflush(stdout);
    }
    // The same work on every side: what each left in the first two files, and in all.
    printf("\n");
    for (int i : {0, 1})
        for (const Side &side : sides)
            printf("file %d %-18s %s | %lld bytes\n", i, side.name, qPrintable(side.summaries.value(i)),
                   side.sizes.value(i));
    bool same = true;
    for (const Side &side : sides)
        same = same && side.summaries.size() == count && side.summaries == sides[Window].summaries;
    printf("every file the same on all sides: %s\n", same ? "yes" : "NO");

    const double window = median(sides[Window].seconds), bare = median(sides[WindowBare].seconds),
                 taglib = median(sides[TagLibSide].seconds),
                 mutagenLoop = median(sides[Mutagen].seconds), mutagenWhole = median(sides[Mutagen].whole),
                 durable = median(sides[MutagenSync].seconds);
    printf("\n%s, medians of %d runs %19s %12s\n", caseName, runs, "seconds", "own peak MB");
    printf("%-48s %10.3f %12.1f\n", "Update All, the window (from the click)", window, median(sides[Window].peak));
    printf("%-48s %10.3f %12.1f\n", "Update All, the window without the record", bare,
           median(sides[WindowBare].peak));
    printf("%-48s %10.3f %12.1f\n", "update, TagLib program (its loop)", taglib, median(sides[TagLibSide].peak));
    printf("%-48s %10.3f %12.1f\n", "update, mutagen script (with Python's start)", mutagenWhole,
           median(sides[Mutagen].peak));
    printf("%-48s %10.3f\n", "update, mutagen script (its loop)", mutagenLoop);
    printf("%-48s %10.3f %12.1f\n", "update, mutagen + fsync file, folder (its loop)", durable,
           median(sides[MutagenSync].peak));
    printf("%s: window / mutagen %.2f (its loop alone), %.2f (with Python's start); goal: at most 1\n", caseName,
           window / mutagenLoop, window / mutagenWhole);
    printf("%s: window / mutagen+fsync %.2f, window / TagLib %.2f, window / window without the record %.2f\n",
           caseName, window / durable, window / taglib, window / bare);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--wav-edit") {
        QElapsedTimer timer;
        timer.start();
        const int status = TagAttributes().SetAttribute(QString::fromLocal8Bit(argv[2]), 0, "Title", 1, "New title", 0);
        printf("seconds=%.4f peak_kb=%ld\n", timer.nsecsElapsed() / 1e9, benchrun::ownPeakKb());
        return status;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    G.AppPath = work.path();
    G.CoverPicSize = 0;
    platform::setAppPath(work.path());
    platform::setPrivateFolder(work.path());
    InitGenre();
    if (argc == 5 && QByteArray(argv[1]) == "--window")
        return windowSide(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));

    int count = 1000, runs = 3;
    QByteArray only, caseName;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--files")
            count = QByteArray(argv[i + 1]).toInt();
        else if (QByteArray(argv[i]) == "--runs")
            runs = QByteArray(argv[i + 1]).toInt();
        else if (QByteArray(argv[i]) == "--only")
            only = argv[i + 1];
        else if (QByteArray(argv[i]) == "--case")
            caseName = argv[i + 1];
        else if (QByteArray(argv[i]) == "--in")
            Corpus::inFolder = QString::fromLocal8Bit(argv[i + 1]) + QStringLiteral("/bench_tageditor-XXXXXX");
    }
    if (only == "wav") {
        bigWav(work.path(), argv[0]);
        return 0;
    }
    fprintf(stderr, "making %d files...\n", count);
    Corpus corpus(count);
    const QString values = writeList(corpus.dir.filePath("values.txt"), Values().list());
    printf("%d MP3 files of %.2f MB in %s; each side on its own fresh copy, in a process of its own\n", count,
           QFileInfo(corpus.files.value(0)).size() / 1048576.0, qPrintable(corpus.dir.path()));
    const QString records = bench::recordFolder(app.arguments());
    QDir().mkpath(records);
    printf("the window keeps the record of its new files in %s\n", qPrintable(records));

    if (only.isEmpty() || only == "update") {
        for (const char *name : {"fitting", "growing"})
            if (caseName.isEmpty() || caseName == name)
                updateCase(corpus, name, runs, values, records);
    }

    if (only.isEmpty() || only == "read") {
        const QStringList readFiles = corpus.copy("read");
        QList<double> w, t;
        for (int run = 0; run < runs; ++run) {
            w << windowReads(readFiles);
            t << taglibReads(readFiles);
            printf("read run %d: window %.3f s, TagLib %.3f s\n", run + 1, w.last(), t.last());
        }
        printf("read a row, the window (GetTag2) %.3f s (%.3f ms a file); TagLib %.3f s; window / TagLib %.2f\n",
               median(w), median(w) * 1000 / count, median(t), median(w) / median(t));
    }
    if (only.isEmpty())
        bigWav(work.path(), argv[0]);
    return 0;
}
