/*
 * Sets the recorder up, tears it down and runs its conversions. ConvertFile either loads the
 * source into the sound in memory or joins ConvertFileKeepFormat in startRun, which checks the
 * request, turns the target's settings into a conv::Job and hands that to a worker. The worker
 * fills a shared result, which finishRun, back on the recorder's side, turns into the stored texts
 * and ConversionDone. StopConversion reaches the same finishRun with conv::Aborted, and m_running
 * lets just one of the two report the end.
 */
#include "recorder/SoundRecorder.h"
#include "recorder/RecorderBands.h"
#include "recorder/RecorderWaveform.h"
#include "recorder/AacParameters.h"

#include <QFileInfo>
#include <utility>

namespace {

// Set once the thread of a run has let go of the run (its work goes with it),
// whether it ran to its end, gave up or never started.
struct EndMark {
    explicit EndMark(std::shared_ptr<std::atomic<bool>> flag) : flag(std::move(flag)) {}
    // A copy would set the flag when it died, while the run still held the original; the run
    // shares one mark through a shared_ptr instead.
    EndMark(const EndMark &) = delete;
    EndMark &operator=(const EndMark &) = delete;
    ~EndMark() { *flag = true; }
    std::shared_ptr<std::atomic<bool>> flag;
};

} // namespace

SoundRecorder::SoundRecorder(QObject *parent) : QObject(parent) {}

SoundRecorder::~SoundRecorder()
{
    // The views go before the sound they draw.
    delete m_spectrum;
    delete m_waveform;
    // Work still going is given up, never waited for: a read that never answers
    // costs its thread, not the window that closes.
    if (m_ripAbort)
        *m_ripAbort = true;
    m_run.cancel();
    m_rip.cancel();
    m_cddb.cancel();
}

int SoundRecorder::InitRecorder(QObject *owner, int, int)
{
    m_owner = owner;
    m_initialised = true;
    return 0;
}

int SoundRecorder::ConvertFile(int sampleRate, int channels, int bits, const QString &dst, const QString &src)
{
    // Just a letter, a colon and a backslash select the load: "C:/a.wav" with a forward slash goes
    // to a file run.
    if (dst.size() >= 3 && dst[0].isLetter() && dst[1] == u':' && dst[2] == u'\\') {
        // A load writes no file, so a part meant for this call is dropped and cannot attach itself
        // to the next run.
        m_part.clear();
        return loadSound(sampleRate, channels, bits, src);
    }
    // Values of 0 or less become 44100 Hz and stereo here, because startRun would take 0 as
    // "follow the source".
    return startRun(sampleRate > 0 ? sampleRate : 44100, channels > 0 ? channels : 2, bits, dst, src);
}

int SoundRecorder::ConvertFileKeepFormat(int, const QString &dst, const QString &src)
{
    return startRun(0, 0, 16, dst, src);
}

// rate and channels 0 follow the source.
int SoundRecorder::startRun(int rate, int channels, int bits, const QString &dst, const QString &src)
{
    // Taken before the checks, so a refused call uses the part up too.
    const QString part = std::exchange(m_part, QString());
    // From here to the start of the run, a refusal returns its code with m_lastError set and
    // raises no ConversionDone.
    if (m_running) {
        m_lastError = "a conversion is running already";
        return conv::Busy;
    }
    if (src.isEmpty() || !QFileInfo::exists(src)) {
        m_lastError = "cannot find the source: " + src;
        return conv::SourceUnreadable;
    }
    if (dst.isEmpty()) {
        m_lastError = "no destination";
        return conv::OutputNotWritable;
    }

    conv::Job job;
    job.src = src.toStdString();
    job.dst = dst.toStdString();
    job.part = part.toStdString();
    job.intervalMs = 500;
    conv::OutputSpec &o = job.out;
    o.rate = rate;
    o.channels = channels;
    if (m_target == TargetWav) {
        o.kind = conv::OutKind::WavPcm;
        // Any other depth, 0 or 12 for example, becomes 16.
        o.bits = bits == 8 || bits == 24 || bits == 32 ? bits : 16;
    } else if (m_target == TargetMp3) {
        o.kind = conv::OutKind::Mp3;
        conv::Mp3Options &m = o.mp3;
        m.sampleRate = rate;
        m.channels = channels;
        m.bitrate = m.maxBitrate = 0;   // no bounds beyond what the mode sets
        switch (MP3EncodeMode) {
        case 0:
            if (MP3EncodePreset == 3) {
                m.vbrMethod = -1;
                m.bitrate = 320;
            } else if (MP3EncodePreset >= 0 && MP3EncodePreset <= 2) {
                static const int levels[] = {4, 2, 1};
                m.vbrMethod = 3;
                m.vbrQuality = levels[MP3EncodePreset];
            } else {
                m_lastError = "no such MP3 preset";
                return conv::EncoderRefused;
            }
            break;
        case 1:
            m.vbrMethod = -1;
            // Whole kbit/s: 128000 gives 128, and a value below 1000 gives 0, which the check
            // after the switch refuses.
            m.bitrate = MP3EncodeCBRBitrate / 1000;
            break;
        case 2:
            m.vbrMethod = 4;
            m.abrBitrate = MP3EncodeVBRBitrate / 1000;
            break;
        default:
            m_lastError = "no such MP3 mode";
            return conv::EncoderRefused;
        }
        // The presets on vbrMethod 3 carry no bit rate, so they are not tested here.
        if ((m.vbrMethod == -1 && m.bitrate <= 0) || (m.vbrMethod == 4 && m.abrBitrate <= 0)) {
            m_lastError = "no MP3 bit rate";
            return conv::EncoderRefused;
        }
    } else if (m_target == TargetWma) {
        o.kind = conv::OutKind::Wma;
        if (WMAEncodeMode == 0) o.bitrate = wmaQualityKbps(WMAEncodeQuality);
        else if (WMAEncodeMode == 1) o.bitrate = WMAEncodeBitrate / 1000;
        else {
            m_lastError = "no such WMA mode";
            return conv::EncoderRefused;
        }
        if (o.bitrate <= 0) {
            m_lastError = "no WMA bit rate";
            return conv::EncoderRefused;
        }
    } else if (m_target == TargetExternal && m_external == 1) {
        const AacParameters p = parseAacParameters(m_params);
        o.kind = conv::OutKind::Aac;
        o.bitrate = p.bitrateKbps;
        o.quality = p.quality;
        o.bandwidth = p.bandwidth;
        const QString ext = QFileInfo(dst).suffix().toLower();
        // The file's ending decides first: "a.m4a" is an MP4 file even with m_rawAac on. The flag
        // counts just for endings other than these three.
        o.container = ext == "aac" ? "adts" : ext == "m4a" ? "m4a" : ext == "mp4" ? "mp4" : (m_rawAac ? "adts" : "m4a");
        conv::Tags &t = job.tags;
        t.title = p.title.toStdString();
        t.artist = p.artist.toStdString();
        t.album = p.album.toStdString();
        t.comment = p.comment.toStdString();
        t.genre = p.genre.toStdString();
        t.year = p.year;
        t.track = p.track;
        t.trackTotal = p.trackTotal;
        t.coverPath = p.coverPath.toStdString();
    } else {
        m_lastError = "no encoder for this target";
        return conv::EncoderRefused;
    }

    m_running = true;
    m_lastNote.clear();
    auto result = std::make_shared<conv::Result>();
    // Each run gets its own flag, so a stopped run that is still unwinding sets the old one and
    // not this run's.
    m_runEnded = std::make_shared<std::atomic<bool>>(false);
    // Held by the work's closure, so the flag is set when the last copy of that closure is
    // destroyed, not merely when the job returns.
    auto mark = std::make_shared<EndMark>(m_runEnded);
    // The run works on its own copies: a run given up may go on after the recorder has gone.
    m_run.start(
        this,
        [job, result, mark](const platform::Worker &w) { *result = conv::runJob(job, [](int) {}, w.cancelFlag()); },
        [this, result] {
            finishRun(result->code, QString::fromStdString(result->message), QString::fromStdString(result->note));
        });
    return 0;
}

void SoundRecorder::finishRun(int code, const QString &message, const QString &note)
{
    // The end already reported wins; a second one for the same run is dropped.
    if (!m_running) return;
    // Cleared before the signal, so a ConversionDone handler can start the next conversion at
    // once.
    m_running = false;
    m_lastError = message;
    m_lastNote = code == conv::NoError ? note : QString();
    emit ConversionDone(code);
}

void SoundRecorder::StopConversion()
{
    // Once the thread has let go of the run its own result is on the way, and that one is reported
    // instead of an abort.
    if (!m_running || !m_run.busy() || m_runEnded->load()) return;
    // Given up at once, a read under way included; the run's end is reported as before.
    m_run.cancel();
    // Queued, so ConversionDone comes after this call has returned. Until then m_running stays
    // true and a new start is refused as busy.
    QMetaObject::invokeMethod(this, [this]() { finishRun(conv::Aborted, QStringLiteral("the conversion was aborted")); },
                              Qt::QueuedConnection);
}
