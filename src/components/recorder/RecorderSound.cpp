/*
 * Holds one sound in a wave document and does the slow work on it on a worker thread. Each
 * operation packs what it needs into a Job; start() makes it the current one and sets m_busy, and
 * finish() later applies the result on the owner's side and raises the done event. Loads and
 * pastes bring samples that merged() joins to the sound, edits take the samples out of the
 * document and give them back, and exports and the analysis read them in place. That reading
 * relies on m_busy keeping other jobs out. m_frames keeps the last settled length while an edit
 * has the samples.
 */
#include "recorder/RecorderSound.h"
#include "converter/ConvertJob.h"
#include "platform/OwnFiles.h"
#include "platform/RunRecord.h"
#include "platform/WriteAll.h"
#include "waveeditor/WaveDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Holds a sum at the 16-bit limits: 30000 + 10000 becomes 32767, where a plain cast would wrap to
// -25536.
inline int16_t sat(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

int64_t memoryFrames()
{
    // A sound may take half of the machine's memory, and no more milliseconds than
    // a 32-bit position can name.
    const int64_t bytes = int64_t(sysconf(_SC_PHYS_PAGES)) * int64_t(sysconf(_SC_PAGESIZE));
    // A stereo frame takes 4 bytes, so a machine with 16 GiB gets 8 GiB / 4 = 2^31 frames. The
    // fixed figure serves when the system does not tell its memory.
    const int64_t byMemory = bytes > 0 ? bytes / 2 / (2 * int64_t(sizeof(int16_t))) : (int64_t(1) << 32);
    const int64_t byPosition = WaveDocument::msToFrames(INT32_MAX - 1, RecorderSound::Rate);
    return std::min(byMemory, byPosition);
}

// Appends the lowest byte first whatever the machine's own order: 44100 (0xAC44) in 4 bytes
// becomes 44 AC 00 00.
void putLE(std::string &s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}

// Writes frames of 16-bit stereo at 44100 Hz as a WAV file into fd. False on any
// failure or when abort was raised.
bool writeWav16(int fd, const int16_t *p, int64_t frames, const std::atomic<bool> &abort)
{
    const uint64_t dataBytes = uint64_t(frames) * RecorderSound::Channels * 2;
    // The WAV header stores its sizes in 32 bits, and the RIFF size is the data plus 36. At 4
    // bytes a frame that ends at about 6 hours 45 minutes. errno is set so that the caller can
    // name the reason.
    if (dataBytes > 0xFFFFFFFFull - 36) {
        errno = EFBIG;
        return false;
    }
    std::string h = "RIFF";
    // The header is 44 bytes, and the RIFF size leaves out its own first 8: hence 36.
    putLE(h, uint32_t(36 + dataBytes), 4);
    h += "WAVEfmt ";
    putLE(h, 16, 4);
    putLE(h, 1, 2);
    putLE(h, RecorderSound::Channels, 2);
    putLE(h, RecorderSound::Rate, 4);
    putLE(h, RecorderSound::Rate * RecorderSound::Channels * 2, 4);
    putLE(h, RecorderSound::Channels * 2, 2);
    putLE(h, 16, 2);
    h += "data";
    putLE(h, uint32_t(dataBytes), 4);
    auto put = [fd](const void *data, size_t n) { return platform::writeAll(fd, data, n); };
    bool ok = put(h.data(), h.size());
    // 65536 frames are 256 KiB; abort is looked at before each such piece, so a cancelled export
    // ends soon.
    const int64_t chunk = 1 << 16;
    for (int64_t done = 0; ok && done < frames; done += chunk) {
        if (abort.load()) return false;
        const int64_t n = std::min(chunk, frames - done);
        ok = put(p + done * RecorderSound::Channels, size_t(n * RecorderSound::Channels) * sizeof(int16_t));
    }
    return ok;
}

// The same into a new file of our own at path (the recorder's scratch copy).
bool writeWav16(const std::string &path, const int16_t *p, int64_t frames, const std::atomic<bool> &abort)
{
    const int fd = platform::openOwnOutput(path.c_str());
    if (fd < 0) return false;
    bool ok = writeWav16(fd, p, frames, abort);
    // close() stands first so that it runs even after a failed write; an error it reports also
    // counts as a failure.
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

// The recorder's scratch folder: in memory (/dev/shm) when it has room for an hour
// of sound, else the system's temporary folder. Named in the run's record while it
// exists: what a killed run left in memory goes at the next start.
std::unique_ptr<QTemporaryDir> scratchFolder()
{
    std::unique_ptr<QTemporaryDir> dir;
    const QStorageInfo shm(QStringLiteral("/dev/shm"));
    // An hour of sound is about 635 MB, so more than 2 GiB free leaves ample room for it.
    if (shm.isValid() && shm.isReady() && !shm.isReadOnly() && shm.bytesAvailable() > (int64_t(2) << 30))
        dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/wavelorn-sound-XXXXXX"));
    // Also taken when the folder in memory could not be made.
    if (!dir || !dir->isValid())
        dir = std::make_unique<QTemporaryDir>();
    if (dir->isValid())
        platform::runrecord::noteFolder(QFile::encodeName(dir->path()).toStdString());
    return dir;
}

} // namespace

// Shared by m_current and the worker's callbacks, so a job that the sound has given up lives until
// its thread lets go of it.
struct RecorderSound::Job {
    enum Kind { Load, Paste, Edit, Export, Analysis } kind = Load;
    // On the worker, with what the job holds and the worker's cancel flag; returns
    // 0 or an error. It never touches the sound's members: a job given up may run
    // on after the sound has gone.
    std::function<int(Job &, const platform::Worker &)> work;
    std::vector<int16_t> data;        // a load's sound; the samples an edit works on
    // The sound an export or analysis reads in place, handed to a job that is
    // given up so that what it reads stays until it lets go.
    std::vector<int16_t> held;
    // How and where (in frames) a load or paste joins the sound; the place counts for Insert and
    // Mix only.
    int mode = Append;
    int64_t at = 0;
    int result = 0;
    int peak = 0;
    std::string error;                // why an export failed
};

RecorderSound::RecorderSound(QObject *parent) : QObject(parent), maxFrames(memoryFrames()), m_doc(new WaveDocument(this))
{
    m_doc->setUndoEnabled(false);
    m_doc->NewDocument(Rate, Channels);
    connect(m_doc, &WaveDocument::WavePlaybackDone, this, &RecorderSound::PlaybackDone);
    setVolume(m_volume);
}

RecorderSound::~RecorderSound()
{
    // First, because it may still take the samples out of m_doc for a running export or analysis.
    stopJob();
    m_doc->StopPlayback();
    if (m_tmp && m_tmp->isValid()) {
        const std::string folder = QFile::encodeName(m_tmp->path()).toStdString();
        // The folder is deleted before the record forgets it: a run killed between the two still
        // has it on record. The path is read beforehand, while the object exists.
        m_tmp.reset();
        platform::runrecord::forget(folder);
    }
}

int RecorderSound::SoundDuration() const
{
    // Rounds down: 44143 frames give 1000 ms. It reads m_frames and not the document, so the
    // length stays known while an edit has the samples.
    return int(std::min<int64_t>(m_frames.load() * 1000 / Rate, INT32_MAX));
}

// Negative times show as zero; 3723004 ms gives 01:02:03.004. Hours do not wrap, so 100 hours take
// three digits.
QString RecorderSound::timeText(int64_t ms)
{
    ms = std::max<int64_t>(0, ms);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QChar('0'))
        .arg(ms / 60000 % 60, 2, 10, QChar('0'))
        .arg(ms / 1000 % 60, 2, 10, QChar('0'))
        .arg(ms % 1000, 3, 10, QChar('0'));
}

QString RecorderSound::SoundDurationText(int, int) const { return timeText(SoundDuration()); }

int RecorderSound::SoundPosition() const { return int(m_doc->CurrentPosition() * 1000 / Rate); }

QString RecorderSound::SoundPositionText(int, int) const { return timeText(SoundPosition()); }

void RecorderSound::syncFrames() { m_frames = m_doc->SampleCount(); }

// A negative start counts as 0 and any negative end as the end of the sound. Both are clamped
// before they are ordered: in a sound of 88200 frames, 1500 to 500 ms gives a = 22050 and b =
// 66150. Callers can therefore use a and b as offsets without checking them again.
void RecorderSound::frameRange(int from, int to, int64_t &a, int64_t &b) const
{
    const int64_t n = m_frames.load();
    a = std::clamp<int64_t>(WaveDocument::msToFrames(std::max(from, 0), Rate), 0, n);
    b = to < 0 ? n : std::clamp<int64_t>(WaveDocument::msToFrames(to, Rate), 0, n);
    if (b < a) std::swap(a, b);
}

void RecorderSound::FreeSound()
{
    // The job goes first, so that nothing it delivers later can bring samples back into the
    // emptied sound.
    stopJob();
    StopSound();
    m_doc->restoreSamples({});
    syncFrames();
}

// --- jobs ----------------------------------------------------------------------------------

bool RecorderSound::start(std::shared_ptr<Job> job)
{
    if (m_busy) return false;
    m_busy = true;
    // Set before the worker begins, since finish() and the calls a load posts compare their job
    // with it.
    m_current = job;
    // A paste has no work, as its samples are there already; it passes through the worker so that
    // its LoadDone arrives the same way as a load's.
    m_worker.start(
        this, [job](const platform::Worker &w) { job->result = job->work ? job->work(*job, w) : 0; },
        [this, job]() { finish(job); });
    return true;
}

// Fit only for dropping the sound: samples handed to an export or analysis, or held by an edit, do
// not come back to the document. Clearing m_current is what makes finish() ignore the job when it
// ends later.
void RecorderSound::stopJob()
{
    // Given up, never waited for: a load that waits on a read that never answers
    // costs its thread, not the window.
    if (m_current && (m_current->kind == Job::Export || m_current->kind == Job::Analysis))
        m_current->held = m_doc->takeSamples();
    m_worker.cancel();
    m_current.reset();
    m_busy = false;
}

void RecorderSound::finish(std::shared_ptr<Job> job)
{
    // A job stopped by FreeSound raises nothing: the sound it was about is gone.
    if (job != m_current) return;
    // Cleared before any event is raised, so that a slot answering a done event can start the next
    // job at once.
    m_current.reset();
    m_busy = false;
    // Only failures are stored; a later success leaves the last error standing.
    if (job->result) m_lastError = job->result;
    switch (job->kind) {
    case Job::Load:
    case Job::Paste:
        if (!job->result) {
            const int64_t add = int64_t(job->data.size()) / Channels;
            // A load has kept to this limit while decoding, but a paste is measured here for the
            // first time. The added length counts in full even for Mix, where the two may overlap.
            if (m_frames.load() + add > maxFrames) {
                m_lastError = TooLong;
                emit LoadDone(TooLong);
                return;
            }
            // Raises DurationChanged, so listeners have the new length before LoadDone.
            merged(std::move(job->data), job->mode, job->at);
        }
        emit LoadDone(job->result);
        break;
    case Job::Edit:
        // The samples go back after a failed edit too; otherwise the sound would be lost with the
        // job.
        m_doc->restoreSamples(std::move(job->data));
        syncFrames();
        // Here 1 means done, unlike the other done events, where 0 does.
        emit EditDone(0, job->result ? 0 : 1);
        if (!job->result) emit DurationChanged(SoundDuration());
        break;
    case Job::Export:
        m_exportError = job->error;
        emit ExportDone(job->result);
        break;
    case Job::Analysis:
        m_peak = job->peak;
        emit AnalysisDone(job->peak, 0);
        break;
    }
}

void RecorderSound::merged(std::vector<int16_t> add, int mode, int64_t at)
{
    // Playback ends before the samples are taken out of the document it plays from.
    StopSound();
    std::vector<int16_t> cur = m_doc->takeSamples();
    const int64_t n = int64_t(cur.size()) / Channels;
    // A place past the end becomes the end, so an Insert there works as an append.
    at = std::clamp<int64_t>(at, 0, n);
    if (mode == Insert) {
        cur.insert(cur.begin() + at * Channels, add.begin(), add.end());
    } else if (mode == Mix) {
        const size_t base = size_t(at * Channels);
        // Silence extends the sound where the added part runs past its end: 8 frames mixed in at
        // frame 6 of 10 give 14 frames. Without it the sums below would write outside the vector.
        if (cur.size() < base + add.size()) cur.resize(base + add.size(), 0);
        for (size_t i = 0; i < add.size(); ++i) cur[base + i] = sat(int(cur[base + i]) + int(add[i]));
    } else if (cur.empty()) {
        // An empty sound takes over the loaded buffer without copying it.
        cur = std::move(add);
    } else {
        cur.insert(cur.end(), add.begin(), add.end());
    }
    m_doc->restoreSamples(std::move(cur));
    syncFrames();
    emit DurationChanged(SoundDuration());
}

// --- loads -----------------------------------------------------------------------------------

int RecorderSound::load(const QString &path, int mode, int positionMs)
{
    if (m_busy) return Busy;
    auto job = std::make_shared<Job>();
    job->kind = Job::Load;
    job->mode = mode;
    job->at = WaveDocument::msToFrames(std::max(positionMs, 0), Rate);
    const std::string src = path.toStdString();
    // Worked out here and not on the worker. It stays true while the job runs, as no other job can
    // lengthen the sound meanwhile.
    const int64_t room = maxFrames - m_frames.load();
    job->work = [this, src, room](Job &j, const platform::Worker &w) -> int {
        conv::Job cj;
        cj.src = src;
        cj.out.rate = Rate;
        cj.out.channels = Channels;
        cj.out.bits = 16;
        // Decoded straight into memory, sized once from the declared length (and a
        // second more: decoders may add a frame's padding) rather than grown by copying.
        conv::PcmReceiver to;
        to.expect = [this, &j, &w, room](int64_t frames) {
            // The declared length is only a hint from the source; the clamp keeps an inflated one
            // from reserving more than the sound may take.
            frames = std::clamp<int64_t>(frames + Rate, 0, room);
            j.data.reserve(size_t(frames) * Channels);
            // The sound makes room for it meanwhile, on its own thread.
            if (j.mode == Append || j.mode == Insert)
                w.post([this, job = &j, frames]() {
                    // The job's address is only compared, never followed: after FreeSound it
                    // matches nothing and the call does nothing. An empty sound needs no room,
                    // since an append takes over the loaded buffer.
                    if (m_current.get() == job && m_frames.load() > 0) m_doc->reserveFrames(m_frames.load() + frames);
                });
        };
        to.take = [&j, room](const int16_t *p, int frames) -> int {
            // Tested before the samples are added, so data never exceeds the room left.
            if (int64_t(j.data.size()) / Channels + frames > room) return TooLong;
            j.data.insert(j.data.end(), p, p + size_t(frames) * Channels);
            return 0;
        };
        const conv::Result r = conv::decodeJob(cj, to, [](int) {}, w.cancelFlag());
        if (r.code) {
            j.data = {};
            return r.code;
        }
        // A decode that reports success but yields no samples counts as a damaged source.
        return j.data.empty() ? int(conv::SourceDamaged) : 0;
    };
    start(job);
    emit LoadStarted();
    return 0;
}

int RecorderSound::pasteClipboard(int mode, int positionMs)
{
    if (m_busy) return Busy;
    auto job = std::make_shared<Job>();
    job->kind = Job::Paste;
    job->mode = mode;
    job->at = WaveDocument::msToFrames(std::max(positionMs, 0), Rate);
    // Read at once on the calling thread, so later clipboard changes do not matter. An empty
    // clipboard is refused before any event.
    if (!WaveDocument::clipboardSound(Rate, Channels, job->data)) return ClipboardEmpty;
    start(job);
    emit LoadStarted();
    return 0;
}

// --- playback --------------------------------------------------------------------------------

void RecorderSound::PlayRange(int from, int to)
{
    // Both counts are needed: while an edit holds the samples, m_frames still shows the old length
    // but the document has nothing to play.
    if (m_frames.load() == 0 || m_doc->SampleCount() == 0) return;
    int64_t a, b;
    frameRange(from, to, a, b);
    // The range is played by making it the document's selection for the start alone; the selection
    // that was there is put back whether or not playback began.
    const int64_t s = m_doc->SelectionStart(), e = m_doc->SelectionEnd();
    const bool active = m_doc->SelectionActive();
    m_doc->setSelectionStart(a);
    m_doc->setSelectionEnd(b);
    m_doc->setSelectionActive(b > a);
    const bool ok = m_doc->StartPlayback();
    m_doc->setSelectionStart(s);
    m_doc->setSelectionEnd(e);
    m_doc->setSelectionActive(active);
    if (ok) emit PlaybackStarted();
}

void RecorderSound::PauseSound()
{
    if (m_doc->playState() != WaveDocument::PlayState::Playing) return;
    m_doc->PausePlayback();
    emit PlaybackPaused();
}

void RecorderSound::ResumeSound()
{
    // The state test keeps a resume from raising PlaybackStarted when nothing was paused.
    if (m_doc->playState() != WaveDocument::PlayState::Paused) return;
    m_doc->ResumePlayback();
    emit PlaybackStarted();
}

void RecorderSound::StopSound()
{
    // Lets edits, merges and FreeSound call this freely: no event is raised unless something was
    // playing or paused.
    if (m_doc->playState() == WaveDocument::PlayState::Stopped) return;
    m_doc->StopPlayback();
    emit PlaybackStopped();
}

void RecorderSound::setVolume(int percent)
{
    m_volume = std::clamp(percent, 0, 100);
    // Maps 0..100 to 0..65535, so 50 percent is 32767.5.
    m_doc->PlayVolume = 65535.0 * m_volume / 100.0;
}

// --- edits -------------------------------------------------------------------------------------

int RecorderSound::CopyRange(int from, int to)
{
    if (m_busy) return Busy;
    if (m_frames.load() == 0) return NoSound;
    int64_t a, b;
    frameRange(from, to, a, b);
    if (b <= a) return BadArgument;
    const int16_t *p = m_doc->sampleData();
    // The clipboard gets a copy of its own, so later edits of the sound do not reach it.
    WaveDocument::setClipboard(Rate, Channels, std::vector<int16_t>(p + a * Channels, p + b * Channels));
    return 0;
}

int RecorderSound::startEdit(std::function<int(std::vector<int16_t> &)> edit)
{
    if (m_busy) return Busy;
    if (m_frames.load() == 0) return NoSound;
    // The sound is about to change: playback ends, and says so.
    StopSound();
    auto job = std::make_shared<Job>();
    job->kind = Job::Edit;
    // The edit owns the samples from here until finish() puts them back, so it can change them in
    // place without a lock.
    job->data = m_doc->takeSamples();
    job->work = [edit = std::move(edit)](Job &j, const platform::Worker &) { return edit(j.data); };
    start(job);
    emit EditStarted(0);
    return 0;
}

int RecorderSound::DeleteRange(int from, int to)
{
    int64_t a, b;
    frameRange(from, to, a, b);
    // The offsets are already clamped and ordered, which the two erase positions need. An empty
    // range removes nothing but still ends as a successful edit.
    return startEdit([a, b](std::vector<int16_t> &d) {
        d.erase(d.begin() + a * Channels, d.begin() + b * Channels);
        return 0;
    });
}

int RecorderSound::ReduceToRange(int from, int to)
{
    int64_t a, b;
    frameRange(from, to, a, b);
    return startEdit([a, b](std::vector<int16_t> &d) {
        // The tail goes first, because cutting the head would shift b. Keeping frames 2 to 5 of 10
        // erases from sample 10 on, then the first 4, and leaves 6 samples.
        d.erase(d.begin() + b * Channels, d.end());
        // Keeps its capacity: a copy to shrink it would double the memory for a moment.
        d.erase(d.begin(), d.begin() + a * Channels);
        return 0;
    });
}

int RecorderSound::InsertSilenceAt(int position, int length)
{
    int64_t at, ignored;
    // Passing the position as both ends gets it clamped to the sound; a negative one gives the
    // start.
    frameRange(position, position, at, ignored);
    const int64_t frames = WaveDocument::msToFrames(std::max(length, 0), Rate);
    // Copied because the work may not read the sound's members from the worker.
    const int64_t limit = maxFrames;
    return startEdit([at, frames, limit](std::vector<int16_t> &d) -> int {
        // Refused before anything changes, so the samples that finish() puts back are the same as
        // before.
        if (int64_t(d.size()) / Channels + frames > limit) return TooLong;
        d.insert(d.begin() + at * Channels, size_t(frames * Channels), int16_t(0));
        return 0;
    });
}

// --- export --------------------------------------------------------------------------------------

int RecorderSound::ExportRange(int rate, int channels, int bits, int from, int to, const QString &path)
{
    if (m_busy) return Busy;
    if (path.isEmpty() || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate < 1000
        || rate > 192000 || ExportFormat < FormatWav || ExportFormat > FormatWma)
        return BadArgument;
    int64_t a, b;
    frameRange(from, to, a, b);
    // Points into the document's own samples. It stays valid because m_busy refuses edits, loads
    // and pastes while the export runs, and stopJob() hands the samples to the job if it is given
    // up.
    const int16_t *p = m_doc->sampleData() + a * Channels;
    const int64_t count = b - a;
    // Copied, so a host may set ExportFormat for the next export while this one runs.
    const int format = ExportFormat;
    const std::string dst = QFileInfo(path).absoluteFilePath().toStdString();
    static std::atomic<int> serial{0};
    if (!m_tmp) m_tmp = scratchFolder();
    // A new number each time: an export that was given up may still be writing its scratch file
    // when the next one starts.
    const std::string scratch = m_tmp->filePath(QStringLiteral("export-%1.wav").arg(++serial)).toStdString();
    m_exportError.clear();
    auto job = std::make_shared<Job>();
    job->kind = Job::Export;
    job->work = [p, count, rate, channels, bits, format, dst, scratch](Job &j, const platform::Worker &w) -> int {
        const std::atomic<bool> &abort = w.cancelFlag();
        if (format == FormatWav && rate == Rate && channels == Channels && bits == 16) {
            // The sound's own format: straight out of memory.
            platform::FileReplacement out(dst);
            if (!out.create() || !writeWav16(out.fd(), p, count, abort)) {
                if (!out.error()) platform::noteWriteError(errno);
                // The text is made before abandon(), whose own system calls could change errno.
                // EIO stands in when no reason was recorded.
                j.error = "cannot write the output: " + (out.error() ? out.reason() : platform::errorText(errno ? errno : EIO));
                out.abandon();
                return abort.load() ? int(conv::Aborted) : int(conv::OutputNotWritable);
            }
            if (!out.commit()) {
                j.error = "cannot put the output in place: " + out.reason();
                return conv::OutputNotWritable;
            }
            return 0;
        }
        // Every other format, and WAV at another rate, width or channel count, goes through the
        // converter, which reads its source from a file.
        if (!writeWav16(scratch, p, count, abort)) {
            j.error = "cannot write the recorder's scratch copy: " + platform::errorText(errno ? errno : EIO);
            return abort.load() ? int(conv::Aborted) : int(conv::OutputNotWritable);
        }
        conv::Job cj;
        cj.src = scratch;
        cj.dst = dst;
        cj.out.rate = rate;
        cj.out.channels = channels;
        cj.out.bits = bits;
        if (format == FormatMp3) {
            cj.out.kind = conv::OutKind::Mp3;
            cj.out.interleaved16 = true;
            cj.out.mp3.bitrate = channels == 1 ? 96 : 192;
            cj.out.mp3.vbrMethod = -1;
            cj.out.mp3.writeVbrHeader = true;
            cj.out.mp3.sampleRate = rate;
            cj.out.mp3.channels = channels;
            cj.out.mp3.channelMode = channels == 1 ? 0 : 2;
        } else if (format == FormatWma) {
            cj.out.kind = conv::OutKind::Wma;
            cj.out.bitrate = channels == 1 ? 64 : 128;
        } else {
            // WAV in a form other than the sound's own.
            cj.out.kind = conv::OutKind::WavPcm;
        }
        // Progress is dropped, as exports raise no progress event. The scratch copy is removed
        // after this whatever the result.
        const conv::Result r = conv::runJob(cj, [](int) {}, abort);
        ::unlink(scratch.c_str());
        if (r.code) j.error = r.message;
        return r.code;
    };
    start(job);
    return 0;
}

// --- analysis ---------------------------------------------------------------------------------------

int RecorderSound::analyse()
{
    if (m_busy) return Busy;
    // Read in place, under the same rule as in ExportRange.
    const int16_t *p = m_doc->sampleData();
    const int64_t n = m_doc->SampleCount() * Channels;
    auto job = std::make_shared<Job>();
    job->kind = Job::Analysis;
    job->work = [this, p, n](Job &j, const platform::Worker &w) -> int {
        // shown starts at -1 so that a first value of 0 percent is still reported.
        int peak = 0, shown = -1;
        const int64_t chunk = 1 << 20;
        for (int64_t i = 0; i < n; i += chunk) {
            if (w.cancelled()) return conv::Aborted;
            const int64_t end = std::min(n, i + chunk);
            // Widened to int before abs(), so a sample of -32768 gives 32768, the highest peak
            // possible; 16 bits could not hold it.
            for (int64_t k = i; k < end; ++k) peak = std::max(peak, std::abs(int(p[k])));
            const int percent = int(end * 100 / std::max<int64_t>(n, 1));
            // Reports each percentage once and leaves 100 to AnalysisDone: 5000000 samples give
            // 20, 41, 62 and 83.
            if (percent != shown && percent < 100) {
                shown = percent;
                w.post([this, percent]() { emit AnalysisProgress(short(percent)); });
            }
        }
        j.peak = peak;
        return 0;
    };
    start(job);
    emit AnalysisStarted();
    return 0;
}
