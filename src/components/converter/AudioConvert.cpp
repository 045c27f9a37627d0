/*
 * Turns the chosen format settings into an OutputSpec and has a separate converter process do the
 * work. The Encode calls end in start(), which sends one job as a line of JSON to the process's
 * standard input; onReadyRead() takes the JSON lines that come back and raises the matching
 * signals. One run is allowed at a time, marked by m_busy and numbered by m_jobId. A run ends
 * through a "done" or "error" event, the process exiting, or the watchdog killing it, and each of
 * these calls endJob() before the outcome is signalled. The format texts are built from the same
 * settings the Encode calls use.
 */
#include "converter/AudioConvert.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include "platform/OwnFiles.h"
#include "platform/RunRecord.h"
#include "converter/SourceChecks.h"

#include <mutex>
#include <thread>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

using conv::OutKind;
using conv::OutputSpec;

// ---------------------------------------------------------------- MP3 settings

void MP3EncoderSettings::SetPreset(int preset)
{
    // A vbr of -1 is constant bit rate, the way MP3FormatText() reads it. With VBR, kbps is the
    // lower bound and maxKbps the upper one.
    struct P { int rate, kbps, channels, mode, vbr, vbrq, maxKbps; };
    static const P presets[11] = {
        {11025, 16, 1, 0, -1, 4, 32},    // Phone
        {11025, 24, 1, 0, -1, 4, 48},    // SW
        {22050, 32, 1, 0, -1, 4, 64},    // AM
        {32000, 96, 2, 2, -1, 4, 128},   // FM
        {32000, 56, 1, 0, -1, 4, 96},    // Voice
        {44100, 112, 2, 2, -1, 4, 160},  // Radio
        {44100, 128, 2, 2, -1, 4, 192},  // Tape
        {44100, 160, 2, 2, -1, 4, 224},  // Hi Fi
        {44100, 192, 2, 2, -1, 4, 256},  // CD
        {48000, 256, 2, 1, -1, 4, 320},  // Studio
        {44100, 96, 2, 2, 3, 3, 224},    // R3 Mix: VBR between 96 and 224 kbit/s
    };
    // Presets count from 1, so 7 picks presets[6]: 44100 Hz, 128 kbit/s. A number outside 1 to 11
    // leaves the settings as they were, and settings without a column here, such as
    // EncoderQuality, keep their values in any case.
    if (preset < 1 || preset > 11) return;
    const P &p = presets[preset - 1];
    EncoderSampleRate = p.rate;
    EncoderBitrate = p.kbps;
    EncoderChannels = p.channels;
    EncoderChannelMode = p.mode;
    VBRMethod = p.vbr;
    EncoderVBRQuality = p.vbrq;
    EncoderMaxBitrate = p.maxKbps;
}

conv::Mp3Options MP3EncoderSettings::toOptions() const
{
    conv::Mp3Options o;
    o.bitrate = EncoderBitrate;
    o.maxBitrate = EncoderMaxBitrate;
    o.sampleRate = EncoderSampleRate;
    // Mono needs an exact 1; 0 or 6 would both be sent as stereo.
    o.channels = EncoderChannels == 1 ? 1 : 2;
    o.channelMode = EncoderChannelMode;
    o.quality = EncoderQuality;
    o.vbrMethod = VBRMethod;
    o.vbrQuality = EncoderVBRQuality;
    o.abrBitrate = ABRBitrate;
    o.writeVbrHeader = WriteVBRHeader;
    o.enforceMinBitrate = EnforceMinBitrate;
    o.errorProtection = ErrorProtection;
    o.strictIso = StrictISOCompliance;
    o.blockType = BlockType;
    o.shortBlocks = ShortBlocks;
    o.bitReservoir = BitReservoir;
    o.athControl = ATHControl;
    o.emphasis = Emphasis;
    return o;
}

conv::Tags ConverterTagSet::toTags() const
{
    conv::Tags t;
    t.title = ConverterTitle.toStdString();
    t.artist = ConverterArtist.toStdString();
    t.album = ConverterAlbum.toStdString();
    t.comment = ConverterComment.toStdString();
    // A genre given as text wins; the index is looked up only when the text is empty.
    t.genre = !ConverterGenre.isEmpty() ? ConverterGenre.toStdString() : conv::genreName(ConverterGenreIndex);
    t.year = ConverterYear;
    t.track = ConverterTrackNumber;
    return t;
}

// ---------------------------------------------------------------- texts

namespace {

QString chText(int ch) { return ch == 1 ? "mono" : ch == 2 ? "stereo" : QString("%1 channels").arg(ch); }

QString hz(int rate) { return QString("%1 Hz").arg(rate); }


// Kinds with a fixed sample width leave bits at the default 16, and describe() writes their true
// width into the text itself.
OutputSpec spec(OutKind kind, int rate, int channels, int bits = 16)
{
    OutputSpec o;
    o.kind = kind, o.rate = rate, o.channels = channels, o.bits = bits;
    return o;
}

// Covers the WAV kinds only. Any other kind gives a null string, so a caller that may hold one has
// to handle it first, as ACMFormatText() does for Dsp.
QString describe(const OutputSpec &o)
{
    switch (o.kind) {
    case OutKind::WavPcm: return QString("PCM, %1, %2 bit, %3").arg(hz(o.rate)).arg(o.bits).arg(chText(o.channels));
    case OutKind::WavFloat: return QString("IEEE float, %1, %2 bit, %3").arg(hz(o.rate)).arg(o.bits).arg(chText(o.channels));
    case OutKind::WavMulaw: return QString("CCITT u-Law, %1, 8 bit, %2").arg(hz(o.rate), chText(o.channels));
    case OutKind::WavAlaw: return QString("CCITT A-Law, %1, 8 bit, %2").arg(hz(o.rate), chText(o.channels));
    case OutKind::WavImaAdpcm: return QString("IMA ADPCM, %1, 4 bit, %2").arg(hz(o.rate), chText(o.channels));
    case OutKind::WavMsAdpcm: return QString("Microsoft ADPCM, %1, 4 bit, %2").arg(hz(o.rate), chText(o.channels));
    case OutKind::WavGsm: return QString("GSM 6.10, 8000 Hz, mono");
    default: return {};
    }
}

} // namespace

AudioConverter::WmaProfile AudioConverter::wmaProfile(int index)
{
    // Clamped to the first or last profile, so -5 gives profile 0 and 50 gives profile 33.
    // SetWMAProfile() ignores such numbers instead.
    return conv::wmaProfiles()[size_t(qBound(0, index, 33))];
}

int AudioConverter::wmaProfileCount() { return 34; }

// ---------------------------------------------------------------- object

AudioConverter::AudioConverter(QObject *parent)
    : QObject(parent), m_mp3(std::make_shared<MP3EncoderSettings>()), m_watchdog(new QTimer(this))
{
    // The limits in onWatchdog() are looked at four times a second, so an abort with a limit of
    // 1000 ms is noticed at about 1250 ms at the latest while the event loop runs.
    m_watchdog->setInterval(250);
    connect(m_watchdog, &QTimer::timeout, this, &AudioConverter::onWatchdog);
}

AudioConverter::~AudioConverter()
{
    // The reader thread is cut loose first, since it is detached and may outlive this object.
    // stopServer() then drops the part file if a run was still going.
    dropSampleRead();
    stopServer();
}

// A read of the sample file on a thread of its own, never joined: the file may be a
// share that does not answer. It hands its result over while the owner is there.
struct AudioConverter::SampleRead {
    // Guards owner. The struct is held by shared_ptr from both sides, so the lock and the pointer
    // stay valid for the thread after the converter is gone.
    std::mutex lock;
    AudioConverter *owner = nullptr;
};

void AudioConverter::dropSampleRead()
{
    if (m_sampleRead) {
        // Once this lock is held, the thread has either queued its result already or will find
        // owner null and leave. The wait is short because the thread does not hold the lock while
        // it reads the file.
        std::lock_guard<std::mutex> g(m_sampleRead->lock);
        m_sampleRead->owner = nullptr;
    }
    m_sampleRead.reset();
}

void AudioConverter::SetACMSampleFile(const QString &path)
{
    // The earlier read and its format are dropped first, so the old file's answer can't be taken
    // for the new one's. An empty path stops there, and acmSpec() goes back to the PCM settings.
    dropSampleRead();
    m_acmSample = path;
    m_acmFormat.reset();
    if (path.isEmpty()) return;
    auto read = std::make_shared<SampleRead>();
    read->owner = this;
    m_sampleRead = read;
    // The thread gets its own copy of the path and a share of the SampleRead; it reaches the
    // converter only through owner, under the lock.
    std::thread([read, file = path.toStdString()]() {
        OutputSpec named;
        const bool usable = conv::wavSampleFormat(file, named);
        // Taken after the slow file read, and held while the call is queued so that the converter
        // can't be destroyed between the check and the use.
        std::lock_guard<std::mutex> g(read->lock);
        if (!read->owner) return;
        // Queued to the owner: dropped with it when it goes first.
        QMetaObject::invokeMethod(read->owner, [read, usable, named]() {
            AudioConverter *self = read->owner;
            // Runs on the owner's thread. If another sample was set after this was queued,
            // m_sampleRead no longer points to this read and the late result is thrown away.
            if (!self || self->m_sampleRead != read) return;
            self->m_sampleRead.reset();
            // An unusable sample leaves m_acmFormat empty, but ACMFormatRead is raised all the
            // same, so a listener learns that the read is over.
            if (usable) self->m_acmFormat = named;
            emit self->ACMFormatRead();
        }, Qt::QueuedConnection);
    }).detach();
}
// The setters only store values; each Encode call builds its spec afresh, so a change made during
// a run counts from the next one.
void AudioConverter::SetPCMFormat(int f, int c, int b) { m_pcmRate = f, m_pcmCh = c, m_pcmBits = b; }
void AudioConverter::SetRAWFormat(int, int f, int c, int b) { m_rawRate = f, m_rawCh = c, m_rawBits = b; }
void AudioConverter::SetALAWFormat(int f, int c) { m_alawRate = f, m_alawCh = c; }
void AudioConverter::SetULAWFormat(int f, int c) { m_ulawRate = f, m_ulawCh = c; }
void AudioConverter::SetADPCMFormat(int f, int c) { m_adpcmRate = f, m_adpcmCh = c; }
void AudioConverter::SetGSMFormat(int) {}  // GSM 6.10 is 8000 Hz mono by definition
void AudioConverter::SetVOXFormat(int) {}  // 8000 Hz mono: the rate a VOX file is read at
// Layer II has no 8000 or 11025 Hz and a bit-rate table per rate: the nearest pair it
// carries is kept, and the format text says which.
void AudioConverter::SetMP2Format(int f, int k, int c)
{
    m_mp2Ch = c == 1 ? 1 : 2;
    // The rate is settled before the bit rate, because mp2Bitrate() chooses for the rate and
    // channel count that are really kept.
    m_mp2Rate = conv::mp2Rate(f);
    m_mp2Kbps = conv::mp2Bitrate(m_mp2Rate, k, m_mp2Ch);
}
bool AudioConverter::mp2Carries(int frequency, int kbps, int channels)
{
    // The rate is first moved to one Layer II has, as SetMP2Format() does, so the answer is about
    // the pair at that rate, not at the raw frequency.
    return conv::mp2PairValid(conv::mp2Rate(frequency), kbps, channels == 1 ? 1 : 2);
}
void AudioConverter::SetWMAFormat(int f, int k, int c) { m_wmaRate = f, m_wmaKbps = k, m_wmaCh = c; }
void AudioConverter::SetOggFormat(int f, int c, int k, int lo, int hi, int q)
{
    m_oggRate = f, m_oggCh = c, m_oggKbps = k, m_oggMin = lo, m_oggMax = hi, m_oggQuality = q;
}
void AudioConverter::SetWMAProfile(int profile)
{
    if (profile < 0 || profile > 33) return;
    const WmaProfile &p = conv::wmaProfiles()[size_t(profile)];
    m_wmaRate = p.rate, m_wmaKbps = p.kbps, m_wmaCh = p.channels;
}
void AudioConverter::SetG721Format(int) {}  // G.721 is 8000 Hz, 32 kbit/s
// 5 bits are kept; any other number, 4 included, becomes 3.
void AudioConverter::SetG723Format(int, int bits) { m_g723Bits = bits == 5 ? 5 : 3; }
// Held to 2 to 5 bits per sample, which is 16 to 40 kbit/s at 8000 samples a second.
void AudioConverter::SetG726Format(int, int bits) { m_g726Bits = qBound(2, bits, 5); }
void AudioConverter::SetAIFCFormat(int type, int f, int c, int b)
{
    m_aifcType = type, m_aifcRate = f, m_aifcCh = c, m_aifcBits = b;
}

conv::OutputSpec AudioConverter::acmSpec() const
{
    // Without a usable sample format this falls back to the PCM rate and channels. m_pcmBits is
    // not passed, so the width is spec()'s 16 bits.
    return m_acmFormat ? *m_acmFormat : spec(OutKind::WavPcm, m_pcmRate, m_pcmCh);
}

void AudioConverter::EncodeGSM(const QString &s, const QString &d) { start(spec(OutKind::WavGsm, 8000, 1), s, d); }
void AudioConverter::DecodeToPCM(const QString &s, const QString &d)
{
    start(spec(OutKind::WavPcm, m_pcmRate, m_pcmCh, m_pcmBits), s, d);
}
// The server reads the sample's format: the file may be a share that does not answer.
void AudioConverter::EncodeACM(const QString &s, const QString &d)
{
    // The sample's path goes along in the job, so the run does not wait for the reader thread or
    // depend on m_acmFormat, which serves the format text.
    start(spec(OutKind::WavPcm, m_pcmRate, m_pcmCh), s, d, m_acmSample);
}
void AudioConverter::EncodeMP3(const QString &s, const QString &d)
{
    // The zeros are placeholders in the general fields; the MP3 rate and channels travel in o.mp3.
    OutputSpec o = spec(OutKind::Mp3, 0, 0);
    o.mp3 = m_mp3->toOptions();
    start(o, s, d);
}
void AudioConverter::EncodeADPCM(const QString &s, const QString &d)
{
    start(spec(OutKind::WavImaAdpcm, m_adpcmRate, m_adpcmCh), s, d);
}
void AudioConverter::EncodeDSP(const QString &s, const QString &d) { start(spec(OutKind::Dsp, 8000, 1), s, d); }
void AudioConverter::EncodeALAW(const QString &s, const QString &d) { start(spec(OutKind::WavAlaw, m_alawRate, m_alawCh), s, d); }
void AudioConverter::EncodeULAW(const QString &s, const QString &d) { start(spec(OutKind::WavMulaw, m_ulawRate, m_ulawCh), s, d); }
void AudioConverter::EncodeRAW(const QString &s, const QString &d)
{
    start(spec(OutKind::RawPcm, m_rawRate, m_rawCh, m_rawBits), s, d);
}
void AudioConverter::EncodeVOX(const QString &s, const QString &d) { start(spec(OutKind::Vox, 8000, 1), s, d); }
// G.721, G.723 (not G.723.1) and G.726 are all G.726 ADPCM at 8000 Hz, by bits per sample.
void AudioConverter::EncodeG726(const QString &s, const QString &d) { start(spec(OutKind::G726, 8000, 1, m_g726Bits), s, d); }
void AudioConverter::EncodeG723(const QString &s, const QString &d) { start(spec(OutKind::G726, 8000, 1, m_g723Bits), s, d); }
// Four bits at 8000 samples a second give the 32 kbit/s of G.721, so the width is fixed here and
// not taken from m_g726Bits.
void AudioConverter::EncodeG721(const QString &s, const QString &d) { start(spec(OutKind::G726, 8000, 1, 4), s, d); }
void AudioConverter::EncodeOgg(const QString &s, const QString &d)
{
    OutputSpec o = spec(OutKind::Ogg, m_oggRate, m_oggCh);
    // Bit rates and quality are all sent together; OggFormatText() shows which of them is named
    // first when several are set.
    o.bitrate = m_oggKbps, o.minBitrate = m_oggMin, o.maxBitrate = m_oggMax, o.quality = m_oggQuality;
    start(o, s, d);
}
void AudioConverter::EncodeWMA(const QString &s, const QString &d)
{
    OutputSpec o = spec(OutKind::Wma, m_wmaRate, m_wmaCh);
    o.bitrate = m_wmaKbps;
    start(o, s, d);
}
void AudioConverter::EncodeMP2(const QString &s, const QString &d)
{
    OutputSpec o = spec(OutKind::Mp2, m_mp2Rate, m_mp2Ch);
    o.bitrate = m_mp2Kbps;
    start(o, s, d);
}
void AudioConverter::EncodeAIFC(const QString &s, const QString &d)
{
    OutputSpec o = spec(OutKind::Aifc, m_aifcRate, m_aifcCh, m_aifcBits);
    o.aifcType = m_aifcType;
    start(o, s, d);
}

// ---------------------------------------------------------------- texts

QString AudioConverter::ADPCMFormatText() const
{
    return describe(spec(OutKind::WavImaAdpcm, m_adpcmRate, m_adpcmCh));
}
QString AudioConverter::GSMFormatText() const { return describe(spec(OutKind::WavGsm, 8000, 1)); }
QString AudioConverter::DSPFormatText() const
{
#ifdef WL_HAVE_TRUESPEECH
    return "TrueSpeech, 8000 Hz, mono, 8.5 kbit/s";
#else
    return "TrueSpeech, 8000 Hz, mono (not available)";
#endif
}
QString AudioConverter::VOXFormatText() const
{
    return QString("Dialogic ADPCM, %1, 4 bit, mono").arg(hz(8000));
}
QString AudioConverter::ULAWFormatText() const { return describe(spec(OutKind::WavMulaw, m_ulawRate, m_ulawCh)); }
QString AudioConverter::ALAWFormatText() const { return describe(spec(OutKind::WavAlaw, m_alawRate, m_alawCh)); }
QString AudioConverter::MP2FormatText() const
{
    return QString("MPEG Layer-2, %1 kbit/s, %2, %3").arg(m_mp2Kbps).arg(hz(m_mp2Rate), chText(m_mp2Ch));
}
QString AudioConverter::G721FormatText() const { return "G.721 ADPCM, 8000 Hz, 4 bit (32 kbit/s), mono"; }
QString AudioConverter::G723FormatText() const
{
    // 8000 samples a second times the bits, in kbit/s: 3 bits give 24 and 5 bits give 40.
    return QString("G.723 ADPCM, 8000 Hz, %1 bit (%2 kbit/s), mono").arg(m_g723Bits).arg(m_g723Bits * 8);
}
QString AudioConverter::G726FormatText() const
{
    return QString("G.726 ADPCM, 8000 Hz, %1 bit (%2 kbit/s), mono").arg(m_g726Bits).arg(m_g726Bits * 8);
}
QString AudioConverter::AIFCFormatText() const
{
    // The empty first name makes the AIFC type its own index, as types count from 1; type 2 reads
    // "A-Law". Outside 1 to 6 the text says "unknown".
    static const char *names[] = {"", "PCM", "A-Law", "u-Law", "GSM 6.10", "IMA ADPCM", "MS ADPCM"};
    const QString type = m_aifcType >= 1 && m_aifcType <= 6 ? names[m_aifcType] : "unknown";
    // GSM 6.10 has one rate and channel count, so the stored AIFC values are left out of its text.
    if (m_aifcType == 4) return "AIFC, GSM 6.10, 8000 Hz, mono";
    return QString("AIFC, %1, %2, %3 bit, %4").arg(type, hz(m_aifcRate)).arg(m_aifcBits).arg(chText(m_aifcCh));
}
QString AudioConverter::RAWFormatText() const
{
    return QString("PCM raw, %1, %2 bit, %3").arg(hz(m_rawRate)).arg(m_rawBits).arg(chText(m_rawCh));
}
QString AudioConverter::PCMFormatText() const
{
    return describe(spec(OutKind::WavPcm, m_pcmRate, m_pcmCh, m_pcmBits));
}
QString AudioConverter::MP3FormatText() const
{
    const MP3EncoderSettings &s = *m_mp3;
    static const char *modes[] = {"mono", "stereo", "joint stereo", "forced joint stereo", "dual channel"};
    // One channel reads "mono" whatever the mode says; otherwise the mode is clamped to 0 to 4 to
    // stay inside the table.
    const QString mode = s.EncoderChannels == 1 ? "mono" : modes[qBound(0, s.EncoderChannelMode, 4)];
    QString rate;
    // -1 is constant and 4 average bit rate; any other method is shown as VBR. Preset 11 reads
    // "VBR quality 3, 96-224 kbit/s".
    switch (s.VBRMethod) {
    case -1: rate = QString("%1 kbit/s CBR").arg(s.EncoderBitrate); break;
    case 4: rate = QString("%1 kbit/s ABR").arg(s.ABRBitrate); break;
    default:
        rate = QString("VBR quality %1, %2-%3 kbit/s").arg(s.EncoderVBRQuality).arg(s.EncoderBitrate).arg(s.EncoderMaxBitrate);
    }
    return QString("MPEG Layer-3, %1, %2, %3").arg(rate, hz(s.EncoderSampleRate), mode);
}
QString AudioConverter::OggFormatText() const
{
    QString rate;
    // Quality is kept in hundredths, so 450 shows as 4.5. Zero is a real quality and hides the bit
    // rates; a negative value means the bit rates are shown.
    if (m_oggQuality >= 0) rate = QString("quality %1").arg(m_oggQuality / 100.0);
    else if (m_oggMin > 0 || m_oggMax > 0)
        rate = QString("%1 kbit/s (min %2, max %3)").arg(m_oggKbps).arg(m_oggMin).arg(m_oggMax);
    else rate = QString("%1 kbit/s").arg(m_oggKbps);
    return QString("Ogg Vorbis, %1, %2, %3").arg(rate, hz(m_oggRate), chText(m_oggCh));
}
QString AudioConverter::WMAFormatText() const
{
    // An empty text means the libavcodec in use has no WMA 2 encoder.
    if (!avcodec_find_encoder(AV_CODEC_ID_WMAV2)) return {};
    return QString("Windows Media Audio 2, %1 kbit/s, %2, %3").arg(m_wmaKbps).arg(hz(m_wmaRate), chText(m_wmaCh));
}
QString AudioConverter::ACMFormatText() const
{
    const OutputSpec o = acmSpec();
    return o.kind == OutKind::Dsp ? DSPFormatText() : describe(o);
}

// ---------------------------------------------------------------- server

void AudioConverter::setBatchMode(bool on)
{
    m_batch = on;
    // Turning batch mode off in the middle of a run leaves the server alone; onReadyRead() stops
    // it once that run has ended.
    if (!on && !m_busy) stopServer();
}

// Starts the server ahead of the first run. A failure raises no signal here, only sets
// m_lastError; start() tries again and reports it.
void AudioConverter::PrepareConverter() { ensureServer(); }
void AudioConverter::SetBlockInterval(int ms) { m_interval = qMax(20, ms); }
// Option 1 turns replaceOnSuccess off in start(); every other number is stored as 2, which leaves
// it on.
void AudioConverter::SetConverterOption(int option) { m_option = option == 1 ? 1 : 2; }

QString AudioConverter::serverPath() const
{
    // The first match wins: a path set on this object, an executable beside the program, the
    // environment variable, then the bare name, which QProcess looks up in PATH.
    if (!m_serverPath.isEmpty()) return m_serverPath;
    const QString beside = QCoreApplication::applicationDirPath() + "/wavelorn-converter";
    if (QFileInfo(beside).isExecutable()) return beside;
    const QString env = qEnvironmentVariable("WAVELORN_CONVERTER");
    if (!env.isEmpty()) return env;
    return "wavelorn-converter";
}

qint64 AudioConverter::serverProcessId() const { return m_proc ? m_proc->processId() : 0; }

bool AudioConverter::ensureServer()
{
    // A process object that is no longer running is cleared away by stopServer() before a new one
    // is made.
    if (m_proc && m_proc->state() == QProcess::Running) return true;
    stopServer();
    m_proc = new QProcess(this);
    m_proc->setProgram(serverPath());
    m_proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The files the server makes are named in a record of its own, beside this run's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited value would name somebody else's folder, so it is removed when this run has
    // none.
    const std::string records = platform::runrecord::folder();
    if (records.empty())
        env.remove(QStringLiteral("WAVELORN_RUN_RECORDS"));
    else
        env.insert(QStringLiteral("WAVELORN_RUN_RECORDS"), QFile::decodeName(QByteArray::fromStdString(records)));
    m_proc->setProcessEnvironment(env);
    connect(m_proc, &QProcess::readyReadStandardOutput, this, &AudioConverter::onReadyRead);
    connect(m_proc, &QProcess::finished, this, &AudioConverter::onFinished);
    // Half a line left by the previous server would otherwise be glued to the first line of this
    // one.
    m_buffer.clear();
    m_proc->start();
    // Blocks the calling thread for up to 5 seconds. The error text is taken before the process
    // object is deleted.
    if (!m_proc->waitForStarted(5000)) {
        m_lastError = "cannot start the converter server " + serverPath() + ": " + m_proc->errorString();
        m_proc->disconnect(this);
        delete m_proc;
        m_proc = nullptr;
        return false;
    }
    return true;
}

void AudioConverter::stopServer()
{
    if (!m_proc) return;
    QProcess *p = m_proc;
    // Cleared and disconnected before the wait, so that onFinished() does not report an intended
    // exit as a failure.
    m_proc = nullptr;
    p->disconnect(this);
    if (p->state() != QProcess::NotRunning) {
        p->write("{\"cmd\":\"quit\"}\n");
        p->closeWriteChannel();
        // Asked to quit first, killed if that takes too long. In the middle of a run it gets only
        // 300 ms, since its output is thrown away anyway; an idle server gets 2 seconds.
        if (!p->waitForFinished(m_busy ? 300 : 2000)) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
    delete p;
    // Comes after the process has ended or been killed, so that it is not still writing to the
    // file being dropped.
    if (m_busy) dropPartFile();
}

void AudioConverter::start(const OutputSpec &spec, const QString &src, const QString &dst, const QString &formatSample)
{
    if (m_busy) {
        // A part file named for this call must not linger and be picked up by a later one, so each
        // refusal forgets it.
        m_givenPart.clear();
        raise(conv::Busy, "a conversion is already running");
        return;
    }
    if (!ensureServer()) {
        m_givenPart.clear();
        raise(conv::ServerFailed, m_lastError);
        return;
    }
    conv::Job job;
    job.src = src.toStdString();
    job.dst = dst.toStdString();
    job.out = spec;
    job.formatSample = formatSample.toStdString();
    job.tags = m_tags.toTags();
    job.startPercent = m_start;
    job.endPercent = m_end;
    job.intervalMs = m_interval;
    job.replaceOnSuccess = m_option != 1;
    m_output.reset();
    if (!m_givenPart.isEmpty()) {
        // The caller's own new file: it finishes it and puts it in place itself.
        job.part = QFile::encodeName(m_givenPart).toStdString();
        m_givenPart.clear();
    } else if (job.replaceOnSuccess) {
        // Made here rather than in the server, so that a server that dies leaves nothing.
        m_output = std::make_unique<platform::FileReplacement>(
            QFile::encodeName(QFileInfo(QString::fromStdString(conv::destinationPath(job))).absoluteFilePath()).toStdString());
        // Created and closed at once: the server writes through the path in job.part, while
        // m_output keeps the file's ownership until commit() or reset().
        if (!m_output->create() || !m_output->close()) {
            const std::string why = m_output->reason();
            m_output.reset();
            raise(conv::OutputNotWritable, QStringLiteral("cannot create the output: ") + QString::fromLocal8Bit(why.c_str()));
            return;
        }
        job.part = m_output->partPath();
    }
    // Each run gets a new number, which lets onReadyRead() tell its events from late ones of the
    // run before.
    QJsonObject cmd{{"cmd", "convert"}, {"id", ++m_jobId}, {"job", conv::toJson(job)}};
    m_proc->write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
    m_busy = true;
    m_aborting = false;
    m_lastNote.clear();
    // Below any real percentage, so that a first report of 0 is both signalled and counted as
    // headway.
    m_lastPercent = -1;
    m_highestPercent = -1;
    m_lastHeard.restart();
    m_watchdog->start();
}

void AudioConverter::AbortConversion()
{
    // A repeated abort is ignored, so calling it again cannot push back the limit that restarts
    // below. The run stays busy until an end event arrives, the process exits or the watchdog
    // steps in.
    if (!m_busy || m_aborting || !m_proc) return;
    m_aborting = true;
    m_proc->write("{\"cmd\":\"abort\"}\n");
    m_lastHeard.restart();
}

// Good for one start() call, which clears it whether the run begins or is refused.
void AudioConverter::setOutputPart(const QString &part) { m_givenPart = part; }

// What a run that failed, was stopped or lost its server wrote goes.
void AudioConverter::dropPartFile() { m_output.reset(); }

// Called before the outcome is signalled, so a handler finds the run already over. The part file
// is not touched here: a "done" still has to commit it.
void AudioConverter::endJob()
{
    m_busy = false;
    m_aborting = false;
    m_watchdog->stop();
}

void AudioConverter::raise(int code, const QString &text)
{
    // The text is stored at once but the signal is queued, so a caller gets back from its Encode
    // call before Error reaches it.
    m_lastError = text;
    QMetaObject::invokeMethod(this, [this, code]() { emit Error(code); }, Qt::QueuedConnection);
}

void AudioConverter::onReadyRead()
{
    if (!m_proc) return;
    m_buffer += m_proc->readAllStandardOutput();
    int nl;
    // Output arrives in pieces of any size. Only whole lines are taken; an unfinished one waits in
    // m_buffer for the next read.
    while ((nl = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(nl);
        m_buffer.remove(0, nl + 1);
        // A line that is not a JSON object gives an empty one, which matches none of the event
        // names below.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        const QString ev = o["event"].toString();
        // A word of an earlier run (sent as it ended) is none of this one's.
        if (o.contains("job") && (!m_busy || o["job"].toInteger() != m_jobId)) continue;
        // Heard: what shows headway. A percentage no higher than the run has reached
        // shows none (a run going round on the spot may still say it, or go back and
        // forth over the same part), and work on a run being aborted does not put off
        // its end.
        const bool still = ev == "progress" && qBound(0, o["percent"].toInt(), 99) <= m_highestPercent;
        // Raised only after the comparison above. With 40 reached, a report of 40 or 35 leaves the
        // watchdog's clock running, and 41 restarts it.
        if (ev == "progress")
            m_highestPercent = qMax(m_highestPercent, qBound(0, o["percent"].toInt(), 99));
        if (!still && (ev != "working" || !m_aborting))
            m_lastHeard.restart();
        // The server's record of its new files cannot be written: said as the program's own.
        if (ev == "no-record") {
            // Handled before the m_busy check, so it is passed on even between runs; EIO stands in
            // when no error number was sent.
            platform::runrecord::failed(o["error"].toInt(EIO));
            continue;
        }
        if (!m_busy) continue;  // late words of an ended run
        if (ev == "working") {
            if (!m_aborting) emit Working();
        } else if (ev == "progress") {
            // Capped at 99, because 100 is kept for a run whose output is in place.
            const int pct = qBound(0, o["percent"].toInt(), 99);
            // Compared for difference, not for growth, so a percentage that falls back is
            // signalled too.
            if (pct != m_lastPercent) {
                m_lastPercent = pct;
                emit ConvertBlock(pct);
            }
        } else if (ev == "done") {
            endJob();
            m_lastNote = o["note"].toString();
            // m_output is null when the caller gave its own part file or replacing is off; then
            // there is nothing to commit and the run counts as a success. A failed commit turns a
            // finished conversion into an Error, with the reason read before the reset.
            if (m_output && !m_output->commit()) {
                m_lastError = QStringLiteral("cannot put the output in place: ")
                              + QString::fromLocal8Bit(m_output->reason().c_str());
                m_output.reset();
                emit Error(conv::OutputNotWritable);
            } else {
                m_output.reset();
                emit ConvertBlock(100);
            }
            if (!m_batch) stopServer();
        } else if (ev == "error") {
            endJob();
            dropPartFile();
            m_lastError = o["message"].toString();
            // A missing code is reported as ServerFailed.
            emit Error(o["code"].toInt(conv::ServerFailed));
            if (!m_batch) stopServer();
        }
    }
}

void AudioConverter::onFinished()
{
    // Kept because endJob() clears it. A server that exits between runs raises nothing, and the
    // next start() launches another.
    const bool wasBusy = m_busy;
    if (m_proc) {
        m_proc->disconnect(this);
        // The process is the sender of the signal being handled, so it is deleted later from the
        // event loop.
        m_proc->deleteLater();
        m_proc = nullptr;
    }
    if (wasBusy) {
        endJob();
        dropPartFile();
        m_lastError = "the converter server stopped during the conversion";
        emit Error(conv::ServerFailed);
    }
}

void AudioConverter::onWatchdog()
{
    if (!m_busy) {
        m_watchdog->stop();
        return;
    }
    // An abort must end the run within a fraction of a second; a server that says
    // nothing for the timeout is taken as hung. Either way a fresh one serves the next step.
    const bool abortLate = m_aborting && m_lastHeard.elapsed() > 1000;
    // Measured from the last headway, not from the start, so a long run that keeps advancing is
    // not cut off.
    const bool hung = m_lastHeard.elapsed() > m_timeoutMs;
    if (!abortLate && !hung) return;
    // Read before endJob() clears it; the text and the code below depend on it.
    const bool aborting = m_aborting;
    endJob();
    if (m_proc) {
        QProcess *p = m_proc;
        m_proc = nullptr;
        // Without this, the kill would also reach onFinished(), which handles an exit nobody asked
        // for.
        p->disconnect(this);
        p->kill();
        p->waitForFinished(2000);
        delete p;
    }
    // Waits until the server has been killed, as a living one could still be writing to the file.
    dropPartFile();
    m_lastError = aborting ? "the conversion was aborted" : "the converter server stopped answering";
    // A server that hangs while an abort is pending counts as Aborted, since the caller wanted the
    // run to end.
    emit Error(aborting ? conv::Aborted : conv::ServerFailed);
}
