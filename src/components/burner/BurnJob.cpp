/*
 * Runs burns as jobs that the caller starts once and then polls until they report Done or Failed.
 * Data and audio for a libburn drive go through LibburnJob, where libburn writes and a thread of
 * the job reads the result back; audio for an image drive goes through AudioImageJob, which writes
 * a BIN/CUE pair in its own thread. The bytes are summed on their way to the writer, and the
 * read-back is compared with those sums, not with the source files. Drive owns the grabbed libburn
 * drive and, for an image, the new file, which takes its real name at the very end of a successful
 * burn.
 */
#include "burner/BurnJob.h"
#include "platform/OwnFiles.h"
#include <QFile>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QThread>
#include <atomic>
#include <functional>
#include <libburn.h>
#include <limits>
#include <mutex>
#include <thread>
#include <fcntl.h>

using namespace burn;

namespace burner {
namespace {

constexpr qint64 kChunk = 1 << 20;
// libburn's "A drive operation is still going on", and the last word of a failed
// write, "Burn run failed".
constexpr int kDriveBusyCode = 0x20102, kRunFailedCode = 0x2010b;

// What one stream handed to the writer: its bytes and their block sums. Only
// the writer's thread adds; the sums are read once the writing is over.
struct Counter {
    // Atomic because poll reads it from the caller's thread while the writer adds to it.
    std::atomic<qint64> bytes{0};
    BlockSums sums;
    void add(const unsigned char *data, int size)
    {
        sums.add(reinterpret_cast<const char *>(data), size);
        // Raised after the sums, with release order: a thread that sees the new count also sees
        // the sums that belong to it.
        bytes.fetch_add(size, std::memory_order_release);
    }
    std::vector<uint32_t> finished() const { return sums.finished(); }
};

int readFrom(burn_source *s, unsigned char *buffer, int size)
{
    // A libburn source offers either the older read or read_xt; the one that is set is called.
    return s->read ? s->read(s, buffer, size) : s->read_xt(s, buffer, size);
}

// A source that hands on what another gives and counts it on the way.
struct PassThrough {
    burn_source *inner;
    std::shared_ptr<Counter> counter;
};

int passRead(burn_source *s, unsigned char *buffer, int size)
{
    auto *p = static_cast<PassThrough *>(s->data);
    const int n = readFrom(p->inner, buffer, size);
    // The end of the stream and errors are passed on unchanged and leave the count alone.
    if (n > 0)
        p->counter->add(buffer, n);
    return n;
}
off_t passSize(burn_source *s)
{
    auto *p = static_cast<PassThrough *>(s->data);
    return p->inner->get_size(p->inner);
}
int passSetSize(burn_source *s, off_t size)
{
    auto *p = static_cast<PassThrough *>(s->data);
    return p->inner->set_size(p->inner, size);
}
void passFree(burn_source *s)
{
    auto *p = static_cast<PassThrough *>(s->data);
    // The wrapper owns a reference to the inner source, so freeing the wrapper lets the inner one
    // go too.
    burn_source_free(p->inner);
    delete p;
}
int passCancel(burn_source *s)
{
    auto *p = static_cast<PassThrough *>(s->data);
    // The cancel member belongs to the newer form of the structure, which is recognised by a null
    // read. An older source is therefore not asked, and the cancel counts as done.
    if (!p->inner->read && p->inner->cancel)
        return p->inner->cancel(p->inner);
    return 1;
}

// A WAV file as an audio track: its samples, then silence to the track's length.
struct TrackSource {
    TrackReader reader;
    std::shared_ptr<Counter> counter;
};

int trackRead(burn_source *s, unsigned char *buffer, int size)
{
    auto *t = static_cast<TrackSource *>(s->data);
    // The reader supplies the samples and the silence after them, so the sums cover the padding as
    // well; that is what the disc will give back.
    const qint64 n = t->reader.read(reinterpret_cast<char *>(buffer), size);
    if (n > 0)
        t->counter->add(buffer, int(n));
    return int(n);
}
off_t trackSize(burn_source *s) { return static_cast<TrackSource *>(s->data)->reader.size(); }
// The length is fixed by the reader, so a request to change it is accepted without effect.
int trackSetSize(burn_source *, off_t) { return 1; }
void trackFree(burn_source *s) { delete static_cast<TrackSource *>(s->data); }
int trackCancel(burn_source *) { return 1; }

// Wraps data and its callbacks as a libburn source with one reference, which belongs to the
// caller. Once a track has taken its own reference the caller frees this one, and freeData runs
// when the last is gone.
burn_source *newSource(void *data, int (*read)(burn_source *, unsigned char *, int), off_t (*size)(burn_source *),
                       int (*setSize)(burn_source *, off_t), void (*freeData)(burn_source *),
                       int (*cancel)(burn_source *))
{
    // Allocated with calloc because libburn releases the structure with free; the members not set
    // below start as null.
    auto *s = static_cast<burn_source *>(calloc(1, sizeof(burn_source)));
    s->refcount = 1;
    // A null read together with version 1 tells libburn to use read_xt and the newer members.
    s->read = nullptr;
    s->version = 1;
    s->read_xt = read;
    s->get_size = size;
    s->set_size = setSize;
    s->free_data = freeData;
    s->cancel = cancel;
    s->data = data;
    return s;
}

QString sectorsText(qint64 sectors)
{
    // Whole seconds only: 374 sectors give 0:04 and 375 give 0:05, so lengths less than a second
    // apart can print alike.
    return QStringLiteral("%1:%2").arg(sectors / 75 / 60).arg(sectors / 75 % 60, 2, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------
// libburn writes; we poll it and verify afterwards in a thread of our own.

class LibburnJob : public Job {
public:
    // Takes over the held drive and prepares an empty disc with one session. The start functions
    // add their tracks to that session and fill the public members before they call start.
    LibburnJob(std::unique_ptr<Drive> drive, const BurnOptions &o) : m_drive(std::move(drive)), m_opts(o)
    {
        disc = burn_disc_create();
        session = burn_session_create();
        // The disc takes its own reference to the session; the job keeps the one from its creation
        // and frees both in the destructor.
        burn_disc_add_session(disc, session, BURN_POS_END);
    }
    ~LibburnJob() override
    {
        if (m_state == State::Writing) {
            // Closing the program during a burn: stop the writer before the drive goes.
            burn_drive_cancel(m_drive->get());
            // Waits up to 3000 times 10 ms, about 30 seconds, for the drive to become idle.
            for (int i = 0; i < 3000 && burn_drive_get_status(m_drive->get(), nullptr) != BURN_DRIVE_IDLE; ++i)
                QThread::msleep(10);
        }
        // The read-back looks at this flag between its reads and returns early. The join must come
        // before the members go, since the thread uses the drive, the verifier and the result
        // fields.
        m_cancel = true;
        if (m_thread.joinable())
            m_thread.join();
        // Still null when a start function gave up before calling start, for instance over a track
        // it could not open.
        if (m_writeOpts)
            burn_write_opts_free(m_writeOpts);
        burn_session_free(session);
        burn_disc_free(disc);
    }

    // Sets up the write and starts it; false, with the reason, when libburn refuses.
    bool start(int mode, QString &reason)
    {
        burn_drive *d = m_drive->get();
        m_writeOpts = burn_write_opts_new(d);
        burn_write_opts_set_perform_opc(m_writeOpts, 0);
        // Multi is the reverse of closing: 1 leaves the disc open for a further session.
        burn_write_opts_set_multi(m_writeOpts, m_opts.close ? 0 : 1);
        burn_write_opts_set_simulate(m_writeOpts, m_opts.simulate ? 1 : 0);
        burn_write_opts_set_underrun_proof(m_writeOpts, 1);
        // Zero asks libburn for the highest speed, for reading and for writing.
        burn_drive_set_speed(d, 0, 0);
        // Audio is fixed to session-at-once. For data libburn picks the write type that suits the
        // drive and the disc, or says why none does.
        if (mode & BURN_AUDIO) {
            burn_write_opts_set_write_type(m_writeOpts, BURN_WRITE_SAO, BURN_BLOCK_SAO);
        } else {
            char reasons[BURN_REASONS_LEN] = {};
            if (burn_write_opts_auto_write_type(m_writeOpts, disc, reasons, 0) == BURN_WRITE_NONE) {
                reason = QStringLiteral("The drive cannot write this disc: ") + QString::fromLocal8Bit(reasons).trimmed();
                return false;
            }
        }
        char reasons[BURN_REASONS_LEN] = {};
        // Checks the options against the finished disc layout while nothing has been written yet,
        // so a refusal here costs no disc.
        if (burn_precheck_write(m_writeOpts, disc, reasons, 1) <= 0) {
            reason = QStringLiteral("The drive cannot write this disc: ") + QString::fromLocal8Bit(reasons).trimmed();
            return false;
        }
        // Empties libburn's message queue, so that a busy message found below comes from this
        // write and not from something earlier.
        libburnMessage();
        // A failed burn's worker may still be ending after the drive went idle: the
        // next write is then refused at once as "still going on". It is tried again.
        for (int attempt = 0;; ++attempt) {
            // The call returns nothing; a refusal shows only as a message in the queue, which is
            // why the queue is read straight afterwards.
            burn_disc_write(m_writeOpts, disc);
            bool busy = false;
            libburnMessage(&busy);
            if (!busy)
                return true;
            // Attempts 0 to 500 with 10 ms between them give an earlier worker about 5 seconds to
            // end.
            if (attempt == 500) {
                reason = QStringLiteral("The drive is still busy with an earlier burn");
                return false;
            }
            QThread::msleep(10);
        }
    }

    // Moves the job on as well as reporting it: the steps from writing to failing, verifying or
    // finished are taken in here, so a burn that is not polled never gets past the write. Once
    // finished, each call gives the same stored result.
    JobStatus poll() override
    {
        JobStatus s;
        s.total = totalBytes / sectorBytes;
        qint64 done = 0;
        for (const auto &c : counters)
            done += c->bytes;
        // Capped at the total, so the progress cannot pass its end if a stream hands over more
        // than was announced.
        s.done = qMin(done / sectorBytes, s.total);
        switch (m_state) {
        case State::Writing: {
            burn_progress p{};
            const burn_drive_status st = burn_drive_get_status(m_drive->get(), &p);
            if (st != BURN_DRIVE_IDLE) {
                // When all the bytes have been handed over the drive may still be emptying its
                // buffer, so that stretch is shown as closing too.
                const bool closing = st == BURN_DRIVE_WRITING_LEADOUT || st == BURN_DRIVE_CLOSING_TRACK ||
                                     st == BURN_DRIVE_CLOSING_SESSION || done >= totalBytes;
                s.phase = closing ? JobStatus::Closing : JobStatus::Writing;
                return s;
            }
            if (!burn_drive_wrote_well(m_drive->get())) {
                // libburn's worker may still be queuing its complaints: the reason is
                // taken once its last one ("Burn run failed") is in.
                m_state = State::Failing;
                m_failingSince.start();
                // Goes straight into the Failing branch with the new state, so complaints already
                // queued are used in this same call.
                return poll();
            }
            // The drive can write a stream perfectly well although its source went wrong, so the
            // source is asked before any time goes into reading back.
            if (sourceCheck)
                if (const QString problem = sourceCheck(); !problem.isEmpty())
                    return finish(problem);
            // A simulation leaves nothing to read back. A real disc without verification is
            // finished here, while an image file goes on even then, because it must still be
            // flushed.
            if (m_opts.simulate || (!m_opts.verify && !m_drive->writesImage()))
                return finish(QString());
            // An image file is flushed to disk here too, off this thread.
            m_state = State::Verifying;
            m_thread = std::thread([this] {
                QString error = m_drive->syncImage();
                // A failed flush already settles the result, so the read-back is skipped.
                if (error.isEmpty() && m_opts.verify)
                    error = verifier(m_drive->get(), m_cancel);
                // The error is stored before the flag is raised; poll reads the text only after it
                // has seen the flag, so the string needs no lock.
                m_verifyError = error;
                m_verified = true;
            });
            s.phase = m_opts.verify ? JobStatus::Verifying : JobStatus::Closing;
            return s;
        }
        case State::Failing: {
            // The complaints are kept in the job and gathered over several polls, since they may
            // arrive one at a time.
            m_complaints.drain();
            // Waits for libburn's closing message, but no longer than 5 seconds, after which the
            // reasons gathered so far must do.
            if (!m_complaints.runFailed && !m_failingSince.hasExpired(5000)) {
                s.phase = JobStatus::Writing;
                return s;
            }
            const QString why = m_complaints.text();
            return finish(QStringLiteral("The burn failed") + (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
        }
        case State::Verifying:
            if (!m_verified) {
                s.phase = m_opts.verify ? JobStatus::Verifying : JobStatus::Closing;
                return s;
            }
            // The flag is the last thing the thread sets, so this join hardly waits; the thread
            // must be joined before the drive is released.
            m_thread.join();
            return finish(m_verifyError);
        case State::Finished:
            return m_final;
        }
        return s;
    }

    burn_disc *disc = nullptr;
    burn_session *session = nullptr;
    // One counter for each stream, in track order; their sum is the progress and the audio
    // read-back takes its expected sums from them by index.
    std::vector<std::shared_ptr<Counter>> counters;
    qint64 totalBytes = 0;
    int sectorBytes = kDataSector;
    std::function<QString()> sourceCheck;
    // Runs in its own thread once the write went well; gives the mismatch, or empty.
    std::function<QString(burn_drive *, const std::atomic<bool> &cancel)> verifier;

private:
    // The single way into Finished. The drive is released first, then an image takes its name, and
    // a failure of that last step still turns a good burn into a failed one. With an error passed
    // in, the new image file is not put in place.
    JobStatus finish(QString error)
    {
        m_state = State::Finished;
        m_drive->release(false); // free for the eject and for the next burn
        // An image file takes its name only now, whole; a simulation leaves it as it was.
        if (error.isEmpty() && !m_opts.simulate)
            error = m_drive->putImageInPlace();
        m_final.phase = error.isEmpty() ? JobStatus::Done : JobStatus::Failed;
        m_final.error = error;
        // Shown as complete on failure as well; the phase and the error text tell the outcome.
        m_final.total = m_final.done = totalBytes / sectorBytes;
        return m_final;
    }

    enum class State { Writing, Failing, Verifying, Finished };
    std::unique_ptr<Drive> m_drive;
    BurnOptions m_opts;
    burn_write_opts *m_writeOpts = nullptr;
    State m_state = State::Writing;
    BurnComplaints m_complaints;
    QElapsedTimer m_failingSince;
    JobStatus m_final;
    std::thread m_thread;
    // The two flags are all that passes between the caller and the read-back thread while it runs:
    // one asks it to stop, the other says it is over.
    std::atomic<bool> m_cancel{false}, m_verified{false};
    QString m_verifyError;
};

// ---------------------------------------------------------------------------
// BIN/CUE pairs for image drives.

class AudioImageJob : public Job {
public:
    // bin and cue: the new files beside the pair's names (none when simulating).
    AudioImageJob(const QString &image, std::unique_ptr<platform::FileReplacement> bin,
                  std::unique_ptr<platform::FileReplacement> cue, const std::vector<AudioTrack> &tracks,
                  const BurnOptions &o)
        : m_image(image), m_binPath(binPathOf(image)), m_cuePath(cuePathOf(image)), m_bin(std::move(bin)),
          m_cue(std::move(cue)), m_tracks(tracks), m_opts(o)
    {
        // Counted in audio sectors with the padding of short tracks, the same unit as the
        // progress.
        for (const AudioTrack &t : tracks)
            m_total += trackSectors(t.layout.dataBytes);
    }
    ~AudioImageJob() override
    {
        // Asks the thread to stop at its next chunk and waits for it, because it works on the
        // members that are about to go.
        m_cancel = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    void start()
    {
        m_thread = std::thread([this] {
            const QString error = run();
            // A pair that was not written and checked whole takes neither name: what
            // stood there (a blank image) stays as it was.
            if (m_bin)
                m_bin->abandon();
            if (m_cue)
                m_cue->abandon();
            // Error and phase change under one lock, so poll cannot see Failed without its reason.
            std::lock_guard<std::mutex> g(m_lock);
            m_error = error;
            m_phase = error.isEmpty() ? JobStatus::Done : JobStatus::Failed;
        });
    }
    JobStatus poll() override
    {
        JobStatus s;
        s.total = m_total;
        s.done = m_done;
        std::lock_guard<std::mutex> g(m_lock);
        s.phase = m_phase;
        s.error = m_error;
        // A final phase can be seen only after the thread has set it and let go of the lock, so
        // joining here while holding the lock cannot block the two on each other. Later calls find
        // the thread already joined.
        if ((s.phase == JobStatus::Done || s.phase == JobStatus::Failed) && m_thread.joinable())
            m_thread.join();
        return s;
    }

private:
    void setPhase(JobStatus::Phase p)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_phase = p;
    }

    static QString why(int error) { return QString::fromLocal8Bit(platform::errorText(error).c_str()); }

    // The new file as written so far, read through a descriptor of its own.
    static bool openWritten(const platform::FileReplacement &f, QFile &in)
    {
        // The part file is opened by its temporary path, since the real name is not taken yet, and
        // a symbolic link in its place is refused. QFile closes the descriptor.
        const int fd = ::open(f.partPath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        return fd >= 0 && in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    }

    // The whole burn in the thread: write the tracks one after another, write the cue sheet, flush
    // both files, read them back if asked, and give the pair its names. Returns the reason at the
    // first failure and an empty string on success.
    QString run()
    {
        std::vector<char> buffer(static_cast<size_t>(kChunk));
        BlockSums written;
        std::vector<qint64> starts;
        qint64 at = 0;
        for (const AudioTrack &t : m_tracks) {
            // The running sum of the lengths before a track is its start. Tracks of 300 and 450
            // sectors start at 0 and 300, and the sum ends at 750, the length of the image.
            starts.push_back(at);
            TrackReader r;
            if (!r.open(t.path, t.layout))
                return QStringLiteral("The track cannot be read: ") + t.path;
            for (;;) {
                // Looked at once per chunk, so a stop takes effect after at most one read and
                // write.
                if (m_cancel)
                    return QStringLiteral("The burn was stopped");
                const qint64 n = r.read(buffer.data(), kChunk);
                if (n < 0)
                    return QStringLiteral("The track could not be read to its end: ") + t.path;
                if (n == 0)
                    break;
                // Summed in a simulation too, where the tracks are read to the end but there is no
                // file to write to.
                written.add(buffer.data(), n);
                if (m_bin && !m_bin->write(buffer.data(), size_t(n)))
                    return QStringLiteral("The image could not be written: %1: %2").arg(m_binPath, why(m_bin->error()));
                m_done += n / kAudioSector;
            }
            at += r.size() / kAudioSector;
        }
        // The simulation has shown that all tracks can be read; no file was made, so there is
        // nothing to flush, compare or commit.
        if (m_opts.simulate)
            return QString();

        setPhase(JobStatus::Closing);
        // The sheet names the image without its folder, so the pair can be moved together.
        const QByteArray sheet = cueSheet(QFileInfo(m_binPath).fileName(), starts);
        if (!m_cue->write(sheet.constData(), size_t(sheet.size())))
            return QStringLiteral("The cue sheet could not be written: %1: %2").arg(m_cuePath, why(m_cue->error()));
        // On the disk before they are read back.
        if (!m_bin->finish())
            return QStringLiteral("The image could not be written: %1: %2").arg(m_binPath, why(m_bin->error()));
        if (!m_cue->finish())
            return QStringLiteral("The cue sheet could not be written: %1: %2").arg(m_cuePath, why(m_cue->error()));

        if (m_opts.verify) {
            setPhase(JobStatus::Verifying);
            QFile back;
            // The sheet is parsed again and its starts compared, which covers the track count, the
            // order and the image's name at once.
            if (!openWritten(*m_cue, back) || cueStarts(back.readAll(), QFileInfo(m_binPath).fileName()) != starts)
                return QStringLiteral("The cue sheet read back does not list the tracks written");
            QFile in;
            // The length is compared first, which finds a short file without reading it through.
            if (!openWritten(*m_bin, in) || in.size() != at * kAudioSector)
                return QStringLiteral("The image read back does not hold the length written");
            BlockSums read;
            for (;;) {
                if (m_cancel)
                    return QStringLiteral("The burn was stopped");
                const qint64 n = in.read(buffer.data(), kChunk);
                if (n < 0)
                    return QStringLiteral("The image cannot be read back: ") + m_binPath;
                if (n == 0)
                    break;
                read.add(buffer.data(), n);
            }
            if (read.finished() != written.finished())
                return QStringLiteral("What was read back from the image differs from what was written");
        }
        // A disc that turned up at the names during the burn is not written over.
        if (!imageIsBlank(m_image))
            return imageHoldsDisc(m_image);
        int error = 0;
        // Both names are taken in one step at the end, after the contents have been checked, since
        // neither file is of use without the other.
        if (!platform::commitPair(*m_bin, *m_cue, &error))
            return QStringLiteral("The image could not be put in place: %1: %2").arg(m_binPath, why(error));
        return QString();
    }

    QString m_image, m_binPath, m_cuePath;
    std::unique_ptr<platform::FileReplacement> m_bin, m_cue;
    std::vector<AudioTrack> m_tracks;
    BurnOptions m_opts;
    qint64 m_total = 0;
    // The progress is atomic and needs no lock; phase and error belong together and are guarded by
    // m_lock.
    std::atomic<qint64> m_done{0};
    std::atomic<bool> m_cancel{false};
    std::mutex m_lock;
    JobStatus::Phase m_phase = JobStatus::Writing;
    QString m_error;
    std::thread m_thread;
};

// Reads [from, from + bytes) of a data disc and sums it.
QString readBackData(burn_drive *d, qint64 bytes, const std::vector<uint32_t> &expected, const std::atomic<bool> &cancel)
{
    std::vector<char> buffer(static_cast<size_t>(kChunk));
    BlockSums got;
    for (qint64 at = 0; at < bytes;) {
        if (cancel)
            return QStringLiteral("The burn was stopped");
        // The last piece may be shorter: 2.5 MiB are read as 1, 1 and 0.5 MiB.
        const qint64 want = qMin(kChunk, bytes - at);
        off_t count = 0;
        // A short read counts as a failure, since the sums would otherwise take in stale bytes of
        // the buffer.
        if (burn_read_data(d, at, buffer.data(), want, &count, 2) <= 0 || count != want)
            return QStringLiteral("The disc cannot be read back at byte %1").arg(at);
        got.add(buffer.data(), want);
        at += want;
    }
    // The sums are compared as a whole, so a difference is reported without its position.
    if (got.finished() != expected)
        return QStringLiteral("What was read back from the disc differs from what was written");
    return QString();
}

} // namespace

// ---------------------------------------------------------------------------

void BurnComplaints::drain()
{
    // Empties libburn's message queue into this object. Called again, it adds to what is there:
    // the flags stay set once raised, and the texts are replaced by later messages.
    char text[BURN_MSGS_MESSAGE_LEN] = {};
    char severity[80] = {};
    int code = 0, osErrno = 0;
    while (burn_msgs_obtain(const_cast<char *>("ALL"), &code, text, &osErrno, severity) > 0) {
        last = QString::fromLocal8Bit(text).trimmed();
        // The last message that came with a system error is kept apart, so a general message after
        // it does not hide the cause.
        if (osErrno != 0)
            withReason = last + QStringLiteral(" (") + QString::fromLocal8Bit(platform::errorText(osErrno).c_str()) + ')';
        busy = busy || code == kDriveBusyCode;
        runFailed = runFailed || code == kRunFailedCode;
    }
}

QString libburnMessage(bool *busy)
{
    // Takes everything queued so far. Callers that ignore the result use it to clear old messages
    // before a call whose own messages they want.
    BurnComplaints c;
    c.drain();
    if (busy)
        *busy = c.busy;
    return c.text();
}

Drive::Drive() = default;

Drive::~Drive() { release(false); }

// Opens the drive at address and holds it until release. For an image address a new file is made
// beside the image and handed to libburn in its place, so an existing image is not touched. On
// failure the object holds neither a drive nor a new file.
bool Drive::grab(const QString &address, QString &reason)
{
    // Lets go of what an earlier grab held, so one object can be used again.
    release(false);
    m_newImage.reset();
    QByteArray adr = address.toLocal8Bit();
    if (isImageAddress(address)) {
        auto image = std::make_unique<platform::FileReplacement>(
            QFile::encodeName(QFileInfo(imagePath(address)).absoluteFilePath()).toStdString());
        if (!image->create()) {
            reason = QStringLiteral("The image cannot be written: %1: %2")
                         .arg(imagePath(address), QString::fromLocal8Bit(image->reason().c_str()));
            return false;
        }
        // libburn's prefix for a plain file used as a drive; the path is that of the part file,
        // not of the image.
        adr = "stdio:" + QByteArray::fromStdString(image->partPath());
        m_newImage = std::move(image);
    }
    burn_drive_info *info = nullptr;
    // Clears old messages, so the reason given below belongs to this attempt.
    libburnMessage();
    // An empty address is refused before libburn is asked.
    if (address.isEmpty() || burn_drive_scan_and_grab(&info, adr.data(), 1) != 1 || !info) {
        m_newImage.reset();
        const QString why = libburnMessage();
        reason = QStringLiteral("The drive cannot be opened: ") + address + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + ')');
        return false;
    }
    // The info array must be kept as long as the drive is in use and is freed in release.
    m_info = info;
    m_drive = info[0].drive;
    m_address = address;
    return true;
}

// Does nothing when no drive is held, so it may be called repeatedly. The new image file and the
// address stay, which lets the image still be put in place after the drive is released.
void Drive::release(bool eject)
{
    if (!m_drive)
        return;
    burn_drive_release(m_drive, eject ? 1 : 0);
    burn_drive_info_free(m_info);
    m_drive = nullptr;
    m_info = nullptr;
}

QString Drive::syncImage()
{
    // A real drive has no new file, and then there is nothing to flush and no error.
    if (!m_newImage || m_newImage->finish())
        return QString();
    return QStringLiteral("The image could not be written: %1: %2")
        .arg(imagePath(m_address), QString::fromLocal8Bit(m_newImage->reason().c_str()));
}

QString Drive::putImageInPlace()
{
    if (!m_newImage)
        return QString();
    // A disc that turned up at the name during the burn is not written over.
    if (!imageIsBlank(imagePath(m_address)))
        return imageHoldsDisc(imagePath(m_address));
    if (m_newImage->commit())
        return QString();
    return QStringLiteral("The image could not be put in place: %1: %2")
        .arg(imagePath(m_address), QString::fromLocal8Bit(m_newImage->reason().c_str()));
}

// Gives the free space in bytes, or -1 with the reason when the disc cannot be written. Needs a
// grabbed drive.
qint64 Drive::blankSpace(qint64 imageDiscSectors, QString &reason) const
{
    burn_disc_status status = BURN_DISC_UNREADY;
    // A drive that has just been opened may not know its disc yet; it gets up to 5000 times 2 ms,
    // about 10 seconds.
    for (int i = 0; i < 5000 && (status = burn_disc_get_status(m_drive)) == BURN_DISC_UNREADY; ++i)
        QThread::msleep(2);
    if (isImageAddress(m_address)) {
        // The libburn drive here is the new part file, so whether a disc is already there must be
        // asked of the image's real name.
        if (!imageIsBlank(imagePath(m_address))) {
            reason = imageHoldsDisc(imagePath(m_address));
            return -1;
        }
        // No more than the image's folder holds now: a burn that cannot fit is
        // refused before it starts.
        const QStorageInfo volume(QFileInfo(imagePath(m_address)).absolutePath());
        // An unknown volume sets no limit of its own; the smaller of the other two values then
        // decides.
        const qint64 free = volume.isValid() ? volume.bytesAvailable() : std::numeric_limits<qint64>::max();
        return std::min({qint64(burn_disc_available_space(m_drive, nullptr)), imageDiscSectors * kDataSector, free});
    }
    if (status == BURN_DISC_EMPTY) {
        reason = QStringLiteral("There is no disc in the drive");
        return -1;
    }
    // Stricter than being writable: a disc left open for further sessions is refused as well.
    if (status != BURN_DISC_BLANK) {
        reason = QStringLiteral("The disc in the drive is not blank");
        return -1;
    }
    return burn_disc_available_space(m_drive, nullptr);
}

QString binPathOf(const QString &imagePath)
{
    const QFileInfo fi(imagePath);
    // Only the last suffix is replaced: disc.v2.iso gives disc.v2.bin in the same folder.
    return QDir(fi.path()).filePath(fi.completeBaseName() + QStringLiteral(".bin"));
}

QString cuePathOf(const QString &imagePath)
{
    const QFileInfo fi(imagePath);
    return QDir(fi.path()).filePath(fi.completeBaseName() + QStringLiteral(".cue"));
}

QStringList imageDiscFiles(const QString &imagePath)
{
    QStringList files;
    // A missing or empty file has size 0 and does not count as a disc. The check for duplicates
    // matters when the image is itself a .bin: /a/disc.bin is then its own partner and would be
    // listed twice.
    for (const QString &p : {imagePath, binPathOf(imagePath), cuePathOf(imagePath)})
        if (QFileInfo(p).size() > 0 && !files.contains(p))
            files << p;
    return files;
}

bool imageIsBlank(const QString &imagePath)
{
    // Blank means that neither the image nor either file of its BIN/CUE pair has any content, so a
    // data image and an audio pair of the same base name keep each other out.
    return imageDiscFiles(imagePath).isEmpty();
}

QString imageHoldsDisc(const QString &imagePath)
{
    return QStringLiteral("The image already holds a disc: ") + imageDiscFiles(imagePath).join(QStringLiteral(", "));
}

QByteArray cueSheet(const QString &binName, const std::vector<qint64> &trackStarts)
{
    QByteArray s = "FILE \"" + binName.toUtf8() + "\" BINARY\r\n";
    for (size_t i = 0; i < trackStarts.size(); ++i) {
        const qint64 f = trackStarts[i];
        // Positions are minutes, seconds and frames, with 75 frames to a second: sector 13577
        // becomes 03:01:02. Track numbers start at 1.
        s += QStringLiteral("  TRACK %1 AUDIO\r\n    INDEX 01 %2:%3:%4\r\n")
                 .arg(i + 1, 2, 10, QLatin1Char('0'))
                 .arg(f / 75 / 60, 2, 10, QLatin1Char('0'))
                 .arg(f / 75 % 60, 2, 10, QLatin1Char('0'))
                 .arg(f % 75, 2, 10, QLatin1Char('0'))
                 .toLatin1();
    }
    return s;
}

std::vector<qint64> cueStarts(const QByteArray &sheet, const QString &binName)
{
    // The patterns accept just the lines cueSheet writes, with exactly two digits for each number.
    static const QRegularExpression file(QStringLiteral("^FILE \"(.*)\" BINARY$"));
    static const QRegularExpression track(QStringLiteral("^TRACK (\\d\\d) AUDIO$"));
    static const QRegularExpression index(QStringLiteral("^INDEX 01 (\\d\\d):(\\d\\d):(\\d\\d)$"));
    std::vector<qint64> starts;
    int files = 0, tracks = 0;
    // Splitting at the line feed and trimming drops the carriage return and the indentation, so
    // the patterns need not allow for them.
    for (const QByteArray &raw : sheet.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        if (auto m = file.match(line); m.hasMatch()) {
            // Exactly one FILE line is accepted, and it must name the expected image.
            if (m.captured(1) != binName || ++files > 1)
                return {};
        } else if (auto m = track.match(line); m.hasMatch()) {
            // Tracks must be numbered 1, 2, 3 without a gap, and the track before must already
            // have its start: at TRACK 02 there must be one start.
            if (m.captured(1).toInt() != ++tracks || int(starts.size()) != tracks - 1)
                return {};
        } else if (auto m = index.match(line); m.hasMatch()) {
            // Refuses an index before the first track and a second index for the same track.
            if (int(starts.size()) != tracks - 1)
                return {};
            // The reverse of cueSheet: 03:01:02 is (3 * 60 + 1) * 75 + 2 = 13577.
            starts.push_back((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 75 + m.captured(3).toLongLong());
        } else {
            return {};
        }
    }
    // Catches a sheet without a FILE line and a last track that has no index.
    if (files != 1 || int(starts.size()) != tracks)
        return {};
    return starts;
}

// Takes over the drive and the image source, also when it fails. Returns a job that is already
// writing, or null with the reason.
std::unique_ptr<Job> startDataJob(std::unique_ptr<Drive> drive, burn_source *image, qint64 imageBytes,
                                  const BurnOptions &o, QString &reason, std::function<QString()> sourceCheck)
{
    // Role 1 is a real optical drive; the other roles are files or devices that libburn treats as
    // drives.
    const bool image_drive = burn_drive_get_drive_role(drive->get()) != 1;
    auto counter = std::make_shared<Counter>();
    // The image maker's own ring buffer keeps the drive fed; a second buffer of
    // libburn's here costs more in hand-overs than it gives.
    burn_source *pass = newSource(new PassThrough{image, counter}, passRead, passSize, passSetSize, passFree, passCancel);
    auto job = std::make_unique<LibburnJob>(std::move(drive), o);
    burn_track *track = burn_track_create();
    // Padding after the image is written on real discs only; an image file gets just the image's
    // own bytes.
    burn_track_define_data(track, 0, image_drive ? 0 : kDataPaddingBytes, 1, BURN_MODE1);
    const bool sourced = burn_track_set_source(track, pass) == BURN_SOURCE_OK;
    // The track now holds its own reference. If it refused the source, this was the last one, and
    // the image source is freed along with it.
    burn_source_free(pass);
    burn_session_add_track(job->session, track, BURN_POS_END);
    burn_track_free(track);
    if (!sourced) {
        reason = QStringLiteral("The image cannot be handed to the drive");
        return nullptr;
    }
    job->counters.push_back(counter);
    // The padding is not included, so progress and read-back cover the image itself.
    job->totalBytes = imageBytes;
    job->sectorBytes = kDataSector;
    job->sourceCheck = std::move(sourceCheck);
    const bool mmc = !image_drive;
    // The counter is shared and not copied, because its sums are still empty now and are asked for
    // only when the read-back has ended.
    job->verifier = [counter, imageBytes, mmc](burn_drive *d, const std::atomic<bool> &cancel) {
        if (mmc)
            burn_drive_re_assess(d, 0); // the new table of contents
        return readBackData(d, imageBytes, counter->finished(), cancel);
    };
    // Dropping the job on failure also releases the drive it took over.
    if (!job->start(BURN_MODE1, reason))
        return nullptr;
    return job;
}

// Builds one libburn track for each WAV file, in the order given, and starts the write. Returns
// null with the reason if a file cannot be opened or libburn refuses; the drive is then released
// with the job.
std::unique_ptr<Job> startAudioJob(std::unique_ptr<Drive> drive, const std::vector<AudioTrack> &tracks,
                                   const BurnOptions &o, QString &reason)
{
    auto job = std::make_unique<LibburnJob>(std::move(drive), o);
    std::vector<qint64> lengths;
    for (const AudioTrack &t : tracks) {
        auto *data = new TrackSource;
        if (!data->reader.open(t.path, t.layout)) {
            // Until newSource has wrapped it, nothing else owns this object, so it must be deleted
            // by hand here.
            delete data;
            reason = QStringLiteral("The track cannot be read: ") + t.path;
            return nullptr;
        }
        data->counter = std::make_shared<Counter>();
        job->counters.push_back(data->counter);
        job->totalBytes += data->reader.size();
        // The padded length in sectors, kept to compare with the table of contents after the burn.
        lengths.push_back(data->reader.size() / kAudioSector);
        burn_source *src = newSource(data, trackRead, trackSize, trackSetSize, trackFree, trackCancel);
        burn_track *track = burn_track_create();
        burn_track_define_data(track, 0, 0, 1, BURN_AUDIO);
        const bool sourced = burn_track_set_source(track, src) == BURN_SOURCE_OK;
        // The track keeps the source alive from here on; the same goes for the session and the
        // track two lines below.
        burn_source_free(src);
        burn_session_add_track(job->session, track, BURN_POS_END);
        burn_track_free(track);
        if (!sourced) {
            reason = QStringLiteral("The track cannot be handed to the drive: ") + t.path;
            return nullptr;
        }
    }
    job->sectorBytes = kAudioSector;
    auto counters = job->counters;
    job->verifier = [counters, lengths](burn_drive *d, const std::atomic<bool> &cancel) -> QString {
        // The drive still knows the disc as blank; assessing it again loads the contents just
        // written.
        burn_drive_re_assess(d, 0);
        burn_disc *disc = burn_drive_get_disc(d);
        if (!disc)
            return QStringLiteral("The disc's table of contents cannot be read");
        int nSessions = 0, nTracks = 0;
        burn_session **sessions = burn_disc_get_sessions(disc, &nSessions);
        // The tracks just burned are in the last session.
        burn_track **found = nSessions > 0 ? burn_session_get_tracks(sessions[nSessions - 1], &nTracks) : nullptr;
        std::vector<int> starts;
        QString error;
        if (nTracks != int(lengths.size()))
            error = QStringLiteral("The disc lists %1 tracks instead of %2").arg(nTracks).arg(lengths.size());
        for (int i = 0; error.isEmpty() && i < nTracks; ++i) {
            burn_toc_entry e{};
            burn_track_get_entry(found[i], &e);
            starts.push_back(e.start_lba);
            // A track's entry may include the pause before the next one.
            if (e.track_blocks < lengths[size_t(i)] || e.track_blocks > lengths[size_t(i)] + 225)
                error = QStringLiteral("Track %1 on the disc lasts %2 instead of %3")
                            .arg(i + 1).arg(sectorsText(e.track_blocks), sectorsText(lengths[size_t(i)]));
        }
        // The starts were copied out above, since the track pointers are not valid after this.
        burn_disc_free(disc);
        if (!error.isEmpty())
            return error;
        // Audio sectors carry no exact address; only a drive whose first track
        // reads back exactly is trusted to compare the rest.
        std::vector<char> buffer(static_cast<size_t>(kAudioSector * 75));
        for (size_t i = 0; i < starts.size(); ++i) {
            BlockSums got;
            for (qint64 s = 0; s < lengths[i];) {
                if (cancel)
                    return QStringLiteral("The burn was stopped");
                // Reads a second at a time, so a stop is noticed quickly: a track of 310 sectors
                // takes four reads of 75 and one of 10.
                const qint64 n = qMin<qint64>(75, lengths[i] - s);
                off_t count = 0;
                if (burn_read_audio(d, int(starts[i] + s), buffer.data(), n * kAudioSector, &count, 2 | 4) <= 0 ||
                    count != n * kAudioSector)
                    return i == 0 ? QString() : QStringLiteral("Track %1 cannot be read back").arg(i + 1);
                got.add(buffer.data(), count);
                s += n;
            }
            // The same rule as for a failed read: a difference in the first track is put down to
            // the drive, one in a later track to the disc.
            if (got.finished() != counters[i]->finished())
                return i == 0 ? QString() : QStringLiteral("Track %1 read back differs from what was written").arg(i + 1);
        }
        return QString();
    };
    // The write starts only now, with the session complete and the verifier set.
    if (!job->start(BURN_AUDIO, reason))
        return nullptr;
    return job;
}

// Writes the tracks as a BIN/CUE pair beside imagePath. The quick refusals are made here, before
// the thread starts; whatever goes wrong later is reported through the job's poll.
std::unique_ptr<Job> startAudioImageJob(const QString &imagePath, const std::vector<AudioTrack> &tracks,
                                        const BurnOptions &o, QString &reason)
{
    const QString binPath = binPathOf(imagePath), cuePath = cuePathOf(imagePath);
    // The sheet puts the name between quotes and has no way to escape one, so such a name could
    // not be read back.
    if (QFileInfo(binPath).fileName().contains(QLatin1Char('"'))) {
        reason = QStringLiteral("A cue sheet cannot name the image: ") + binPath;
        return nullptr;
    }
    qint64 sectors = 0;
    for (const AudioTrack &t : tracks)
        sectors += trackSectors(t.layout.dataBytes);
    const QStorageInfo volume(QFileInfo(binPath).absolutePath());
    // A simulation writes nothing and needs no room. An unknown volume is let through, and a lack
    // of space then shows up as a write error.
    if (!o.simulate && volume.isValid() && volume.bytesAvailable() < sectors * kAudioSector) {
        reason = QStringLiteral("The image's folder has no room for the disc: ") + QFileInfo(binPath).absolutePath();
        return nullptr;
    }
    std::unique_ptr<platform::FileReplacement> bin, cue;
    if (!o.simulate) {
        // The new files are made now, beside the pair's names, so that an image that
        // cannot be written is refused before the burn starts; the names change only
        // once both are written and read back whole.
        const auto native = [](const QString &p) {
            return QFile::encodeName(QFileInfo(p).absoluteFilePath()).toStdString();
        };
        bin = std::make_unique<platform::FileReplacement>(native(binPath));
        cue = std::make_unique<platform::FileReplacement>(native(cuePath));
        const bool binMade = bin->create();
        // The cue file is not tried when the image file could not be made, so binMade alone tells
        // which of the two to name in the reason.
        if (!binMade || !cue->create()) {
            reason = QStringLiteral("The image cannot be written: %1: %2")
                         .arg(binMade ? cuePath : binPath,
                              QString::fromLocal8Bit((binMade ? cue : bin)->reason().c_str()));
            return nullptr;
        }
    }
    // In a simulation both files are null, and the job then only reads the tracks.
    auto job = std::make_unique<AudioImageJob>(imagePath, std::move(bin), std::move(cue), tracks, o);
    job->start();
    return job;
}

} // namespace burner
