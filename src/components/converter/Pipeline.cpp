// The conversion pipeline: demux and decode any source FFmpeg reads, cut the
// selected part, resample and remix through libswresample, and stream into the
// chosen writer. Memory stays flat whatever the source's length.
#include "converter/ConvertJob.h"
#include "converter/Sinks.h"
#include "converter/SourceChecks.h"
#include "platform/AudioInput.h"
#include "platform/AudioLimits.h"
#include "platform/Headway.h"
#include "platform/OwnFiles.h"
#include "platform/RunRecord.h"
#include "platform/VoxInput.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace fs = std::filesystem;

namespace conv {

const char *errorName(int code)
{
    switch (code) {
    case NoError: return "no error";
    case SourceUnreadable: return "source unreadable";
    case UnsupportedSource: return "unsupported source";
    case SourceDamaged: return "source truncated or damaged";
    case OutputNotWritable: return "output not writable";
    case EncoderRefused: return "encoder refused its settings";
    case Aborted: return "aborted";
    case ProtectedWma: return "protected Windows Media file";
    case FormatUnavailable: return "format not available";
    case ServerFailed: return "converter server failed";
    case Busy: return "a conversion is already running";
    case BadRange: return "start and end positions select nothing";
    }
    return "unknown error";
}

namespace {

Result err(int code, std::string msg) { return Result{code, std::move(msg)}; }

class Decoder {
public:
    static int aborted(void *flag) { return static_cast<const std::atomic<bool> *>(flag)->load() ? 1 : 0; }

    ~Decoder()
    {
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
        av_packet_free(&pkt);
        av_frame_free(&frame);
    }

    // abort, once set, ends the open as soon as FFmpeg next looks (a crafted
    // header can keep it reading for minutes).
    Result open(const std::string &path, const std::atomic<bool> *abort = nullptr)
    {
        struct stat sb{};
        if (::stat(path.c_str(), &sb) != 0) return err(SourceUnreadable, "cannot find the source: " + path);
        if (S_ISDIR(sb.st_mode)) return err(SourceUnreadable, "the source is a folder: " + path);
        // A named pipe or a device is never opened: its read may never answer.
        if (!S_ISREG(sb.st_mode)) return err(SourceUnreadable, "the source is not a file: " + path);
        if (::access(path.c_str(), R_OK) != 0) return err(SourceUnreadable, "no permission to read the source");
        if (sb.st_size == 0) return err(SourceUnreadable, "the source is empty");
        fileSize = sb.st_size;
        if (asfHeaderHasDrm(path)) return err(ProtectedWma, "the source is a protected Windows Media file");
        // FFmpeg reads the audio alone, up to where the file's own framing says it ends.
        if (!input.open(path, abort)) return err(SourceUnreadable, "cannot read the source");
        const platform::audio::Layout &layout = input.layout();
        if (wavDataMissing(path, layout.audioEnd)) return err(SourceDamaged, "the source is truncated: its data ends early");

        fmt = avformat_alloc_context();
        if (!fmt) return err(SourceUnreadable, "cannot read the source");
        if (abort)
            fmt->interrupt_callback = AVIOInterruptCB{&Decoder::aborted, const_cast<std::atomic<bool> *>(abort)};
        vox = platform::vox::named(path);
        int e = input.openFormat(&fmt, path);
        // A file that starts as a container we read but will not open lost what its
        // reader needs (an MP4 index after the audio, an Ogg stream's set-up).
        if (e < 0) {
            if (abort && abort->load()) return err(Aborted, "the conversion was aborted");
            if (e == AVERROR(EACCES) || e == AVERROR(EIO) || e == AVERROR(ENOENT))
                return err(SourceUnreadable, "cannot read the source");
            if (knownContainerStart(path)) return err(SourceDamaged, "the source is damaged or cut short: it does not open");
            return err(UnsupportedSource, "the source is not an audio file this converter reads");
        }
        if (avformat_find_stream_info(fmt, nullptr) < 0) {
            if (abort && abort->load()) return err(Aborted, "the conversion was aborted");
            if (knownContainerStart(path)) return err(SourceDamaged, "the source is damaged or cut short: its streams cannot be read");
            return err(UnsupportedSource, "cannot find the source's streams");
        }
        if (av_dict_get(fmt->metadata, "encryption", nullptr, 0))
            return err(ProtectedWma, "the source is a protected Windows Media file");
        const AVCodec *codec = nullptr;
        stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (vox) codec = platform::vox::decoder();
        if (stream < 0 || !codec) return err(UnsupportedSource, "the source holds no audio this converter decodes");
        AVStream *st = fmt->streams[stream];
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            if (int(i) != stream) fmt->streams[i]->discard = AVDISCARD_ALL;
        dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, st->codecpar);
        if (vox) platform::vox::describe(dec);
        dec->pkt_timebase = st->time_base;
        // The checksums a format carries are checked; where a decoder only logs a wrong
        // one, it fails the frame.
        dec->err_recognition |= AV_EF_CRCCHECK;
        if (dec->codec_id == AV_CODEC_ID_FLAC || dec->codec_id == AV_CODEC_ID_APE) dec->err_recognition |= AV_EF_EXPLODE;
        if (avcodec_open2(dec, codec, nullptr) < 0) return err(UnsupportedSource, "cannot open the source's decoder");
        if (dec->sample_rate <= 0 || dec->ch_layout.nb_channels <= 0)
            return err(UnsupportedSource, "the source's audio has no rate or channels");
        if (!platform::usableSampleRate(dec->sample_rate))
            return err(UnsupportedSource, "the source claims a sample rate of " + std::to_string(dec->sample_rate)
                                              + " Hz, which no audio has");
        pkt = av_packet_alloc();
        frame = av_frame_alloc();

        // The length as every reader of the source takes it (platform/AudioInput.h).
        const platform::audio::StatedLength stated = platform::audio::statedLength(fmt, stream, dec->sample_rate, &layout);
        length = stated.samples;
        duration = double(length) / dec->sample_rate;
        exactDuration = stated.exact;
        return {};
    }

    platform::audio::Input input;   // outlives fmt, which reads through it
    AVFormatContext *fmt = nullptr;
    AVCodecContext *dec = nullptr;
    AVPacket *pkt = nullptr;
    AVFrame *frame = nullptr;
    int stream = -1;
    bool vox = false;   // headerless: sought by decoding from the start
    int64_t fileSize = 0;
    int64_t length = 0;   // samples the source states it decodes to, 0 when it does not say
    double duration = 0;  // the same in seconds
    bool exactDuration = false;
};

// Converts decoded frames into the writer's format.
class Converter {
public:
    explicit Converter(Sink &sink) : m_sink(sink) {}
    ~Converter()
    {
        swr_free(&m_swr);
        if (m_buf) av_freep(&m_buf[0]);
        av_freep(&m_buf);
        av_channel_layout_uninit(&m_inLayout);
    }

    Status push(const AVFrame *f, int offset, int count)
    {
        if (count <= 0) return {};
        AVChannelLayout in{};
        const int n = f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 1;
        if (f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && f->ch_layout.nb_channels > 0)
            av_channel_layout_copy(&in, &f->ch_layout);
        else if (n == m_sink.channels && av_popcount64(m_sink.layoutMask) == n)
            av_channel_layout_from_mask(&in, m_sink.layoutMask);   // unnamed channels keep their places
        else
            av_channel_layout_default(&in, n);
        Status s = setup(in, AVSampleFormat(f->format), f->sample_rate);
        av_channel_layout_uninit(&in);
        if (!s.ok()) return s;

        const int inCh = f->ch_layout.nb_channels;
        const int bps = av_get_bytes_per_sample(AVSampleFormat(f->format));
        const bool planar = av_sample_fmt_is_planar(AVSampleFormat(f->format));
        const uint8_t *planes[64];
        const int nPlanes = planar ? std::min(inCh, 64) : 1;
        for (int p = 0; p < nPlanes; ++p)
            planes[p] = f->extended_data[p] + size_t(offset) * size_t(bps) * size_t(planar ? 1 : inCh);

        if (m_passthrough) return m_sink.write(planes, count);
        return convert(planes, count);
    }

    Status flush()
    {
        if (!m_swr || m_passthrough) return {};
        return convert(nullptr, 0);
    }

private:
    Status setup(const AVChannelLayout &in, AVSampleFormat fmt, int rate)
    {
        if (m_swr || m_passthrough) {
            if (fmt == m_inFmt && rate == m_inRate && av_channel_layout_compare(&in, &m_inLayout) == 0) return {};
            // The source changed format midway: finish the old converter first.
            Status s = flush();
            if (!s.ok()) return s;
            swr_free(&m_swr);
            m_passthrough = false;
        }
        m_inFmt = fmt;
        m_inRate = rate;
        av_channel_layout_uninit(&m_inLayout);
        av_channel_layout_copy(&m_inLayout, &in);
        AVChannelLayout out{};
        if (m_sink.layoutMask && av_popcount64(m_sink.layoutMask) == m_sink.channels)
            av_channel_layout_from_mask(&out, m_sink.layoutMask);
        else
            av_channel_layout_default(&out, m_sink.channels);
        if (fmt == m_sink.format && rate == m_sink.rate && av_channel_layout_compare(&in, &out) == 0) {
            m_passthrough = true;
            return {};
        }
        AVChannelLayout inCopy{};
        av_channel_layout_copy(&inCopy, &in);
        int e = swr_alloc_set_opts2(&m_swr, &out, m_sink.format, m_sink.rate, &inCopy, fmt, rate, 0, nullptr);
        av_channel_layout_uninit(&out);
        av_channel_layout_uninit(&inCopy);
        // A down-mix adds channels together: scale it so that it never clips (FFmpeg
        // leaves float outputs unscaled, so two full channels summed into one peak above 1).
        if (e >= 0) e = av_opt_set_double(m_swr, "rematrix_maxval", 1.0, 0);
        if (e < 0 || swr_init(m_swr) < 0) return Status{EncoderRefused, "cannot convert to the output's format"};
        return {};
    }

    Status convert(const uint8_t **in, int count)
    {
        const int cap = swr_get_out_samples(m_swr, count) + 32;
        if (cap > m_cap) {
            if (m_buf) av_freep(&m_buf[0]);
            av_freep(&m_buf);
            if (av_samples_alloc_array_and_samples(&m_buf, nullptr, m_sink.channels, cap, m_sink.format, 0) < 0)
                return Status{EncoderRefused, "out of memory"};
            m_cap = cap;
        }
        for (;;) {
            int n = swr_convert(m_swr, m_buf, m_cap, in, count);
            if (n < 0) return Status{EncoderRefused, "resampling failed"};
            if (n > 0) {
                Status s = m_sink.write(m_buf, n);
                if (!s.ok()) return s;
            }
            if (in || n == 0) return {};
        }
    }

    Sink &m_sink;
    SwrContext *m_swr = nullptr;
    bool m_passthrough = false;
    AVSampleFormat m_inFmt = AV_SAMPLE_FMT_NONE;
    int m_inRate = 0;
    AVChannelLayout m_inLayout{};
    uint8_t **m_buf = nullptr;
    int m_cap = 0;
};

// The samples a packet's decoder drops: {at its start, at its end}. An MPEG audio
// file's LAME frame, an MP4 edit list and an Opus stream's pre-skip say so.
std::pair<int64_t, int64_t> trimmedSamples(const AVPacket *pkt)
{
    size_t size = 0;
    const uint8_t *skip = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!skip || size < 8) return {0, 0};
    return {int64_t(AV_RL32(skip)), int64_t(AV_RL32(skip + 4))};
}

// How many samples short of its stated length a source may decode and still be whole.
// PCM and lossless codecs decode to exactly what they state. MPEG audio, once the
// encoder's padding is counted, within a frame (a Xing header may count itself);
// Vorbis and Opus within a frame of their last granule; other frame codecs (AAC, WMA)
// within two, their containers counting the encoder's delay and padding in whole frames.
bool losslessCodec(AVCodecID id)
{
    return id == AV_CODEC_ID_FLAC || id == AV_CODEC_ID_WAVPACK || id == AV_CODEC_ID_ALAC || id == AV_CODEC_ID_APE
           || id == AV_CODEC_ID_TTA || id == AV_CODEC_ID_TAK;
}

int64_t decodeSlack(AVCodecID id, int64_t frameSamples)
{
    const bool pcm = id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT;
    if (pcm || losslessCodec(id))
        return 1;   // a time base's rounding
    if (id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_VORBIS
        || id == AV_CODEC_ID_OPUS)
        return frameSamples;
    return 2 * frameSamples;
}

// What the start of a packet of a raw MPEG audio or FLAC stream says of it.
enum class PacketStart {
    Unknown,   // another container or codec: taken as a frame
    Frame,     // a frame header, and at least as many bytes as it says
    Torn,      // an MPEG audio frame header, but fewer bytes than it says: cut short
    NoFrame,   // bytes that are no frame: what follows the audio, or damage where audio follows
};

PacketStart packetStart(const AVFormatContext *fmt, const AVPacket *pkt)
{
    const char *name = fmt->iformat->name;
    if (pkt->size < 4) return PacketStart::NoFrame;
    if (strcmp(name, "mp3") == 0) {
        const int bytes = platform::audio::mpeg::frameBytes(pkt->data);
        if (bytes > 0) return bytes > pkt->size ? PacketStart::Torn : PacketStart::Frame;
        // The reader lost its way in damaged bytes and took the frames after them along:
        // a frame that ends the packet or runs into another.
        for (int i = 1; i + 4 <= pkt->size; ++i) {
            const int n = platform::audio::mpeg::frameBytes(pkt->data + i);
            if (n > 0 && (i + n == pkt->size || (i + n + 4 <= pkt->size && platform::audio::mpeg::frameBytes(pkt->data + i + n) > 0)))
                return PacketStart::Frame;
        }
        return PacketStart::NoFrame;
    }
    if (strcmp(name, "flac") == 0)
        return pkt->data[0] == 0xFF && (pkt->data[1] & 0xFE) == 0xF8 ? PacketStart::Frame : PacketStart::NoFrame;
    return PacketStart::Unknown;
}

bool sameFile(const std::string &a, const std::string &b)
{
    struct stat sa{}, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}


// Hands the converted samples to a receiver in memory.
class PcmSink : public Sink {
public:
    PcmSink(int rate, int channels, const PcmReceiver &to) : Sink(AV_SAMPLE_FMT_S16, rate, channels), m_to(to) {}
    Status open(const std::string &) override { return {}; }
    Status write(const uint8_t *const *data, int samples) override
    {
        const int code = m_to.take(reinterpret_cast<const int16_t *>(data[0]), samples);
        return code ? Status{code, "the samples were refused"} : Status{};
    }
    Status finish() override { return {}; }

private:
    const PcmReceiver &m_to;
};

// One run into a file (mem null) or into memory.
Result run(const Job &job, const PcmReceiver *mem, const std::function<void(int)> &progress,
           const std::atomic<bool> &abort)
{
    av_log_set_level(AV_LOG_ERROR);
    Decoder d;
    Result r = d.open(job.src, &abort);
    if (r.code) return r;

    // A destination without a folder goes beside the source.
    const fs::path dst = fs::path(destinationPath(job));
    const std::string dstPath = dst.string();
    std::error_code ec;
    if (!mem) {
        if (job.dst.empty() || sameFile(job.src, dstPath))
            return err(OutputNotWritable, "the destination is the source itself");
        if (!fs::is_directory(dst.parent_path().empty() ? fs::path(".") : dst.parent_path(), ec))
            return err(OutputNotWritable, "the destination folder does not exist");
    }

    // Part of the source to convert.
    const int srcRate = d.dec->sample_rate;
    int64_t startSample = 0, endSample = -1;
    const double sp = std::clamp(job.startPercent, 0.0, 100.0), ep = std::clamp(job.endPercent, 0.0, 100.0);
    const bool ranged = sp > 0 || ep < 100;
    if (ranged) {
        if (ep <= sp) return err(BadRange, "the end position lies at or before the start position");
        // The part is a share of what the user hears. An MPEG audio or WMA file's
        // length counts whole frames, the decoder's delay and the encoder's padding
        // among them. Other containers give what decodes (Ogg's last granule less an
        // Opus stream's pre-skip, MP4 edit lists, PCM).
        const AVCodecID codec = d.dec->codec_id;
        const bool byPackets = codec == AV_CODEC_ID_MP1 || codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP3 ||
                               codec == AV_CODEC_ID_WMAV1 || codec == AV_CODEC_ID_WMAV2 || codec == AV_CODEC_ID_WMAPRO;
        if (const double heard = byPackets ? platform::audio::countedSeconds(job.src, &abort) : 0; heard > 0) {
            d.duration = heard;
            d.length = std::llround(heard * srcRate);
        }
        if (d.duration > 0) {
            startSample = int64_t(std::llround(d.duration * sp / 100.0 * srcRate));
            endSample = ep < 100 ? int64_t(std::llround(d.duration * ep / 100.0 * srcRate)) : -1;
        }
    }

    // An MP4 track's edit list gives its true length, but the demuxer leaves the encoder's
    // padding after the last sample in the decoded stream: stop at that length.
    if (!ranged && strstr(d.fmt->iformat->name, "mp4")) {
        const AVStream *s = d.fmt->streams[d.stream];
        if (s->duration > 0 && s->duration != AV_NOPTS_VALUE)
            endSample = av_rescale_q(s->duration, s->time_base, AVRational{1, srcRate});
    }

    // An Ogg stream's length is its last page's and its time line its pages': a file cut
    // short states what is left, one overwritten in its middle seems to start late.
    // Its pages say so: they do not run whole to one that ends the stream.
    if (strcmp(d.fmt->iformat->name, "ogg") == 0 && oggDamaged(job.src, d.fileSize, d.input.layout().audioEnd, &abort))
        return err(SourceDamaged, "the source is damaged or cut short: its Ogg pages do not run whole to its end");

    Status st;
    std::unique_ptr<Sink> sink;
    if (mem) {
        const int channels = std::clamp(job.out.channels > 0 ? job.out.channels : d.dec->ch_layout.nb_channels, 1, 8);
        sink = std::make_unique<PcmSink>(job.out.rate > 0 ? job.out.rate : srcRate, channels, *mem);
    } else {
        sink = makeSink(job.out, job.tags, srcRate, d.dec->ch_layout, st);
    }
    if (!sink) return err(st.code, st.message);

    // Where the samples go: the caller's new file (job.part), a new file of our own
    // beside the destination put in its place at the end, or the destination itself.
    std::unique_ptr<platform::FileReplacement> replacement;
    std::string tmp = mem ? std::string() : !job.part.empty() ? job.part : dstPath;
    if (!mem && job.part.empty() && job.replaceOnSuccess) {
        replacement = std::make_unique<platform::FileReplacement>(dstPath);
        if (!replacement->create() || !replacement->close())
            return err(OutputNotWritable, "cannot create the output: " + replacement->reason());
        tmp = replacement->partPath();
    }
    // A failed run leaves nothing: our own new file goes; the caller's stays for it
    // to remove; a destination written directly is removed.
    auto cleanup = [&]() {
        if (replacement) replacement->abandon();
        else if (!mem && job.part.empty()) ::unlink(tmp.c_str());
    };
    // A destination written directly and made here is named in the run's record
    // while it is written, so that a killed run's half file goes at the next start.
    struct stat was;
    const bool fresh = !mem && !replacement && job.part.empty() && ::lstat(tmp.c_str(), &was) != 0;
    st = sink->open(tmp);
    if (!st.ok()) {
        sink.reset();
        cleanup();
        return err(st.code, st.message);
    }
    if (fresh) platform::runrecord::noteFile(tmp);
    const struct Forget {
        std::string path;
        ~Forget() { if (!path.empty()) platform::runrecord::forget(path); }
    } forgetDirect{fresh ? tmp : std::string()};

    AVStream *stream = d.fmt->streams[d.stream];
    int64_t firstPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (startSample > 0) {
        int64_t ts = av_rescale_q(startSample, AVRational{1, srcRate}, stream->time_base) + firstPts;
        const int sought = d.vox ? platform::vox::seekToStart(d.fmt, d.stream)
                                 : av_seek_frame(d.fmt, d.stream, ts, AVSEEK_FLAG_BACKWARD);
        if (sought >= 0) avcodec_flush_buffers(d.dec);
    }

    if (mem && mem->expect && d.duration > 0) {
        const double seconds = (endSample > 0 ? double(endSample) / srcRate : d.duration) - double(startSample) / srcRate;
        if (seconds > 0) mem->expect(int64_t(std::llround(seconds * sink->rate)));
    }

    Converter conv(*sink);
    int64_t pos = -1;       // source sample of the next decoded sample
    int64_t delivered = 0;  // samples handed on (source rate)
    int64_t endTrim = 0;    // samples the decoder dropped at the end as the encoder's padding
    int64_t largestFrame = d.dec->frame_size;
    int64_t damagedAt = -1; // where the source first failed to decode
    int64_t tailAt = -1;    // a failure that is damage only where audio follows it
    // Frames that did not decode with no audio after them yet: one is the source's last
    // frame, damaged; more, or any that audio follows, are damage.
    int64_t failedAt = -1;
    int failedFrames = 0;
    int64_t sentPackets = 0, failedPacket = -1;
    int64_t packetSamples = 0;                       // what the packet sent last gave
    PacketStart packetKind = PacketStart::Unknown;   // and how it began
    bool readError = false, done = false;
    const auto interval = std::chrono::milliseconds(std::max(job.intervalMs, 20));
    auto lastReport = std::chrono::steady_clock::now();
    // Progress by samples when the length is known exactly; by bytes read when it is
    // only estimated (a VBR MP3 without a header), so the count never stalls short of the end.
    const int64_t span = endSample > 0 ? endSample - startSample
                                       : (d.exactDuration ? d.length - startSample : 0);
    // Where the converted part ends on the source's time line; -1 where the source does not say.
    const int64_t partEnd = endSample > 0 ? endSample : d.exactDuration ? d.length : -1;

    auto handleFrame = [&](AVFrame *f) -> Status {
        // Whole file: count samples. A part: follow the time stamps (after the seek).
        platform::headway::decoded(f->nb_samples);
        int64_t fpos = pos < 0 ? 0 : pos;
        if (ranged && f->best_effort_timestamp != AV_NOPTS_VALUE)
            fpos = av_rescale_q(f->best_effort_timestamp - firstPts, stream->time_base, AVRational{1, srcRate});
        pos = fpos + f->nb_samples;
        largestFrame = std::max<int64_t>(largestFrame, f->nb_samples);
        packetSamples += f->nb_samples;
        if (tailAt >= 0 && damagedAt < 0) damagedAt = tailAt;   // audio follows: it was damage
        if (failedAt >= 0 && damagedAt < 0) damagedAt = failedAt;
        int64_t from = std::max<int64_t>(fpos, startSample);
        int64_t to = endSample > 0 ? std::min<int64_t>(pos, endSample) : pos;
        if (endSample > 0 && fpos >= endSample) done = true;
        if (to <= from) return {};
        delivered += to - from;
        return conv.push(f, int(from - fpos), int(to - from));
    };
    // A packet that does not decode within the part is damage there. The first after a
    // seek may lack what came before it; past the stated end (with the encoder's padding
    // the decoder dropped) the reader met what follows the audio. Bytes that are no frame,
    // or that follow a frame in its packet, are damage only where audio follows them.
    auto decodeFailed = [&] {
        const int64_t at = std::max<int64_t>(pos, 0);
        if (damagedAt >= 0 || (startSample > 0 && pos < startSample)) return;
        if (partEnd >= 0 && at + endTrim >= partEnd - decodeSlack(d.dec->codec_id, largestFrame)) return;
        if (packetKind == PacketStart::Torn) damagedAt = at;
        else if (packetKind == PacketStart::NoFrame || packetSamples > 0) tailAt = tailAt < 0 ? at : tailAt;
        else if (failedPacket != sentPackets) {
            failedPacket = sentPackets;
            failedAt = failedAt < 0 ? at : failedAt;
            ++failedFrames;
        }
    };

    while (!done) {
        if (abort.load()) {
            sink.reset();
            cleanup();
            return err(Aborted, "the conversion was aborted");
        }
        int e = av_read_frame(d.fmt, d.pkt);
        bool eof = false;
        if (e == AVERROR_EOF) eof = true;
        else if (e < 0) {
            readError = !(d.fmt->pb && d.fmt->pb->eof_reached);
            eof = true;
        }
        if (eof) {
            avcodec_send_packet(d.dec, nullptr);
        } else {
            if (d.pkt->stream_index != d.stream) {
                av_packet_unref(d.pkt);
                continue;
            }
            endTrim += trimmedSamples(d.pkt).second;
            packetKind = packetStart(d.fmt, d.pkt);
            packetSamples = 0;
            ++sentPackets;
            // An MPEG audio frame cut short decodes without a word.
            if (packetKind == PacketStart::Torn) decodeFailed();
            e = avcodec_send_packet(d.dec, d.pkt);
            av_packet_unref(d.pkt);
            if (e < 0 && e != AVERROR(EAGAIN)) decodeFailed();
        }
        for (;;) {
            e = avcodec_receive_frame(d.dec, d.frame);
            if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) break;
            if (e < 0) {
                decodeFailed();
                break;
            }
            st = handleFrame(d.frame);
            av_frame_unref(d.frame);
            if (!st.ok()) {
                sink.reset();
                cleanup();
                return err(st.code, st.message);
            }
        }
        if (eof) break;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport >= interval) {
            lastReport = now;
            double frac = 0;
            if (span > 0) frac = double(std::max<int64_t>(pos - startSample, 0)) / double(span);
            else if (d.input.layout().audioEnd > 0 && d.fmt->pb) frac = double(avio_tell(d.fmt->pb)) / double(d.input.layout().audioEnd);
            progress(std::clamp(int(frac * 100.0), 0, 99));
        }
    }

    st = conv.flush();
    if (st.ok()) st = sink->finish();
    if (!st.ok()) {
        sink.reset();
        cleanup();
        return err(st.code, st.message);
    }
    sink.reset();

    if (readError && delivered == 0) {
        cleanup();
        return err(SourceUnreadable, "reading the source failed");
    }
    if (delivered == 0) {
        cleanup();
        return err(SourceDamaged, "the source holds no decodable audio");
    }
    auto seconds = [srcRate](int64_t samples) {
        char text[32];
        snprintf(text, sizeof text, "%.3f s", double(samples) / srcRate);
        return std::string(text);
    };
    // Two lengths side by side: in samples too where their seconds read alike.
    auto against = [&](int64_t a, const char *between, int64_t b) {
        const std::string sa = seconds(a), sb = seconds(b);
        if (sa != sb) return sa + between + sb;
        return std::to_string(a) + " samples" + between + std::to_string(b) + " samples (" + sb + ")";
    };
    // A frame that did not decode, in a part, or with more such after it: damage.
    if (damagedAt < 0 && failedAt >= 0 && (failedFrames > 1 || endSample >= 0)) damagedAt = failedAt;
    const bool lastDamaged = damagedAt < 0 && failedAt >= 0;
    if (damagedAt >= 0) {
        cleanup();
        return err(SourceDamaged, "the source is damaged: its audio does not decode at " + seconds(damagedAt));
    }
    // Where the length is known, what decodes says whether the source is whole: a read
    // that fails after all of it is in met what follows the audio (a WavPack file's
    // APEv2 and ID3v1 tags). Where it is not, a failed read is all there is to go by.
    // A part found by time stamps after a seek may end a frame or two early.
    // A last frame cut short is left out (the reader stops before it): the stated length
    // may count that frame. A source that lacks more than that frame is cut short.
    const bool lastShort = (d.input.layout().lastFrameShort || lastDamaged) && endSample < 0;
    const int64_t wanted = partEnd - startSample;
    const int64_t slack = std::max(decodeSlack(d.dec->codec_id, largestFrame), lastShort ? largestFrame : 0)
                          + (ranged ? 2 * largestFrame : 0);
    if (d.exactDuration && delivered + endTrim < wanted - slack) {
        cleanup();
        return err(SourceDamaged, "the source is truncated or damaged: " + against(delivered, " of ", wanted) + " decoded");
    }
    if (!d.exactDuration && readError) {
        // Ogg states its length in its last page's granule: there it could not be read.
        const bool pages = d.input.layout().framing == platform::audio::Framing::Ogg;
        cleanup();
        return err(SourceDamaged, "the source is truncated or damaged: reading it failed after " + seconds(delivered)
                                      + (pages ? " (its length could not be read)" : " (it states no length)"));
    }
    // Lossless sources decode to exactly the length they state: more is damage their
    // checksums missed (overwritten frames decoded as noise).
    if (d.exactDuration && !ranged && losslessCodec(d.dec->codec_id) && delivered > wanted + slack) {
        cleanup();
        return err(SourceDamaged, "the source is damaged: it decodes to " + against(delivered, " where it states ", wanted));
    }
    // A run given up at its very end (its caller no longer waits) leaves no output.
    if (abort.load()) {
        cleanup();
        return err(Aborted, "the conversion was aborted");
    }
    if (replacement && !replacement->commit())
        return err(OutputNotWritable, "cannot put the output in place: " + replacement->reason());
    Result whole;
    // What is known of it: where no length is stated, how much was cut cannot be told,
    // whether the frame left out fails its checksum or runs past the end (a stream cut
    // anywhere ends so). Where one is, the rest is there: a frame that fails its checksum
    // or its decode is damaged; one that runs past the end was cut short.
    const platform::audio::Framing framing = d.input.layout().framing;
    // An Ogg stream whose last pages are gone took its stated length (the last granule) with them.
    const bool statesEnd = (d.exactDuration && framing != platform::audio::Framing::Ogg)
                           || framing == platform::audio::Framing::Chunks
                           || framing == platform::audio::Framing::Tta || framing == platform::audio::Framing::Ape;
    if (lastShort)
        whole.note = !statesEnd                                          ? EndCutShort
                     : d.input.layout().lastFrameDamaged || lastDamaged ? LastFrameDamaged
                                                                        : LastFrameShort;
    return whole;
}

} // namespace

std::string destinationPath(const Job &job)
{
    const fs::path dst(job.dst);
    return dst.has_parent_path() ? job.dst : (fs::path(job.src).parent_path() / dst).string();
}

Result runJob(const Job &job, const std::function<void(int)> &progress, const std::atomic<bool> &abort)
{
    if (job.formatSample.empty()) return run(job, nullptr, progress, abort);
    Job j = job;
    wavSampleFormat(j.formatSample, j.out);
    return run(j, nullptr, progress, abort);
}

Result decodeJob(const Job &job, const PcmReceiver &to, const std::function<void(int)> &progress,
                 const std::atomic<bool> &abort)
{
    return run(job, &to, progress, abort);
}

// ---------------------------------------------------------------- pipe form

QJsonObject toJson(const Job &j)
{
    const OutputSpec &o = j.out;
    const Mp3Options &m = o.mp3;
    QJsonObject mp3{{"bitrate", m.bitrate},       {"maxBitrate", m.maxBitrate},
                    {"sampleRate", m.sampleRate}, {"channels", m.channels},
                    {"channelMode", m.channelMode}, {"quality", m.quality},
                    {"vbrMethod", m.vbrMethod},   {"vbrQuality", m.vbrQuality},
                    {"abrBitrate", m.abrBitrate}, {"writeVbrHeader", m.writeVbrHeader},
                    {"enforceMinBitrate", m.enforceMinBitrate}, {"errorProtection", m.errorProtection},
                    {"strictIso", m.strictIso},   {"blockType", m.blockType},
                    {"shortBlocks", m.shortBlocks}, {"bitReservoir", m.bitReservoir},
                    {"athControl", m.athControl}, {"emphasis", m.emphasis},
                    {"original", m.original},     {"copyright", m.copyright},
                    {"private", m.privateBit}};
    QJsonObject out{{"kind", int(o.kind)},         {"rate", o.rate},
                    {"channels", o.channels},      {"bits", o.bits},
                    {"bitrate", o.bitrate},        {"minBitrate", o.minBitrate},
                    {"maxBitrate", o.maxBitrate},  {"quality", o.quality},
                    {"bandwidth", o.bandwidth},    {"aifcType", o.aifcType},
                    {"container", QString::fromStdString(o.container)}, {"mp3", mp3},
                    {"interleaved16", o.interleaved16}, {"lead", QString::fromLatin1(o.lead.data(), qsizetype(o.lead.size()))}};
    const Tags &t = j.tags;
    QJsonArray fields;
    for (const auto &[name, value] : t.fields)
        fields.append(QJsonArray{QString::fromStdString(name), QString::fromStdString(value)});
    QJsonObject tags{{"title", QString::fromStdString(t.title)},     {"artist", QString::fromStdString(t.artist)},
                     {"album", QString::fromStdString(t.album)},     {"comment", QString::fromStdString(t.comment)},
                     {"genre", QString::fromStdString(t.genre)},     {"year", t.year},
                     {"track", t.track}, {"tracks", t.trackTotal},                             {"cover", QString::fromStdString(t.coverPath)},
                     {"fields", fields}};
    return QJsonObject{{"src", QString::fromStdString(j.src)},
                       {"dst", QString::fromStdString(j.dst)},
                       {"start", j.startPercent},
                       {"end", j.endPercent},
                       {"interval", j.intervalMs},
                       {"replace", j.replaceOnSuccess},
                       {"part", QString::fromStdString(j.part)},
                       {"formatSample", QString::fromStdString(j.formatSample)},
                       {"out", out},
                       {"tags", tags}};
}

Job jobFromJson(const QJsonObject &o)
{
    Job j;
    auto s = [](const QJsonValue &v) { return v.toString().toStdString(); };
    j.src = s(o["src"]);
    j.dst = s(o["dst"]);
    j.startPercent = o["start"].toDouble(0);
    j.endPercent = o["end"].toDouble(100);
    j.intervalMs = o["interval"].toInt(500);
    j.replaceOnSuccess = o["replace"].toBool(true);
    j.part = s(o["part"]);
    j.formatSample = s(o["formatSample"]);
    const QJsonObject out = o["out"].toObject();
    OutputSpec &p = j.out;
    p.kind = OutKind(out["kind"].toInt(int(OutKind::WavPcm)));
    p.rate = out["rate"].toInt(p.rate);
    p.channels = out["channels"].toInt(p.channels);
    p.bits = out["bits"].toInt(p.bits);
    p.bitrate = out["bitrate"].toInt(p.bitrate);
    p.minBitrate = out["minBitrate"].toInt(0);
    p.maxBitrate = out["maxBitrate"].toInt(0);
    p.quality = out["quality"].toInt(-1);
    p.bandwidth = out["bandwidth"].toInt(0);
    p.aifcType = out["aifcType"].toInt(1);
    p.container = s(out["container"]);
    const QJsonObject m = out["mp3"].toObject();
    Mp3Options &q = p.mp3;
    q.bitrate = m["bitrate"].toInt(q.bitrate);
    q.maxBitrate = m["maxBitrate"].toInt(q.maxBitrate);
    q.sampleRate = m["sampleRate"].toInt(q.sampleRate);
    q.channels = m["channels"].toInt(q.channels);
    q.channelMode = m["channelMode"].toInt(q.channelMode);
    q.quality = m["quality"].toInt(q.quality);
    q.vbrMethod = m["vbrMethod"].toInt(q.vbrMethod);
    q.vbrQuality = m["vbrQuality"].toInt(q.vbrQuality);
    q.abrBitrate = m["abrBitrate"].toInt(q.abrBitrate);
    q.writeVbrHeader = m["writeVbrHeader"].toBool(q.writeVbrHeader);
    q.enforceMinBitrate = m["enforceMinBitrate"].toBool(q.enforceMinBitrate);
    q.errorProtection = m["errorProtection"].toBool(q.errorProtection);
    q.strictIso = m["strictIso"].toBool(q.strictIso);
    q.blockType = m["blockType"].toBool(q.blockType);
    q.shortBlocks = m["shortBlocks"].toBool(q.shortBlocks);
    q.bitReservoir = m["bitReservoir"].toBool(q.bitReservoir);
    q.athControl = m["athControl"].toInt(q.athControl);
    q.emphasis = m["emphasis"].toInt(q.emphasis);
    q.original = m["original"].toBool(q.original);
    q.copyright = m["copyright"].toBool(q.copyright);
    q.privateBit = m["private"].toBool(q.privateBit);
    p.interleaved16 = out["interleaved16"].toBool(false);
    p.lead = out["lead"].toString().toLatin1().toStdString();
    const QJsonObject t = o["tags"].toObject();
    j.tags.title = s(t["title"]);
    j.tags.artist = s(t["artist"]);
    j.tags.album = s(t["album"]);
    j.tags.comment = s(t["comment"]);
    j.tags.genre = s(t["genre"]);
    j.tags.year = t["year"].toInt(0);
    j.tags.track = t["track"].toInt(0);
    j.tags.trackTotal = t["tracks"].toInt(0);
    j.tags.coverPath = s(t["cover"]);
    for (const QJsonValue &f : t["fields"].toArray())
        j.tags.fields.emplace_back(s(f.toArray().at(0)), s(f.toArray().at(1)));
    return j;
}

} // namespace conv
