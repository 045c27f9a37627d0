// Reads the tags and MPEG header data of 1,000 generated MP3 files with clsID3 and with
// TagLib, side by side; and shows that reading costs no memory in proportion to the file.
#include "tags/clsID3.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <mpegfile.h>
#include <id3v2tag.h>
#include <sys/resource.h>

namespace {

QByteArray be(quint32 a, quint32 b, quint32 c, quint32 d)
{
    QByteArray out(4, '\0');
    out[0] = char(a); out[1] = char(b); out[2] = char(c); out[3] = char(d);
    return out;
}

QByteArray syncsafe(quint32 v) { return be(v >> 21 & 0x7F, v >> 14 & 0x7F, v >> 7 & 0x7F, v & 0x7F); }

QByteArray textFrame(const char *id, const QByteArray &text)
{
    const QByteArray body = QByteArray(1, '\0') + text;
    const quint32 n = quint32(body.size());
    return QByteArray(id) + be(n >> 24, n >> 16 & 0xFF, n >> 8 & 0xFF, n & 0xFF) + QByteArray(2, '\0') + body;
}

QByteArray mp3(int index, int frames)
{
    QByteArray f = textFrame("TIT2", "Title " + QByteArray::number(index)) + textFrame("TPE1", "Some Artist")
                   + textFrame("TALB", "An Album") + textFrame("TRCK", QByteArray::number(index % 20 + 1) + "/20")
                   + textFrame("TCON", "(17)Rock") + textFrame("TYER", "2001");
    QByteArray data = QByteArray("ID3\x03\0\0", 6) + syncsafe(quint32(f.size() + 1024)) + f + QByteArray(1024, '\0');
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF); frame[1] = char(0xFB); frame[2] = char(0x90); frame[3] = char(0x40);
    for (int i = 0; i < frames; ++i) {
        frame[100] = char(i);
        data += frame;
    }
    QByteArray v1 = "TAG" + QByteArray("Title").leftJustified(30, '\0') + QByteArray(94, '\0') + char(17);
    return data + v1;
}

struct Corpus {
    QTemporaryDir dir;
    QStringList files;
    QString small, large;
    Corpus()
    {
        for (int i = 0; i < 1000; ++i) {
            const QString path = dir.filePath(QStringLiteral("f%1.mp3").arg(i));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(mp3(i, 100 + i % 50));   // about 40 to 60 KB each
            files.append(path);
        }
        small = dir.filePath("small.mp3");
        large = dir.filePath("large.mp3");
        QFile s(small);
        s.open(QIODevice::WriteOnly);
        s.write(mp3(0, 2500));               // 1 MB
        QFile l(large);
        l.open(QIODevice::WriteOnly);
        l.write(mp3(0, 250000));             // 100 MB
    }
};

Corpus &corpus()
{
    static Corpus c;
    return c;
}

long maxRssKb()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_Wavelorn_Read1000(benchmark::State &state)
{
    const QStringList &files = corpus().files;
    double sink = 0;
    for (auto _ : state) {
        for (const QString &path : files) {
            clsID3 t;
            t.setFileName(path);
            sink += t.Title().size() + t.Artist().size() + t.BitRate() + t.Length() + t.SamplingRateFrequency();
        }
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * files.size());
}
BENCHMARK(BM_Wavelorn_Read1000)->Unit(benchmark::kMillisecond);

void BM_TagLib_Read1000(benchmark::State &state)
{
    const QStringList &files = corpus().files;
    double sink = 0;
    for (auto _ : state) {
        for (const QString &path : files) {
            TagLib::MPEG::File f(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
            if (TagLib::ID3v2::Tag *tag = f.ID3v2Tag())
                sink += tag->title().size() + tag->artist().size();
            if (auto *p = f.audioProperties())
                sink += p->bitrate() + p->lengthInMilliseconds() + p->sampleRate();
        }
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * files.size());
}
BENCHMARK(BM_TagLib_Read1000)->Unit(benchmark::kMillisecond);

// One file of 1 MB (arg 0) or 100 MB (arg 1): time and peak memory growth of a read.
void BM_Wavelorn_ReadBySize(benchmark::State &state)
{
    const QString path = state.range(0) ? corpus().large : corpus().small;
    const long before = maxRssKb();
    double sink = 0;
    for (auto _ : state) {
        clsID3 t;
        t.setFileName(path);
        sink += t.Length();
    }
    benchmark::DoNotOptimize(sink);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["rss_growth_KB"] = double(maxRssKb() - before);
}
BENCHMARK(BM_Wavelorn_ReadBySize)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
