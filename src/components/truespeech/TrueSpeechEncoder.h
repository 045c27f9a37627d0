#pragma once
// TrueSpeech (WAV format tag 0x0022): 8000 Hz mono speech in 32-byte frames of
// 240 samples, 8.5 kbit/s.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace truespeech {

inline constexpr int kSampleRate = 8000;
inline constexpr int kFrameSamples = 240;
inline constexpr int kFrameBytes = 32;

// Analysis-by-synthesis encoder; keeps its state between frames.
class Encoder {
public:
    Encoder();
    ~Encoder();
    Encoder(Encoder &&) noexcept;
    Encoder &operator=(Encoder &&) noexcept;

    // 240 samples of 8000 Hz mono in, one 32-byte frame out.
    void encodeFrame(const int16_t *pcm240, uint8_t out[32]);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Reference decoder with the same synthesis as players use.
class Decoder {
public:
    Decoder();
    ~Decoder();
    void decodeFrame(const uint8_t in[32], int16_t out[240]);
private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Description of the format written by WavWriter.
std::string formatText();

// Streams 8000 Hz mono samples into a TrueSpeech WAV file.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter(); // closes an open file so no samples are lost
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    bool open(const std::string &path);
    bool write(const int16_t *samples, size_t count);
    // Pads the last frame with silence, patches the chunk sizes and closes.
    bool close();
    std::string error() const { return m_error; }
    bool isOpen() const { return m_file != nullptr; }
    uint64_t samplesWritten() const { return m_samples; }

    static std::string formatText() { return truespeech::formatText(); }

private:
    bool fail(const std::string &what);
    bool flushFrame();

    std::FILE *m_file = nullptr;
    std::string m_path;
    std::string m_error;
    Encoder m_encoder;
    int16_t m_pending[kFrameSamples] = {};
    int m_pendingCount = 0;
    uint64_t m_samples = 0;
    uint64_t m_dataBytes = 0;
};

} // namespace truespeech
