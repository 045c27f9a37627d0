#pragma once
#include <QString>

// Where the samples of a WAV file lie, found by walking its RIFF chunks (a LIST
// or other chunk may come before "fmt " or "data"): for the burners, and for a disc
// image whose tracks are WAV files.
namespace platform {

struct WavLayout {
    qint64 dataOffset = 0;   // first byte of the data chunk's payload
    qint64 dataBytes = 0;    // the payload's length
    int formatTag = 0;       // 1 PCM (an extensible header gives its sub-format)
    int channels = 0, rate = 0, bits = 0;
};

// False, with the reason, when the file is not a WAV whose samples can be read:
// missing, empty, no RIFF/WAVE header, no fmt or data chunk, or a data chunk that
// runs past the end of the file (a truncated file).
bool readWavLayout(const QString &path, WavLayout &out, QString &reason);
// 44100 Hz, 16-bit, stereo PCM: what an audio CD holds.
bool isCdAudio(const WavLayout &w);

} // namespace platform
