#pragma once
// AudioConverter: the converter object (`AudioConvert1` in the program). It keeps the
// format settings, starts the converter server `wavelorn-converter`, hands it one
// conversion at a time over a pipe and raises ConvertBlock and Error on the thread
// that owns it (the user-interface thread).
//
// Finding the server: setServerPath() when given; else `wavelorn-converter` beside
// the running program (QCoreApplication::applicationDirPath()); else the path in the
// environment variable WAVELORN_CONVERTER; else the name on PATH.
//
// Error codes (the Error event's Code; also conv::ErrorCode in ConvertJob.h):
//    1 source unreadable (missing, no permission, zero length)
//    2 unsupported source (not audio, no decoder)
//    3 source truncated or damaged
//    4 output not writable (folder missing, no permission, disk full, same as the source)
//    5 encoder refused its settings (impossible rate / bit rate pair, bad values)
//    6 aborted (AbortConversion)
//    7 protected Windows Media file
//    8 format not available in this build (AIFC with MS ADPCM; DSP without its encoder)
//    9 server failed (could not start, died or stopped answering); the next step starts a fresh one
//   10 busy (an Encode call while a conversion runs)
//   11 StartPercent/EndPercent select nothing (end at or before start)
//
// Pipe protocol (UTF-8, one JSON object per line; the server can be driven on its own):
//   server -> object   {"event":"ready","protocol":1}                    once, at start
//   object -> server   {"cmd":"convert","id":n,"job":{...}}               start one conversion, numbered n
//                      job: {"src":path,"dst":path,"start":0..100,"end":0..100,
//                            "interval":ms,"replace":true,"part":path,"formatSample":path,
//                            "out":{"kind":n,"rate":Hz,"channels":n,"bits":n,"bitrate":kbps,
//                                   "minBitrate":kbps,"maxBitrate":kbps,"quality":n,
//                                   "bandwidth":Hz,"aifcType":1..6,"container":"adts|m4a|mp4",
//                                   "mp3":{LAME settings, see conv::Mp3Options}},
//                            "tags":{"title","artist","album","comment","genre","year","track","cover"}}
//                      kind: conv::OutKind (1 WAV PCM, 2 WAV float, 3 WAV mu-law, 4 WAV A-law,
//                            5 WAV IMA ADPCM, 6 WAV MS ADPCM, 7 WAV GSM, 8 raw PCM, 9 VOX,
//                            10 G.726, 11 AIFC, 12 MP3, 13 MP2, 14 Ogg, 15 WMA, 16 DSP, 17 AAC)
//   server -> object   {"event":"progress","job":n,"percent":0..99}      every `interval` ms while running
//                      {"event":"working","job":n}                        about once a second while the
//                            conversion makes headway, that is covers new ground (platform/Headway.h:
//                            bytes of its source read for the first time, as in a long probe of a
//                            source that carries a huge picture; samples decoded; output written),
//                            whatever the percentage says; none from a worker that goes round in its
//                            own code or over bytes it has read before, nor from one blocked on a read
//                            that never answers; its progress lines are no headway
//                      {"event":"done","job":n}                           output complete and in place
//                      {"event":"done","job":n,"note":text}               the same, with what it left out
//                            (conv::leftOut: the source converted up to where it decodes)
//                      {"event":"error","job":n,"code":n,"message":text}  failed; no output left behind
//                      The words of a conversion carry its number: one sent as a run ended is
//                      none of the next run's.
//   object -> server   {"cmd":"abort"}                                    stop the running conversion (error 6)
//                      {"cmd":"ping"}  -> {"event":"pong"}
//                      {"cmd":"quit"} or end of input                      the server exits
// A server that shows no headway for the timeout (setServerTimeout) is taken as hung:
// "working" and a percentage higher than the run has reached count as heard, so a long
// step on a slow machine or share (a source carrying a huge picture) is not given up
// while its worker covers new ground, and one that goes round on the spot is.
// A destination without a folder is written beside the source. With "part" (a file
// the object made beside the destination) the server writes that file and leaves it:
// the object puts it in place when the run is done, or removes it on any failure.
// With "replace" and no part the server makes its own new file and renames it.
#include "converter/ConvertJob.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QProcess;
class QTimer;
namespace platform {
class FileReplacement;
}

// The MP3 encoder settings object (`MP3Settings`). Shared: a settings window may keep
// it after the converter that gave it is replaced.
class MP3EncoderSettings {
public:
    int EncoderBitrate = 128;      // kbit/s
    int EncoderMaxBitrate = 320;   // kbit/s
    int EncoderSampleRate = 44100; // Hz
    int EncoderChannels = 2;       // 1 mono
    int EncoderChannelMode = 2;    // 0 mono, 1 stereo, 2 joint, 3 forced joint, 4 dual
    int EncoderQuality = 5;        // 0 better .. 9 faster
    int VBRMethod = -1;            // -1 none, 0 default, 1 old, 2 new, 3 MTRH, 4 ABR
    int EncoderVBRQuality = 4;     // 0 .. 9
    int ABRBitrate = 128;          // kbit/s
    bool WriteVBRHeader = true;
    bool EnforceMinBitrate = false;
    bool ErrorProtection = false;
    bool StrictISOCompliance = false;
    bool BlockType = false;
    bool ShortBlocks = true;
    bool BitReservoir = true;
    int ATHControl = 0;            // 0 default, 1 only, 2 disabled, 3 only for short blocks
    int Emphasis = 0;              // 0 none, 1 50/15 us, 2 CCITT J.17
    int EncoderExtra1 = 0, EncoderExtra2 = 0, EncoderExtra3 = 0, EncoderExtra4 = 0;  // carried only

    // Presets 1..11: Phone, SW, AM, FM, Voice, Radio, Tape, Hi Fi, CD, Studio, R3 Mix.
    // Other numbers change nothing.
    void SetPreset(int preset);
    conv::Mp3Options toOptions() const;
};

// Tag values the converter writes into outputs that carry tags.
struct ConverterTagSet {
    QString ConverterTitle, ConverterArtist, ConverterAlbum, ConverterComment;
    QString ConverterGenre;          // genre text; when empty, ConverterGenreIndex names it
    int ConverterYear = 0;
    int ConverterGenreIndex = -1;    // ID3v1 genre number 0..79, -1 none
    int ConverterTrackNumber = 0;
    conv::Tags toTags() const;
};

class AudioConverter : public QObject {
    Q_OBJECT
public:
    explicit AudioConverter(QObject *parent = nullptr);
    ~AudioConverter() override;

    // --- format setters (stored for later encodes)
    void SetACMSampleFile(const QString &path);
    void SetPCMFormat(int frequency, int channels, int bits);
    void SetRAWFormat(int format, int frequency, int channels, int bits);
    void SetALAWFormat(int frequency, int channels);
    void SetULAWFormat(int frequency, int channels);
    void SetADPCMFormat(int frequency, int channels);
    void SetGSMFormat(int frequency);
    // VOX has no header to say its rate: it is written at Dialogic's 8000 Hz mono, the
    // rate every VOX reader (the player, sox) takes, whatever frequency is asked.
    void SetVOXFormat(int frequency);
    void SetMP2Format(int frequency, int bitrateKbps, int channels);  // the nearest pair layer II carries
    void SetWMAFormat(int frequency, int bitrateKbps, int channels);
    void SetOggFormat(int frequency, int channels, int bitrateKbps, int minKbps, int maxKbps, int quality);
    void SetWMAProfile(int profile);  // 0..33, see wmaProfile()
    void SetG721Format(int frequency);
    void SetG723Format(int frequency, int bits);
    void SetG726Format(int frequency, int bits);
    void SetAIFCFormat(int type, int frequency, int channels, int bits);

    // --- conversions: each returns at once; ConvertBlock and Error report the work
    void EncodeGSM(const QString &src, const QString &dst);
    void DecodeToPCM(const QString &src, const QString &dst);
    void EncodeACM(const QString &src, const QString &dst);
    void EncodeMP3(const QString &src, const QString &dst);
    void EncodeADPCM(const QString &src, const QString &dst);
    void EncodeDSP(const QString &src, const QString &dst);
    void EncodeALAW(const QString &src, const QString &dst);
    void EncodeULAW(const QString &src, const QString &dst);
    void EncodeRAW(const QString &src, const QString &dst);
    void EncodeVOX(const QString &src, const QString &dst);
    void EncodeG726(const QString &src, const QString &dst);
    void EncodeOgg(const QString &src, const QString &dst);
    void EncodeG723(const QString &src, const QString &dst);
    void EncodeG721(const QString &src, const QString &dst);
    void EncodeWMA(const QString &src, const QString &dst);
    void EncodeMP2(const QString &src, const QString &dst);
    void EncodeAIFC(const QString &src, const QString &dst);
    void AbortConversion();

    std::shared_ptr<MP3EncoderSettings> MP3Settings() const { return m_mp3; }
    ConverterTagSet &ConverterTags() { return m_tags; }

    // --- format descriptions (empty WMA text: WMA cannot be encoded here)
    QString ADPCMFormatText() const;
    QString GSMFormatText() const;
    QString DSPFormatText() const;
    QString VOXFormatText() const;
    QString ULAWFormatText() const;
    QString ALAWFormatText() const;
    QString MP2FormatText() const;
    QString G721FormatText() const;
    QString G723FormatText() const;
    QString G726FormatText() const;
    QString AIFCFormatText() const;
    QString RAWFormatText() const;
    QString PCMFormatText() const;
    QString MP3FormatText() const;
    QString OggFormatText() const;
    QString WMAFormatText() const;
    QString ACMFormatText() const;

    // --- part of each source to convert, in percent of its length
    double StartPercent() const { return m_start; }
    void setStartPercent(double v) { m_start = v; }
    double EndPercent() const { return m_end; }
    void setEndPercent(double v) { m_end = v; }

    // True: the server stays up between conversions. False: it leaves after each one.
    bool BatchMode() const { return m_batch; }
    void setBatchMode(bool on);

    void PrepareConverter();               // starts the server now rather than at the first encode
    void SetBlockInterval(int ms);         // time between ConvertBlock events (20 ms at least)
    // 1: write the destination in place; 2 (default): write beside it and replace it
    // only when the conversion succeeded, so a failure never destroys an older file.
    void SetConverterOption(int option);
    // The next conversion writes into part, a new file the caller made beside the
    // destination (platform::FileReplacement), and leaves it there when done: the
    // caller adds to it and puts it in place. Only that one conversion.
    void setOutputPart(const QString &part);

    // --- not in the object's original face: tests and diagnostics
    void setServerPath(const QString &path) { m_serverPath = path; }
    QString serverPath() const;
    void setServerTimeout(int ms) { m_timeoutMs = ms; }  // time without headway that counts as a hang (default 15 s)
    qint64 serverProcessId() const;
    bool isConverting() const { return m_busy; }
    QString lastErrorText() const { return m_lastError; }
    // What the last conversion that succeeded left out (conv::leftOut), or nothing.
    QString lastNote() const { return m_lastNote; }

    // The 34 WMA profiles: rate, bit rate and channels.
    using WmaProfile = conv::WmaProfile;
    static WmaProfile wmaProfile(int index);
    static int wmaProfileCount();

    // Whether MP2 at that frequency (8000 and 11025 Hz: as 16000) carries the bit rate.
    static bool mp2Carries(int frequency, int kbps, int channels);

    // The wave format that EncodeACM writes with the current sample file, as far as
    // it is known here: PCM at the PCM format until ACMFormatRead has come.
    conv::OutputSpec acmSpec() const;

signals:
    void ConvertBlock(int Percent);
    void Error(int Code);
    // Not in the object's original face: the running conversion makes headway (its
    // worker covers new ground), whatever its percentage (a step held at 0 % by a slow
    // open is not stalled).
    void Working();
    // The sample file given to SetACMSampleFile has been read (aside: it may be a
    // share that does not answer); acmSpec and ACMFormatText say what it names.
    void ACMFormatRead();

private:
    void start(const conv::OutputSpec &spec, const QString &src, const QString &dst, const QString &formatSample = {});
    bool ensureServer();
    void stopServer();
    void onReadyRead();
    void onFinished();
    void onWatchdog();
    void endJob();
    void raise(int code, const QString &text);

    std::shared_ptr<MP3EncoderSettings> m_mp3;
    ConverterTagSet m_tags;
    // stored formats
    QString m_acmSample;
    struct SampleRead;
    std::shared_ptr<SampleRead> m_sampleRead;   // the read of m_acmSample under way
    std::optional<conv::OutputSpec> m_acmFormat;  // what the sample names, once read and usable
    void dropSampleRead();
    int m_pcmRate = 44100, m_pcmCh = 2, m_pcmBits = 16;
    int m_rawRate = 44100, m_rawCh = 2, m_rawBits = 16;
    int m_alawRate = 44100, m_alawCh = 2, m_ulawRate = 44100, m_ulawCh = 2;
    int m_adpcmRate = 44100, m_adpcmCh = 2;
    int m_mp2Rate = 44100, m_mp2Kbps = 320, m_mp2Ch = 2;
    int m_wmaRate = 44100, m_wmaKbps = 128, m_wmaCh = 2;
    int m_oggRate = 44100, m_oggCh = 2, m_oggKbps = 128, m_oggMin = 0, m_oggMax = 0, m_oggQuality = -1;
    int m_g723Bits = 3, m_g726Bits = 4;
    int m_aifcType = 1, m_aifcRate = 44100, m_aifcCh = 2, m_aifcBits = 16;

    double m_start = 0, m_end = 100;
    bool m_batch = true;
    int m_interval = 500;
    int m_option = 2;

    QString m_serverPath;
    QProcess *m_proc = nullptr;
    QTimer *m_watchdog = nullptr;
    QElapsedTimer m_lastHeard;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_aborting = false;
    int m_lastPercent = -1;
    int m_highestPercent = -1;   // of the running job: a percentage heard as headway passes it
    int m_timeoutMs = 15000;
    qint64 m_jobId = 0;   // the running job's number, in every word the server says of it
    QString m_lastError;
    QString m_lastNote;
    // The new file the running job writes, put in place when it is done; none
    // when the caller gave its own part or the destination is written directly.
    std::unique_ptr<platform::FileReplacement> m_output;
    QString m_givenPart;
    void dropPartFile();
};
