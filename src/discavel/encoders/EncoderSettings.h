#pragma once
#include <QtGlobal>
#include <optional>

namespace discavel {

// What the control's settings step hands the chosen encoder before a rip, already in
// the encoder's own terms; an encoder takes its own group and leaves the rest. An
// empty optional keeps the encoder's current value.
struct EncoderSettings {
    // WAV: the target format (SetFormatX) and the header switch
    qint32 SampleRate = 44100;
    qint16 Channels = 2;
    qint16 BitsPerSample = 16;
    bool WriteWAVHeader = true;
    // MP3
    bool VBR = false;
    std::optional<qint32> Bitrate;
    std::optional<qint32> VBRMaxBitrate;
    std::optional<qint32> VBRQuality;
    // WMA: indexes into Codecs() and CodecFormats(Codec) (SelectFormat)
    qint32 Codec = 0;
    qint32 Format = 0;
    // Ogg Vorbis: mode 1 quality, 0 bitrate; bitrate in bit/s; quality 0..1
    qint32 EncoderMode = 1;
    qint32 BitrateNominal = 128000;
    double Quality = 0.4;
    // APE: 1000 (fast) .. 5000 (insane)
    std::optional<qint32> CompressionLevel;
};

} // namespace discavel
