// Reads the tags and MPEG header data of 1,000 generated MP3 files with clsID3 and with
// TagLib, side by side (a few with a large tag or stray bytes before the audio, where a
// reader must look further), prints the ratio of the two and checks that they read every
// file alike; and the time and peak memory of reading one file of 1 MB and one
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
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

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

// How a file of the corpus is laid out beyond its tag's text frames.
enum class Shape {
    Plain,       // the first audio frame right after the tag
    BigTag,      // a 100 KB cover picture in the tag
    LateFrame,   // 5 KB of stray bytes (false sync bytes among them) before the first frame
};

// The tagged MP3 file of `index` with `frames` audio frames, written in pieces so that
// the benchmark itself never holds a large file in memory.
void writeMp3(const QString &path, int index, int frames, Shape shape = Shape::Plain)
{
    QByteArray f = textFrame("TIT2", "Title " + QByteArray::number(index)) + textFrame("TPE1", "Some Artist")
                   + textFrame("TALB", "An Album") + textFrame("TRCK", QByteArray::number(index % 20 + 1) + "/20")
                   + textFrame("TCON", "(17)Rock") + textFrame("TYER", "2001");
    if (shape == Shape::BigTag) {
        QByteArray jpeg(100 * 1024, '\0');
        for (qsizetype i = 0; i < jpeg.size(); ++i)
            jpeg[i] = char((i * 7 + index) & 0x7F);   // no sync bytes inside the tag
        const QByteArray body = QByteArray("\0image/jpeg\0\x03\0", 14) + jpeg;
        const quint32 n = quint32(body.size());
        f += QByteArray("APIC") + be(n >> 24, n >> 16 & 0xFF, n >> 8 & 0xFF, n & 0xFF) + QByteArray(2, '\0') + body;
    }
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray("ID3\x03\0\0", 6) + syncsafe(quint32(f.size() + 1024)) + f + QByteArray(1024, '\0'));
    if (shape == Shape::LateFrame) {
        QByteArray junk(5 * 1024, '\x55');
        for (qsizetype i = 0; i < junk.size(); i += 97)
            junk[i] = char(0xFF);   // a sync byte without a frame behind it
        out.write(junk);
    }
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
            // About 40 to 60 KB each; one in 20 with a large tag, one in 20 with its
            // first frame well after the tag.
            const Shape shape = i % 20 == 7 ? Shape::BigTag : i % 20 == 13 ? Shape::LateFrame : Shape::Plain;
            writeMp3(path, i, 100 + i % 50, shape);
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

// What both readers say of a file: title, artist, bit rate (kbit/s), sample rate and
// length (whole seconds). They must agree on every file of the corpus.
struct Seen {
    std::string title, artist;
    int kbps = 0, rate = 0, seconds = 0;
    bool operator==(const Seen &) const = default;
};

Seen seenByWavelorn(const QString &path)
{
    clsID3 t;
    t.setFileName(path);
    return {t.Title().toStdString(), t.Artist().toStdString(), int(t.BitRate() / 1000), t.SamplingRateFrequency(),
            int(t.Length())};
}

Seen seenByTagLib(const QString &path)
{
    TagLib::MPEG::File f(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
    Seen s;
    if (TagLib::ID3v2::Tag *tag = f.ID3v2Tag()) {
        s.title = tag->title().to8Bit(true);
        s.artist = tag->artist().to8Bit(true);
    }
    if (auto *p = f.audioProperties()) {
        s.kbps = p->bitrate();
        s.rate = p->sampleRate();
        s.seconds = p->lengthInMilliseconds() / 1000;
    }
    return s;
}

// Seconds per pass over the 1,000 files, each reader's mean, for the ratio at the end.
double g_wavelornPass = 0, g_taglibPass = 0;

template <typename Read> double timePasses(benchmark::State &state, Read read)
{
    const QStringList &files = corpus().files;
    double sink = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (const QString &path : files)
            sink += read(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * files.size());
    return state.iterations() ? seconds / double(state.iterations()) : 0;
}

void BM_Wavelorn_Read1000(benchmark::State &state)
{
    g_wavelornPass = timePasses(state, [](const QString &path) {
        clsID3 t;
        t.setFileName(path);
        return t.Title().size() + t.Artist().size() + t.BitRate() + t.Length() + t.SamplingRateFrequency();
    });
}
BENCHMARK(BM_Wavelorn_Read1000)->Unit(benchmark::kMillisecond);

void BM_TagLib_Read1000(benchmark::State &state)
{
    g_taglibPass = timePasses(state, [](const QString &path) {
        TagLib::MPEG::File f(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
        double sink = 0;
        if (TagLib::ID3v2::Tag *tag = f.ID3v2Tag())
            sink += tag->title().size() + tag->artist().size();
        if (auto *p = f.audioProperties())
            sink += p->bitrate() + p->lengthInMilliseconds() + p->sampleRate();
        return sink;
    });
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
    if (g_wavelornPass > 0 && g_taglibPass > 0) {
        int differ = 0;
        for (const QString &path : corpus().files)
            differ += seenByWavelorn(path) == seenByTagLib(path) ? 0 : 1;
        std::printf("1,000 files: wavelorn %.2f ms, TagLib %.2f ms: ratio %.3f (goal <= 0.2); files the two read "
                    "differently: %d\n",
                    g_wavelornPass * 1000, g_taglibPass * 1000, g_wavelornPass / g_taglibPass, differ);
    }
    return 0;
}
