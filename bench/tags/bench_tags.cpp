// Reads the tags and MPEG header data of 1,000 generated MP3 files with clsID3 and with
// TagLib, side by side; and the time and peak memory of reading one file of 1 MB and one
// of 100 MB with each. The memory is measured in a fresh process of this program that
// does nothing but the reads, so it is the reader's own peak.
//   build/bin/bench_tags [--benchmark_filter=...]
#include "tags/clsID3.h"
#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <mpegfile.h>
#include <id3v2tag.h>
#include <cstdio>
#include <cstring>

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

// The tagged MP3 file of `index` with `frames` audio frames, written in pieces so that
// the benchmark itself never holds a large file in memory.
void writeMp3(const QString &path, int index, int frames)
{
    QByteArray f = textFrame("TIT2", "Title " + QByteArray::number(index)) + textFrame("TPE1", "Some Artist")
                   + textFrame("TALB", "An Album") + textFrame("TRCK", QByteArray::number(index % 20 + 1) + "/20")
                   + textFrame("TCON", "(17)Rock") + textFrame("TYER", "2001");
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray("ID3\x03\0\0", 6) + syncsafe(quint32(f.size() + 1024)) + f + QByteArray(1024, '\0'));
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF); frame[1] = char(0xFB); frame[2] = char(0x90); frame[3] = char(0x40);
    QByteArray chunk;
    for (int i = 0; i < frames; ++i) {
        frame[100] = char(i);
        chunk += frame;
        if (chunk.size() >= (1 << 20) || i == frames - 1) {
            out.write(chunk);
            chunk.clear();
        }
    }
    out.write("TAG" + QByteArray("Title").leftJustified(30, '\0') + QByteArray(94, '\0') + char(17));
}

struct Corpus {
    QTemporaryDir dir;
    QStringList files;
    QString small, large;
    Corpus()
    {
        for (int i = 0; i < 1000; ++i) {
            const QString path = dir.filePath(QStringLiteral("f%1.mp3").arg(i));
            writeMp3(path, i, 100 + i % 50);   // about 40 to 60 KB each
            files.append(path);
        }
        small = dir.filePath("small.mp3");
        large = dir.filePath("large.mp3");
        writeMp3(small, 0, 2500);              // 1 MB
        writeMp3(large, 0, 250000);            // 100 MB
    }
};

Corpus &corpus()
{
    static Corpus c;
    return c;
}

long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// The peak resident memory of the work between construction and peakKb(), above what
// the process held when it began: the kernel's high-water mark is reset to the current
// resident size first (clear_refs 5).
class PeakMeter {
public:
    PeakMeter()
    {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        m_ok = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
        reset.close();
        m_base = statusKb("VmRSS:");
    }
    double peakKb() const { return m_ok ? double(statusKb("VmHWM:") - m_base) : -1; }

private:
    long m_base = 0;
    bool m_ok = false;
};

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

double readWavelorn(const QString &path)
{
    clsID3 t;
    t.setFileName(path);
    return t.Length() + t.Title().size();
}

double readTagLib(const QString &path)
{
    TagLib::MPEG::File f(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
    double sink = 0;
    if (TagLib::ID3v2::Tag *tag = f.ID3v2Tag())
        sink += tag->title().size();
    if (auto *p = f.audioProperties())
        sink += p->lengthInMilliseconds();
    return sink;
}

// In the fresh process: 20 reads of the file, then the peak they took, on stdout.
int peakChild(const QString &reader, const QString &path)
{
    const PeakMeter meter;
    double sink = 0;
    for (int i = 0; i < 20; ++i)
        sink += reader == QLatin1String("taglib") ? readTagLib(path) : readWavelorn(path);
    benchmark::DoNotOptimize(sink);
    std::printf("%.0f\n", meter.peakKb());
    return 0;
}

double childPeakKb(const QString &reader, const QString &path)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), reader, path});
    p.waitForFinished(60000);
    bool ok = false;
    const double kb = p.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? kb : -1;
}

// One file of 1 MB (arg 0) or 100 MB (arg 1): the time of a read, and the peak memory
// of the reads in a process of their own.
template <double (*Read)(const QString &)> void readBySize(benchmark::State &state, const char *reader)
{
    const QString path = state.range(0) ? corpus().large : corpus().small;
    double sink = 0;
    for (auto _ : state)
        sink += Read(path);
    benchmark::DoNotOptimize(sink);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["peak_KB"] = childPeakKb(QLatin1String(reader), path);
}
void BM_Wavelorn_ReadBySize(benchmark::State &state) { readBySize<readWavelorn>(state, "wavelorn"); }
void BM_TagLib_ReadBySize(benchmark::State &state) { readBySize<readTagLib>(state, "taglib"); }
BENCHMARK(BM_Wavelorn_ReadBySize)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TagLib_ReadBySize)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
        return peakChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
