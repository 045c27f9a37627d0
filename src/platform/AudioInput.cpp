#include "platform/AudioInput.h"
#include "platform/Headway.h"
#include "platform/VoxInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>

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
    m_device = uint64_t(st.st_dev);
    m_inode = uint64_t(st.st_ino);
    m_layout = find(m_fd, st.st_size, cancel);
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
    const auto cancelled = [in] { return in->m_cancel && in->m_cancel->load(); };
    if (cancelled()) return AVERROR_EXIT;
    const int64_t want = std::min<int64_t>(size, in->m_layout.audioEnd - in->m_pos);
    if (want <= 0) return AVERROR_EOF;
    // FFmpeg's own file reads, bounded: a read interrupted is taken up again until the
    // run is given up. One long read (a huge picture in a tag, on a slow share) goes a
    // piece at a time: what it covered counts as headway while it goes on, and a cancel
    // ends it between pieces. What was read before a failure is handed over first.
    constexpr int64_t piece = 256 << 10;
    int64_t done = 0;
    while (done < want) {
        if (done > 0 && cancelled()) break;
        ssize_t got;
        while ((got = ::pread(in->m_fd, to + done, size_t(std::min(want - done, piece)), in->m_pos)) < 0 && errno == EINTR)
            if (cancelled()) return done > 0 ? int(done) : AVERROR_EXIT;
        if (got < 0) return done > 0 ? int(done) : AVERROR(errno);
        if (got == 0) break;
        headway::read(in->m_device, in->m_inode, in->m_pos, got);
        in->m_pos += got;
        done += got;
    }
    return done > 0 ? int(done) : AVERROR_EOF;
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

StatedLength statedLength(const AVFormatContext *fmt, int stream, int rate, const Layout *layout)
{
    StatedLength out;
    if (!fmt || stream < 0 || unsigned(stream) >= fmt->nb_streams || rate <= 0) return out;
    const AVStream *st = fmt->streams[stream];
    const int64_t first = st->start_time != AV_NOPTS_VALUE && st->start_time > 0 ? st->start_time : 0;
    int64_t samples = 0;
    if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
        samples = av_rescale_q(st->duration - first, st->time_base, AVRational{1, rate});
    else if (fmt->duration > 0 && fmt->duration != AV_NOPTS_VALUE)
        samples = av_rescale(fmt->duration, rate, AV_TIME_BASE) - av_rescale_q(first, st->time_base, AVRational{1, rate});
    if (st->codecpar->codec_id == AV_CODEC_ID_OPUS && strcmp(fmt->iformat->name, "ogg") == 0)
        samples -= av_rescale(st->codecpar->initial_padding, rate, 48000);
    out.samples = std::max<int64_t>(samples, 0);
    out.exact = out.samples > 0 && fmt->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    if (layout && !out.exact && layout->statedSamples > 0 && layout->statedRate > 0) {
        const int64_t bytes = layout->audioEnd - layout->audioStart;
        if (layout->statedBytes <= 0 || bytes <= layout->statedBytes + layout->statedBytes / 16)
            out = {av_rescale(layout->statedSamples, rate, layout->statedRate), true};
    }
    return out;
}

namespace {
int cancelled(void *flag)
{
    const auto *cancel = static_cast<const std::atomic<bool> *>(flag);
    return cancel && cancel->load() ? 1 : 0;
}
} // namespace

double countedSeconds(const std::string &path, const std::atomic<bool> *cancel)
{
    Input in;
    if (!in.open(path, cancel)) return 0;
    AVFormatContext *fmt = avformat_alloc_context();
    if (!fmt) return 0;
    fmt->interrupt_callback = AVIOInterruptCB{&cancelled, const_cast<std::atomic<bool> *>(cancel)};
    if (in.openFormat(&fmt, path) < 0) return 0;   // FFmpeg freed the context
    AVPacket *pkt = av_packet_alloc();
    double seconds = 0;
    const int stream = avformat_find_stream_info(fmt, nullptr) < 0 ? -1
                       : av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const int rate = stream >= 0 ? fmt->streams[stream]->codecpar->sample_rate : 0;
    if (pkt && rate > 0) {
        const AVStream *st = fmt->streams[stream];
        int64_t length = 0;    // in the stream's time base
        int64_t dropped = 0;   // samples
        bool told = true;
        while (told && av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == stream) {
                told = pkt->duration > 0;
                length += pkt->duration;
                // An MPEG audio file's LAME frame, an MP4 edit list, an Opus pre-skip.
                size_t size = 0;
                if (const uint8_t *skip = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &size); skip && size >= 8)
                    dropped += int64_t(AV_RL32(skip)) + int64_t(AV_RL32(skip + 4));
            }
            av_packet_unref(pkt);
        }
        const int64_t samples = av_rescale_q(length, st->time_base, AVRational{1, rate}) - dropped;
        if (told && samples > 0 && !(cancel && cancel->load())) seconds = double(samples) / rate;
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return seconds;
}

} // namespace platform::audio
