#pragma once
// For the encoders' tests: synthesised PCM, driving an encoder through IEncoder, and
// independent readers of what it wrote (ffprobe, ffmpeg decoding, mutagen).
#include "discavel/encoders/IEncoder.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

// Two tones, 441 Hz on the left and 1102.5 Hz on the right (the mono mix of both for
// one channel), signed 16-bit interleaved.
QByteArray tonePcm(int frames, int channels = 2, int rate = 44100);
constexpr double LeftTone = 441.0, RightTone = 1102.5;

struct EncodeRun {
    qint32 init = -1;
    qint32 blockSize = 0;
    QList<qint32> encodes;
    qint32 deinit = -1;
};
// Init, the PCM in blocks of the encoder's size, then DeInit (not after a failed Init).
EncodeRun encode(discavel::IEncoder &encoder, const QString &path, const QByteArray &pcm, int rate = 44100,
                 int channels = 2);

// ffprobe's first audio stream (codec_name, sample_rate, channels, bit_rate ...).
QJsonObject probeStream(const QString &path);
// The file decoded (by ffmpeg, Ogg Vorbis by oggdec) to signed 16-bit interleaved PCM,
// in its own channels and rate; APE as decodeApe.
QByteArray decode(const QString &path);
// APE files decoded by ffmpeg with the frames' checksums checked; "ffmpeg failed" for
// every file when one fails.
QList<QByteArray> decodeApe(const QStringList &paths);
// Share of one channel's energy at a frequency (Goertzel), 0..1.
double toneShare(const QByteArray &pcm, int channels, int channel, int rate, double frequency);

// Python with mutagen: runs the script with the arguments, returns its standard output.
QByteArray mutagen(const QString &script, const QStringList &args);

QByteArray readFile(const QString &path);

// Files of a folder, hidden ones too (an encoder's unfinished file is hidden).
QStringList filesIn(const QString &folder);

// Runs body in a child process whose files may not grow past limitBytes (writes past
// it fail, as on a full disk); returns the child's exit code.
int inChildWithFileLimit(qint64 limitBytes, const std::function<int()> &body);
