#include "platform/AudioInput.h"
#include "platform/VoxInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::audio {

Input::~Input() { close(); }

bool Input::open(const std::string &path, const std::atomic<bool> *cancel)
{
    close();
    // As FFmpeg's own open, with the readers' refusal of what is not a file (the open of
    // a pipe would wait for a writer).
    struct stat st {};
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) return false;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        errno = EINVAL;
        return false;
    }
    m_cancel = cancel;
    m_layout = find(m_fd, st.st_size);
    return true;
}

void Input::close()
{
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_pos = 0;
}

int Input::readPacket(void *self, unsigned char *to, int size)
{
    Input *in = static_cast<Input *>(self);
    if (in->m_cancel && in->m_cancel->load()) return AVERROR_EXIT;
    const int64_t left = in->m_layout.audioEnd - in->m_pos;
    if (left <= 0) return AVERROR_EOF;
    // FFmpeg's own file reads, bounded: a read interrupted is taken up again until the
    // run is given up.
    ssize_t got;
    while ((got = ::pread(in->m_fd, to, size_t(std::min<int64_t>(size, left)), in->m_pos)) < 0 && errno == EINTR)
        if (in->m_cancel && in->m_cancel->load()) return AVERROR_EXIT;
    if (got < 0) return AVERROR(errno);
    if (got == 0) return AVERROR_EOF;
    in->m_pos += got;
    return int(got);
}

int64_t Input::seekTo(void *self, int64_t offset, int whence)
{
    Input *in = static_cast<Input *>(self);
    const int64_t end = in->m_layout.audioEnd;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return end;
    case SEEK_SET: break;
    case SEEK_CUR: offset += in->m_pos; break;
    case SEEK_END: offset += end; break;
    default: return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    in->m_pos = offset;
    return offset;
}

int Input::openFormat(AVFormatContext **fmt, const std::string &path)
{
    if (m_fd < 0) return AVERROR(EBADF);
    if (!*fmt && !(*fmt = avformat_alloc_context())) return AVERROR(ENOMEM);
    if (!m_io) {
        constexpr int bufferBytes = 64 << 10;
        unsigned char *buffer = static_cast<unsigned char *>(av_malloc(bufferBytes));
        if (!buffer || !(m_io = avio_alloc_context(buffer, bufferBytes, 0, this, &Input::readPacket, nullptr, &Input::seekTo))) {
            av_free(buffer);
            return AVERROR(ENOMEM);
        }
    }
    m_pos = 0;
    (*fmt)->pb = m_io;
    (*fmt)->flags |= AVFMT_FLAG_CUSTOM_IO;
    return vox::named(path) ? vox::openInput(fmt, path.c_str()) : avformat_open_input(fmt, path.c_str(), nullptr, nullptr);
}

} // namespace platform::audio
