#include "deckplayer/DeckSource.h"
#include "platform/AudioInput.h"
#include "platform/AudioLimits.h"
#include "platform/RiffChunks.h"
#include "platform/VoxInput.h"
#include "platform/Worker.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {
// A file that yields this many undecodable packets in a row is taken as over.
constexpr int MaxBadPackets = 200;
// Output frames one decode() call converts at most; the rest of a large
// decoded block waits for the next call.
constexpr int MaxOutPiece = 16384;
// Songs opened so far: each one's number tells it from every other.
std::atomic<uint64_t> g_songs{0};
} // namespace

DeckSource::DeckSource() : m_id(++g_songs) {}
DeckSource::~DeckSource() { close(); }

void DeckSource::close()
{
    swr_free(&m_swr);
    avcodec_free_context(&m_dec);
    avformat_close_input(&m_fmt);
    m_input.reset();
    av_packet_free(&m_pkt);
    av_frame_free(&m_frame);
    m_stream = -1;
    m_srcRate = 0;
    m_swrInRate = 0;
    m_swrInFormat = -1;
    m_swrInChannels = 0;
    m_swrInMask = 0;
    m_originPts = INT64_MIN;
    m_length = 0;
    m_lengthStated = false;
    m_nextSample = 0;
    m_skipTo = 0;
    m_vox = false;
    m_needPosition = true;
    m_outPosition = 0;
    m_draining = false;
    m_ended = false;
    m_badPackets = 0;
    m_frameLeft = 0;
}

int DeckSource::interrupted(void *self)
{
    const std::atomic<bool> *cancel = static_cast<DeckSource *>(self)->m_cancel;
    return cancel && cancel->load() ? 1 : 0;
}

bool DeckSource::open(const QString &path, int outRate, const std::atomic<bool> *cancel)
{
    close();
    m_openError.clear();
    m_cancel = cancel;
    const bool ok = openFile(path, outRate);
    m_cancel = nullptr;
    // The open's flag guards the open alone: the worker that ran it is given up (the
    // next song queued, a stop) and freed while the song plays on, read by the deck.
    if (m_input)
        m_input->endReadsWith(nullptr);
    if (!ok) {
        close();
        if (m_openError.isEmpty())
            m_openError = cancel && cancel->load() ? QStringLiteral("its open was stopped")
                                                   : QStringLiteral("it holds no sound that can be played");
    }
    return ok;
}

bool DeckSource::openFile(const QString &path, int outRate)
{
    m_outRate = outRate > 0 ? outRate : 44100;
    // A device is not opened at all (opening some has effects of its own).
    // Anything else is opened and what was opened is looked at: the open of a
    // named pipe waits for its writer, until the worker that runs it is told
    // to give up at the open's limit, which names the reason.
    const QByteArray native = QFile::encodeName(path);
    struct stat fs {};
    if (native.isEmpty() || ::stat(native.constData(), &fs) != 0) {
        m_openError = QStringLiteral("the file cannot be read");
        return false;
    }
    if (S_ISREG(fs.st_mode) || S_ISFIFO(fs.st_mode)) {
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        const bool looked = fd >= 0 && ::fstat(fd, &fs) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!looked) {
            m_openError = QStringLiteral("the file cannot be read");
            return false;
        }
    }
    if (!S_ISREG(fs.st_mode)) {
        m_openError = QStringLiteral("it is not a regular file");
        return false;
    }
    if (fs.st_size == 0) {
        m_openError = QStringLiteral("the file is empty");
        return false;
    }
    // FFmpeg reads the audio alone: the tags programs append after it are never played,
    // and a length it guesses from the file's size counts audio bytes only.
    m_input = std::make_unique<platform::audio::Input>();
    if (!m_input->open(native.toStdString(), m_cancel)) {
        m_openError = QStringLiteral("the file cannot be read");
        return false;
    }
    // FFmpeg walks every chunk of a RIFF or AIFF file while it opens it.
    if (!platform::RiffChunks(m_input->fd(), fs.st_size).countFits()) {
        m_openError = QStringLiteral("it holds more chunks than any real WAV or AIFF file");
        return false;
    }

    // Dialogic VOX has no header: FFmpeg is told what it holds.
    m_vox = platform::vox::named(native.toStdString());
    m_fmt = avformat_alloc_context();
    if (!m_fmt)
        return false;
    // FFmpeg asks between reads whether to go on: a cancelled open ends there.
    m_fmt->interrupt_callback = AVIOInterruptCB{&DeckSource::interrupted, this};
    const int opened = m_input->openFormat(&m_fmt, native.toStdString());
    if (opened < 0) {
        m_fmt = nullptr;
        return false;
    }
    if (avformat_find_stream_info(m_fmt, nullptr) < 0)
        return false;
    const AVCodec *codec = nullptr;
    m_stream = av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m_vox)
        codec = platform::vox::decoder();
    if (m_stream < 0 || !codec) {
        close();
        return false;
    }
    for (unsigned i = 0; i < m_fmt->nb_streams; ++i)
        if (int(i) != m_stream)
            m_fmt->streams[i]->discard = AVDISCARD_ALL;
    AVStream *st = m_fmt->streams[m_stream];
    m_dec = avcodec_alloc_context3(codec);
    if (!m_dec || avcodec_parameters_to_context(m_dec, st->codecpar) < 0) {
        close();
        return false;
    }
    if (m_vox)
        platform::vox::describe(m_dec);
    m_dec->pkt_timebase = st->time_base;
    if (avcodec_open2(m_dec, codec, nullptr) < 0 || !platform::usableSampleRate(m_dec->sample_rate)
        || m_dec->ch_layout.nb_channels <= 0) {
        close();
        return false;
    }
    m_srcRate = m_dec->sample_rate;
    m_pkt = av_packet_alloc();
    m_frame = av_frame_alloc();

    // The length as every reader of the file takes it. VOX states none, but its
    // guess from the bit rate is exact (a fixed number of bits a sample).
    const platform::audio::StatedLength stated = platform::audio::statedLength(m_fmt, m_stream, m_srcRate, &m_input->layout());
    m_length = av_rescale(stated.samples, m_outRate, m_srcRate);
    m_lengthStated = stated.exact || (m_vox && m_length > 0);
    return true;
}

int64_t DeckSource::countFrames(const QString &path, int outRate, const std::atomic<bool> *cancel)
{
    return std::llround(platform::audio::countedSeconds(QFile::encodeName(path).toStdString(), cancel) * outRate);
}

int64_t DeckSource::frameStart(const AVFrame *f) const
{
    const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (pts == AV_NOPTS_VALUE || m_originPts == INT64_MIN)
        return m_nextSample;
    return av_rescale_q(pts - m_originPts, m_fmt->streams[m_stream]->time_base, AVRational{1, m_srcRate});
}

bool DeckSource::setUpResampler(const AVFrame *f)
{
    AVChannelLayout in{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&in, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 1);
    else
        av_channel_layout_copy(&in, &f->ch_layout);
    const uint64_t mask = in.order == AV_CHANNEL_ORDER_NATIVE ? in.u.mask : 0;
    if (m_swr && m_swrInRate == f->sample_rate && m_swrInFormat == f->format
        && m_swrInChannels == in.nb_channels && m_swrInMask == mask) {
        av_channel_layout_uninit(&in);
        return true;
    }
    swr_free(&m_swr);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int r = swr_alloc_set_opts2(&m_swr, &stereo, AV_SAMPLE_FMT_FLT, m_outRate, &in, AVSampleFormat(f->format),
                                f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (r < 0 || swr_init(m_swr) < 0) {
        swr_free(&m_swr);
        return false;
    }
    m_swrInRate = f->sample_rate;
    m_swrInFormat = f->format;
    m_swrInChannels = f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 1;
    m_swrInMask = mask;
    return true;
}

void DeckSource::convert(const AVFrame *f, int offset, int count, std::vector<float> &out)
{
    if (count <= 0 || !platform::usableSampleRate(f->sample_rate) || !setUpResampler(f))
        return;
    const int channels = m_swrInChannels;
    const auto format = AVSampleFormat(f->format);
    const int bytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format);
    std::vector<const uint8_t *> planes(size_t(planar ? channels : 1));
    for (size_t p = 0; p < planes.size(); ++p)
        planes[p] = f->extended_data[p] + size_t(offset) * size_t(bytes) * size_t(planar ? 1 : channels);
    const int room = swr_get_out_samples(m_swr, count);
    if (room <= 0)
        return;
    const size_t at = out.size();
    out.resize(at + size_t(room) * 2);
    auto *dst = reinterpret_cast<uint8_t *>(out.data() + at);
    const int got = std::max(0, swr_convert(m_swr, &dst, room, planes.data(), count));
    out.resize(at + size_t(got) * 2);
    m_outPosition += got;
}

void DeckSource::flushResampler(std::vector<float> &out)
{
    if (!m_swr)
        return;
    const int room = swr_get_out_samples(m_swr, 0);
    if (room <= 0)
        return;
    const size_t at = out.size();
    out.resize(at + size_t(room) * 2);
    auto *dst = reinterpret_cast<uint8_t *>(out.data() + at);
    const int got = std::max(0, swr_convert(m_swr, &dst, room, nullptr, 0));
    out.resize(at + size_t(got) * 2);
    m_outPosition += got;
}

bool DeckSource::decode(std::vector<float> &out, double &songFrame)
{
    songFrame = m_outPosition;
    if (!m_fmt || m_ended)
        return false;
    const size_t before = out.size();
    while (out.size() == before) {
        if (m_frameLeft > 0) {
            // A large block goes out in pieces, so no call holds more than
            // MaxOutPiece frames whatever the rates.
            const int piece = int(std::clamp<int64_t>(int64_t(MaxOutPiece) * m_frame->sample_rate / m_outRate, 1,
                                                      m_frameLeft));
            songFrame = m_outPosition;
            convert(m_frame, m_frameAt, piece, out);
            m_frameAt += piece;
            m_frameLeft -= piece;
            if (m_frameLeft == 0)
                av_frame_unref(m_frame);
            continue;
        }
        int r = avcodec_receive_frame(m_dec, m_frame);
        if (r == 0) {
            int64_t start = frameStart(m_frame);
            if (m_needPosition) {
                // The first frame after opening sets the song's origin; the
                // first after a seek tells where the seek really landed.
                const int64_t pts = m_frame->best_effort_timestamp;
                if (m_originPts == INT64_MIN) {
                    m_originPts = pts != AV_NOPTS_VALUE ? pts : 0;
                    start = 0;
                }
                m_needPosition = false;
                m_skipTo = std::max(m_skipTo, start);
                m_outPosition = double(m_skipTo) * m_outRate / m_srcRate;
            } else {
                start = m_nextSample; // contiguous: timestamps may jitter
            }
            const int n = m_frame->nb_samples;
            const int drop = int(std::clamp<int64_t>(m_skipTo - start, 0, n));
            m_nextSample = start + n;
            m_badPackets = 0;
            m_frameAt = drop;
            m_frameLeft = n - drop;
            if (m_frameLeft == 0 || m_frame->sample_rate <= 0) {
                m_frameLeft = 0;
                av_frame_unref(m_frame);
            }
            continue;
        }
        if (r == AVERROR_EOF || (m_draining && r == AVERROR(EAGAIN))) {
            if (out.size() == before)
                songFrame = m_outPosition;
            flushResampler(out);
            m_ended = true;
            return false;
        }
        if (r != AVERROR(EAGAIN) && ++m_badPackets > MaxBadPackets && !m_draining) {
            avcodec_send_packet(m_dec, nullptr);
            m_draining = true;
            continue;
        }
        if (m_draining)
            continue;
        // The decoder wants more: the next packet of our stream. A read error
        // ends the song where it stands (truncated or vanished file).
        r = av_read_frame(m_fmt, m_pkt);
        if (r < 0) {
            avcodec_send_packet(m_dec, nullptr);
            m_draining = true;
            continue;
        }
        if (m_pkt->stream_index == m_stream) {
            r = avcodec_send_packet(m_dec, m_pkt);
            if (r < 0 && r != AVERROR(EAGAIN) && ++m_badPackets > MaxBadPackets) {
                avcodec_send_packet(m_dec, nullptr);
                m_draining = true;
            }
        }
        av_packet_unref(m_pkt);
    }
    return true;
}

void DeckSource::readAside(int limitMs)
{
    if (m_input)
        m_input->readAside(limitMs);
}

void DeckSource::markWaitsIn(std::atomic<int64_t> *since)
{
    if (m_input)
        m_input->markWaitsIn(since);
}

QString DeckSource::readFault() const
{
    if (!m_input)
        return {};
    if (m_input->stoppedAnswering())
        return QStringLiteral("its file stopped answering");
    const int failed = m_input->readFailed();
    return failed < 0   ? QStringLiteral("its file was cut short")
           : failed > 0 ? QStringLiteral("its file could not be read")
                        : QString();
}

void DeckSource::stopReads()
{
    if (m_input)
        m_input->stopReads();
}

bool DeckSource::seek(int64_t frame)
{
    if (!m_fmt)
        return false;
    // Reads stopped or failed before go on: FFmpeg reads nothing more from a
    // stream until its error and its end are cleared.
    if (m_input)
        m_input->goOnReading();
    if (m_fmt->pb) {
        m_fmt->pb->error = 0;
        m_fmt->pb->eof_reached = 0;
    }
    frame = std::max<int64_t>(0, frame);
    AVStream *st = m_fmt->streams[m_stream];
    const int64_t target = std::llround(double(frame) * m_srcRate / m_outRate);
    if (m_originPts == INT64_MIN)
        m_originPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    const int64_t ts = m_originPts + av_rescale_q(target, AVRational{1, m_srcRate}, st->time_base);
    int r = 0;
    if (m_vox) {
        r = platform::vox::seekToStart(m_fmt, m_stream);
    } else {
        r = av_seek_frame(m_fmt, m_stream, ts, AVSEEK_FLAG_BACKWARD);
        if (r < 0)
            r = avformat_seek_file(m_fmt, m_stream, INT64_MIN, ts, ts, 0);
    }
    if (r < 0)
        return false;
    avcodec_flush_buffers(m_dec);
    av_frame_unref(m_frame);
    m_frameLeft = 0;
    swr_free(&m_swr);
    m_swrInRate = 0;
    m_skipTo = target;
    m_nextSample = target;
    m_needPosition = true;
    m_outPosition = double(frame);
    m_draining = false;
    m_ended = false;
    m_badPackets = 0;
    return true;
}
