#include "deckplayer/ScopeView.h"

#include "deckplayer/DeckPlayer.h"
#include "deckplayer/ScopeTap.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// Windows colour values keep blue, green, red from high byte to low.
QColor fromWindows(int c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }

// The levels the spectrum spans, dB.
constexpr float TopDb = 0.0f;
constexpr float BottomDb = -72.0f;
constexpr int PeakHoldFrames = 15;     // half a second
constexpr float PeakFallDb = 1.5f;     // then per frame
constexpr float BarFallDb = 4.0f;      // a bar sinks at most this much per frame
constexpr int Margin = 3;              // the surface's frame around the view

} // namespace

ScopeView::ScopeView(DeckPlayer *player, int deck, QWidget *surface)
    : QWidget(surface), m_player(player), m_deck(deck), m_analyser(4096, 32, 50, 16000)
{
    setObjectName(QStringLiteral("ScopeView%1").arg(deck));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ScopeView::refresh);
    m_frame.resize(size_t(ScopeTap::Frames) * 2);
    m_mono.resize(size_t(ScopeTap::Frames));
    m_bars.assign(size_t(m_analyser.bandCount()), BandAnalyser::FloorDb);
    m_shown = m_peaks = m_bars;
    m_peakHold.assign(m_bars.size(), 0);
    surface->installEventFilter(this);
    place();
    show();
    settingsChanged();
}

ScopeView::Mode ScopeView::mode() const
{
    if (m_player->spectrumShown(m_deck))
        return Mode::Spectrum;
    if (m_player->oscilloscopeShown(m_deck))
        return Mode::Scope;
    return Mode::None;
}

void ScopeView::place()
{
    if (QWidget *s = parentWidget())
        setGeometry(s->rect().adjusted(Margin, Margin, -Margin, -Margin));
}

bool ScopeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (watched == parentWidget() && event->type() == QEvent::DynamicPropertyChange)
        update();
    return false;
}

void ScopeView::settingsChanged()
{
    const bool work = mode() != Mode::None && isVisible();
    if (work && !m_timer.isActive())
        m_timer.start();
    else if (!work)
        m_timer.stop();
    update();
}

void ScopeView::showEvent(QShowEvent *) { settingsChanged(); }
void ScopeView::hideEvent(QHideEvent *) { m_timer.stop(); }

void ScopeView::refresh()
{
    const ScopeTap *tap = m_player->scopeTap(m_deck);
    const Mode m = mode();
    if (!tap || m == Mode::None)
        return;
    const int64_t written = tap->written();
    if (written == m_lastWritten) {
        // Nothing new: the peaks still settle, nothing is analysed.
        if (m == Mode::Spectrum) {
            bool moving = false;
            for (size_t i = 0; i < m_peaks.size(); ++i)
                moving = moving || m_peaks[i] > m_shown[i] || m_shown[i] > BandAnalyser::FloorDb;
            if (!moving)
                return;
            for (size_t i = 0; i < m_shown.size(); ++i)
                m_shown[i] = std::max(BandAnalyser::FloorDb, m_shown[i] - BarFallDb);
            for (size_t i = 0; i < m_peaks.size(); ++i)
                m_peaks[i] = std::max(m_shown[i], m_peaks[i] - PeakFallDb);
            update();
        }
        return;
    }
    m_lastWritten = written;
    ++m_frames;
    const int n = tap->latest(m_frame.data(), ScopeTap::Frames);
    for (int i = 0; i < n; ++i)
        m_mono[size_t(i)] = 0.5f * (m_frame[size_t(i) * 2] + m_frame[size_t(i) * 2 + 1]);
    if (m == Mode::Spectrum) {
        m_analyser.analyse(m_mono.data(), n, m_player->deviceRate() > 0 ? m_player->deviceRate() : 44100, m_bars);
        for (size_t i = 0; i < m_bars.size(); ++i) {
            m_shown[i] = std::max(m_bars[i], m_shown[i] - BarFallDb);
            if (m_shown[i] >= m_peaks[i]) {
                m_peaks[i] = m_shown[i];
                m_peakHold[i] = PeakHoldFrames;
            } else if (m_peakHold[i] > 0) {
                --m_peakHold[i];
            } else {
                m_peaks[i] = std::max(m_shown[i], m_peaks[i] - PeakFallDb);
            }
        }
    } else {
        // The latest WaveFrames from the first rising zero crossing in the
        // stretch before them.
        const int span = std::min(n, WaveFrames);
        int start = n - span;
        for (int i = std::max(1, n - 2 * span); i <= n - span; ++i) {
            if (m_mono[size_t(i - 1)] < 0 && m_mono[size_t(i)] >= 0) {
                start = i;
                break;
            }
        }
        m_wave.assign(m_mono.begin() + start, m_mono.begin() + start + span);
    }
    update();
}

void ScopeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const bool rounded = parentWidget() && parentWidget()->property("ButtonShape").toInt() == 1;
    if (rounded) {
        QPainterPath clip;
        clip.addRoundedRect(r, 10, 10);
        p.setClipPath(clip);
    }
    const Mode m = mode();
    const int back = m == Mode::Scope ? m_player->Oscilloscope->BackColour(m_deck)
                                      : m_player->Spectrum->BackColour(m_deck);
    p.fillRect(r, fromWindows(back));
    if (m == Mode::Spectrum)
        paintSpectrum(p, r);
    else if (m == Mode::Scope)
        paintScope(p, r);
}

void ScopeView::paintSpectrum(QPainter &p, const QRectF &r)
{
    const QColor line = fromWindows(m_player->Spectrum->LineColour(m_deck));
    const QColor peak = fromWindows(m_player->Spectrum->PeakColour(m_deck));
    const int count = int(m_shown.size());
    const double slot = (r.width() - 8) / count;
    const double gap = std::max(1.0, slot * 0.2);
    const double bottom = r.bottom() - 4, height = r.height() - 10;
    auto yOf = [&](float db) {
        const double t = std::clamp((db - BottomDb) / (TopDb - BottomDb), 0.0f, 1.0f);
        return bottom - t * height;
    };
    QLinearGradient g(0, r.top(), 0, bottom);
    g.setColorAt(0, line.lighter(150));
    g.setColorAt(1, line.darker(130));
    for (int i = 0; i < count; ++i) {
        const double x = r.left() + 4 + i * slot;
        const double top = yOf(m_shown[size_t(i)]);
        if (top < bottom)
            p.fillRect(QRectF(x, top, slot - gap, bottom - top), g);
        const double py = yOf(m_peaks[size_t(i)]);
        if (py < bottom - 1)
            p.fillRect(QRectF(x, py - 2, slot - gap, 2), peak);
    }
}

void ScopeView::paintScope(QPainter &p, const QRectF &r)
{
    const QColor line = fromWindows(m_player->Oscilloscope->LineColour(m_deck));
    QColor axis = line;
    axis.setAlpha(60);
    const double mid = r.center().y();
    p.setPen(QPen(axis, 1));
    p.drawLine(QPointF(r.left(), mid), QPointF(r.right(), mid));
    if (m_wave.size() < 2)
        return;
    // Drawn at a size that fills the view, however low the volume: up to
    // 32 dB larger, so that near silence stays a flat line.
    float peak = 0;
    for (float v : m_wave)
        peak = std::max(peak, std::abs(v));
    const double scale = std::min(0.9 / std::max(peak, 1e-6f), 40.0) * r.height() / 2;
    QPainterPath path;
    const double step = r.width() / double(m_wave.size() - 1);
    for (size_t i = 0; i < m_wave.size(); ++i) {
        const QPointF pt(r.left() + i * step, mid - std::clamp(m_wave[i] * scale, -r.height() / 2, r.height() / 2));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    p.setPen(QPen(line, m_player->Oscilloscope->LineWidth(m_deck), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}
