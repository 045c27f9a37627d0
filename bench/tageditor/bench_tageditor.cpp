// The tag editor beside two peers doing the same work in the same run, on the same
// generated files (half MP3, half WMA, each with its tags and a 300x300 cover):
//   update: the window's Update All writing ten fields and one new cover into every
//           file, a TagLib program writing the same, and a mutagen script writing
//           the same (Python started once, as a user would run it);
//   read:   the window reading each file into its current frame (GetTag2, pictures
//           decoded for the thumbnails), and a TagLib program reading the same
//           eleven fields and decoding every picture.
//   wav:    one title set in a 1 GB WAV file (sparse, its ID3 chunk after the
//           audio), by the tag objects and by mutagen, each in a process of its
//           own: time and peak memory.
// Each side works on its own fresh copy of the files. The best of --runs runs is
// kept for each.
//   build/bin/bench_tageditor [--files N] [--runs N] [--only window|wav]
#include "../common/BenchPictures.h"
#include "../common/ChildRun.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"
#include "tageditor/frmID3.h"
#include "tageditor/frmUpdateAll.h"
#include "trackinfo/GenreList.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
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

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

TagLib::String ts(const QString &s) { return TagLib::String(s.toUtf8().toStdString(), TagLib::String::UTF8); }
QString qs(const TagLib::String &s) { return QString::fromStdString(s.to8Bit(true)); }

QByteArray jpeg(int i, int side) { return bench::numberedJpeg(i, side); }

// The ten fields every side writes, in the window's New frame order.
struct Values {
    QString year = "2011", track = "4", album = "New Album", artist = "New Artist", comment = "New note",
            genre = "Jazz", origArtist = "First Singer", encodedBy = "Studio", copyright = "(c) 2011",
            composer = "Writer";
};

struct Corpus {
    QTemporaryDir dir;
    QStringList files;
    explicit Corpus(int count)
    {
        const QString baseMp3 = dir.filePath("base.mp3"), baseWma = dir.filePath("base.wma");
        for (const auto &[path, codec] : {std::pair{baseMp3, "libmp3lame"}, {baseWma, "wmav2"}})
            QProcess::execute("ffmpeg",
                              {"-v", "error", "-f", "lavfi", "-i", "sine=duration=2", "-c:a", codec, "-y", path});
        QDir().mkpath(dir.filePath("corpus"));
        for (int i = 0; i < count; ++i) {
            const bool mp3 = i % 2 == 0;
            const QString path = dir.filePath(QStringLiteral("corpus/f%1.%2").arg(i).arg(mp3 ? "mp3" : "wma"));
            QFile::copy(mp3 ? baseMp3 : baseWma, path);
            const QByteArray cover = jpeg(i, 300);
            const TagLib::ByteVector picture(cover.constData(), unsigned(cover.size()));
            const QString title = QStringLiteral("Title %1").arg(i);
            if (mp3) {
                TagLib::MPEG::File f(QFile::encodeName(path).constData(), false);
                TagLib::ID3v2::Tag *t = f.ID3v2Tag(true);
                t->setTitle(ts(title));
                t->setArtist("Some Artist");
                t->setAlbum("An Album");
                t->setGenre("Rock");
                t->setComment("A comment");
                t->setYear(1999);
                t->setTrack(unsigned(i % 20 + 1));
                auto *p = new TagLib::ID3v2::AttachedPictureFrame;
                p->setMimeType("image/jpeg");
                p->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
                p->setPicture(picture);
                t->addFrame(p);
                f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3);
            } else {
                TagLib::ASF::File f(QFile::encodeName(path).constData(), false);
                TagLib::ASF::Tag *t = f.tag();
                t->setTitle(ts(title));
                t->setArtist("Some Artist");
                t->setAlbum("An Album");
                t->setGenre("Rock");
                t->setComment("A comment");
                t->setYear(1999);
                t->setTrack(unsigned(i % 20 + 1));
                TagLib::ASF::Picture pic;
                pic.setMimeType("image/jpeg");
                pic.setType(TagLib::ASF::Picture::FrontCover);
                pic.setPicture(picture);
                t->addAttribute("WM/Picture", TagLib::ASF::Attribute(pic));
                f.save();
            }
            files << path;
        }
    }
    // A fresh copy of the corpus for one side.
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
        return copies;
    }
};

// --- the window ------------------------------------------------------------------

double windowUpdateAll(const QStringList &files, const QString &cover, const Values &v)
{
    frmID3 w;
    // The New frame's cover comes from a file that holds it, as a user copies it.
    const QString source = QFileInfo(files.first()).absolutePath() + "/../cover-source.mp3";
    {
        QFile::copy(files.first(), source);
        TagLib::MPEG::File f(QFile::encodeName(source).constData(), false);
        TagLib::ID3v2::Tag *t = f.ID3v2Tag(true);
        t->removeFrames("APIC");
        QFile c(cover);
        c.open(QIODevice::ReadOnly);
        const QByteArray bytes = c.readAll();
        auto *p = new TagLib::ID3v2::AttachedPictureFrame;
        p->setMimeType("image/jpeg");
        p->setPicture(TagLib::ByteVector(bytes.constData(), unsigned(bytes.size())));
        t->addFrame(p);
        f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3);
    }
    w.addToQueue(source);
    w.List1->setCurrentRow(0);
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
    platform::setModalHandler([](QDialog *d) {
        auto *picker = qobject_cast<frmUpdateAll *>(d);
        picker->cmdSelectAll->click();
        picker->cmdUpdate->click();
        return int(QDialog::Accepted);
    });
    platform::setMessageHandler([](QMessageBox::Icon, const QString &, const QString &text,
                                   QMessageBox::StandardButtons) {
        if (text.startsWith("These files"))
            fprintf(stderr, "%s\n", qPrintable(text));
        return QMessageBox::Ok;
    });
    QElapsedTimer timer;
    timer.start();
    w.Command1->click();
    return timer.nsecsElapsed() / 1e9;
}

double windowReads(const QStringList &files)
{
    frmID3 w;
    for (const QString &f : files)
        w.addToQueue(f);
    QElapsedTimer timer;
    timer.start();
    for (int row = 0; row < files.size(); ++row)
        w.List1->setCurrentRow(row);
    return timer.nsecsElapsed() / 1e9;
}

// --- TagLib ----------------------------------------------------------------------------

double taglibUpdate(const QStringList &files, const QString &cover, const Values &v)
{
    QFile c(cover);
    c.open(QIODevice::ReadOnly);
    const QByteArray bytes = c.readAll();
    const TagLib::ByteVector picture(bytes.constData(), unsigned(bytes.size()));
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : files) {
        const QByteArray name = QFile::encodeName(path);
        auto setCommon = [&](TagLib::Tag *t) {
            t->setYear(v.year.toUInt());
            t->setTrack(v.track.toUInt());
            t->setAlbum(ts(v.album));
            t->setArtist(ts(v.artist));
            t->setComment(ts(v.comment));
            t->setGenre(ts(v.genre));
        };
        if (path.endsWith(".mp3")) {
            TagLib::MPEG::File f(name.constData(), false);
            TagLib::ID3v2::Tag *t = f.ID3v2Tag(true);
            setCommon(t);
            TagLib::PropertyMap props = t->properties();
            props.replace("ORIGINALARTIST", ts(v.origArtist));
            props.replace("ENCODEDBY", ts(v.encodedBy));
            props.replace("COPYRIGHT", ts(v.copyright));
            props.replace("COMPOSER", ts(v.composer));
            t->setProperties(props);
            t->removeFrames("APIC");
            auto *p = new TagLib::ID3v2::AttachedPictureFrame;
            p->setMimeType("image/jpeg");
            p->setDescription("Cover Comment.");
            p->setPicture(picture);
            t->addFrame(p);
            f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3);
        } else {
            TagLib::ASF::File f(name.constData(), false);
            TagLib::ASF::Tag *t = f.tag();
            setCommon(t);
            t->setAttribute("WM/OriginalArtist", TagLib::ASF::Attribute(ts(v.origArtist)));
            t->setAttribute("WM/EncodedBy", TagLib::ASF::Attribute(ts(v.encodedBy)));
            t->setCopyright(ts(v.copyright));
            t->setAttribute("WM/Composer", TagLib::ASF::Attribute(ts(v.composer)));
            t->removeItem("WM/Picture");
            TagLib::ASF::Picture pic;
            pic.setMimeType("image/jpeg");
            pic.setDescription("Cover Comment.");
            pic.setPicture(picture);
            t->addAttribute("WM/Picture", TagLib::ASF::Attribute(pic));
            f.save();
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

double decoded(const TagLib::ByteVector &bytes)
{
    return QImage::fromData(reinterpret_cast<const uchar *>(bytes.data()), int(bytes.size())).width();
}

double taglibReads(const QStringList &files)
{
    double sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : files) {
        const QByteArray name = QFile::encodeName(path);
        auto common = [&](TagLib::Tag *t) {
            sink += qs(t->title()).size() + qs(t->artist()).size() + qs(t->album()).size() + qs(t->comment()).size() +
                    qs(t->genre()).size() + t->year() + t->track();
        };
        if (path.endsWith(".mp3")) {
            TagLib::MPEG::File f(name.constData(), false);
            if (TagLib::ID3v2::Tag *t = f.ID3v2Tag()) {
                common(t);
                const TagLib::PropertyMap props = t->properties();
                for (const char *key : {"ORIGINALARTIST", "ENCODEDBY", "COPYRIGHT", "COMPOSER"})
                    if (props.contains(key))
                        sink += qs(props[key].toString()).size();
                for (TagLib::ID3v2::Frame *frame : t->frameList("APIC"))
                    sink += decoded(static_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame)->picture());
            }
        } else {
            TagLib::ASF::File f(name.constData(), false);
            if (TagLib::ASF::Tag *t = f.tag()) {
                common(t);
                sink += qs(t->copyright()).size();
                for (const char *key : {"WM/OriginalArtist", "WM/EncodedBy", "WM/Composer"})
                    if (t->contains(key))
                        sink += qs(t->attribute(key).front().toString()).size();
                if (t->contains("WM/Picture"))
                    for (const TagLib::ASF::Attribute &a : t->attribute("WM/Picture"))
                        sink += decoded(a.toPicture().picture());
            }
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    return sink > 0 ? seconds : -1;
}

// --- mutagen --------------------------------------------------------------------------------

double mutagenUpdate(const QStringList &files, const QString &cover, const Values &v)
{
    static const char *script = R"PY(
import sys, time
from mutagen.id3 import ID3, TDRC, TRCK, TALB, TPE1, COMM, TCON, TOPE, TENC, TCOP, TCOM, APIC
from mutagen.asf import ASF, ASFByteArrayAttribute
import struct
cover = open(sys.argv[1], 'rb').read()
v = dict(a.split('=', 1) for a in sys.argv[2:12])
files = sys.argv[12:]
start = time.perf_counter()
for path in files:
    if path.endswith('.mp3'):
        t = ID3(path)
        t.setall('TDRC', [TDRC(encoding=1, text=v['year'])]); t.setall('TRCK', [TRCK(encoding=1, text=v['track'])])
        t.setall('TALB', [TALB(encoding=1, text=v['album'])]); t.setall('TPE1', [TPE1(encoding=1, text=v['artist'])])
        t.setall('COMM', [COMM(encoding=1, lang='eng', desc='', text=v['comment'])])
        t.setall('TCON', [TCON(encoding=1, text=v['genre'])]); t.setall('TOPE', [TOPE(encoding=1, text=v['orig'])])
        t.setall('TENC', [TENC(encoding=1, text=v['enc'])]); t.setall('TCOP', [TCOP(encoding=1, text=v['copy'])])
        t.setall('TCOM', [TCOM(encoding=1, text=v['comp'])])
        t.setall('APIC', [APIC(encoding=1, mime='image/jpeg', type=0, desc='Cover Comment.', data=cover)])
        t.save(v2_version=3)
    else:
        a = ASF(path)
        a['WM/Year'] = [v['year']]; a['WM/TrackNumber'] = [v['track']]; a['WM/AlbumTitle'] = [v['album']]
        a['Author'] = [v['artist']]; a['Description'] = [v['comment']]; a['WM/Genre'] = [v['genre']]
        a['WM/OriginalArtist'] = [v['orig']]; a['WM/EncodedBy'] = [v['enc']]; a['Copyright'] = [v['copy']]
        a['WM/Composer'] = [v['comp']]
        a['WM/Picture'] = [ASFByteArrayAttribute(struct.pack('<bi', 0, len(cover)) + 'image/jpeg\0'.encode('utf-16-le')
                                                 + 'Cover Comment.\0'.encode('utf-16-le') + cover)]
        a.save()
print(time.perf_counter() - start)
)PY";
    QStringList args{"-c", QString::fromLatin1(script), cover,
                     "year=" + v.year, "track=" + v.track, "album=" + v.album, "artist=" + v.artist,
                     "comment=" + v.comment, "genre=" + v.genre, "orig=" + v.origArtist, "enc=" + v.encodedBy,
                     "copy=" + v.copyright, "comp=" + v.composer};
    args += files;
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start("/usr/bin/python3", args);
    p.waitForFinished(-1);
    const double whole = timer.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0) {
        fprintf(stderr, "mutagen: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return whole;
}

// What one side left in a file: the ten fields and the pictures, for a check that
// every side did the same work.
QString summary(const QString &path)
{
    TagStore::forget();
    const auto snap = TagStore::read(path);
    if (!snap)
        return "unreadable";
    QStringList out;
    int pictures = 0;
    for (const TagAttribute &a : snap->attributes) {
        if (a.picture)
            ++pictures;
        else if (a.name != "Title")
            out << a.name + '=' + a.text;
    }
    out.sort();
    return out.join(' ') + QStringLiteral(" pictures=%1").arg(pictures);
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
    fflush(stdout);
    const benchrun::Run a = benchrun::spawnAndWait({self, "--wav-edit", ours.toStdString()});
    const benchrun::Run b = benchrun::spawnAndWait(
        {"/usr/bin/python3", "-c",
         "import sys, time\nfrom mutagen.wave import WAVE\nfrom mutagen.id3 import TIT2\nt = time.perf_counter()\n"
         "f = WAVE(sys.argv[1]); f.tags.add(TIT2(encoding=0, text='New title')); f.save(v2_version=3)\n"
         "print('  the edit alone, mutagen: %.4f s' % (time.perf_counter() - t))\n",
         theirs.toStdString()});
    printf("file     ours:    %s\n", qPrintable(summary(ours)));
    printf("file     mutagen: %s\n", qPrintable(summary(theirs)));
    printf("\n%-44s %10s %12s\n", "1 GB WAV, set the title", "seconds", "peak MB");
    printf("%-44s %10.3f %12.1f\n", "tag objects (a process of its own)", a.seconds, a.maxKb / 1024.0);
    printf("%-44s %10.3f %12.1f\n", "mutagen script (with Python start)", b.seconds, b.maxKb / 1024.0);
    QFile::remove(ours);
    QFile::remove(theirs);
}

double best(int runs, const std::function<double()> &run)
{
    double b = -1;
    for (int i = 0; i < runs; ++i) {
        const double t = run();
        if (t >= 0 && (b < 0 || t < b))
            b = t;
    }
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--wav-edit") {
        QElapsedTimer timer;
        timer.start();
        const int status = TagAttributes().SetAttribute(QString::fromLocal8Bit(argv[2]), 0, "Title", 1, "New title", 0);
        printf("  the edit alone, tag objects: %.4f s\n", timer.nsecsElapsed() / 1e9);
        return status;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int count = 1000, runs = 3;
    QByteArray only;   // "window": the window's Update All alone (for a profiler)
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--files")
            count = QByteArray(argv[i + 1]).toInt();
        else if (QByteArray(argv[i]) == "--runs")
            runs = QByteArray(argv[i + 1]).toInt();
        else if (QByteArray(argv[i]) == "--only")
            only = argv[i + 1];
    }
    QTemporaryDir work;
    G.AppPath = work.path();
    G.CoverPicSize = 0;
    platform::setAppPath(work.path());
    platform::setPrivateFolder(work.path());
    InitGenre();

    if (only == "wav") {
        bigWav(work.path(), argv[0]);
        return 0;
    }
    fprintf(stderr, "making %d files...\n", count);
    Corpus corpus(count);
    const QString cover = corpus.dir.filePath("cover.jpg");
    {
        QFile c(cover);
        c.open(QIODevice::WriteOnly);
        c.write(jpeg(7, 150));
    }
    const Values v;

    QStringList windowFiles, taglibFiles, mutagenFiles;
    const double window = best(runs, [&] {
        windowFiles = corpus.copy("window");
        return windowUpdateAll(windowFiles, cover, v);
    });
    if (only == "window") {
        printf("Update All, the window: %.3f s\n", window);
        return 0;
    }
    const double taglib = best(runs, [&] {
        taglibFiles = corpus.copy("taglib");
        return taglibUpdate(taglibFiles, cover, v);
    });
    const double mutagen = best(runs, [&] {
        mutagenFiles = corpus.copy("mutagen");
        return mutagenUpdate(mutagenFiles, cover, v);
    });
    for (int i : {0, 1}) {
        printf("file %d  window:  %s\n", i, qPrintable(summary(windowFiles[i])));
        printf("file %d  TagLib:  %s\n", i, qPrintable(summary(taglibFiles[i])));
        printf("file %d  mutagen: %s\n", i, qPrintable(summary(mutagenFiles[i])));
    }

    const QStringList readFiles = corpus.copy("read");
    const double windowRead = best(runs, [&] { return windowReads(readFiles); });
    const double taglibRead = best(runs, [&] { return taglibReads(readFiles); });

    printf("\n%-44s %10s %12s\n", "", "seconds", "per file ms");
    auto row = [count](const char *what, double s) { printf("%-44s %10.3f %12.3f\n", what, s, s * 1000 / count); };
    row("Update All, the window", window);
    row("update, TagLib program", taglib);
    row("update, mutagen script (with Python start)", mutagen);
    row("read a row, the window (GetTag2)", windowRead);
    row("read, TagLib program", taglibRead);
    printf("\nwindow / mutagen %.2f (at most 1)   window / TagLib %.2f (at most 2)   read window / TagLib %.2f "
           "(at most 1.5)\n",
           window / mutagen, window / taglib, windowRead / taglibRead);
    bigWav(work.path(), argv[0]);
    return 0;
}
