#pragma once
// Helpers of the converter and recorder tests: synthesised sources and readers of
// what the components wrote that share no code with them: FFmpeg's demuxers and
// decoders in-process, the ffmpeg command and sox.
#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/TestDirs.h"

#include <QProcess>
#include <QRegularExpression>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace convtest {

// 16-bit PCM WAV with one sine per channel at the given frequencies.
inline bool writeTonesWav(const QString &path, int rate, const std::vector<double> &freqs, double seconds,
                          double amp = 0.5)
{
    const int channels = int(freqs.size());
    const uint32_t frames = uint32_t(rate * seconds);
    const uint32_t data = frames * uint32_t(channels) * 2;
    QByteArray b;
    auto u32 = [&b](uint32_t v) { for (int i = 0; i < 4; ++i) b.append(char(v >> (8 * i))); };
    auto u16 = [&b](uint16_t v) { b.append(char(v)); b.append(char(v >> 8)); };
    b.append("RIFF");
    u32(36 + data);
    b.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels * 2));
    u16(uint16_t(channels * 2));
    u16(16);
    b.append("data");
    u32(data);
    b.reserve(int(b.size() + data));
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            u16(uint16_t(int16_t(std::lround(amp * 32767.0 * std::sin(2 * M_PI * freqs[size_t(c)] * i / rate)))));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// 16-bit PCM WAV of a sine; with spread > 0 each channel is higher than the last.
inline bool writeSineWav(const QString &path, int rate, int channels, double seconds, double freq = 440.0,
                         double amp = 0.5, double spread = 0.0)
{
    std::vector<double> freqs;
    for (int c = 0; c < channels; ++c) freqs.push_back(freq * (1.0 + spread * c));
    return writeTonesWav(path, rate, freqs, seconds, amp);
}

// Opens path with FFmpeg's demuxers; inputArgs as for probe(). Null when unreadable.
inline AVFormatContext *openInput(const QString &path, const QStringList &inputArgs)
{
    const AVInputFormat *ifmt = nullptr;
    AVDictionary *opts = nullptr;
    for (int i = 0; i + 1 < inputArgs.size(); i += 2) {
        if (inputArgs[i] == "-f") ifmt = av_find_input_format(inputArgs[i + 1].toUtf8().constData());
        else av_dict_set(&opts, inputArgs[i].mid(1).toUtf8().constData(), inputArgs[i + 1].toUtf8().constData(), 0);
    }
    AVFormatContext *fc = nullptr;
    const int e = avformat_open_input(&fc, path.toUtf8().constData(), ifmt, &opts);
    av_dict_free(&opts);
    if (e < 0) return nullptr;
    avformat_find_stream_info(fc, nullptr);
    return fc;
}

// The first audio stream and the container as FFmpeg's readers see them (in-process,
// so a table of outputs checks fast): codec_name, sample_rate, channels, bit_rate,
// format_name, and the tags as TAG:<name> (container and stream). inputArgs name the
// demuxer and its options for headerless files: {"-f", "g726le", "-code_size", "4"}.
inline QMap<QString, QString> probe(const QString &path, const QStringList &inputArgs = {})
{
    QMap<QString, QString> m;
    AVFormatContext *fc = openInput(path, inputArgs);
    if (!fc) return m;
    const int si = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    m["format_name"] = fc->iformat->name;
    auto tags = [&m](AVDictionary *d) {
        const AVDictionaryEntry *t = nullptr;
        while ((t = av_dict_get(d, "", t, AV_DICT_IGNORE_SUFFIX)))
            if (!m.contains(QString("TAG:") + t->key)) m[QString("TAG:") + t->key] = QString::fromUtf8(t->value);
    };
    tags(fc->metadata);
    if (si >= 0) {
        const AVCodecParameters *p = fc->streams[si]->codecpar;
        m["codec_name"] = avcodec_get_name(p->codec_id);
        m["sample_rate"] = QString::number(p->sample_rate);
        m["channels"] = QString::number(p->ch_layout.nb_channels);
        m["bit_rate"] = QString::number(p->bit_rate);
        tags(fc->streams[si]->metadata);
    }
    for (unsigned i = 0; i < fc->nb_streams; ++i)
        if (fc->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) m["attached_pic"] = "1";
    avformat_close_input(&fc);
    return m;
}

// Decodes the first audio stream into interleaved 16-bit samples at rate/channels.
inline std::vector<int16_t> decode(const QString &path, int rate, int channels, const QStringList &inputArgs = {})
{
    std::vector<int16_t> out;
    AVFormatContext *fc = openInput(path, inputArgs);
    if (!fc) return out;
    const AVCodec *codec = nullptr;
    const int si = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (si < 0 || !codec) {
        avformat_close_input(&fc);
        return out;
    }
    AVCodecContext *dc = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dc, fc->streams[si]->codecpar);
    dc->pkt_timebase = fc->streams[si]->time_base;
    avcodec_open2(dc, codec, nullptr);
    SwrContext *swr = nullptr;
    AVPacket *pkt = av_packet_alloc();
    AVFrame *fr = av_frame_alloc();
    std::vector<int16_t> buf;
    auto take = [&](AVFrame *f) {
        if (!swr) {
            AVChannelLayout inL{};
            if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&inL, f->ch_layout.nb_channels);
            else av_channel_layout_copy(&inL, &f->ch_layout);
            // The decoder's own channels when the count is kept: no remix, no reordering.
            AVChannelLayout outL{};
            if (inL.nb_channels == channels) av_channel_layout_copy(&outL, &inL);
            else av_channel_layout_default(&outL, channels);
            swr_alloc_set_opts2(&swr, &outL, AV_SAMPLE_FMT_S16, rate, &inL, AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
            swr_init(swr);
            av_channel_layout_uninit(&inL);
            av_channel_layout_uninit(&outL);
        }
        const int cap = f ? swr_get_out_samples(swr, f->nb_samples) + 64 : 4096;
        buf.resize(size_t(cap) * size_t(channels));
        uint8_t *o = reinterpret_cast<uint8_t *>(buf.data());
        const int n = swr_convert(swr, &o, cap, f ? const_cast<const uint8_t **>(f->extended_data) : nullptr,
                                  f ? f->nb_samples : 0);
        if (n > 0) out.insert(out.end(), buf.begin(), buf.begin() + n * channels);
    };
    auto drain = [&]() {
        while (avcodec_receive_frame(dc, fr) == 0) {
            take(fr);
            av_frame_unref(fr);
        }
    };
    while (av_read_frame(fc, pkt) >= 0) {
        if (pkt->stream_index == si) {
            avcodec_send_packet(dc, pkt);
            drain();
        }
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dc, nullptr);
    drain();
    if (swr) take(nullptr);
    swr_free(&swr);
    av_frame_free(&fr);
    av_packet_free(&pkt);
    avcodec_free_context(&dc);
    avformat_close_input(&fc);
    return out;
}

// The ffmpeg command's view of many files at once (one process): for each input, in
// order, "codec rate channels" as it prints them, e.g. "mp3 44100 2".
inline QStringList cliAudioStreams(const QList<QPair<QString, QStringList>> &inputs)
{
    QStringList args{"-hide_banner"};
    for (const auto &in : inputs) {
        QStringList opts = in.second;
        for (int i = 0; i + 1 < opts.size(); i += 2) {
            if (opts[i] == "-sample_rate") opts[i] = "-ar";
            if (opts[i] == "-ch_layout") { opts[i] = "-ac"; opts[i + 1] = opts[i + 1] == "stereo" ? "2" : "1"; }
        }
        args << opts << "-i" << in.first;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("ffmpeg", args);
    p.waitForFinished(60000);
    const QString text = QString::fromUtf8(p.readAll());
    QStringList found(inputs.size());
    static const QRegularExpression re(R"(Stream #(\d+):\d+[^:]*: Audio: (\w+)[^\n]*?, (\d+) Hz, ([^,\n]+))");
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const int idx = m.captured(1).toInt();
        const QString layout = m.captured(4).trimmed();
        const int ch = layout == "mono" ? 1 : layout == "stereo" ? 2 : layout.section(' ', 0, 0).toInt();
        if (idx >= 0 && idx < found.size() && found[idx].isEmpty())
            found[idx] = QString("%1 %2 %3").arg(m.captured(2), m.captured(3)).arg(ch);
    }
    return found;
}

// Share of the first channel's energy that lies at freq (Goertzel over the whole signal).
inline double toneShare(const std::vector<int16_t> &s, int rate, int channels, double freq)
{
    const size_t n = s.size() / size_t(channels);
    if (n == 0) return 0;
    const double w = 2 * M_PI * freq / rate, coeff = 2 * std::cos(w);
    double q1 = 0, q2 = 0, total = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = s[i * size_t(channels)];
        const double q0 = coeff * q1 - q2 + x;
        q2 = q1;
        q1 = q0;
        total += x * x;
    }
    const double power = q1 * q1 + q2 * q2 - coeff * q1 * q2;  // |X(f)|^2
    return total > 0 ? 2.0 * power / (double(n) * total) : 0;
}

} // namespace convtest
