/*
 * Rips one track in small steps, driven by repeated calls of Step. An armed job first opens the
 * source, the sample preparation and the encoder; each later step moves one buffer from the
 * preparation to the encoder and reports progress, until the stream ends, cancel is set or
 * something fails. Finish, Fail and Kill are the ways out and release what is open through Close;
 * the first two raise an event, while Kill returns a text. The working objects belong to the
 * shared ControlState, which must outlive the job.
 */
#include "discavel/RipJob.h"
#include "discavel/ControlState.h"
#include "discavel/DiscavelError.h"
#include <cmath>
#include <new>

namespace discavel {
namespace {

constexpr qint32 ErrOutOfMemory = 7, ErrDivisionByZero = 11, ErrUnexpected = 51;

qint32 checked32(qint64 value)
{
    if (value < INT32_MIN || value > INT32_MAX)
        throw DiscavelError(DiscavelError::Overflow, QStringLiteral("Overflow"));
    return qint32(value);
}

// Runs a closing call; a failure there cannot stop the others.
template <typename F> qint32 quietly(F f)
{
    try {
        return f();
    } catch (...) {
        // Not zero, so Close treats an exception from DeInit like a failed finish.
        return -1;
    }
}

} // namespace

RipJob::RipJob(ControlState &state, RipEvents &events) : m_state(state), m_events(events) {}
RipJob::~RipJob() = default;

QString RipJob::SourceName(const QString &letter, qint32 track)
{
    // Widened first, because the smallest 32-bit number has no positive counterpart. Letter "D"
    // and track 7 give "D:\Track07.cda"; track -3 gives "Track-03".
    const qint64 n = track;
    QString number = QString::number(n < 0 ? -n : n).rightJustified(2, '0');
    if (n < 0)
        number.prepend('-');
    return letter + QStringLiteral(":\\Track") + number + QStringLiteral(".cda");
}

template <typename RaiseFn> void RipJob::Raise(RaiseFn raise)
{
    // The destructor clears the flag even when a handler throws. While it is set Step returns at
    // once, so a handler that leads back into Step cannot start a second block inside the first.
    struct InEvent {
        bool &flag;
        explicit InEvent(bool &f) : flag(f) { flag = true; }
        ~InEvent() { flag = false; }
    } scope(m_inEvent);
    raise();
}

void RipJob::Step()
{
    if (m_phase == Phase::Ended || m_killed || m_inEvent)
        return;
    // The order of the handlers matters: DiscavelError and bad_alloc both derive from
    // std::exception, and placed after it they would lose their own numbers to ErrUnexpected.
    try {
        if (m_phase == Phase::Armed)
            Start();
        else
            Block();
    } catch (const DiscavelError &e) {
        Fail(e.Number(), e.Description());
    } catch (const std::bad_alloc &) {
        Fail(ErrOutOfMemory, QStringLiteral("Out of memory"));
    } catch (const std::exception &e) {
        Fail(ErrUnexpected, QString::fromLocal8Bit(e.what()));
    }
}

bool RipJob::ApplySettings()
{
    ControlState &s = m_state;
    const auto kind = EncoderKind(s.ConvertTo);
    EncoderSettings es;
    switch (kind) {
    case EncoderKind::WAV:
        // Zeros stand for CD quality, and the control keeps the replacement.
        if (s.WAV_SampleRate == 0)
            s.WAV_SampleRate = 44100;
        if (s.WAV_Cahnnels == 0)
            s.WAV_Cahnnels = 2;
        if (s.WAV_BitsPerSample == 0)
            s.WAV_BitsPerSample = 16;
        es.SampleRate = s.WAV_SampleRate;
        es.Channels = s.WAV_Cahnnels;
        es.BitsPerSample = s.WAV_BitsPerSample;
        es.WriteWAVHeader = s.WAV_WrtieHeader;
        break;
    case EncoderKind::MP3:
        es.VBR = s.MP3_VBR;
        // A zero setting leaves the default of EncoderSettings in place.
        if (s.MP3_Bitrate != 0)
            es.Bitrate = s.MP3_Bitrate;
        if (s.MP3_MaxVBR != 0)
            es.VBRMaxBitrate = s.MP3_MaxVBR;
        if (s.MP3_VBRQuality != 0)
            es.VBRQuality = s.MP3_VBRQuality;
        break;
    case EncoderKind::WMA:
        es.Codec = s.WMA_Codec;
        es.Format = s.WMA_Format;
        break;
    case EncoderKind::OGG:
        es.EncoderMode = s.OGG_Mode == 2 ? 0 : 1;
        // Multiplied in 64 bits and then checked: 3000000 would give 3000000000, past the 32-bit
        // limit, and ends the rip with Overflow instead of wrapping.
        es.BitrateNominal = checked32(qint64(s.OGG_BitrateNominal) * 1000);
        // The divisor is a double so that 7 gives 0.7; an integer division would give 0.
        es.Quality = s.OGG_Quality / 10.0;
        break;
    case EncoderKind::APE:
        // Levels 0 to 4 become 1000 to 5000, so 2 gives 3000; other levels keep the default.
        if (s.APE_CompressionLevel >= 0 && s.APE_CompressionLevel <= 4)
            es.CompressionLevel = (s.APE_CompressionLevel + 1) * 1000;
        break;
    }
    IEncoder *encoder = s.EncoderFor(kind);
    const bool taken = encoder ? encoder->ApplySettings(es) : false;
    // Only WMA can fail here. A missing encoder of another kind is reported later in Start, as
    // error 5.
    return kind != EncoderKind::WMA || taken;
}

void RipJob::Start()
{
    ControlState &s = m_state;
    // Set before anything is opened, because Kill closes only a job that is Running.
    m_phase = Phase::Running;
    // A cancel set before the start is dropped; only one set later ends the rip.
    s.cancel = false;
    // Kept as a copy, so that later messages name this track even if the setting changes during
    // the rip.
    m_track = s.TrackNumber;
    if (s.ConvertTo < 1 || s.ConvertTo > 5)
        return Fail(2, QStringLiteral("Doesn't support file format"));
    if (!s.Initialised())
        throw DiscavelError(DiscavelError::NotInitialised, QStringLiteral("Object not set: call Init first"));
    s.current = s.EncoderFor(EncoderKind(s.ConvertTo));
    if (!ApplySettings())
        return Fail(1, QStringLiteral("Can't select WMA format"));

    const QString source = SourceName(s.stream->DeviceChar(s.DeviceIndex), s.TrackNumber);
    if (IEncoder *e = s.current) {
        e->setAlbum(s.Tag_Album);
        e->setArtist(s.Tag_Artist);
        e->setComment(s.Tag_Comment);
        e->setGenre(s.Tag_Genre);
        e->setTitle(s.Tag_Title);
        e->setTrackNr(s.Tag_TrackNumber);
        e->setSongYear(s.Tag_SongYear);
    }
    if (s.stream->OpenSource(source) != 0) {
        // A disc image that cannot be read says which and why.
        const QString why = s.stream->OpenError();
        return Fail(3, QStringLiteral("Could not open: ") + source + (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
    }
    // Each open flag marks a part that Close must undo, so a failure further down releases what
    // was opened and leaves the rest alone.
    m_sourceOpen = true;
    if (!s.pcm->InitConversion(*s.stream, s.watcher, false))
        return Fail(4, QStringLiteral("Could not init PCMPreparator"));
    m_pcmOpen = true;
    qint32 blockSize = 0;
    const QString noEncoder = QStringLiteral("Could not init encoder (Track %1)").arg(s.TrackNumber);
    if (!s.current)
        return Fail(5, noEncoder);
    m_outputOpen = true; // from here an unfinished output is dropped
    // Init sets blockSize, the amount each Block call asks for. Zero would leave nothing to read
    // into, and a negative value would become a huge size_t below.
    if (s.current->Init(s.DestinationFileName, 44100, 2, 16, blockSize) != 0 || blockSize <= 0)
        return Fail(5, noEncoder);
    m_buffer.assign(size_t(blockSize), 0);
}

void RipJob::Block()
{
    ControlState &s = m_state;
    const qint32 blockSize = qint32(m_buffer.size());
    qint32 delivered = 0;
    s.pcm->GetSamples(m_buffer.data(), blockSize, delivered);
    // Tested before the end of the stream and before encoding, so a pass that ended in a read
    // error does not reach the output.
    if (s.pcm->SourceStatus() == Sound_Unreadable) {
        const CDManager &m = s.stream->Manager();
        // The range is inclusive: start 100 and count 5 name sectors 100 to 104.
        return Fail(ErrUnreadable, QStringLiteral("Could not read track %1 (sectors %2 to %3)")
                                       .arg(m_track).arg(m.FailedStart()).arg(m.FailedStart() + m.FailedCount() - 1));
    }
    const bool last = s.pcm->EndOfStream();
    // The last pass may deliver nothing, and an empty block is then not encoded.
    if (!last || delivered > 0) {
        if (s.current->Encode(m_buffer.data(), delivered) != 0) {
            const QString why = s.current->WriteError();
            return Fail(ErrBlockRefused, why.isEmpty() ? QStringLiteral("Encoder refused a block (Track %1)").arg(m_track)
                                                       : QStringLiteral("Could not write track %1: %2").arg(m_track).arg(why));
        }
    }
    // Cancel is looked at after the block is encoded and takes the same path as a normal end, so
    // the part ripped so far is finished, not aborted.
    if (last || s.cancel)
        return Finish();
    const qint32 duration = s.stream->Info().Duration();
    if (duration == 0)
        throw DiscavelError(ErrDivisionByZero, QStringLiteral("Division by zero"));
    // Halves round to the even number in the default rounding mode: position 1 of 8 is 12.5 and
    // reports 12. The cap at 100 comes before the cast.
    const double percent = std::nearbyint(double(s.stream->Info().position()) / duration * 100.0);
    const qint32 reported = percent > 100 ? 100 : qint32(percent);
    // The last act of the step: a Kill from inside the handler may close everything, as nothing
    // after it uses those objects.
    Raise([&] { m_events.RaiseProgress(reported); });
}

qint32 RipJob::Close(bool finishOutput)
{
    ControlState &s = m_state;
    qint32 status = 0;
    // The converter was set up on the stream, so it is closed before its source.
    if (m_pcmOpen && s.pcm)
        quietly([&] { return qint32(s.pcm->CloseConverter()); });
    if (m_sourceOpen && s.stream)
        quietly([&] { return s.stream->CloseSource(); });
    if (m_outputOpen && s.current) {
        if (finishOutput)
            status = quietly([&] { return s.current->DeInit(); });
        // Abort follows both a failed rip and a DeInit that did not succeed.
        if (!finishOutput || status != 0)
            quietly([&] { s.current->Abort(); return 0; });
    }
    // Cleared so that a second call does nothing; Finish relies on this when it goes on to Fail,
    // which calls Close again.
    m_pcmOpen = m_sourceOpen = m_outputOpen = false;
    return status;
}

void RipJob::Finish()
{
    if (Close(true) != 0)
        return Fail(ErrNotFinished, QStringLiteral("Could not finish the output file (Track %1)").arg(m_track));
    // Ended before the event is raised, so the handler already meets a finished job.
    m_phase = Phase::Ended;
    if (m_state.cancel)
        Raise([&] { m_events.RaiseStoped(); });
    else
        Raise([&] { m_events.RaiseDone(); });
}

void RipJob::Fail(qint32 number, const QString &description)
{
    // Everything is released before the handler hears of the failure.
    Close(false);
    m_phase = Phase::Ended;
    Raise([&] { m_events.RaiseError(number, description); });
}

QString RipJob::Kill()
{
    if (m_phase == Phase::Running)
        Close(false);
    m_killed = true;
    m_phase = Phase::Ended;
    return QStringLiteral("Rip ended by DeInit (Track %1)").arg(m_track);
}

} // namespace discavel
