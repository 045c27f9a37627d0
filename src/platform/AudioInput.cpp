#include "platform/AudioInput.h"
#include "platform/Headway.h"
#include "platform/VoxInput.h"
#include "platform/WriteAll.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::audio {

// What an Input shares with the thread that reads its file aside: whichever of the
// two goes last frees it, so a thread held in a read for good holds only this.
struct Input::Reader {
    std::mutex lock;
    std::condition_variable changed;
    int fd = -1;                      // its own descriptor of the file
    std::vector<unsigned char> bytes; // what the last read brought
    int64_t at = 0, want = 0;
    uint64_t asked = 0, answered = 0; // reads asked for, and answered, so far
    long long got = 0;
    int error = 0;
    int nice = 0;                     // the asking thread's
    bool gone = false;                // the Input closed
    ~Reader()
    {
        if (fd >= 0) ::close(fd);
    }
};

Input::~Input() { close(); }

void Input::readAside(int limitMs)
{
    m_readLimitMs = limitMs;
    if (m_reader || m_fd < 0) return;
    auto reader = std::make_shared<Reader>();
    reader->fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (reader->fd < 0) return;   // read as before, on the caller's thread
    std::thread([reader] {
        pthread_setname_np(pthread_self(), "wl-reader");
        Reader &r = *reader;
        int nice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
        std::unique_lock g(r.lock);
        for (;;) {
            r.changed.wait(g, [&r] { return r.gone || r.asked != r.answered; });
            if (r.gone) return;
            const uint64_t n = r.asked;
            // At the niceness of the thread that waits for it (a player's decoder
            // runs raised, so that a busy machine does not starve its sound).
            if (r.nice != nice && ::setpriority(PRIO_PROCESS, id_t(::gettid()), r.nice) == 0) nice = r.nice;
            r.bytes.resize(size_t(r.want));
            const int64_t at = r.at, want = r.want;
            g.unlock();
            const long long got = platform::readAt(r.fd, r.bytes.data(), size_t(want), at);
            const int error = got < 0 ? errno : 0;
            g.lock();
            r.got = got;
            r.error = error;
            r.answered = n;
            r.changed.notify_all();
        }
    }).detach();
    m_reader = std::move(reader);
}

void Input::stopReads()
{
    m_stopped.store(true);
    if (m_reader) {
        // Under the reader's lock: a caller about to wait sees the flag or is woken.
        std::lock_guard g(m_reader->lock);
        m_reader->changed.notify_all();
    }
}

void Input::goOnReading()
{
    m_stopped.store(false);
    m_readFailed.store(0);
    if (m_reader) {
        std::lock_guard g(m_reader->lock);
        if (m_reader->answered == m_reader->asked) m_stoppedAnswering.store(false);
    }
}

int Input::readThroughReader(unsigned char *to, int64_t want)
{
    Reader &r = *m_reader;
    using Clock = std::chrono::steady_clock;
    const bool limited = m_readLimitMs >= 0;
    const Clock::time_point deadline = limited ? Clock::now() + std::chrono::milliseconds(m_readLimitMs) : Clock::time_point::max();
    const auto ended = [this] { return m_stopped.load() || (m_cancel && m_cancel->load()); };
    if (ended()) return AVERROR_EXIT;
    std::unique_lock g(r.lock);
    // Read n answered, the read given up, or the file past its limit.
    const auto answer = [&](uint64_t n) {
        struct Waiting {
            std::atomic<int64_t> *since;
            ~Waiting()
            {
                if (since) since->store(0);
            }
        } waiting{r.answered != n ? m_waiting : nullptr};
        if (waiting.since)
            waiting.since->store(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
        while (r.answered != n) {
            if (ended()) return AVERROR_EXIT;
            if (limited && Clock::now() >= deadline) {
                m_stoppedAnswering.store(true);
                return AVERROR(ETIMEDOUT);
            }
            if (limited)
                r.changed.wait_until(g, deadline);
            else
                r.changed.wait(g);
        }
        return 0;
    };
    // A file that stopped answering is not waited on again while that read is out.
    if (m_stoppedAnswering.load() && r.answered != r.asked) return AVERROR(ETIMEDOUT);
    // A read given up earlier comes back first (its bytes are not wanted).
    if (const int e = answer(r.asked)) return e;
    r.at = m_pos;
    r.want = want;
    r.nice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    const uint64_t n = ++r.asked;
    r.changed.notify_all();
    if (const int e = answer(n)) return e;
    if (r.got < 0) {
        m_readFailed.store(r.error > 0 ? r.error : EIO);
        return AVERROR(r.error);
    }
    const int64_t got = std::min<int64_t>(r.got, want);
    std::memcpy(to, r.bytes.data(), size_t(got));
    m_pos += got;
    if (got > 0) return int(got);
    // Nothing where the file held audio when it was opened: it was cut short since.
    m_readFailed.store(-1);
    return AVERROR_EOF;
}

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
    if (m_reader) {
        std::lock_guard g(m_reader->lock);
        m_reader->gone = true;
        m_reader->changed.notify_all();
    }
    m_reader.reset();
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
    if (in->m_reader) return in->readThroughReader(to, want);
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
