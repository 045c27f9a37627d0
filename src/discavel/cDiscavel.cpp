/*
 * Runs the ripping control on one thread, without a worker: Rip sets a flag, a zero-interval timer
 * creates the job and gives it one step per event-loop turn, and the job's callbacks come back
 * through Private as the control's signals. Settings go into one ControlState, which the job holds
 * by reference. Init fills that state with the drive access, the PCM preparation and the encoders,
 * and puts defaults over some of the format settings; DeInit takes these objects away again. Calls
 * that need the drives check for Init first and throw DiscavelError without it.
 */
#include "discavel/cDiscavel.h"
#include "discavel/ControlState.h"
#include "discavel/RipJob.h"
#include "discavel/frmAbout.h"
#include "platform/Dialogs.h"
#include "platform/Twips.h"

#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QTimer>
#include <cmath>

using namespace discavel;

namespace {

// Side of the square control; at 96 dpi (1440 twips to the inch) 512 twips come to about 34
// pixels.
constexpr int SideTwips = 512;

[[noreturn]] void notInitialised()
{
    throw DiscavelError(DiscavelError::NotInitialised, QStringLiteral("Object not set: call Init first"));
}

} // namespace

struct DISCAVEL_HIDDEN cDiscavel::Private final : RipEvents {
    cDiscavel *q;
    // Declared before the job because members are destroyed in reverse order, and the job refers
    // to this state.
    ControlState s;
    // Drives the rip: one step per event-loop turn while a job runs, none while a
    // handler of its events runs.
    QTimer Timer1;
    // Shared so that Tick can hold a second reference while a step runs.
    std::shared_ptr<RipJob> job;
    // Set by Rip and taken back by the next Tick. In between there is no new job to ask, so Busy
    // has to look at this flag too.
    bool armed = false;

    explicit Private(cDiscavel *control) : q(control)
    {
        s.watcher = control;
        // Interval 0 fires once the waiting events are handled, so the window stays responsive
        // between two blocks.
        Timer1.setInterval(0);
        QObject::connect(&Timer1, &QTimer::timeout, q, [this] { Tick(); });
    }

    bool Busy() const { return armed || (job && !job->Ended()); }

    void Tick()
    {
        // The new job replaces the old one here and not in Rip, because Rip may be called from a
        // handler of the old job's last event, with that job still on the stack.
        if (armed) {
            armed = false;
            job = std::make_shared<RipJob>(s, *this);
        }
        const std::shared_ptr<RipJob> running = job; // lives on if a handler starts the next
        // A handler that runs its own event loop can let a tick in while its job waits for it. The
        // job must not be entered a second time, so the timer stops; Raise starts it again after
        // the handler.
        if (!running || running->Ended() || running->InEvent()) {
            Timer1.stop();
            return;
        }
        // A handler may delete the control, and this object with it. After the step no member may
        // be touched until this local pointer has been tested.
        QPointer<cDiscavel> alive(q);
        running->Step();
        // Still busy here means the job has more steps, or a handler of its last event has called
        // Rip again.
        if (alive && !Busy())
            Timer1.stop();
    }

    // Stops the timer around the signal, so a handler that shows a message box gets no further
    // steps meanwhile. Afterwards the timer starts again only if the control still exists and
    // there is work: the same job, or one the handler armed. A handler that called DeInit has
    // ended the job, so nothing restarts.
    template <typename Emit> void Raise(Emit emitSignal)
    {
        Timer1.stop();
        QPointer<cDiscavel> alive(q);
        emitSignal();
        if (alive && Busy())
            Timer1.start();
    }
    void RaiseProgress(qint32 percent) override { Raise([&] { emit q->Progress(percent); }); }
    void RaiseDone() override { Raise([&] { emit q->Done(); }); }
    void RaiseStoped() override { Raise([&] { emit q->Stoped(); }); }
    void RaiseError(qint32 number, const QString &text) override { Raise([&] { emit q->Error(number, text); }); }

    // Ends a running job at once; its Error comes on the next turn unless the control goes first.
    void EndJob(bool report)
    {
        if (!job || job->Ended())
            return;
        // Kill raises no event itself; it only hands back the text, so the caller decides whether
        // the host hears of it.
        const QString text = job->Kill();
        if (report)
            QTimer::singleShot(0, q, [control = q, text] { emit control->Error(RipJob::ErrEndedByDeInit, text); });
    }

    void Require() const
    {
        // Throws instead of returning a status, so callers can use the stream right after this
        // line.
        if (!s.Initialised())
            notInitialised();
    }
    CDTOC Toc() const
    {
        Require();
        auto toc = s.stream->toc();
        if (!toc) {
            // A disc image that cannot be read says which and why.
            const QString why = s.stream->Manager().TocError();
            throw DiscavelError(DiscavelError::NoTableOfContents,
                                QStringLiteral("No table of contents: ")
                                    + (why.isEmpty() ? QStringLiteral("no drive selected, no readable disc or no drive access") : why));
        }
        return *toc;
    }
};

cDiscavel::cDiscavel(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>(this))
{
    const int side = platform::twipsToPixels(SideTwips);
    setFixedSize(side, side);
    setToolTip(QStringLiteral("Discavel"));
}

cDiscavel::~cDiscavel()
{
    // Must come while the state still exists: if a handler of the job deletes the control, Tick's
    // reference keeps the job alive longer than d, and by then it has to be ended and closed.
    d->EndJob(false);
}

QSize cDiscavel::sizeHint() const
{
    const int side = platform::twipsToPixels(SideTwips);
    return {side, side};
}

void cDiscavel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int side = platform::twipsToPixels(SideTwips);
    // Puts back any other size a host gives. The inner resize brings a second event with the right
    // size, where the test fails and the recursion ends.
    if (width() != side || height() != side)
        resize(side, side);
}

// The control's picture: a disc with an arrow leaving it.
void cDiscavel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the outline's pen width inside the widget.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(QColor(90, 90, 100), 1));
    p.setBrush(QColor(236, 236, 240));
    p.drawRoundedRect(r, 4, 4);

    const QPointF c = r.center();
    const qreal radius = r.width() * 0.40;
    // The first and last colour stops are equal, so the sheen closes its circle without a visible
    // seam.
    QConicalGradient sheen(c, 30);
    sheen.setColorAt(0.0, QColor(200, 205, 215));
    sheen.setColorAt(0.2, QColor(250, 235, 200));
    sheen.setColorAt(0.4, QColor(190, 225, 240));
    sheen.setColorAt(0.6, QColor(225, 200, 240));
    sheen.setColorAt(0.8, QColor(205, 240, 210));
    sheen.setColorAt(1.0, QColor(200, 205, 215));
    p.setPen(QPen(QColor(110, 110, 125), 1));
    p.setBrush(sheen);
    p.drawEllipse(c, radius, radius);
    // The hub hole is painted over the disc in the background colour, so it has to follow the
    // disc.
    p.setBrush(QColor(236, 236, 240));
    p.drawEllipse(c, radius * 0.28, radius * 0.28);

    // The arrow: out of the disc, towards the lower right, as a rip leaves it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    // The arrow's points are fractions of the square's side, mirrored about the height 0.78 where
    // the tip lies.
    const qreal a = r.width();
    QPolygonF arrow;
    arrow << QPointF(r.left() + a * 0.50, r.top() + a * 0.70) << QPointF(r.left() + a * 0.68, r.top() + a * 0.70)
          << QPointF(r.left() + a * 0.68, r.top() + a * 0.58) << QPointF(r.left() + a * 0.90, r.top() + a * 0.78)
          << QPointF(r.left() + a * 0.68, r.top() + a * 0.98) << QPointF(r.left() + a * 0.68, r.top() + a * 0.86)
          << QPointF(r.left() + a * 0.50, r.top() + a * 0.86);
    p.drawPolygon(arrow);
}

// --- settings

void cDiscavel::setTag_Title(const QString &v) { d->s.Tag_Title = v; }
void cDiscavel::setTag_Album(const QString &v) { d->s.Tag_Album = v; }
void cDiscavel::setTag_Artist(const QString &v) { d->s.Tag_Artist = v; }
void cDiscavel::setTag_SongYear(const QString &v) { d->s.Tag_SongYear = v; }
void cDiscavel::setTag_Genre(const QString &v) { d->s.Tag_Genre = v; }
void cDiscavel::setTag_Comment(const QString &v) { d->s.Tag_Comment = v; }
void cDiscavel::setTag_TrackNumber(const QString &v) { d->s.Tag_TrackNumber = v; }
void cDiscavel::setDestinationFileName(const QString &v) { d->s.DestinationFileName = v; }

void cDiscavel::setConvertTo(qint32 value)
{
    // Checked before the cast, which would otherwise change the number: 40000 throws and leaves
    // the old value, while 9 fits and is stored.
    if (value < INT16_MIN || value > INT16_MAX)
        throw DiscavelError(DiscavelError::Overflow, QStringLiteral("Overflow"));
    d->s.ConvertTo = qint16(value);
}

qint32 cDiscavel::TrackNumber() const { return d->s.TrackNumber; }
void cDiscavel::setTrackNumber(qint32 value) { d->s.TrackNumber = value; }
qint32 cDiscavel::DeviceIndex() const { return d->s.DeviceIndex; }

void cDiscavel::setDeviceIndex(qint32 value)
{
    // Stored before the check and the selection, so DeviceIndex returns the new value even when
    // either of them fails.
    d->s.DeviceIndex = value;
    d->Require();
    if (!d->s.stream->SelectDevice(value))
        emit Error(1, QStringLiteral("Can't select device"));
}

// Generates one setter per format setting. The name is turned into text for the signal, so field,
// setter and reported name cannot differ. The signal also comes when the value is unchanged.
#define DISCAVEL_FORMAT_SETTING(Name, Type)              \
    void cDiscavel::set##Name(Type value)                \
    {                                                    \
        d->s.Name = value;                               \
        emit PropertyChanged(QStringLiteral(#Name));     \
    }
DISCAVEL_FORMAT_SETTING(MP3_VBR, bool)
DISCAVEL_FORMAT_SETTING(MP3_Bitrate, qint32)
DISCAVEL_FORMAT_SETTING(MP3_MaxVBR, qint32)
DISCAVEL_FORMAT_SETTING(MP3_VBRQuality, qint32)
DISCAVEL_FORMAT_SETTING(APE_CompressionLevel, qint32)
DISCAVEL_FORMAT_SETTING(WMA_Codec, qint32)
DISCAVEL_FORMAT_SETTING(WMA_Format, qint32)
DISCAVEL_FORMAT_SETTING(WAV_SampleRate, qint32)
DISCAVEL_FORMAT_SETTING(WAV_BitsPerSample, qint16)
DISCAVEL_FORMAT_SETTING(WAV_WrtieHeader, bool)
DISCAVEL_FORMAT_SETTING(WAV_Cahnnels, qint16)
DISCAVEL_FORMAT_SETTING(OGG_Mode, qint32)
DISCAVEL_FORMAT_SETTING(OGG_BitrateNominal, qint32)
DISCAVEL_FORMAT_SETTING(OGG_Quality, qint32)
#undef DISCAVEL_FORMAT_SETTING

// --- methods

qint32 cDiscavel::Init()
{
    ControlState &s = d->s;
    try {
        // The running job uses the objects replaced below, so it ends first.
        d->EndJob(true);
        s.current = nullptr;
        s.pcm = std::make_unique<PCMPreparator>();
        s.stream = std::make_unique<StreamCDA>();
        s.wav = CreateEncoder(EncoderKind::WAV);
        s.mp3 = CreateEncoder(EncoderKind::MP3);
        // These defaults overwrite what the host put before Init, without PropertyChanged; MP3,
        // OGG and APE settings therefore belong after Init.
        s.MP3_Bitrate = 32;
        s.MP3_MaxVBR = 192;
        s.MP3_VBRQuality = 3;
        s.MP3_VBR = false;
        s.ogg = CreateEncoder(EncoderKind::OGG);
        // Without an OGG encoder the defaults come from an empty settings record.
        const EncoderSettings ogg = s.ogg ? s.ogg->CurrentSettings() : EncoderSettings {};
        s.OGG_Mode = ogg.EncoderMode != 0 ? 1 : 2;
        // From the encoder's units to the control's: a nominal bitrate of 128000 becomes 128, and
        // on the next line a quality of 0.3 becomes 3.
        s.OGG_BitrateNominal = qint32(std::nearbyint(ogg.BitrateNominal / 1000.0));
        s.OGG_Quality = qint32(std::nearbyint(ogg.Quality * 10.0));
        s.ape = CreateEncoder(EncoderKind::APE);
        s.APE_CompressionLevel = 0;
        s.wma = CreateEncoder(EncoderKind::WMA);
        return 0;
    } catch (const DiscavelError &e) {
        // A failure is told twice, by the signal and by the return value. What was created before
        // it stays in the state.
        emit Error(e.Number(), QStringLiteral("FunInit:") + e.Description());
        return e.Number();
    } catch (const std::exception &e) {
        // Other exceptions carry no number of their own, so they share this one.
        emit Error(51, QStringLiteral("FunInit:") + QString::fromLocal8Bit(e.what()));
        return 51;
    }
}

qint32 cDiscavel::DeInit()
{
    ControlState &s = d->s;
    // Ends the rip before its encoders, stream and preparation are released. The host's Error is
    // queued, so it arrives after this method has returned.
    d->EndJob(true);
    s.wav.reset();
    s.ape.reset();
    s.mp3.reset();
    s.ogg.reset();
    s.wma.reset();
    s.stream.reset();
    s.pcm.reset();
    s.current = nullptr;
    return 0;
}

void cDiscavel::Rip()
{
    if (d->armed || (d->job && !d->job->Ended()))
        return; // one rip at a time: the running one goes on
    // Only arms the rip; the job itself is made in Tick, on a later turn.
    d->armed = true;
    d->Timer1.start();
}

// Sets a flag in the state shared with the job and raises nothing itself, so Stoped cannot arrive
// from inside this call.
void cDiscavel::Cancel() { d->s.cancel = true; }

bool cDiscavel::OpenDrive()
{
    d->Require();
    return d->s.stream->OpenCD();
}

bool cDiscavel::CloseDrive()
{
    d->Require();
    return d->s.stream->CloseCD();
}

QStringList cDiscavel::GetDevices()
{
    d->Require();
    const StreamCDA &stream = *d->s.stream;
    QStringList devices;
    // The position in the list is the index that SelectDevice takes.
    for (qint32 i = 0; i < stream.DeviceCount(); ++i)
        devices << stream.DeviceChar(i) + QStringLiteral(": ") + stream.DeviceName(i);
    return devices;
}

bool cDiscavel::SelectDevice(qint32 DeviceIndex)
{
    // Unlike setDeviceIndex this leaves the stored DeviceIndex alone and reports a refusal by its
    // result, not by Error.
    d->Require();
    return d->s.stream->SelectDevice(DeviceIndex);
}

// The table's last entry is the lead-out, which is no track: 13 entries mean 12 tracks.
qint32 cDiscavel::TrackCount() { return d->Toc().TrackCount() - 1; }

QString cDiscavel::TrackLength(qint32 TrackIndex)
{
    const CDTOC toc = d->Toc();
    // A track ends where the next entry starts; for the last track that is the lead-out. With 75
    // sectors a second, 16350 sectors give 3 minutes (13500) and 2850 / 75 = 38 seconds, so
    // "03:38"; a remaining part of a second is dropped.
    const qint64 sectors = qint64(toc.track(TrackIndex + 1).StartLBA()) - toc.track(TrackIndex).StartLBA();
    const qint64 minutes = sectors / 4500;
    const qint64 seconds = (sectors - minutes * 4500) / 75;
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QChar('0')).arg(seconds, 2, 10, QChar('0'));
}

qint32 cDiscavel::TrackType(qint32 TrackIndex) { return d->Toc().track(TrackIndex).IsAudio() ? 1 : 2; }

bool cDiscavel::IsAudioCD()
{
    const CDTOC toc = d->Toc();
    // One audio track is enough, so a disc that mixes audio and data counts as an audio CD.
    bool audio = false;
    for (int i = 1; i <= toc.TrackCount() - 1; ++i)
        audio = audio || toc.track(i).IsAudio();
    return audio;
}

QStringList cDiscavel::WMACodecs()
{
    d->Require();
    // No WMA encoder gives an empty list, not an exception.
    return d->s.wma ? d->s.wma->Codecs() : QStringList();
}

QStringList cDiscavel::WMACodecFormats(qint32 lCodecIndex)
{
    d->Require();
    return d->s.wma ? d->s.wma->CodecFormats(lCodecIndex) : QStringList();
}

void cDiscavel::ShowAboutBox()
{
    // Needs no Init, so the box can be shown at any time.
    frmAbout about(this);
    platform::execModal(&about);
}

void cDiscavel::Samples(std::span<qint16>, qint32, qint16) {}
