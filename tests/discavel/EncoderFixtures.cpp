/*
 * Feeds known tones to real encoders and reads the results back with outside tools. tonePcm makes
 * the input, encode() takes an encoder through Init, Encode and DeInit, and decode() turns the
 * file into 16-bit PCM again, in which toneShare measures how much of a tone survived. The rest
 * inspects tags, streams and folders, or runs code under a file size limit in a child process.
 * ffmpeg, ffprobe, oggdec and Python with mutagen must be installed for the parts that call them.
 */
#include "EncoderFixtures.h"
#include "common/TestDirs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>
#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

QByteArray tonePcm(int frames, int channels, int rate)
{
    QByteArray pcm(qsizetype(frames) * channels * 2, Qt::Uninitialized);
    auto *s = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        const double l = 0.5 * std::sin(2 * M_PI * LeftTone * i / rate);
        const double r = 0.4 * std::sin(2 * M_PI * RightTone * i / rate);
        // Mono is the mean of both tones and peaks below 0.45, so rounding to 16 bits cannot
        // overflow.
        if (channels == 1)
            *s++ = qToLittleEndian(qint16(std::lround((l + r) / 2 * 32767)));
        else
            *s++ = qToLittleEndian(qint16(std::lround(l * 32767))), *s++ = qToLittleEndian(qint16(std::lround(r * 32767)));
    }
    return pcm;
}

EncodeRun encode(discavel::IEncoder &encoder, const QString &path, const QByteArray &pcm, int rate, int channels)
{
    EncodeRun run;
    run.init = encoder.Init(path, rate, qint16(channels), 16, run.blockSize);
    // After a failed Init neither Encode nor DeInit is called.
    if (run.init != 0)
        return run;
    // The encoder chooses the block size in Init, and the last block may be shorter: 40000 bytes
    // at 16384 go as 16384, 16384 and 7232. A refused block does not stop the loop.
    for (qsizetype at = 0; at < pcm.size(); at += run.blockSize)
        run.encodes << encoder.Encode(pcm.constData() + at, qint32(qMin<qsizetype>(run.blockSize, pcm.size() - at)));
    run.deinit = encoder.DeInit();
    return run;
}

QJsonObject probeStream(const QString &path)
{
    const QByteArray out = runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_streams", "-of", "json", path});
    // Without an audio stream, or with unreadable output, this is an empty object.
    return QJsonDocument::fromJson(out)["streams"].toArray().at(0).toObject();
}

QByteArray decode(const QString &path)
{
    // FFmpeg drops the first 128 frames of a short Ogg Vorbis stream; libvorbisfile
    // keeps to the stream's granule positions.
    if (path.endsWith(".ogg"))
        return runTool("oggdec", {"-Q", "-R", "-o", "-", path});
    if (path.endsWith(".ape"))
        return decodeApe({path}).value(0);
    return runTool("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-c:a", "pcm_s16le", "-"});
}

QList<QByteArray> decodeApe(const QStringList &paths)
{
    // One run for all (FFmpeg takes long to start), every frame's checksum checked: a
    // wrong one fails the decoding.
    TestDir dir;
    QStringList args {"-v", "error", "-xerror"};
    for (const QString &path : paths)
        args << "-err_detect" << "crccheck+explode" << "-i" << path;
    for (int i = 0; i < paths.size(); ++i)
        args << "-map" << QString("%1:a").arg(i) << "-f" << "s16le" << "-c:a" << "pcm_s16le" << dir.file(QString::number(i));
    int code = -1;
    runTool("ffmpeg", args, &code);
    QList<QByteArray> pcm;
    // One damaged input fails the whole run, so every entry then holds the error text, which no
    // expected audio matches.
    for (int i = 0; i < paths.size(); ++i)
        pcm << (code == 0 ? readFile(dir.file(QString::number(i))) : QByteArray("ffmpeg failed"));
    return pcm;
}

// Goertzel's method gives the power at one frequency without a full transform. A pure tone scores
// about 1: at amplitude 0.5 over 1000 frames the energy is 125 and the power 62500, and 2 * 62500
// / (1000 * 125) is 1. Silence gives 0.
double toneShare(const QByteArray &pcm, int channels, int channel, int rate, double frequency)
{
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype frames = pcm.size() / 2 / channels;
    const double w = 2 * M_PI * frequency / rate, coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0, energy = 0;
    for (qsizetype i = 0; i < frames; ++i) {
        const double x = qFromLittleEndian(s[i * channels + channel]) / 32768.0;
        const double s0 = x + coeff * s1 - s2;
        s2 = s1, s1 = s0;
        energy += x * x;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2; // |X(f)|^2
    return energy > 0 ? 2 * power / (double(frames) * energy) : 0;
}

QByteArray mutagen(const QString &script, const QStringList &args)
{
    int code = -1;
    // Debian's python, where mutagen is installed (another python3 may come first on PATH)
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const QByteArray out = runTool(python, QStringList {"-c", script} + args, &code);
    return code == 0 ? out : QByteArray("python failed");
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so leftover temporary files show up.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

int inChildWithFileLimit(qint64 limitBytes, const std::function<int()> &body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        const rlimit limit {rlim_t(limitBytes), rlim_t(limitBytes)};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit skips the exit handlers and buffers inherited from the test process. Only the low
        // 8 bits of the result reach the parent, so body should return 0 to 255.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives 128 plus its number, as in a shell: 139 for signal 11.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
