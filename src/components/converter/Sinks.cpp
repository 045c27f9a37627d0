#include "converter/Sinks.h"
#include "platform/Headway.h"
#include "platform/OwnFiles.h"
#include "platform/WriteAll.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lame/lame.h>
#include <sndfile.h>
#include <vorbis/vorbisenc.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#ifdef WL_HAVE_TRUESPEECH
#include "truespeech/TrueSpeechEncoder.h"
#endif

namespace conv {

namespace {

// The cover's bytes, empty when there is none to read. Through the one read: on a
// worker, a share that stops answering ends the read once the work is given up,
// and a named pipe is never waited on (opened without waiting, then refused).
std::string readCover(const std::string &path)
{
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.resize(size_t(st.st_size));
        if (platform::readAt(fd, bytes.data(), bytes.size(), 0) != static_cast<long long>(bytes.size()))
            bytes.clear();
    }
    ::close(fd);
    return bytes;
}

std::string avError(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

Status fail(int code, std::string msg) { return Status{code, std::move(msg)}; }

// Standard ID3v1 genre names 0..79 (the part every genre list shares).
const char *const kGenres[80] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop",
    "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock",
    "Techno", "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack",
    "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance",
    "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
    "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic",
    "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk",
    "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock"};

// The text tags under a writer's own names for title, artist, album, comment, genre,
// year and track, in that order; empty ones (and a year or track of 0) are left out.
// A given field list goes as it stands instead, empty values too.
void putTags(const Tags &t, const std::array<const char *, 7> &names,
             const std::function<void(const char *, const std::string &)> &put)
{
    if (!t.fields.empty()) {
        for (const auto &[name, value] : t.fields)
            put(name.c_str(), value);
        return;
    }
    const std::string values[] = {t.title, t.artist, t.album, t.comment, t.genre,
                                  t.year > 0 ? std::to_string(t.year) : std::string(),
                                  t.track <= 0       ? std::string()
                                  : t.trackTotal > 0 ? std::to_string(t.track) + '/' + std::to_string(t.trackTotal)
                                                     : std::to_string(t.track)};
    for (size_t i = 0; i < names.size(); ++i)
        if (!values[i].empty()) put(names[i], values[i]);
}

// FFmpeg's metadata names; `yearKey` where a container's readers look for the year
// under another name than FFmpeg maps "date" to.
void setMeta(AVDictionary **d, const Tags &t, const char *yearKey = "date")
{
    putTags(t, {"title", "artist", "album", "comment", "genre", yearKey, "track"}, [d](const char *k, const std::string &v) {
        if (!v.empty()) av_dict_set(d, k, v.c_str(), 0);
    });
}

// ---------------------------------------------------------------- FFmpeg writer

struct FfConfig {
    const char *muxer = "wav";
    const char *codecName = nullptr;  // by name (libgsm_ms ...) or by id
    AVCodecID codecId = AV_CODEC_ID_NONE;
    AVSampleFormat preferred = AV_SAMPLE_FMT_NONE;
    int rate = 44100, channels = 2;
    uint64_t layoutMask = 0;  // 0: FFmpeg's usual layout for the channel count
    int64_t bitRate = 0;
    int strict = FF_COMPLIANCE_NORMAL;
    int cutoff = 0;
    int globalQuality = -1;  // qscale (AAC VBR)
    bool muxId3 = false;     // aiff: write an ID3 chunk
    std::string prefix;      // bytes written before the muxer's own header (ID3v2 of MP2)
    const char *yearKey = "date";
    std::string coverPath;
};

// FFmpeg's own file output creates or truncates whatever the name leads to; ours
// writes to a file created as our own (openOwnOutput) through its descriptor, a full
// buffer at a time, and has the disk start on each piece at once: the output is synced
// whole before it is put in place.
int fdWrite(void *opaque, uint8_t *buf, int size)
{
    const int fd = int(reinterpret_cast<intptr_t>(opaque));
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (!platform::writeAll(fd, buf, size_t(size))) return AVERROR(errno);
    platform::startWriteback(fd, at, size_t(size));
    return size;
}

int64_t fdSeek(void *opaque, int64_t offset, int whence)
{
    const int fd = int(reinterpret_cast<intptr_t>(opaque));
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

int openOwnIo(AVIOContext **pb, const std::string &path)
{
    const int fd = platform::openOwnOutput(path.c_str());
    if (fd < 0) return AVERROR(errno);
    // Large pieces: a decode to WAV writes tens of megabytes.
    const int size = 1 << 20;
    auto *buffer = static_cast<unsigned char *>(av_malloc(size));
    *pb = buffer ? avio_alloc_context(buffer, size, 1, reinterpret_cast<void *>(intptr_t(fd)), nullptr, fdWrite, fdSeek)
                 : nullptr;
    if (!*pb) {
        av_free(buffer);
        ::close(fd);
        return AVERROR(ENOMEM);
    }
    return 0;
}

// Flushes and closes what openOwnIo opened: the first error of any write or of the close.
int closeOwnIo(AVIOContext **pb)
{
    if (!*pb) return 0;
    avio_flush(*pb);
    int err = (*pb)->error;
    if (::close(int(reinterpret_cast<intptr_t>((*pb)->opaque))) != 0 && err >= 0) err = AVERROR(errno);
    av_freep(&(*pb)->buffer);
    avio_context_free(pb);
    return err < 0 ? err : 0;
}

class FfSink : public Sink {
public:
    FfSink(FfConfig cfg, Tags tags) : m_cfg(std::move(cfg)), m_tags(std::move(tags)) {}
    ~FfSink() override { release(); }

    Status open(const std::string &path) override
    {
        const AVCodec *codec = m_cfg.codecName ? avcodec_find_encoder_by_name(m_cfg.codecName)
                                               : avcodec_find_encoder(m_cfg.codecId);
        if (!codec) return fail(FormatUnavailable, "no encoder for this format in this build");
        int err = avformat_alloc_output_context2(&m_oc, nullptr, m_cfg.muxer, path.c_str());
        if (err < 0 || !m_oc) return fail(FormatUnavailable, "no writer for this container");
        m_ctx = avcodec_alloc_context3(codec);
        m_ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        if (codec->sample_fmts && m_cfg.preferred != AV_SAMPLE_FMT_NONE)
            for (const AVSampleFormat *f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
                if (*f == m_cfg.preferred) m_ctx->sample_fmt = *f;
        m_ctx->sample_rate = m_cfg.rate;
        if (m_cfg.layoutMask && av_popcount64(m_cfg.layoutMask) == m_cfg.channels)
            av_channel_layout_from_mask(&m_ctx->ch_layout, m_cfg.layoutMask);
        else
            av_channel_layout_default(&m_ctx->ch_layout, m_cfg.channels);
        m_ctx->bit_rate = m_cfg.bitRate;
        m_ctx->time_base = AVRational{1, m_cfg.rate};
        m_ctx->strict_std_compliance = m_cfg.strict;
        if (m_cfg.cutoff > 0) m_ctx->cutoff = m_cfg.cutoff;
        if (m_cfg.globalQuality >= 0) {
            m_ctx->flags |= AV_CODEC_FLAG_QSCALE;
            m_ctx->global_quality = m_cfg.globalQuality;
        }
        if (m_oc->oformat->flags & AVFMT_GLOBALHEADER) m_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((err = avcodec_open2(m_ctx, codec, nullptr)) < 0)
            return fail(EncoderRefused, "the encoder refused its settings: " + avError(err));

        m_st = avformat_new_stream(m_oc, nullptr);
        avcodec_parameters_from_context(m_st->codecpar, m_ctx);
        m_st->time_base = m_ctx->time_base;
        setMeta(&m_oc->metadata, m_tags, m_cfg.yearKey);

        const std::string cover = readCover(m_cfg.coverPath);
        AVStream *pic = nullptr;
        if (cover.size() > 8) {
            const bool png = cover.compare(0, 4, "\x89PNG") == 0;
            const bool jpg = cover.compare(0, 2, "\xFF\xD8") == 0;
            if (png || jpg) {
                pic = avformat_new_stream(m_oc, nullptr);
                pic->disposition = AV_DISPOSITION_ATTACHED_PIC;
                pic->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
                pic->codecpar->codec_id = png ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG;
                pic->codecpar->width = 1;
                pic->codecpar->height = 1;
                pic->time_base = AVRational{1, 90000};
            }
        }

        if ((err = openOwnIo(&m_oc->pb, path)) < 0)
            return fail(OutputNotWritable, "cannot create the output: " + avError(err));
        // Packets fill the buffer; FFmpeg would write each one out by itself.
        m_oc->flush_packets = 0;
        if (!m_cfg.prefix.empty())
            avio_write(m_oc->pb, reinterpret_cast<const unsigned char *>(m_cfg.prefix.data()),
                       int(m_cfg.prefix.size()));
        AVDictionary *mopts = nullptr;
        if (m_cfg.muxId3) av_dict_set(&mopts, "write_id3v2", "1", 0);
        err = avformat_write_header(m_oc, &mopts);
        av_dict_free(&mopts);
        if (err < 0) {
            // A header that could not be written (a full disk) is not a refusal of the settings.
            const int io = m_oc->pb && m_oc->pb->error < 0 ? m_oc->pb->error : err;
            if (io == AVERROR(ENOSPC) || io == AVERROR(EFBIG) || io == AVERROR(EIO) || io == AVERROR(EDQUOT))
                return fail(OutputNotWritable, "cannot write the output: " + avError(io));
            return fail(EncoderRefused, "the container refused the stream: " + avError(err));
        }
        m_headerWritten = true;
        if (pic) {
            AVPacket *p = av_packet_alloc();
            av_new_packet(p, int(cover.size()));
            memcpy(p->data, cover.data(), cover.size());
            p->stream_index = pic->index;
            p->flags |= AV_PKT_FLAG_KEY;
            p->pts = p->dts = 0;
            av_write_frame(m_oc, p);
            av_packet_free(&p);
        }

        m_frameSize = m_ctx->frame_size;
        if (m_frameSize <= 0 || (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            m_frameSize = 4096;
        m_padLast = m_ctx->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
                    && !(codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
        m_fifo = av_audio_fifo_alloc(m_ctx->sample_fmt, m_cfg.channels, m_frameSize * 2);
        m_frame = av_frame_alloc();
        m_frame->nb_samples = m_frameSize;
        m_frame->format = m_ctx->sample_fmt;
        av_channel_layout_copy(&m_frame->ch_layout, &m_ctx->ch_layout);
        m_frame->sample_rate = m_cfg.rate;
        av_frame_get_buffer(m_frame, 0);
        m_pkt = av_packet_alloc();

        format = m_ctx->sample_fmt;
        rate = m_cfg.rate;
        channels = m_cfg.channels;
        layoutMask = m_ctx->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? m_ctx->ch_layout.u.mask
                                                                         : defaultLayoutMask(channels);
        return {};
    }

    Status write(const uint8_t *const *data, int samples) override
    {
        if (av_audio_fifo_write(m_fifo, reinterpret_cast<void **>(const_cast<uint8_t **>(data)),
                                samples) < samples)
            return fail(EncoderRefused, "out of memory");
        while (av_audio_fifo_size(m_fifo) >= m_frameSize) {
            Status s = encode(m_frameSize);
            if (!s.ok()) return s;
        }
        return {};
    }

    Status finish() override
    {
        int left = av_audio_fifo_size(m_fifo);
        if (left > 0) {
            Status s = encode(left);
            if (!s.ok()) return s;
        }
        int err = avcodec_send_frame(m_ctx, nullptr);
        if (err < 0 && err != AVERROR_EOF) return fail(EncoderRefused, avError(err));
        Status s = drain();
        if (!s.ok()) return s;
        // What the buffer still holds is packets: a failure to write them is one of the
        // output's writes, as any packet's before.
        avio_flush(m_oc->pb);
        if (m_oc->pb->error < 0) return fail(OutputNotWritable, "cannot write the output: " + avError(m_oc->pb->error));
        err = av_write_trailer(m_oc);
        m_headerWritten = false;
        if (err < 0) return fail(OutputNotWritable, "cannot finish the output: " + avError(err));
        if (m_oc->pb && m_oc->pb->error < 0) return fail(OutputNotWritable, avError(m_oc->pb->error));
        err = closeOwnIo(&m_oc->pb);
        if (err < 0) return fail(OutputNotWritable, avError(err));
        return {};
    }

private:
    Status encode(int n)
    {
        int err = av_frame_make_writable(m_frame);
        if (err < 0) return fail(EncoderRefused, avError(err));
        av_audio_fifo_read(m_fifo, reinterpret_cast<void **>(m_frame->data), n);
        m_frame->nb_samples = n;
        if (n < m_frameSize && m_padLast) {
            av_samples_set_silence(m_frame->data, n, m_frameSize - n, m_cfg.channels, m_ctx->sample_fmt);
            m_frame->nb_samples = m_frameSize;
        }
        m_frame->pts = m_pts;
        m_pts += m_frame->nb_samples;
        err = avcodec_send_frame(m_ctx, m_frame);
        m_frame->nb_samples = m_frameSize;
        if (err < 0) return fail(EncoderRefused, "encoding failed: " + avError(err));
        return drain();
    }

    Status drain()
    {
        for (;;) {
            int err = avcodec_receive_packet(m_ctx, m_pkt);
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return {};
            if (err < 0) return fail(EncoderRefused, "encoding failed: " + avError(err));
            m_pkt->stream_index = m_st->index;
            av_packet_rescale_ts(m_pkt, m_ctx->time_base, m_st->time_base);
            err = av_write_frame(m_oc, m_pkt);
            av_packet_unref(m_pkt);
            if (err < 0) return fail(OutputNotWritable, "cannot write the output: " + avError(err));
        }
    }

    void release()
    {
        if (m_oc) {
            if (m_headerWritten) av_write_trailer(m_oc);
            closeOwnIo(&m_oc->pb);
            avformat_free_context(m_oc);
            m_oc = nullptr;
        }
        avcodec_free_context(&m_ctx);
        if (m_fifo) av_audio_fifo_free(m_fifo);
        m_fifo = nullptr;
        av_frame_free(&m_frame);
        av_packet_free(&m_pkt);
    }

    FfConfig m_cfg;
    Tags m_tags;
    AVFormatContext *m_oc = nullptr;
    AVCodecContext *m_ctx = nullptr;
    AVStream *m_st = nullptr;
    AVAudioFifo *m_fifo = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_pkt = nullptr;
    int m_frameSize = 4096;
    bool m_padLast = false;
    bool m_headerWritten = false;
    int64_t m_pts = 0;
};

// ---------------------------------------------------------------- checked file

// An output file whose every write is checked. The first failure sticks, so a writer
// asks once per step and a full disk can never pass for a finished file.
class OutFile {
public:
    ~OutFile()
    {
        if (m_fp) fclose(m_fp);
    }
    Status open(const std::string &path)
    {
        const int fd = platform::openOwnOutput(path.c_str());
        m_fp = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (fd >= 0 && !m_fp) ::close(fd);
        if (!m_fp) return fail(OutputNotWritable, "cannot create the output: " + std::string(strerror(errno)));
        setvbuf(m_fp, nullptr, _IOFBF, 1 << 16);
        return {};
    }
    size_t write(const void *data, size_t n)
    {
        if (!m_ok || n == 0) return m_ok ? n : 0;
        const size_t done = fwrite(data, 1, n, m_fp);
        platform::headway::written(int64_t(done));
        if (done != n) failed();
        return done;
    }
    bool write(const std::string &bytes) { return write(bytes.data(), bytes.size()) == bytes.size(); }
    bool writeAt(long at, const void *data, size_t n)
    {
        if (m_ok && fseek(m_fp, at, SEEK_SET) != 0) failed();
        return write(data, n) == n;
    }
    bool writeAt(long at, const std::string &bytes) { return writeAt(at, bytes.data(), bytes.size()); }
    long tell() const { return ftell(m_fp); }
    bool seek(long at, int whence) { return fseek(m_fp, at, whence) == 0; }
    Status status() const { return m_ok ? Status{} : fail(OutputNotWritable, "cannot write the output: " + reason()); }
    // Flushes and closes: the data is only safe when this succeeds.
    Status close()
    {
        if (m_ok && fflush(m_fp) != 0) failed();
        if (fclose(m_fp) != 0) failed();
        m_fp = nullptr;
        return m_ok ? Status{} : fail(OutputNotWritable, "cannot finish the output: " + reason());
    }

private:
    // The system's reason of the first failure is the one the user is told.
    void failed()
    {
        if (m_ok) m_errno = errno;
        m_ok = false;
    }
    std::string reason() const { return m_errno ? strerror(m_errno) : "disk full?"; }

    FILE *m_fp = nullptr;
    bool m_ok = true;
    int m_errno = 0;
};

// ---------------------------------------------------------------- LAME writer

class LameSink : public Sink {
public:
    LameSink(const Mp3Options &o, int outRate, int outChannels, Tags tags, bool interleaved16, std::string lead)
        : Sink(interleaved16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP, outRate, outChannels), m_opt(o),
          m_tags(std::move(tags)), m_lead(std::move(lead))
    {
    }
    ~LameSink() override
    {
        if (m_gfp) lame_close(m_gfp);
    }

    Status open(const std::string &path) override
    {
        m_gfp = lame_init();
        if (!m_gfp) return fail(EncoderRefused, "LAME could not start");
        lame_set_in_samplerate(m_gfp, rate);
        lame_set_out_samplerate(m_gfp, rate);
        lame_set_num_channels(m_gfp, channels);
        MPEG_mode mode = JOINT_STEREO;
        if (channels == 1) mode = MONO;
        else switch (m_opt.channelMode) {
            case 1: mode = STEREO; break;
            case 3: mode = JOINT_STEREO; lame_set_force_ms(m_gfp, 1); break;
            case 4: mode = DUAL_CHANNEL; break;
            default: mode = JOINT_STEREO; break;
            }
        lame_set_mode(m_gfp, mode);
        lame_set_quality(m_gfp, std::clamp(m_opt.quality, 0, 9));
        switch (m_opt.vbrMethod) {
        case -1:
            lame_set_VBR(m_gfp, vbr_off);
            lame_set_brate(m_gfp, m_opt.bitrate);
            break;
        case 4:
            lame_set_VBR(m_gfp, vbr_abr);
            lame_set_VBR_mean_bitrate_kbps(m_gfp, m_opt.abrBitrate > 0 ? m_opt.abrBitrate : m_opt.bitrate);
            break;
        default:
            lame_set_VBR(m_gfp, m_opt.vbrMethod == 1 ? vbr_rh : vbr_mtrh);
            lame_set_VBR_quality(m_gfp, float(std::clamp(m_opt.vbrQuality, 0, 9)));
            break;
        }
        if (m_opt.vbrMethod != -1) {
            if (m_opt.bitrate > 0) lame_set_VBR_min_bitrate_kbps(m_gfp, m_opt.bitrate);
            if (m_opt.maxBitrate > 0) lame_set_VBR_max_bitrate_kbps(m_gfp, m_opt.maxBitrate);
            lame_set_VBR_hard_min(m_gfp, m_opt.enforceMinBitrate ? 1 : 0);
        }
        if (m_opt.errorProtection) lame_set_error_protection(m_gfp, 1);
        if (m_opt.strictIso) lame_set_strict_ISO(m_gfp, 1);
        if (!m_opt.bitReservoir) lame_set_disable_reservoir(m_gfp, 1);
        // Block switches only when asked for: LAME's own default is the tuned one.
        if (!m_opt.shortBlocks) lame_set_no_short_blocks(m_gfp, 1);
        else if (m_opt.blockType) lame_set_allow_diff_short(m_gfp, 1);
        if (m_opt.athControl == 1) lame_set_ATHonly(m_gfp, 1);
        if (m_opt.athControl == 2) lame_set_noATH(m_gfp, 1);
        if (m_opt.athControl == 3) lame_set_ATHshort(m_gfp, 1);
        if (m_opt.emphasis) lame_set_emphasis(m_gfp, m_opt.emphasis == 2 ? 3 : 1);
        lame_set_original(m_gfp, m_opt.original ? 1 : 0);
        lame_set_copyright(m_gfp, m_opt.copyright ? 1 : 0);
        lame_set_extension(m_gfp, m_opt.privateBit ? 1 : 0);
        lame_set_bWriteVbrTag(m_gfp, m_opt.writeVbrHeader ? 1 : 0);
        lame_set_write_id3tag_automatic(m_gfp, 0);
        if (lame_init_params(m_gfp) < 0)
            return fail(EncoderRefused, "LAME refused the MP3 settings");

        Status s = m_file.open(path);
        if (!s.ok()) return s;
        const std::string tag = m_lead.empty() ? id3v2Tag(m_tags) : m_lead;
        m_file.write(tag);
        m_audioStart = long(tag.size());
        return m_file.status();
    }

    Status write(const uint8_t *const *data, int samples) override
    {
        m_buf.resize(size_t(samples) * 5 / 4 + 7200);
        int n;
        if (format == AV_SAMPLE_FMT_S16) {
            auto *s = reinterpret_cast<short *>(const_cast<uint8_t *>(data[0]));
            n = channels > 1 ? lame_encode_buffer_interleaved(m_gfp, s, samples, m_buf.data(), int(m_buf.size()))
                             : lame_encode_buffer(m_gfp, s, s, samples, m_buf.data(), int(m_buf.size()));
        } else {
            const float *l = reinterpret_cast<const float *>(data[0]);
            const float *r = channels > 1 ? reinterpret_cast<const float *>(data[1]) : l;
            n = lame_encode_buffer_ieee_float(m_gfp, l, r, samples, m_buf.data(), int(m_buf.size()));
        }
        if (n < 0) return fail(EncoderRefused, "LAME failed to encode");
        return put(n);
    }

    Status finish() override
    {
        m_buf.resize(std::max<size_t>(m_buf.size(), 7200));
        int n = lame_encode_flush(m_gfp, m_buf.data(), int(m_buf.size()));
        if (n < 0) return fail(EncoderRefused, "LAME failed to finish");
        Status s = put(n);
        if (!s.ok()) return s;
        if (m_opt.writeVbrHeader) {
            unsigned char frame[2880];
            size_t len = lame_get_lametag_frame(m_gfp, frame, sizeof frame);
            if (len > 0 && len <= sizeof frame) m_file.writeAt(m_audioStart, frame, len);
        }
        return m_file.close();
    }

private:
    Status put(int n)
    {
        if (n > 0) m_file.write(m_buf.data(), size_t(n));
        return m_file.status();
    }

    Mp3Options m_opt;
    Tags m_tags;
    std::string m_lead;
    lame_global_flags *m_gfp = nullptr;
    OutFile m_file;
    long m_audioStart = 0;
    std::vector<unsigned char> m_buf;
};

// ---------------------------------------------------------------- Vorbis writer

// The Vorbis channel order for 1 to 8 channels, as the format defines it (FFmpeg
// orders channels by its mask bits instead).
const std::vector<AVChannel> &vorbisOrder(int channels)
{
    using C = AVChannel;
    const C fl = AV_CHAN_FRONT_LEFT, fr = AV_CHAN_FRONT_RIGHT, fc = AV_CHAN_FRONT_CENTER, lfe = AV_CHAN_LOW_FREQUENCY,
            bl = AV_CHAN_BACK_LEFT, br = AV_CHAN_BACK_RIGHT, bc = AV_CHAN_BACK_CENTER, sl = AV_CHAN_SIDE_LEFT,
            sr = AV_CHAN_SIDE_RIGHT;
    static const std::vector<C> orders[9] = {
        {},
        {fc},
        {fl, fr},
        {fl, fc, fr},
        {fl, fr, bl, br},
        {fl, fc, fr, bl, br},
        {fl, fc, fr, bl, br, lfe},
        {fl, fc, fr, sl, sr, bc, lfe},
        {fl, fc, fr, sl, sr, bl, br, lfe},
    };
    return orders[std::clamp(channels, 1, 8)];
}

class VorbisSink : public Sink {
public:
    VorbisSink(const OutputSpec &o, int outRate, int outChannels, Tags tags)
        : Sink(o.interleaved16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP, outRate, outChannels), m_o(o),
          m_tags(std::move(tags))
    {
        // Take the channels of the Vorbis layout in FFmpeg's order; write() puts each
        // where Vorbis wants it.
        const std::vector<AVChannel> &order = vorbisOrder(channels);
        layoutMask = 0;
        for (AVChannel c : order) layoutMask |= 1ull << c;
        for (AVChannel c : order) m_from.push_back(av_popcount64(layoutMask & ((1ull << c) - 1)));
    }
    ~VorbisSink() override
    {
        if (m_started) {
            ogg_stream_clear(&m_os);
            vorbis_block_clear(&m_vb);
            vorbis_dsp_clear(&m_vd);
        }
        if (m_infoInit) {
            vorbis_comment_clear(&m_vc);
            vorbis_info_clear(&m_vi);
        }
    }

    Status open(const std::string &path) override
    {
        vorbis_info_init(&m_vi);
        vorbis_comment_init(&m_vc);
        m_infoInit = true;
        int ret;
        if (m_o.quality >= 0) {
            ret = vorbis_encode_init_vbr(&m_vi, channels, rate, std::clamp(m_o.quality, -100, 1000) / 1000.0f);
        } else {
            long nominal = m_o.bitrate > 0 ? m_o.bitrate * 1000L : -1;
            long lo = m_o.minBitrate > 0 ? m_o.minBitrate * 1000L : -1;
            long hi = m_o.maxBitrate > 0 ? m_o.maxBitrate * 1000L : -1;
            if (lo > 0 && hi > 0 && lo > hi) std::swap(lo, hi);
            ret = vorbis_encode_setup_managed(&m_vi, channels, rate, hi, nominal, lo);
            // A nominal rate alone is an aim, not a bound: without the bit-rate management
            // (which costs about twice the encoding time) the encoder picks the quality
            // that gives that rate on average.
            if (ret == 0 && lo < 0 && hi < 0) ret = vorbis_encode_ctl(&m_vi, OV_ECTL_RATEMANAGE2_SET, nullptr);
            if (ret == 0) ret = vorbis_encode_setup_init(&m_vi);
        }
        if (ret != 0) return fail(EncoderRefused, "the Vorbis encoder refused the settings");

        putTags(m_tags, {"TITLE", "ARTIST", "ALBUM", "COMMENT", "GENRE", "DATE", "TRACKNUMBER"},
                [this](const char *k, const std::string &v) { vorbis_comment_add_tag(&m_vc, k, v.c_str()); });

        Status s = m_file.open(path);
        if (!s.ok()) return s;
        vorbis_analysis_init(&m_vd, &m_vi);
        vorbis_block_init(&m_vd, &m_vb);
        std::random_device rd;
        ogg_stream_init(&m_os, int(rd() & 0x7fffffff));
        m_started = true;
        ogg_packet h, hc, hcode;
        vorbis_analysis_headerout(&m_vd, &m_vc, &h, &hc, &hcode);
        ogg_stream_packetin(&m_os, &h);
        ogg_stream_packetin(&m_os, &hc);
        ogg_stream_packetin(&m_os, &hcode);
        ogg_page og;
        while (ogg_stream_flush(&m_os, &og))
            putPage(og);
        return m_file.status();
    }

    Status write(const uint8_t *const *data, int samples) override
    {
        float **buf = vorbis_analysis_buffer(&m_vd, samples);
        if (!buf) return fail(EncoderRefused, "the Vorbis encoder gave no buffer");
        if (format == AV_SAMPLE_FMT_S16) {
            // 1 or 2 channels: the Vorbis order is the interleaved one.
            const auto *s = reinterpret_cast<const int16_t *>(data[0]);
            for (int i = 0; i < samples; ++i)
                for (int c = 0; c < channels; ++c)
                    buf[c][i] = float(*s++) / 32768.0f;
        } else {
            for (int c = 0; c < channels; ++c)
                memcpy(buf[c], data[m_from[size_t(c)]], sizeof(float) * size_t(samples));
        }
        vorbis_analysis_wrote(&m_vd, samples);
        return pump();
    }

    Status finish() override
    {
        vorbis_analysis_wrote(&m_vd, 0);
        Status s = pump();
        if (!s.ok()) return s;
        return m_file.close();
    }

private:
    void putPage(const ogg_page &og)
    {
        m_file.write(og.header, size_t(og.header_len));
        m_file.write(og.body, size_t(og.body_len));
    }

    Status pump()
    {
        while (vorbis_analysis_blockout(&m_vd, &m_vb) == 1) {
            vorbis_analysis(&m_vb, nullptr);
            vorbis_bitrate_addblock(&m_vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&m_vd, &op)) {
                ogg_stream_packetin(&m_os, &op);
                ogg_page og;
                while (ogg_stream_pageout(&m_os, &og))
                    putPage(og);
                Status s = m_file.status();
                if (!s.ok()) return s;
            }
        }
        return {};
    }

    OutputSpec m_o;
    Tags m_tags;
    std::vector<int> m_from;  // for each Vorbis channel, the plane it is taken from
    OutFile m_file;
    vorbis_info m_vi;
    vorbis_comment m_vc;
    vorbis_dsp_state m_vd;
    vorbis_block m_vb;
    ogg_stream_state m_os;
    bool m_infoInit = false, m_started = false;
};

// ---------------------------------------------------------------- VOX (libsndfile)

// Dialogic/OKI ADPCM through libsndfile, on virtual I/O so that every byte it writes
// goes through a checked file (libsndfile only logs a short write of its codecs).
class VoxSink : public Sink {
public:
    explicit VoxSink(int outRate) : Sink(AV_SAMPLE_FMT_S16, outRate, 1) {}
    ~VoxSink() override
    {
        if (m_sf) sf_close(m_sf);
    }
    Status open(const std::string &path) override
    {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_RAW | SF_FORMAT_VOX_ADPCM;
        if (!sf_format_check(&info)) return fail(EncoderRefused, "libsndfile refused the format");
        Status s = m_file.open(path);
        if (!s.ok()) return s;
        static SF_VIRTUAL_IO io = {
            [](void *self) -> sf_count_t {
                auto *f = &static_cast<VoxSink *>(self)->m_file;
                const long here = f->tell();
                f->seek(0, SEEK_END);
                const long end = f->tell();
                f->seek(here, SEEK_SET);
                return end;
            },
            [](sf_count_t offset, int whence, void *self) -> sf_count_t {
                auto *f = &static_cast<VoxSink *>(self)->m_file;
                return f->seek(long(offset), whence) ? f->tell() : -1;
            },
            [](void *, sf_count_t, void *) -> sf_count_t { return 0; },
            [](const void *ptr, sf_count_t count, void *self) -> sf_count_t {
                return sf_count_t(static_cast<VoxSink *>(self)->m_file.write(ptr, size_t(count)));
            },
            [](void *self) -> sf_count_t { return static_cast<VoxSink *>(self)->m_file.tell(); },
        };
        m_sf = sf_open_virtual(&io, SFM_WRITE, &info, this);
        if (!m_sf) return fail(OutputNotWritable, std::string("cannot create the output: ") + sf_strerror(nullptr));
        return {};
    }
    Status write(const uint8_t *const *data, int samples) override
    {
        // The coder packs two samples a byte and pads an odd count with a nibble: hand
        // it even counts only, carrying a last odd sample into the next call.
        const auto *s = reinterpret_cast<const short *>(data[0]);
        int i = 0;
        if (m_carrying && samples > 0) {
            const short pair[2] = {m_carry, s[0]};
            if (!put(pair, 2)) return failed();
            m_carrying = false;
            i = 1;
        }
        const int even = (samples - i) & ~1;
        if (even > 0 && !put(s + i, even)) return failed();
        if ((samples - i) & 1) {
            m_carry = s[samples - 1];
            m_carrying = true;
        }
        return m_file.status();
    }
    Status finish() override
    {
        // A last odd sample shares its byte with a silent one, as the coder pads it
        // itself, but counted as the two it writes.
        const short last[2] = {m_carry, 0};
        if (m_carrying && !put(last, 2)) return failed();
        const int err = sf_close(m_sf);
        m_sf = nullptr;
        Status s = m_file.close();
        if (s.ok() && err != 0) return fail(EncoderRefused, std::string("the VOX coder failed: ") + sf_error_number(err));
        return s;
    }

private:
    bool put(const short *s, int n) { return sf_writef_short(m_sf, s, n) == n && m_file.status().ok(); }
    // A write of the file that failed says the system's reason; a coder that took
    // fewer samples than it was given is the coder's failure, not the folder's.
    Status failed() const
    {
        const Status s = m_file.status();
        return s.ok() ? fail(EncoderRefused, std::string("the VOX coder failed: ") + sf_strerror(m_sf)) : s;
    }

    OutFile m_file;
    SNDFILE *m_sf = nullptr;
    short m_carry = 0;
    bool m_carrying = false;
};

// ---------------------------------------------------------------- AIFC (uncompressed, GSM)

// AIFC with compression type NONE or GSM. FFmpeg writes plain AIFF for big-endian PCM
// and has no AIFF writer for GSM, so this writer keeps the AIFC form; FFmpeg's GSM
// encoder makes the 33-byte blocks. Tags go into NAME/AUTH/ANNO and a whole ID3 chunk.
class AifcSink : public Sink {
public:
    enum class Compression { None, Gsm };
    AifcSink(Compression c, int outRate, int outChannels, int bits, Tags tags)
        : Sink(c == Compression::Gsm ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32, c == Compression::Gsm ? 8000 : outRate,
               c == Compression::Gsm ? 1 : outChannels),
          m_gsm(c == Compression::Gsm), m_bits(m_gsm ? 16 : bits), m_tags(std::move(tags))
    {
    }
    ~AifcSink() override
    {
        avcodec_free_context(&m_enc);
        av_frame_free(&m_frame);
        av_packet_free(&m_pkt);
    }

    Status open(const std::string &path) override
    {
        if (m_gsm) {
            Status s = openGsm();
            if (!s.ok()) return s;
        }
        Status s = m_file.open(path);
        if (!s.ok()) return s;
        std::string h = "FORM____AIFC";
        chunk(h, "FVER", be32(0xA2805140u));
        std::string comm = be16(channels) + be32(0) + be16(m_bits) + ext80(rate);
        comm += m_gsm ? "GSM " + pstring("GSM 6.10") : "NONE" + pstring("not compressed");
        m_commOffset = h.size() + 8;
        chunk(h, "COMM", comm);
        if (channels > 2)   // which speaker each channel feeds, as a channel bitmap
            chunk(h, "CHAN", be32(0x10000u) + be32(uint32_t(layoutMask)) + be32(0));
        if (!m_tags.title.empty()) chunk(h, "NAME", m_tags.title);
        if (!m_tags.artist.empty()) chunk(h, "AUTH", m_tags.artist);
        if (!m_tags.comment.empty()) chunk(h, "ANNO", m_tags.comment);
        const std::string id3 = id3v2Tag(m_tags);
        if (!id3.empty()) chunk(h, "ID3 ", id3);
        m_ssndOffset = h.size();
        h += "SSND" + be32(0) + be32(0) + be32(0);
        m_bytesPerSample = m_bits / 8;
        return m_file.write(h) ? Status{} : m_file.status();
    }

    Status write(const uint8_t *const *data, int samples) override
    {
        if (m_gsm) {
            const auto *s = reinterpret_cast<const int16_t *>(data[0]);
            m_pending.insert(m_pending.end(), s, s + samples);
            size_t used = 0;
            for (; m_pending.size() - used >= kGsmBlock; used += kGsmBlock) {
                Status st = encodeGsm(m_pending.data() + used);
                if (!st.ok()) return st;
            }
            m_pending.erase(m_pending.begin(), m_pending.begin() + long(used));
            return m_file.status();
        }
        const int32_t *s = reinterpret_cast<const int32_t *>(data[0]);
        const size_t n = size_t(samples) * size_t(channels);
        m_out.resize(n * size_t(m_bytesPerSample));
        unsigned char *o = m_out.data();
        for (size_t i = 0; i < n; ++i) {
            const uint32_t v = uint32_t(s[i]);
            for (int b = 0; b < m_bytesPerSample; ++b) *o++ = uint8_t(v >> (24 - 8 * b));
        }
        m_file.write(m_out.data(), m_out.size());
        m_frames += uint32_t(samples);
        m_dataBytes += uint32_t(m_out.size());
        return m_file.status();
    }

    Status finish() override
    {
        if (m_gsm && !m_pending.empty()) {
            m_pending.resize(kGsmBlock, 0);
            Status st = encodeGsm(m_pending.data());
            if (!st.ok()) return st;
        }
        if (m_dataBytes & 1) m_file.write("\0", 1);
        const long end = m_file.tell();
        // Compressed AIFC counts its blocks here, as readers take it.
        m_file.writeAt(4, be32(uint32_t(end - 8)));
        m_file.writeAt(long(m_commOffset) + 2, be32(m_gsm ? m_blocks : m_frames));
        m_file.writeAt(long(m_ssndOffset) + 4, be32(m_dataBytes + 8));
        return m_file.close();
    }

private:
    static constexpr size_t kGsmBlock = 160;

    Status openGsm()
    {
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_GSM);
        if (!codec) return fail(FormatUnavailable, "no GSM encoder in this build");
        m_enc = avcodec_alloc_context3(codec);
        m_enc->sample_fmt = AV_SAMPLE_FMT_S16;
        m_enc->sample_rate = 8000;
        av_channel_layout_default(&m_enc->ch_layout, 1);
        m_enc->time_base = AVRational{1, 8000};
        const int err = avcodec_open2(m_enc, codec, nullptr);
        if (err < 0) return fail(EncoderRefused, "the GSM encoder refused its settings: " + avError(err));
        m_frame = av_frame_alloc();
        m_frame->nb_samples = int(kGsmBlock);
        m_frame->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&m_frame->ch_layout, 1);
        m_frame->sample_rate = 8000;
        if (av_frame_get_buffer(m_frame, 0) < 0) return fail(EncoderRefused, "out of memory");
        m_pkt = av_packet_alloc();
        return {};
    }

    Status encodeGsm(const int16_t *block)
    {
        if (av_frame_make_writable(m_frame) < 0) return fail(EncoderRefused, "out of memory");
        memcpy(m_frame->data[0], block, kGsmBlock * sizeof(int16_t));
        m_frame->pts = int64_t(m_blocks) * int64_t(kGsmBlock);
        int err = avcodec_send_frame(m_enc, m_frame);
        while (err >= 0) {
            err = avcodec_receive_packet(m_enc, m_pkt);
            if (err < 0) break;
            m_file.write(m_pkt->data, size_t(m_pkt->size));
            m_dataBytes += uint32_t(m_pkt->size);
            ++m_blocks;
            av_packet_unref(m_pkt);
        }
        if (err < 0 && err != AVERROR(EAGAIN)) return fail(EncoderRefused, "GSM encoding failed: " + avError(err));
        return m_file.status();
    }

    static std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
    static std::string be16(int v) { return {char(v >> 8), char(v)}; }
    static std::string pstring(const std::string &s)
    {
        std::string r(1, char(s.size()));
        r += s;
        if (r.size() & 1) r += '\0';
        return r;
    }
    // IEEE 754 80-bit extended, as AIFF stores the sample rate.
    static std::string ext80(int rate)
    {
        std::string r(10, '\0');
        uint64_t m = uint64_t(rate);
        int e = 63;
        while (!(m & (1ull << 63))) {
            m <<= 1;
            --e;
        }
        const int exp = e + 16383;
        r[0] = char(exp >> 8);
        r[1] = char(exp);
        for (int i = 0; i < 8; ++i) r[2 + i] = char(m >> (56 - 8 * i));
        return r;
    }
    static void chunk(std::string &h, const char *id, const std::string &body)
    {
        h += id;
        h += be32(uint32_t(body.size()));
        h += body;
        if (body.size() & 1) h += '\0';
    }

    bool m_gsm;
    int m_bits;
    Tags m_tags;
    OutFile m_file;
    size_t m_commOffset = 0, m_ssndOffset = 0;
    int m_bytesPerSample = 2;
    uint32_t m_frames = 0, m_blocks = 0, m_dataBytes = 0;
    std::vector<unsigned char> m_out;
    std::vector<int16_t> m_pending;
    AVCodecContext *m_enc = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_pkt = nullptr;
};

#ifdef WL_HAVE_TRUESPEECH
// ---------------------------------------------------------------- TrueSpeech WAV

class DspSink : public Sink {
public:
    DspSink() : Sink(AV_SAMPLE_FMT_S16, truespeech::kSampleRate, 1) {}
    Status open(const std::string &path) override
    {
        if (!m_w.open(path)) return fail(OutputNotWritable, "cannot create the output: " + m_w.error());
        return {};
    }
    Status write(const uint8_t *const *data, int samples) override
    {
        if (!m_w.write(reinterpret_cast<const int16_t *>(data[0]), size_t(samples)))
            return fail(OutputNotWritable, "cannot write the output: " + m_w.error());
        return {};
    }
    Status finish() override
    {
        if (!m_w.close()) return fail(OutputNotWritable, "cannot finish the output: " + m_w.error());
        return {};
    }

private:
    truespeech::WavWriter m_w;
};
#endif

const int kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
const int kAacRates[] = {7350, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};

template <size_t N> int nearestRate(const int (&rates)[N], int want)
{
    int best = rates[0];
    for (int r : rates)
        if (std::abs(r - want) < std::abs(best - want)) best = r;
    return best;
}

AVCodecID pcmCodec(int bits, bool raw)
{
    switch (bits) {
    case 8: return AV_CODEC_ID_PCM_U8;
    case 24: return AV_CODEC_ID_PCM_S24LE;
    case 32: return AV_CODEC_ID_PCM_S32LE;
    default: return raw ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_S16LE;
    }
}

} // namespace

bool Tags::empty() const
{
    return title.empty() && artist.empty() && album.empty() && comment.empty() && genre.empty() && year <= 0
           && track <= 0 && fields.empty();
}

const std::array<WmaProfile, 34> &wmaProfiles()
{
    static const std::array<WmaProfile, 34> profiles = {{
        {8000, 24, 1},   {11025, 24, 1},  {16000, 24, 1},  {16000, 32, 1},  {22050, 32, 1},
        {22050, 32, 2},  {22050, 40, 2},  {22050, 48, 1},  {22050, 48, 2},  {32000, 32, 2},
        {32000, 40, 2},  {32000, 48, 1},  {32000, 48, 2},  {32000, 64, 2},  {44100, 32, 2},
        {44100, 40, 2},  {44100, 48, 1},  {44100, 48, 2},  {44100, 64, 1},  {44100, 64, 2},
        {44100, 80, 2},  {44100, 96, 2},  {44100, 112, 2}, {44100, 128, 1}, {44100, 128, 2},
        {44100, 160, 2}, {44100, 192, 2}, {44100, 256, 2}, {44100, 320, 2}, {48000, 64, 2},
        {48000, 96, 2},  {48000, 128, 2}, {48000, 192, 2}, {48000, 256, 2},
    }};
    return profiles;
}

std::string id3v2Tag(const Tags &t)
{
    if (t.empty()) return {};
    std::string frames;
    auto frame = [&frames](const char *id, const std::string &body) {
        const uint32_t n = uint32_t(body.size());
        frames += id;
        frames += {char(n >> 24), char(n >> 16), char(n >> 8), char(n), 0, 0};
        frames += body;
    };
    auto utf16 = [](const std::string &s) {
        const QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
        std::string r = "\xFF\xFE";
        for (QChar c : q) {
            r += char(c.unicode() & 0xFF);
            r += char(c.unicode() >> 8);
        }
        return r;
    };
    auto text = [&](const char *id, const std::string &v) {
        if (!v.empty()) frame(id, std::string(1, '\x01') + utf16(v));
    };
    text("TIT2", t.title);
    text("TPE1", t.artist);
    text("TALB", t.album);
    text("TCON", t.genre);
    if (t.year > 0) text("TYER", std::to_string(t.year));
    if (t.track > 0) text("TRCK", std::to_string(t.track));
    if (!t.comment.empty())
        frame("COMM", std::string("\x01") + "eng" + utf16("") + std::string(2, '\0') + utf16(t.comment));
    const uint32_t n = uint32_t(frames.size());
    std::string h = "ID3";
    h += {3, 0, 0, char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)};
    return h + frames;
}

namespace {
const int kMp2Mpeg1Kbps[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
const int kMp2Mpeg2Kbps[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
} // namespace

int mp2Rate(int rate)
{
    static const int rates[] = {16000, 22050, 24000, 32000, 44100, 48000};
    int best = rates[0];
    for (int r : rates)
        if (std::abs(r - rate) < std::abs(best - rate)) best = r;
    return best;
}

int mp2Bitrate(int rate, int kbps, int channels)
{
    const int r = mp2Rate(rate);
    const bool mpeg1 = r >= 32000;
    const int *begin = mpeg1 ? std::begin(kMp2Mpeg1Kbps) : std::begin(kMp2Mpeg2Kbps);
    const int *end = mpeg1 ? std::end(kMp2Mpeg1Kbps) : std::end(kMp2Mpeg2Kbps);
    int best = 0;
    for (const int *k = begin; k != end; ++k)
        if (mp2PairValid(r, *k, channels) && (best == 0 || std::abs(*k - kbps) < std::abs(best - kbps))) best = *k;
    return best;
}

bool mp2PairValid(int rate, int kbps, int channels)
{
    const auto &mpeg1 = kMp2Mpeg1Kbps;
    const auto &mpeg2 = kMp2Mpeg2Kbps;
    if (channels < 1 || channels > 2) return false;
    if (rate == 32000 || rate == 44100 || rate == 48000) {
        if (std::find(std::begin(mpeg1), std::end(mpeg1), kbps) == std::end(mpeg1)) return false;
        if (channels == 1) return kbps <= 192;
        return kbps != 32 && kbps != 48 && kbps != 56 && kbps != 80;
    }
    if (rate == 16000 || rate == 22050 || rate == 24000)
        return std::find(std::begin(mpeg2), std::end(mpeg2), kbps) != std::end(mpeg2);
    return false;
}

uint64_t Sink::defaultLayoutMask(int channels)
{
    AVChannelLayout l{};
    av_channel_layout_default(&l, channels);
    const uint64_t mask = l.order == AV_CHANNEL_ORDER_NATIVE ? l.u.mask : 0;
    av_channel_layout_uninit(&l);
    return mask;
}

std::unique_ptr<Sink> makeSink(const OutputSpec &o, const Tags &tagsIn, int srcRate, const AVChannelLayout &srcLayout,
                               Status &status)
{
    const int srcChannels = srcLayout.nb_channels;
    const int rate = o.rate > 0 ? o.rate : (srcRate > 0 ? srcRate : 44100);
    const int ch = std::clamp(o.channels > 0 ? o.channels : srcChannels, 1, 8);
    // Several channels kept as they are: the source's speakers, where it names them.
    const uint64_t srcMask = srcLayout.order == AV_CHANNEL_ORDER_NATIVE ? srcLayout.u.mask : 0;
    const uint64_t mask = ch > 2 && ch == srcChannels && av_popcount64(srcMask) == ch ? srcMask : 0;
    Tags tags = tagsIn;
    FfConfig c;
    c.rate = rate;
    c.channels = ch;
    c.layoutMask = mask;
    auto ff = [&]() { return std::make_unique<FfSink>(c, tags); };
    auto withLayout = [mask](std::unique_ptr<Sink> sink) {
        if (mask && av_popcount64(mask) == sink->channels) sink->layoutMask = mask;
        return sink;
    };

    switch (o.kind) {
    case OutKind::WavPcm:
        c.codecId = pcmCodec(o.bits, false);
        return ff();
    case OutKind::WavFloat:
        c.codecId = o.bits == 64 ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_PCM_F32LE;
        return ff();
    case OutKind::WavMulaw: c.codecId = AV_CODEC_ID_PCM_MULAW; return ff();
    case OutKind::WavAlaw: c.codecId = AV_CODEC_ID_PCM_ALAW; return ff();
    case OutKind::WavImaAdpcm: c.codecId = AV_CODEC_ID_ADPCM_IMA_WAV; return ff();
    case OutKind::WavMsAdpcm: c.codecId = AV_CODEC_ID_ADPCM_MS; return ff();
    case OutKind::WavGsm:
        c.codecName = "libgsm_ms";
        c.rate = 8000;
        c.channels = 1;
        return ff();
    case OutKind::RawPcm: {
        c.codecId = pcmCodec(o.bits, true);
        c.muxer = o.bits == 8 ? "u8" : o.bits == 24 ? "s24le" : o.bits == 32 ? "s32le" : "s16le";
        tags = {};
        return ff();
    }
    case OutKind::G726:
        if (o.bits < 2 || o.bits > 5) {
            status = fail(EncoderRefused, "G.726 takes 2 to 5 bits per sample");
            return nullptr;
        }
        c.codecId = AV_CODEC_ID_ADPCM_G726LE;
        c.muxer = "g726le";
        c.rate = 8000;
        c.channels = 1;
        c.bitRate = o.bits * 8000;
        tags = {};
        return ff();
    case OutKind::Vox:
        return std::make_unique<VoxSink>(rate);
    case OutKind::Aifc:
        switch (o.aifcType) {
        case 1:
            return withLayout(std::make_unique<AifcSink>(AifcSink::Compression::None, rate, ch,
                                                         o.bits == 8 || o.bits == 24 || o.bits == 32 ? o.bits : 16, tags));
        case 2: c.codecId = AV_CODEC_ID_PCM_ALAW; break;
        case 3: c.codecId = AV_CODEC_ID_PCM_MULAW; break;
        case 4:
            return std::make_unique<AifcSink>(AifcSink::Compression::Gsm, 8000, 1, 16, tags);
        case 5: c.codecId = AV_CODEC_ID_ADPCM_IMA_QT; break;
        case 6:
            status = fail(FormatUnavailable, "no writer for MS ADPCM in AIFC");
            return nullptr;
        default:
            status = fail(EncoderRefused, "unknown AIFC compression type");
            return nullptr;
        }
        c.muxer = "aiff";
        c.muxId3 = !tags.empty();
        return ff();
    case OutKind::Mp3: {
        Mp3Options m = o.mp3;
        int r = m.sampleRate > 0 ? nearestRate(kMp3Rates, m.sampleRate) : nearestRate(kMp3Rates, rate);
        int chans = m.channels == 0 ? std::min(ch, 2) : (m.channels == 1 || m.channelMode == 0) ? 1 : 2;
        return std::make_unique<LameSink>(m, r, chans, tags, o.interleaved16, o.lead);
    }
    case OutKind::Mp2:
        if (!mp2PairValid(rate, o.bitrate, ch)) {
            status = fail(EncoderRefused, "MPEG layer II cannot carry " + std::to_string(o.bitrate) + " kbit/s at "
                                              + std::to_string(rate) + " Hz with " + std::to_string(ch)
                                              + " channel(s)");
            return nullptr;
        }
        c.codecId = AV_CODEC_ID_MP2;
        c.muxer = "mp2";
        c.bitRate = int64_t(o.bitrate) * 1000;
        c.prefix = id3v2Tag(tags);
        return ff();
    case OutKind::Ogg:
        return std::make_unique<VorbisSink>(o, rate, std::min(ch, 8), tags);
    case OutKind::Wma:
        c.codecId = AV_CODEC_ID_WMAV2;
        c.muxer = "asf";
        c.yearKey = "WM/Year";   // FFmpeg's ASF writer would store "date" under that name
        c.channels = std::min(ch, 2);
        c.bitRate = int64_t(o.bitrate) * 1000;
        return ff();
    case OutKind::Dsp:
#ifdef WL_HAVE_TRUESPEECH
        return std::make_unique<DspSink>();
#else
        status = fail(FormatUnavailable, "the TrueSpeech (DSP) writer is not part of this build");
        return nullptr;
#endif
    case OutKind::Aac:
        c.codecId = AV_CODEC_ID_AAC;
        c.rate = nearestRate(kAacRates, rate);
        c.channels = std::min(ch, 2);
        c.muxer = o.container == "m4a" ? "ipod" : o.container == "mp4" ? "mp4" : "adts";
        if (o.bitrate > 0) c.bitRate = int64_t(o.bitrate) * 1000;
        else if (o.quality > 0) c.globalQuality = std::clamp(o.quality / 50, 1, 5) * FF_QP2LAMBDA;
        // A cut-off at or above half the rate ("-c 44100") limits nothing: the encoder chooses.
        if (o.bandwidth > 0 && o.bandwidth < c.rate / 2) c.cutoff = o.bandwidth;
        if (c.muxer != std::string("adts")) c.coverPath = tags.coverPath;
        else tags = {};
        return ff();
    }
    status = fail(EncoderRefused, "unknown output kind");
    return nullptr;
}

const char *genreName(int index) { return index >= 0 && index < 80 ? kGenres[index] : ""; }

} // namespace conv
