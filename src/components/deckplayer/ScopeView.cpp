#include "deckplayer/ScopeView.h"

#include "deckplayer/DeckPlayer.h"
#include "deckplayer/ScopeTap.h"

#include <QBackingStore>
#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Windows colour values keep blue, green, red from high byte to low.
QColor fromWindows(int c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }

// The levels the spectrum spans, dB.
constexpr float TopDb = 0.0f;
constexpr float BottomDb = -72.0f;
// How bars and peak marks move, per second: the same at any frame rate.
constexpr int PeakHoldMs = 500;
constexpr float PeakFallDbPerS = 45.0f;   // after the hold
constexpr float BarFallDbPerS = 120.0f;   // a bar sinks at most this fast
constexpr int Margin = 3;              // the surface's frame around the view
constexpr int Radius = 10;             // of a rounded surface's corners

// Where the spectrum's bars go in a rectangle.
struct BarLayout {
    double left, slot, gap, bottom, height;
    BarLayout(const QRectF &r, int count)
        : left(r.left() + 4), slot((r.width() - 8) / std::max(count, 1)), gap(std::max(1.0, slot * 0.2)),
          bottom(r.bottom() - 4), height(r.height() - 10)
    {
    }
    double yOf(float db) const
    {
        const double t = std::clamp((db - BottomDb) / (TopDb - BottomDb), 0.0f, 1.0f);
        return bottom - t * height;
    }
    double xOf(size_t bar) const { return left + double(bar) * slot; }
};

} // namespace

ScopeView::ScopeView(DeckPlayer *player, int deck, QWidget *surface)
    : QWidget(surface), m_player(player), m_deck(deck), m_analyser(4096, 32, 50, 16000)
{
    setObjectName(QStringLiteral("ScopeView%1").arg(deck));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // It paints every pixel it covers: nothing behind it is drawn again.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    if (QWidget *s = parentWidget()) {
        setGeometry(s->rect().adjusted(Margin, Margin, -Margin, -Margin));
        m_rounded = s->property("ButtonShape").toInt() == 1;
    }
    grabBackdrop();
}

void ScopeView::grabBackdrop()
{
    // The surface's own face where the view lies (its rounded corners show it).
    QWidget *s = parentWidget();
    // Rendering the surface may deliver its pending resize, which comes back here: once is enough.
    if (m_grabbing)
        return;
    if (!s || width() <= 0 || height() <= 0 || !s->isVisible()) {
        m_backdrop = QPixmap();
        return;
    }
    m_grabbing = true;
    const qreal ratio = devicePixelRatioF();
    m_backdrop = QPixmap(size() * ratio);
    m_backdrop.setDevicePixelRatio(ratio);
    m_backdrop.fill(s->palette().color(QPalette::Window));
    s->render(&m_backdrop, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    m_grabbing = false;
}

bool ScopeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (watched == parentWidget() && event->type() == QEvent::DynamicPropertyChange) {
        m_rounded = parentWidget()->property("ButtonShape").toInt() == 1;
        grabBackdrop();
        update();
    }
    if (watched == m_topLevel && event->type() == QEvent::WindowStateChange)
        settingsChanged();
    return false;
}

void ScopeView::settingsChanged()
{
    if (window() != m_topLevel) {
        if (m_topLevel)
            m_topLevel->removeEventFilter(this);
        m_topLevel = window();
        m_topLevel->installEventFilter(this);
    }
    const bool work = mode() != Mode::None && isVisible() && !window()->isMinimized();
    if (work && !m_timer.isActive()) {
        // Never faster than the screen shows.
        const qreal hz = screen() ? screen()->refreshRate() : 0;
        m_timer.setInterval(hz > 1 ? std::max(IntervalMs, int(std::ceil(1000 / hz))) : IntervalMs);
        m_timer.start();
    } else if (!work) {
        m_timer.stop();
    }
    m_stored = false;
    m_storeUnfit = false;
    update();
}

void ScopeView::showEvent(QShowEvent *)
{
    // A surface that was hidden when the view was placed is drawn now.
    if (m_backdrop.isNull())
        grabBackdrop();
    settingsChanged();
}
void ScopeView::hideEvent(QHideEvent *) { m_timer.stop(); }
void ScopeView::resizeEvent(QResizeEvent *) { m_stored = false; }
void ScopeView::moveEvent(QMoveEvent *) { m_stored = false; }

ScopeView::BarPixels ScopeView::pixelsOf(size_t bar) const
{
    const BarLayout l(QRectF(rect()), int(m_shown.size()));
    return {int(std::lround(l.yOf(m_shown[bar]))), int(std::lround(l.yOf(m_peaks[bar])))};
}

QRect ScopeView::barColumn(size_t bar) const
{
    const BarLayout l(QRectF(rect()), int(m_shown.size()));
    const int x = int(std::floor(l.xOf(bar)));
    return QRect(x - 1, 0, int(std::ceil(l.slot)) + 3, height());
}

void ScopeView::updateBars(const std::vector<BarPixels> &before)
{
    // One rectangle over the bars that moved: one clip, one copy to the screen.
    int lo = -1, hi = -1;
    for (size_t i = 0; i < before.size(); ++i)
        if (!(pixelsOf(i) == before[i])) {
            lo = lo < 0 ? int(i) : lo;
            hi = int(i);
        }
    // WAVELORN_SPECTRUM_PAINT: always the usual paint (bench_player compares the two).
    static const bool paintOnly = qEnvironmentVariableIsSet("WAVELORN_SPECTRUM_PAINT");
    if (lo < 0 || (!paintOnly && drawBarsNow(before)))
        return;
    // Painted the usual way: the next frame written straight into the store writes all of it.
    m_stored = false;
    update(barColumn(size_t(lo)).united(barColumn(size_t(hi))));
}

bool ScopeView::uncovered() const
{
    // No sibling stacked above the view or above any of its parents overlaps it, and
    // none of them clips it, masks it or passes it through an effect.
    QRect r = rect();
    for (const QWidget *w = this; !w->isWindow(); w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        if (!parent || w->graphicsEffect() || !w->mask().isEmpty())
            return false;
        r.translate(w->pos());
        if (!parent->rect().contains(r))
            return false;
        bool above = false;
        for (const QObject *o : parent->children()) {
            if (o == w) {
                above = true;
            } else if (above && o->isWidgetType()) {
                const auto *sibling = static_cast<const QWidget *>(o);
                if (!sibling->isWindow() && sibling->isVisible() && sibling->geometry().intersects(r))
                    return false;
            }
        }
    }
    return true;
}

bool ScopeView::drawBarsNow(const std::vector<BarPixels> &before)
{
    QWidget *top = window();
    QBackingStore *store = top->backingStore();
    // The nearest native window the view lies in is where its pixels are shown.
    QWidget *native = this;
    while (!native->isWindow() && !native->internalWinId())
        native = native->parentWidget();
    QWindow *shownIn = native->windowHandle();
    if (!store || !shownIn || !shownIn->isExposed() || !top->windowHandle()
        || top->windowHandle()->surfaceType() != QSurface::RasterSurface
        || top->testAttribute(Qt::WA_TranslucentBackground) || m_storeUnfit || !uncovered())
        return false;
    ensureFaces();
    const int scale = int(m_faceKey.dpr);
    if (scale < 1 || scale != m_faceKey.dpr)
        return false;
    const QPoint at = mapTo(top, QPoint());
    if (at != m_storedAt)
        m_stored = false;

    // The rows each moved bar changes: between its old and new top, and its old and new peak mark.
    const int bottom = int(std::lround(BarLayout(QRectF(rect()), int(m_shown.size())).bottom));
    struct Span {
        QRect columns;   // the bar's pixels across, and the rows to write
        BarPixels now;
    };
    std::vector<Span> spans;
    QRect changed;
    for (size_t i = 0; i < before.size(); ++i) {
        const BarPixels now = pixelsOf(i);
        if (m_stored && now == before[i])
            continue;
        const BarPixels &was = before[i];
        const int from = m_stored ? std::min({was.top, now.top, was.peak - 2, now.peak - 2}) : 0;
        const int to = m_stored ? std::max({was.top, now.top, was.peak, now.peak}) : bottom;
        const QRect span = barRect(i, from, to) & rect();
        if (span.isEmpty())
            continue;
        spans.push_back({span, now});
        changed |= span;
    }
    const QRect area = m_stored ? changed : rect();
    if (area.isEmpty())
        return true;

    const QRegion inStore(area.translated(at));
    store->beginPaint(inStore);
    QPaintDevice *device = store->paintDevice();
    auto *image = device && device->devType() == QInternal::Image ? static_cast<QImage *>(device) : nullptr;
    const QRect target(at * scale, m_face.size());
    if (!image || image->devicePixelRatio() != m_faceKey.dpr || !image->rect().contains(target)
        || (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32
            && image->format() != QImage::Format_ARGB32_Premultiplied)) {
        store->endPaint();
        m_storeUnfit = true;   // until the view is shown or set up again
        return false;
    }
    // The faces are opaque 32-bit pixels, as the store's are: rows are copied as they are.
    uchar *bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    const auto copy = [&](const QImage &from, int x, int y, int width) {
        std::memcpy(bits + (target.y() + y) * stride + (target.x() + x) * 4, from.constScanLine(y) + x * 4,
                    size_t(width) * 4);
    };
    if (!m_stored)
        for (int y = 0; y < m_face.height(); ++y)
            copy(m_face, 0, y, m_face.width());
    for (const Span &s : spans) {
        for (int row = s.columns.top(); row <= s.columns.bottom(); ++row) {
            // As paintSpectrum draws it: the lit bar from its top, the peak mark over it.
            const bool peak = s.now.peak < bottom - 1 && row >= s.now.peak - 2 && row < s.now.peak;
            const bool lit = s.now.top < bottom && row >= s.now.top && row < bottom;
            const QImage &from = peak ? m_peakFace : lit ? m_lit : m_face;
            if (!m_stored && &from == &m_face)
                continue;
            for (int y = row * scale; y < (row + 1) * scale; ++y)
                copy(from, s.columns.x() * scale, y, s.columns.width() * scale);
        }
    }
    store->endPaint();
    store->flush(QRegion(area.translated(mapTo(native, QPoint()))), shownIn, native->mapTo(top, QPoint()));
    m_stored = true;
    m_storedAt = at;
    return true;
}

void ScopeView::refresh()
{
    const ScopeTap *tap = m_player->scopeTap(m_deck);
    const Mode m = mode();
    if (!tap || m == Mode::None)
        return;
    const float frameS = float(m_timer.interval()) / 1000.0f;
    const float barFall = BarFallDbPerS * frameS, peakFall = PeakFallDbPerS * frameS;
    std::vector<BarPixels> &before = m_before;
    if (m == Mode::Spectrum) {
        before.resize(m_shown.size());
        for (size_t i = 0; i < before.size(); ++i)
            before[i] = pixelsOf(i);
    }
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
                m_shown[i] = std::max(BandAnalyser::FloorDb, m_shown[i] - barFall);
            for (size_t i = 0; i < m_peaks.size(); ++i)
                m_peaks[i] = std::max(m_shown[i], m_peaks[i] - peakFall);
            updateBars(before);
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
            m_shown[i] = std::max(m_bars[i], m_shown[i] - barFall);
            if (m_shown[i] >= m_peaks[i]) {
                m_peaks[i] = m_shown[i];
                m_peakHold[i] = std::max(1, int(std::lround(PeakHoldMs / (frameS * 1000))));
            } else if (m_peakHold[i] > 0) {
                --m_peakHold[i];
            } else {
                m_peaks[i] = std::max(m_shown[i], m_peaks[i] - peakFall);
            }
        }
        updateBars(before);
        return;
    }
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
    update();
}

namespace {
// Copies a rectangle of the widget's own coordinates from an image made at its size.
void blit(QPainter &p, const QImage &image, const QRect &r)
{
    const qreal dpr = image.devicePixelRatio();
    p.drawImage(QRectF(r), image, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
}
} // namespace

void ScopeView::ensureFaces()
{
    const Mode m = mode();
    const bool rounded = m_rounded;
    const int back = m == Mode::Scope ? m_player->Oscilloscope->BackColour(m_deck) : m_player->Spectrum->BackColour(m_deck);
    const FaceKey key{size(), devicePixelRatioF(), m, rounded, back,
                      m == Mode::Spectrum ? m_player->Spectrum->LineColour(m_deck) : 0,
                      m == Mode::Spectrum ? m_player->Spectrum->PeakColour(m_deck) : 0, m_backdrop.cacheKey()};
    if (key == m_faceKey && !m_face.isNull())
        return;
    m_faceKey = key;
    m_stored = false;
    const QRectF r = QRectF(rect());
    const QSize pixels = (QSizeF(size()) * key.dpr).toSize();
    // Every picture starts from the empty face, drawn the way the paint once drew it on
    // every frame: the corners outside the rounding show the surface behind.
    const auto start = [&](QImage &image, QPainter &p) {
        image = QImage(pixels, QImage::Format_RGB32);
        image.setDevicePixelRatio(key.dpr);
        image.fill(parentWidget() ? parentWidget()->palette().color(QPalette::Window) : QColor(Qt::black));
        p.begin(&image);
        if (rounded) {
            p.drawPixmap(0, 0, m_backdrop);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(r, Radius, Radius);
            p.setClipPath(clip);
        }
        p.fillRect(r, fromWindows(back));
        // The bars lie well inside the rounding; whole pixels keep them sharp.
        p.setClipping(false);
        p.setRenderHint(QPainter::Antialiasing, false);
    };
    QPainter p;
    start(m_face, p);
    p.end();
    m_lit = m_peakFace = QImage();
    if (m != Mode::Spectrum)
        return;
    // The spectrum's bars lit from the top of the scale down, and its peak marks at every height:
    // a frame copies from them the rows each bar shows.
    const BarLayout l(r, int(m_shown.size()));
    const int top = int(std::lround(l.yOf(TopDb))) - 2, bottom = int(std::lround(l.bottom));
    const QColor line = fromWindows(key.line);
    QLinearGradient g(0, r.top(), 0, l.bottom);
    g.setColorAt(0, line.lighter(150));
    g.setColorAt(1, line.darker(130));
    start(m_lit, p);
    for (size_t i = 0; i < m_shown.size(); ++i)
        p.fillRect(barRect(i, top, bottom), g);
    p.end();
    start(m_peakFace, p);
    for (size_t i = 0; i < m_shown.size(); ++i)
        p.fillRect(barRect(i, top, bottom), fromWindows(key.peak));
    p.end();
}

QRect ScopeView::barRect(size_t bar, int top, int bottom) const
{
    const BarLayout l(QRectF(rect()), int(m_shown.size()));
    const int x = int(std::lround(l.xOf(bar)));
    const int w = std::max(1, int(std::lround(l.xOf(bar) + l.slot - l.gap)) - x);
    return QRect(x, top, w, bottom - top);
}

void ScopeView::paintEvent(QPaintEvent *event)
{
    ensureFaces();
    QPainter p(this);
    const QRect area = event->rect();
    blit(p, m_face, area);
    const Mode m = mode();
    if (m == Mode::Spectrum)
        paintSpectrum(p, area);
    else if (m == Mode::Scope) {
        if (m_faceKey.rounded) {
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), Radius, Radius);
            p.setClipPath(clip);
        }
        paintScope(p, QRectF(rect()));
    }
}

void ScopeView::paintSpectrum(QPainter &p, const QRect &area)
{
    // Each bar's rows come from the pictures made once: no gradient, no clip to the rounding.
    const int bottom = int(std::lround(BarLayout(QRectF(rect()), int(m_shown.size())).bottom));
    for (size_t i = 0; i < m_shown.size(); ++i) {
        const BarPixels px = pixelsOf(i);
        const QRect bar = barRect(i, px.top, bottom);
        if (bar.right() < area.left() || bar.left() > area.right())
            continue;
        if (px.top < bottom)
            blit(p, m_lit, bar & area);
        if (px.peak < bottom - 1)
            blit(p, m_peakFace, barRect(i, px.peak - 2, px.peak) & area);
    }
}

void ScopeView::paintScope(QPainter &p, const QRectF &r)
{
    p.setRenderHint(QPainter::Antialiasing);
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
