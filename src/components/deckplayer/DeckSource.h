#pragma once
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::audio {
class Input;
}

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// One song opened for a deck: FFmpeg reads and decodes it, libswresample turns
// it into interleaved stereo float at the device's rate. Frame numbers are
// counted at that rate from the song's first audible sample (encoder delay and
// padding are dropped by the decoder). Every type FFmpeg reads plays, tracker
// modules included; a .vox file is headerless OKI ADPCM, 8 kHz mono.
//
// Used by one thread at a time (the deck decides which, see Deck::take); only
// stopReads() may come from another.
class DeckSource {
public:
    DeckSource();
    ~DeckSource();
    DeckSource(const DeckSource &) = delete;
    DeckSource &operator=(const DeckSource &) = delete;

    // False when the file is missing, empty, not a regular file or holds no
    // audio we can decode (a sample rate outside 1,000-768,000 Hz counts as
    // none), and for a WAV or AIFF file of more than 4,096 chunks (no real one
    // has them, and FFmpeg would take seconds walking them); openError() then
    // says why. It may take long (FFmpeg reading a crafted header, a named pipe
    // that waits for its writer): callers open on a worker thread, and once
    // *cancel turns true the open gives up as soon as FFmpeg next looks. It guards
    // the open alone: the song's later reads never look at it.
    bool open(const QString &path, int outRate, const std::atomic<bool> *cancel = nullptr);
    void close();
    bool isOpen() const { return m_fmt != nullptr; }
    QString openError() const { return m_openError; }
    int outRate() const { return m_outRate; }

    // Length in output frames as the file states it (as the converter takes it). A
    // file that does not state it (an MP3 without a Xing frame, a FLAC or WavPack file
    // written to a pipe) has FFmpeg's guess from its bit rate, or 0: countFrames()
    // tells, and setLengthFrames() takes what it counted.
    int64_t lengthFrames() const { return m_length; }
    bool lengthStated() const { return m_lengthStated; }
    void setLengthFrames(int64_t frames) { m_length = frames; }
    // The output frames path's audio holds, counted from its packets without decoding
    // (a pass over the file, for a worker); 0 when it cannot tell or once *cancel turns true.
    static int64_t countFrames(const QString &path, int outRate, const std::atomic<bool> *cancel);
    // Tells this opened song from every other, for a count that comes back later.
    uint64_t id() const { return m_id; }

    // Appends the next stretch of the song to out and sets songFrame to the
    // frame its first sample stands for. Returns false once the song is over
    // (the last samples of the decoder and resampler are in out by then).
    bool decode(std::vector<float> &out, double &songFrame);

    // The next decode() starts exactly at this output frame (or as near as the
    // file allows). False when the file cannot seek. Reads stopped go on from here.
    bool seek(int64_t frame);

    // Once open: its file is read on a thread of its own (platform::audio::Input::
    // readAside), so that a read that does not answer within limitMs ends the song
    // (readFault() then tells) instead of holding its reader for good.
    void readAside(int limitMs);
    // Why its decoding ended before its audio did, in the words of the "Not played to
    // its end" line: a read that did not answer, failed, or found the file cut short
    // since it was opened. Empty while every read answered.
    QString readFault() const;
    // *since holds when a read of its file not answered yet was asked for, else 0.
    void markWaitsIn(std::atomic<int64_t> *since);
    // Any thread, while another decodes: the decode under way returns at once (its
    // sound is not to be used) and so does every later one until the next seek().
    void stopReads();

private:
    bool setUpResampler(const AVFrame *f);
    void convert(const AVFrame *f, int offset, int count, std::vector<float> &out);
    void flushResampler(std::vector<float> &out);
    int64_t frameStart(const AVFrame *f) const;

    static int interrupted(void *self);
    bool openFile(const QString &path, int outRate);

    AVFormatContext *m_fmt = nullptr;
    const std::atomic<bool> *m_cancel = nullptr;   // read while open() runs
    QString m_openError;
    AVCodecContext *m_dec = nullptr;
    AVPacket *m_pkt = nullptr;
    AVFrame *m_frame = nullptr;
    SwrContext *m_swr = nullptr;
    int m_stream = -1;
    int m_outRate = 44100;
    int m_srcRate = 0;
    int m_swrInRate = 0, m_swrInFormat = -1, m_swrInChannels = 0;
    uint64_t m_swrInMask = 0;
    int64_t m_originPts = INT64_MIN;
    int64_t m_length = 0;
    bool m_lengthStated = false;
    const uint64_t m_id;

    // Where decoding stands, in source samples and output frames.
    int64_t m_nextSample = 0;      // source sample of the next decoded sample
    int64_t m_skipTo = 0;          // source samples before this are dropped (after a seek)
    bool m_vox = false;            // headerless: sought by decoding from the start
    bool m_needPosition = true;    // the next frame's timestamp places us
    double m_outPosition = 0;      // output frame of the next converted frame
    bool m_draining = false;
    bool m_ended = false;
    int m_badPackets = 0;
    std::unique_ptr<platform::audio::Input> m_input;   // the file's audio, as FFmpeg reads it
    // What is left of the decoded frame in m_frame (converted in pieces).
    int m_frameAt = 0;
    int64_t m_frameLeft = 0;
};
