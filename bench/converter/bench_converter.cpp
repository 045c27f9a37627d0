// Converts the same 5-minute WAV with our converter server (and the recorder for AAC),
// and decodes sources made of it to WAV: a FLAC file and an Opus file as ffmpeg writes
// them, and sources with tags after their audio (an MP3 with a Lyrics3 block, an APE
// cover and ID3v1; a FLAC and a WavPack file written to a pipe, which state no length,
// with an APE cover and ID3v1: where their audio ends is found back from the tags
// through their frames), and with the ffmpeg command, with the same settings, both as
// it comes and with one thread (-threads 1, as our server decodes and encodes), in
// interleaved runs (ours, then ffmpeg, then ours again ...) so that a change in the
// machine's load touches both sides alike. Prints each run's times and ratios, then the
// medians and their ratios, and the bytes our server read of its source (from /proc: a
// second pass over a file would double them). Our time runs until the output is in
// place, synced to disk; ffmpeg's until its output is synced to disk after its process ends.
// --peer=path: the converter server of another build (one from before a change) runs
// the same jobs in the same turns, with its own times and bytes read.
// Each of our runs starts a fresh server, as the ffmpeg command starts a fresh process.
// Also reports the server's peak memory for a two-hour source (a sparse WAV of silence).
//   build/bin/bench_converter [--runs=N] [--filter=text] [--peer=path/to/wavelorn-converter]
#include "../common/BenchWav.h"
#include "converter/AudioConvert.h"
#include "platform/Wait.h"
#include "recorder/SoundRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

QTemporaryDir *g_dir = nullptr;
QString g_src;
QString g_server;   // the server our runs start: ours, or the peer's

QString path(const QString &name) { return g_dir->filePath(name); }

// Five minutes of a chord with some noise, so the encoders have real work.
void makeSource()
{
    const int rate = 44100, seconds = 300;
    QFile f(g_src);
    f.open(QIODevice::WriteOnly);
    f.write(bench::wavHeader(rate, 2, quint32(rate * seconds * 4)));
    std::vector<int16_t> block(size_t(rate) * 2);
    uint32_t noise = 1;
    for (int s = 0; s < seconds; ++s) {
        for (int i = 0; i < rate; ++i) {
            const double t = double(s * rate + i) / rate;
            noise = noise * 1664525u + 1013904223u;
            const double n = (int(noise >> 16) - 32768) / 32768.0 * 0.02;
            const double v = 0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 330 * t * (1 + 0.001 * std::sin(t)))
                             + 0.1 * std::sin(2 * M_PI * 1760 * t) + n;
            block[size_t(i) * 2] = int16_t(v * 32767 * 0.8);
            block[size_t(i) * 2 + 1] = int16_t(v * 32767 * 0.7);
        }
        f.write(reinterpret_cast<const char *>(block.data()), qint64(block.size() * 2));
    }
}

// A value of one line of a /proc file of the process ("VmHWM:", "rchar:"); -1 when none.
qint64 procValue(qint64 pid, const char *file, const QByteArray &key)
{
    QFile f(QString("/proc/%1/%2").arg(pid).arg(file));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

qint64 g_lastRead = -1;   // bytes the server of the last run read (its source, its commands)

// One conversion through a fresh converter object and server; false when it failed.
// The server is kept until the run is measured (batch mode), then goes with the object.
bool runOurs(const std::function<void(AudioConverter &)> &go, qint64 *serverPeakKb = nullptr)
{
    AudioConverter conv;
    conv.setServerPath(g_server);
    conv.setBatchMode(true);
    int error = -1;
    bool done = false;
    QObject::connect(&conv, &AudioConverter::ConvertBlock, [&](int p) { done = p == 100; });
    QObject::connect(&conv, &AudioConverter::Error, [&](int c) { error = c; });
    go(conv);
    platform::waitUntil([&] { return done || error >= 0; }, 600000, 20);
    g_lastRead = procValue(conv.serverProcessId(), "io", "rchar:");
    if (serverPeakKb) *serverPeakKb = procValue(conv.serverProcessId(), "status", "VmHWM:");
    if (error >= 0) std::fprintf(stderr, "failed (%s): %s\n", qPrintable(g_server), qPrintable(conv.lastErrorText()));
    return done && error < 0;
}

bool runAac()
{
    SoundRecorder rec;
    int result = -1;
    QObject::connect(&rec, &SoundRecorder::ConversionDone, [&](int r) { result = r; });
    rec.setTargetFormat(SoundRecorder::TargetExternal);
    rec.setExternalEncoderRawAAC(false);
    rec.setExternalEncoder(1);
    rec.setExternalEncoderParameters("-q 100 -b 128 -c 44100");
    if (rec.ConvertFile(44100, 2, 16, path("ours.m4a"), g_src) != 0) return false;
    platform::waitUntil([&] { return result >= 0; }, 600000, 20);
    return result == 0;
}

bool runFfmpeg(const QString &source, const QStringList &codecArgs, const QString &out, bool oneThread = false)
{
    // -threads before the input sets the decoder's threads, after it the encoder's.
    const QStringList threads = oneThread ? QStringList{"-threads", "1"} : QStringList{};
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + threads + QStringList{"-i", source} + threads + codecArgs << out);
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    // The same end as ours: the output on the disk.
    const int fd = ::open(QFile::encodeName(out).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return synced;
}

// What taggers put after the audio: (a Lyrics3 block,) an APE tag with a cover whose
// bytes look like MPEG and FLAC frames, and ID3v1. The converter finds where the audio
// ends before it reads, and keeps its reads to the audio.
bool appendTags(const QString &to, bool lyrics3)
{
    auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    const QByteArray lyrics = "LYRICSBEGININD0000200ETT00048A title of forty-eight characters, a Lyrics3 one";
    QByteArray cover;
    for (int i = 0; i < 4096; ++i) cover += QByteArray("\xFF\xFB\x90\x64\xFF\xF8\xC9\x18", 8);
    const QByteArray item = le32(quint32(cover.size())) + le32(2) + "Cover Art (Front)" + QByteArray(1, '\0') + cover;
    auto ape = [&](quint32 flags) { return "APETAGEX" + le32(2000) + le32(quint32(item.size() + 32)) + le32(1) + le32(flags) + QByteArray(8, '\0'); };
    QFile f(to);
    return f.open(QIODevice::Append)
           && f.write((lyrics3 ? lyrics + QByteArray::number(lyrics.size()).rightJustified(6, '0') + "LYRICS200" : QByteArray())
                      + ape(0xA0000000) + item + ape(0x80000000) + "TAG" + QByteArray(125, 'x')) > 0;
}

// The MP3 of the source as lame writes it, with a Lyrics3 block, an APE cover and ID3v1.
bool makeTaggedMp3(const QString &to)
{
    QProcess p;
    p.start("lame", {"--quiet", "-b", "192", g_src, to});
    return p.waitForFinished(-1) && p.exitCode() == 0 && appendTags(to, true);
}

// The source encoded by the ffmpeg command written to a pipe (so its header states no
// length), with an APE cover and ID3v1 after it. Without ffmpeg's own APE tag (bitexact):
// a tagger would rewrite that one, not put a second behind it.
bool makePipedTagged(const QStringList &codec, const QString &format, const QString &to)
{
    QProcess p;
    p.setStandardOutputFile(to);
    p.start("ffmpeg", QStringList{"-v", "error", "-i", g_src, "-fflags", "+bitexact", "-map_metadata", "-1"} + codec
                          + QStringList{"-f", format, "pipe:1"});
    return p.waitForFinished(-1) && p.exitCode() == 0 && appendTags(to, false);
}

struct Pair {
    const char *name;
    std::function<bool()> ours;
    QStringList ffmpegArgs;
    QString ffmpegOut;
    QString ffmpegSource = g_src;   // the same source as ours
    bool server = true;             // runs in the converter server (the recorder's AAC runs here)
};

double seconds(const std::function<bool()> &run, bool *ok)
{
    QElapsedTimer t;
    t.start();
    *ok = run() && *ok;
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 3;
    QString filter, peer;
    for (const QString &a : app.arguments().mid(1)) {
        if (a.startsWith("--runs=")) runs = std::max(1, a.mid(7).toInt());
        else if (a.startsWith("--filter=")) filter = a.mid(9);
        else if (a.startsWith("--peer=")) peer = a.mid(7);
    }
    const QString ours = QCoreApplication::applicationDirPath() + "/wavelorn-converter";
    g_server = ours;
    QTemporaryDir dir;
    g_dir = &dir;
    g_src = dir.filePath("five-minutes.wav");
    makeSource();

    const QString tagged = dir.filePath("tagged.mp3");
    if (!makeTaggedMp3(tagged)) std::fprintf(stderr, "no tagged MP3 source: is lame installed?\n");
    // Sources as ffmpeg writes them to a file, their length stated.
    const QString flac = dir.filePath("stated.flac"), opus = dir.filePath("source.opus");
    for (const auto &[codec, to] : {std::pair<QStringList, QString>{{"-c:a", "flac"}, flac},
                                    std::pair<QStringList, QString>{{"-c:a", "libopus", "-b:a", "128k"}, opus}})
        if (!runFfmpeg(g_src, codec, to)) std::fprintf(stderr, "no %s source: is ffmpeg installed?\n", qPrintable(to));
    const QString flacPipe = dir.filePath("piped.flac"), wvPipe = dir.filePath("piped.wv");
    if (!makePipedTagged({"-c:a", "flac"}, "flac", flacPipe) || !makePipedTagged({"-c:a", "wavpack"}, "wv", wvPipe))
        std::fprintf(stderr, "no piped FLAC or WavPack source: is ffmpeg installed?\n");
    auto decode = [](const QString &source, const QString &to, int rate = 44100) {
        return [source, to, rate] { return runOurs([&](AudioConverter &c) {
            c.SetPCMFormat(rate, 2, 16);
            c.DecodeToPCM(source, path(to));
        }); };
    };

    const std::vector<Pair> pairs = {
        // Compressed sources decoded to WAV at their own rate (Opus decodes at 48 kHz).
        {"FLAC to WAV", decode(flac, "ours-stated.wav"), {}, path("ff-stated.wav"), flac},
        {"Opus to WAV", decode(opus, "ours-opus.wav", 48000), {}, path("ff-opus.wav"), opus},
        // Compressed sources with tags after their audio, decoded to WAV: where the audio
        // ends is found from the tags back through the frames.
        {"MP3+tags to WAV", decode(tagged, "ours-decoded.wav"), {}, path("ff-decoded.wav"), tagged},
        {"FLAC pipe+tags", decode(flacPipe, "ours-flac.wav"), {}, path("ff-flac.wav"), flacPipe},
        {"WavPack pipe+tags", decode(wvPipe, "ours-wv.wav"), {}, path("ff-wv.wav"), wvPipe},
        // LAME at the same algorithm quality as our default (EncoderQuality 5).
        {"MP3 CBR 192k", [] { return runOurs([](AudioConverter &c) {
             c.MP3Settings()->EncoderBitrate = 192;
             c.EncodeMP3(g_src, path("ours.mp3"));
         }); }, {"-c:a", "libmp3lame", "-b:a", "192k", "-compression_level", "5"}, path("ff.mp3")},
        {"Ogg quality 5", [] { return runOurs([](AudioConverter &c) {
             c.SetOggFormat(44100, 2, 128, 0, 0, 500);
             c.EncodeOgg(g_src, path("ours.ogg"));
         }); }, {"-c:a", "libvorbis", "-q:a", "5"}, path("ff.ogg")},
        // The program's default Ogg setting: a nominal 128 kbit/s.
        {"Ogg nominal 128k", [] { return runOurs([](AudioConverter &c) {
             c.SetOggFormat(44100, 2, 128, 0, 0, -1);
             c.EncodeOgg(g_src, path("ours-128.ogg"));
         }); }, {"-c:a", "libvorbis", "-b:a", "128k"}, path("ff-128.ogg")},
        {"AAC 128k", [] { return runAac(); }, {"-c:a", "aac", "-b:a", "128k"}, path("ff.m4a"), g_src, false},
        {"WMA 128k", [] { return runOurs([](AudioConverter &c) {
             c.SetWMAFormat(44100, 128, 2);
             c.EncodeWMA(g_src, path("ours.wma"));
         }); }, {"-c:a", "wmav2", "-b:a", "128k"}, path("ff.wma")},
    };

    if (!peer.isEmpty()) std::printf("peer: %s\n", qPrintable(peer));
    // f: the ffmpeg command as it comes; f1: with one thread.
    std::printf("%-18s %3s %9s %9s %9s %9s %6s %6s %7s %7s %8s %8s %8s\n", "setting", "run", "ours ms", "peer ms",
                "ffmpeg ms", "ff -t1 ms", "ours/f", "peer/f", "ours/f1", "peer/f1", "src MB", "ours rd", "peer rd");
    auto mb = [](qint64 bytes) { return bytes < 0 ? QString("-") : QString::number(bytes / 1048576.0, 'f', 1); };
    auto ms = [](double s) { return s < 0 ? QString("-") : QString::number(s * 1000, 'f', 0); };
    auto ratio = [](double a, double b) { return a < 0 ? QString("-") : QString::number(a / b, 'f', 2); };
    std::vector<QString> summary;
    for (const Pair &p : pairs) {
        if (!filter.isEmpty() && !QString(p.name).contains(filter, Qt::CaseInsensitive)) continue;
        const bool withPeer = !peer.isEmpty() && p.server;
        const qint64 srcBytes = QFileInfo(p.ffmpegSource).size();
        std::vector<double> o, pr, ff, ff1;
        bool ok = true, peerOk = true;
        for (int i = 0; i < runs; ++i) {
            g_server = ours;
            g_lastRead = -1;
            o.push_back(seconds(p.ours, &ok));
            const qint64 oursRead = p.server ? g_lastRead : -1;
            qint64 peerRead = -1;
            if (withPeer) {
                g_server = peer;
                g_lastRead = -1;
                pr.push_back(seconds(p.ours, &peerOk));
                peerRead = g_lastRead;
            }
            ff.push_back(seconds([&p] { return runFfmpeg(p.ffmpegSource, p.ffmpegArgs, p.ffmpegOut); }, &ok));
            ff1.push_back(seconds([&p] { return runFfmpeg(p.ffmpegSource, p.ffmpegArgs, p.ffmpegOut, true); }, &ok));
            const double peerTime = withPeer ? pr.back() : -1;
            std::printf("%-18s %3d %9s %9s %9s %9s %6s %6s %7s %7s %8s %8s %8s\n", p.name, i + 1, qPrintable(ms(o.back())),
                        qPrintable(ms(peerTime)), qPrintable(ms(ff.back())), qPrintable(ms(ff1.back())),
                        qPrintable(ratio(o.back(), ff.back())), qPrintable(ratio(peerTime, ff.back())),
                        qPrintable(ratio(o.back(), ff1.back())), qPrintable(ratio(peerTime, ff1.back())),
                        qPrintable(mb(srcBytes)), qPrintable(mb(oursRead)), qPrintable(mb(peerRead)));
            std::fflush(stdout);
        }
        const double mo = bench::median(o), mf = bench::median(ff), mf1 = bench::median(ff1);
        const double mp = withPeer ? bench::median(pr) : -1;
        summary.push_back(QString::asprintf("%-18s %9s %9s %9s %9s %6s %6s %7s %7s%s%s", p.name, qPrintable(ms(mo)),
                                            qPrintable(ms(mp)), qPrintable(ms(mf)), qPrintable(ms(mf1)),
                                            qPrintable(ratio(mo, mf)), qPrintable(ratio(mp, mf)), qPrintable(ratio(mo, mf1)),
                                            qPrintable(ratio(mp, mf1)), ok ? "" : "  (a run of ours failed)",
                                            peerOk ? "" : "  (a run of the peer failed)"));
    }
    g_server = ours;
    std::printf("\nmedians of %d runs\n%-18s %9s %9s %9s %9s %6s %6s %7s %7s\n", runs, "setting", "ours ms", "peer ms",
                "ffmpeg ms", "ff -t1 ms", "ours/f", "peer/f", "ours/f1", "peer/f1");
    for (const QString &line : summary) std::printf("%s\n", qPrintable(line));

    if (filter.isEmpty() || filter.contains("memory", Qt::CaseInsensitive)) {
        // Peak memory of the server converting a two-hour source.
        const QString big = path("twohours.wav");
        const quint32 bytes = quint32(44100u * 4u * 7200u);
        {
            QFile f(big);
            f.open(QIODevice::WriteOnly);
            f.write(bench::wavHeader(44100, 2, bytes));
            f.resize(44 + qint64(bytes));  // sparse: reads as silence, costs no disk
        }
        qint64 peakKb = -1;
        const bool ok = runOurs([&](AudioConverter &c) {
            c.SetALAWFormat(8000, 1);
            c.EncodeALAW(big, path("twohours-alaw.wav"));
        }, &peakKb);
        std::printf("\ntwo-hour source to A-law: server peak memory %.1f MB%s\n", peakKb / 1024.0,
                    ok ? "" : " (failed)");
        QFile::remove(big);
    }
    return 0;
}
