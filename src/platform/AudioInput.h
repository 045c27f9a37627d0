#pragma once
// The one way FFmpeg opens a source: its bytes as a stream that ends where its audio
// ends (platform/AudioLayout.h). No reader then takes the tags after the audio for
// audio, and FFmpeg's own guesses (a length from the file's size, whether an MP3's
// Xing count fits the file) see the audio alone.
#include "platform/AudioLayout.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVIOContext;

namespace platform::audio {

class Input {
public:
    Input() = default;
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // Opens path for reading (a regular file only: anything else is refused at once)
    // and finds its layout. False with errno set when it does not open. Once *cancel
    // turns true, the search for the layout and every read of the stream fail at once;
    // *cancel must outlive the reads, or be let go with endReadsWith first.
    bool open(const std::string &path, const std::atomic<bool> *cancel = nullptr);
    // The flag that ends the stream's reads from now on (nullptr: none). A reader that
    // outlives the work that opened it lets that work's flag go here.
    void endReadsWith(const std::atomic<bool> *cancel) { m_cancel = cancel; }
    // From now on the file is read by a thread of its own, which alone may wait on it:
    // a read that has not answered within limitMs (< 0: no limit) fails, and so does
    // every later one while that read is still out (the file stopped answering, as a
    // share that went away does); stopReads() ends the read under way at once. The
    // reader thread lives as long as this object, or, held in a read that never ends,
    // as long as the read: it touches nothing of the caller's.
    void readAside(int limitMs);
    // Any thread: the read under way and every later one fail at once (AVERROR_EXIT)
    // until goOnReading(); for a reader that must have its source back now.
    void stopReads();
    void goOnReading();
    // While a read aside waits for its answer, *since holds when it was asked for
    // (steady clock, nanoseconds), else 0.
    void markWaitsIn(std::atomic<int64_t> *since) { m_waiting = since; }
    // A read ran past the limit: the file stopped answering.
    bool stoppedAnswering() const { return m_stoppedAnswering.load(); }
    // A read aside failed (its errno: an I/O error, as a share that answers with
    // errors gives), or came back empty short of the audio's end (-1: the file was
    // cut short); 0 while every read answered. A seek (goOnReading) clears it.
    int readFailed() const { return m_readFailed.load(); }
    const Layout &layout() const { return m_layout; }
    int fd() const { return m_fd; }

    // avformat_open_input through the stream: *fmt may hold a context made beforehand
    // (with an interrupt callback). The stream lives as long as this object: close the
    // context first. A .vox name opens as VOX (platform/VoxInput.h).
    int openFormat(AVFormatContext **fmt, const std::string &path);
    void close();

private:
    static int readPacket(void *self, unsigned char *to, int size);
    struct Reader;
    int readThroughReader(unsigned char *to, int64_t want);
    static int64_t seekTo(void *self, int64_t offset, int whence);

    int m_fd = -1;
    uint64_t m_device = 0, m_inode = 0;   // the file's, for the headway of its reads
    int64_t m_pos = 0;
    Layout m_layout;
    AVIOContext *m_io = nullptr;
    const std::atomic<bool> *m_cancel = nullptr;
    std::shared_ptr<Reader> m_reader;   // set by readAside
    int m_readLimitMs = -1;
    std::atomic<int64_t> *m_waiting = nullptr;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_stoppedAnswering{false};
    std::atomic<int> m_readFailed{0};
};

// The length a source states, as every reader takes it: from its stream's first sample
// (an Ogg stream cut from a longer one starts late on its time line), less an Ogg Opus
// stream's pre-skip, which the decoder drops. In samples at rate (the decoder's).
struct StatedLength {
    int64_t samples = 0;
    // The container states it; else FFmpeg guessed it from a bit rate (or has none).
    bool exact = false;
};
// Where FFmpeg only guesses, the length the file states is the finder's (layout): an
// MPEG audio stream's count of frames (Xing, Info, VBRI), which FFmpeg drops where the
// audio holds more bytes than it states by a sixteenth (only a stream that another
// follows does, once the audio ends at its last whole frame); a Wave64, CAF or AU
// file's PCM audio chunk.
StatedLength statedLength(const AVFormatContext *fmt, int stream, int rate, const Layout *layout = nullptr);

// The seconds a source's audio packets hold, less what their encoder marks to be
// dropped, read through Input without decoding: one pass over the audio, for a source
// that does not state its length (an MP3 without a Xing frame, a FLAC or WavPack file
// written to a pipe). 0 when a packet does not say how long it is, or once *cancel
// turns true.
double countedSeconds(const std::string &path, const std::atomic<bool> *cancel = nullptr);

} // namespace platform::audio
