#pragma once
// The one way FFmpeg opens a source: its bytes as a stream that ends where its audio
// ends (platform/AudioLayout.h). No reader then takes the tags after the audio for
// audio, and FFmpeg's own guesses (a length from the file's size, whether an MP3's
// Xing count fits the file) see the audio alone.
#include "platform/AudioLayout.h"

#include <atomic>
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
    // turns true, every read of the stream fails at once.
    bool open(const std::string &path, const std::atomic<bool> *cancel = nullptr);
    const Layout &layout() const { return m_layout; }
    int fd() const { return m_fd; }

    // avformat_open_input through the stream: *fmt may hold a context made beforehand
    // (with an interrupt callback). The stream lives as long as this object: close the
    // context first. A .vox name opens as VOX (platform/VoxInput.h).
    int openFormat(AVFormatContext **fmt, const std::string &path);
    void close();

private:
    static int readPacket(void *self, unsigned char *to, int size);
    static int64_t seekTo(void *self, int64_t offset, int whence);

    int m_fd = -1;
    int64_t m_pos = 0;
    Layout m_layout;
    AVIOContext *m_io = nullptr;
    const std::atomic<bool> *m_cancel = nullptr;
};

} // namespace platform::audio
