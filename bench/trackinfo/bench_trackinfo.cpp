// The values the track panel shows (title, album, artist, genre, comment, lyrics
// and the first picture, decoded) read from 1,000 generated MP3, M4A and WMA files
// each: by the panel's readers, and by a program that asks TagLib for the same
// values and decodes the picture with QImage. MP3 files are read twice by design
// (the program's ID3 class for the texts, the attribute object for the pictures).
// The panel reads on a worker thread; this measures that read.
//   build/bin/bench_trackinfo [--benchmark_filter=...]
#include "../common/BenchPictures.h"
#include "core/Globals.h"
#include "platform/Paths.h"
#include "tagattributes/TagAttributes.h"
#include "trackinfo/GenreList.h"
#include "trackinfo/PanelRead.h"
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace {

// Goes through std::wstring, so the TagLib side also pays for turning its text into QString;
// texts() and the three taglib readers count the length of that QString.
QString qs(const TagLib::String &s) { return QString::fromStdWString(s.toWString()); }
TagLib::String ts(const QString &s) { return TagLib::String(s.toStdWString()); }

// Depends only on i, so file i carries the same picture bytes in its MP3, M4A and WMA form.
QByteArray coverJpeg(int i) { return bench::numberedJpeg(i, 300); }

const QString Lyrics = QStringLiteral("Morning light on the water\nBoats asleep in the bay\n");

// The constructor does the whole build: it makes one short audio file per format, copies each
// 1,000 times and tags the copies through TagLib. The path lists are usable only while the object
// lives, because dir deletes its folder when it is destroyed.
struct Corpus {
    QTemporaryDir dir;
    QStringList mp3, m4a, wma;
    Corpus()
    {
        const QString baseMp3 = dir.filePath("base.mp3"), baseM4a = dir.filePath("base.m4a"),
                      baseWma = dir.filePath("base.wma");
        // The encoder runs once per format here and the loop below only copies the results, so
        // three ffmpeg runs serve 3,000 files. The extension of each path tells ffmpeg which
        // container to write.
        for (const auto &[path, codec] : {std::pair{baseMp3, "libmp3lame"}, {baseM4a, "aac"}, {baseWma, "wmav2"}})
            QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=duration=2", "-c:a", codec, "-y", path});
        for (int i = 0; i < 1000; ++i) {
            const QByteArray jpeg = coverJpeg(i);
            // Built once per number and handed to all three formats below.
            const TagLib::ByteVector picture(jpeg.constData(), unsigned(jpeg.size()));
            const QString title = QStringLiteral("Title %1").arg(i);
            {
                const QString path = dir.filePath(QStringLiteral("f%1.mp3").arg(i));
                QFile::copy(baseMp3, path);
                // The false skips reading the audio properties, which tagging does not need. The
                // readers further down open their files the same way.
                TagLib::MPEG::File f(QFile::encodeName(path).constData(), false);
                // The true creates an ID3v2 tag when the copy has none, so t can be used without a
                // null check.
                TagLib::ID3v2::Tag *t = f.ID3v2Tag(true);
                t->setTitle(ts(title));
                t->setArtist("Some Artist");
                t->setAlbum("An Album");
                t->setGenre("Rock");
                t->setComment("A comment");
                // The frame is made with new and never deleted here because addFrame hands it to
                // the tag, which frees it. The same holds for the picture frame below; a stack
                // object or an extra delete would break that ownership.
                auto *l = new TagLib::ID3v2::UnsynchronizedLyricsFrame;
                l->setText(ts(Lyrics));
                t->addFrame(l);
                auto *p = new TagLib::ID3v2::AttachedPictureFrame;
                p->setMimeType("image/jpeg");
                p->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
                p->setPicture(picture);
                t->addFrame(p);
                // Writes only the ID3v2 tag, in version 2.3, and strips other tag kinds from the
                // file, so a reader finds its values in one place.
                f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3);
                mp3 << path;
            }
            {
                const QString path = dir.filePath(QStringLiteral("f%1.m4a").arg(i));
                QFile::copy(baseM4a, path);
                TagLib::MP4::File f(QFile::encodeName(path).constData(), false);
                TagLib::MP4::Tag *t = f.tag();
                t->setTitle(ts(title));
                t->setArtist("Some Artist");
                t->setAlbum("An Album");
                t->setGenre("Rock");
                t->setComment("A comment");
                // The octal escape is the single byte 0xA9 that begins this atom name. taglibM4a
                // must look the lyrics up under exactly the same bytes.
                t->setItem("\251lyr", TagLib::StringList(ts(Lyrics)));
                TagLib::MP4::CoverArtList covers;
                covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, picture));
                t->setItem("covr", covers);
                f.save();
                m4a << path;
            }
            {
                const QString path = dir.filePath(QStringLiteral("f%1.wma").arg(i));
                QFile::copy(baseWma, path);
                TagLib::ASF::File f(QFile::encodeName(path).constData(), false);
                TagLib::ASF::Tag *t = f.tag();
                t->setTitle(ts(title));
                t->setArtist("Some Artist");
                t->setAlbum("An Album");
                t->setGenre("Rock");
                t->setComment("A comment");
                // setAttribute replaces whatever stands under the name, while addAttribute below
                // appends to it. On a fresh copy both leave one entry, which is the one taglibWma
                // takes with front().
                t->setAttribute("WM/Lyrics", TagLib::ASF::Attribute(ts(Lyrics)));
                TagLib::ASF::Picture pic;
                pic.setMimeType("image/jpeg");
                pic.setType(TagLib::ASF::Picture::FrontCover);
                pic.setPicture(picture);
                t->addAttribute("WM/Picture", TagLib::ASF::Attribute(pic));
                f.save();
                wma << path;
            }
        }
    }
};

// The static local is built on the first call and then shared, so the files are generated once
// even though the library may call a benchmark function several times to settle its iteration
// count.
Corpus &corpus()
{
    static Corpus c;
    return c;
}

// The panel's read of a file, as its worker makes it (the texts, the lyrics and
// the box's picture decoded); putting it on the labels is left out.
struct Panel {
    QTemporaryDir app;
    Panel()
    {
        // The program's folder and the platform layer's private folder both point into the
        // temporary folder before a file is read. That folder lasts as long as this object, which
        // panelReads keeps static.
        G.AppPath = app.path();
        platform::setPrivateFolder(app.path());
        InitGenre();
    }
    double read(const QString &path)
    {
        // The size is that of the panel's picture box, so the cover arrives as boxCover, prepared
        // for 152 by 152.
        const auto r = readPanel(path, QSize(152, 152));
        // Adds up sizes from the result's format-specific parts without asking which format the
        // file has. The sum has no meaning of its own; it makes the benchmark depend on the values
        // read.
        double sink = r->boxCover.width() + r->m4a.title.size() + r->m4a.lyrics.size() + r->basics.title.size()
                      + r->basics.genre.size() + r->attributes.lyrics.size();
        // id3 can be null, so its three texts are counted only when the object is there.
        if (r->id3)
            sink += r->id3->Title().size() + r->id3->Genre().size() + r->id3->Lyrics().size();
        return sink;
    }
};

// The static Panel is set up before the timed loop on the first call and reused by the three panel
// benchmarks, so its folder and genre setup stay out of the measurement.
void panelReads(benchmark::State &state, const QStringList &files)
{
    static Panel panel;
    double sink = 0;
    for (auto _ : state)
        for (const QString &path : files)
            sink += panel.read(path);
    benchmark::DoNotOptimize(sink);
    // One iteration reads the whole list, so 5 iterations over 1,000 files report 5,000 items and
    // the rate comes out as files per second.
    state.SetItemsProcessed(state.iterations() * files.size());
}

// Decodes the picture at its full size, with the format recognised from the bytes. If decoding
// fails the image is null and its width adds 0.
double decoded(const TagLib::ByteVector &bytes)
{
    return QImage::fromData(reinterpret_cast<const uchar *>(bytes.data()), int(bytes.size())).width();
}

// The five texts of the panel's labels.
double texts(TagLib::Tag *t)
{
    // Takes the base Tag, so one function serves the three formats. It does not test the pointer;
    // each caller has already returned on null.
    return qs(t->title()).size() + qs(t->album()).size() + qs(t->artist()).size() + qs(t->genre()).size() +
           qs(t->comment()).size();
}

// Called without the create flag, ID3v2Tag gives null for a file that has no such tag, hence the
// early return of 0. Lyrics are summed over the USLT frames, but only the first APIC frame is
// decoded.
double taglibMp3(const QString &path)
{
    TagLib::MPEG::File f(QFile::encodeName(path).constData(), false);
    TagLib::ID3v2::Tag *t = f.ID3v2Tag();
    if (!t)
        return 0;
    double sink = texts(t);
    for (TagLib::ID3v2::Frame *frame : t->frameList("USLT"))
        sink += qs(frame->toString()).size();
    const TagLib::ID3v2::FrameList pictures = t->frameList("APIC");
    // The cast relies on frames listed under APIC being picture frames, which is how the corpus
    // wrote them.
    if (!pictures.isEmpty())
        sink += decoded(static_cast<TagLib::ID3v2::AttachedPictureFrame *>(pictures.front())->picture());
    return sink;
}

double taglibM4a(const QString &path)
{
    TagLib::MP4::File f(QFile::encodeName(path).constData(), false);
    TagLib::MP4::Tag *t = f.tag();
    if (!t)
        return 0;
    double sink = texts(t);
    if (t->contains("\251lyr"))
        sink += qs(t->item("\251lyr").toStringList().toString()).size();
    // The key is tested before item() is called, and the cover list is tested again before
    // front(), which must not be used on an empty list.
    if (t->contains("covr")) {
        const TagLib::MP4::CoverArtList covers = t->item("covr").toCoverArtList();
        if (!covers.isEmpty())
            sink += decoded(covers.front().data());
    }
    return sink;
}

double taglibWma(const QString &path)
{
    TagLib::ASF::File f(QFile::encodeName(path).constData(), false);
    TagLib::ASF::Tag *t = f.tag();
    if (!t)
        return 0;
    double sink = texts(t);
    // The contains test guards front(), which needs at least one attribute under the name.
    if (t->contains("WM/Lyrics"))
        sink += qs(t->attribute("WM/Lyrics").front().toString()).size();
    if (t->contains("WM/Picture"))
        sink += decoded(t->attribute("WM/Picture").front().toPicture().picture());
    return sink;
}

// Same loop, sink and item count as panelReads, with the reader passed as a function pointer, so
// the rates of the two sides compare directly. A change to one loop belongs in the other too.
void taglibReads(benchmark::State &state, const QStringList &files, double (*read)(const QString &))
{
    double sink = 0;
    for (auto _ : state)
        for (const QString &path : files)
            sink += read(path);
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * files.size());
}

void BM_Panel_MP3(benchmark::State &s) { panelReads(s, corpus().mp3); }
void BM_TagLib_MP3(benchmark::State &s) { taglibReads(s, corpus().mp3, taglibMp3); }
void BM_Panel_M4A(benchmark::State &s) { panelReads(s, corpus().m4a); }
void BM_TagLib_M4A(benchmark::State &s) { taglibReads(s, corpus().m4a, taglibM4a); }
void BM_Panel_WMA(benchmark::State &s) { panelReads(s, corpus().wma); }
void BM_TagLib_WMA(benchmark::State &s) { taglibReads(s, corpus().wma, taglibWma); }
BENCHMARK(BM_Panel_MP3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagLib_MP3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Panel_M4A)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagLib_M4A)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Panel_WMA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagLib_WMA)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Generates the files before the first benchmark function is entered; later calls only return
    // the same object.
    corpus();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
