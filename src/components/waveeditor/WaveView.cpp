/*
 * Draws a document's samples as one column per pixel and turns mouse drags into the document's
 * selection. A document change marks the peaks dirty; the next paintEvent rebuilds two levels of
 * block minima and maxima, and peakOf combines them so that a column over many frames stays cheap.
 * frameAt and xOf convert between pixels and frames of the visible range, where an m_count of 0
 * stands for the whole document. A timer runs while the document is not stopped and moves the view
 * along with playback.
 */
#include "waveeditor/WaveView.h"
#include "waveeditor/WaveDocument.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// The low byte is red and the third is blue: 0x0000FF gives pure red, 0x800000 a dark blue.
QColor windowsColour(int32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

constexpr int RulerHeight = 14;

// Cuts to whole seconds and lets minutes run past 59: 125.9 gives 02:05, 3725 gives 62:05.
QString clockText(double seconds)
{
    const qint64 s = qint64(seconds);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}

} // namespace

WaveView::WaveView(WaveDocument *document, QWidget *parent) : QWidget(parent), m_doc(document)
{
    const std::pair<int, int32_t> defaults[] = {
        {2, 100},         {3, 0},         {7, 0x00FF00},    {8, 0x008000}, {9, 0x00C0FFFF}, {10, 0},
        {11, 0x00FF00},   {12, 0x555555}, {13, 0xC0C0C0},   {14, 0x202020}, {15, 0x0000FF}, {16, 0x800000},
        {17, 0x808080},   {18, 1},        {19, 1},          {22, 1},        {38, 0},        {53, 1},
        {54, 0},          {61, 1},        {62, 0},
    };
    for (const auto &[n, v] : defaults)
        m_settings[size_t(n)] = v;
    // Qt no longer clears the background with this set, so paintEvent has to fill the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    connect(m_doc, &WaveDocument::documentChanged, this, &WaveView::refresh);
    m_follow = new QTimer(this);
    m_follow->setInterval(40);
    connect(m_follow, &QTimer::timeout, this, &WaveView::followPlayback);
    connect(m_doc, &WaveDocument::StateChanged, this, [this] {
        if (m_doc->playState() == WaveDocument::PlayState::Stopped) {
            m_follow->stop();
            // -1 is no frame, so the first tick of the next playback is not taken for a position
            // already shown.
            m_shownPlay = -1;
        } else {
            m_follow->start();
        }
        // Needed after a stop too: the line then goes back from the playback position to the
        // selection's start.
        update();
    });
}

// Called by the timer; an unchanged position costs no repaint. With 1000 of 2500 frames visible
// from 0, position 1000 moves the view to 1000, and position 2000 then moves it to 1500, so the
// last page stays full.
void WaveView::followPlayback()
{
    const int64_t pos = m_doc->CurrentPosition();
    if (pos == m_shownPlay)
        return;
    m_shownPlay = pos;
    // A zoomed view turns the page when playback runs past its right edge.
    if (m_count > 0 && (pos >= m_start + m_count || pos < m_start))
        m_start = std::max<int64_t>(0, std::min(pos, m_doc->SampleCount() - m_count));
    update();
}

void WaveView::WaveZoomIn()
{
    const int64_t total = m_doc->SampleCount();
    if (total <= 0)
        return;
    const int64_t s = std::clamp<int64_t>(m_doc->SelectionStart(), 0, total);
    const int64_t e = std::clamp<int64_t>(m_doc->SelectionEnd(), 0, total);
    if (m_doc->SelectionActive() && e > s) {
        // A short selection is widened to MinVisibleFrames, and the start moves left where that
        // would pass the end. A document shorter than n is shown whole, from 0.
        const int64_t n = std::max(MinVisibleFrames, e - s);
        setVisibleRange(std::max<int64_t>(0, std::min(s, total - n)), std::min(n, total));
        return;
    }
    const int64_t count = visibleCount();
    const int64_t n = std::max(MinVisibleFrames, count / 2);
    // Already at the smallest range; going on could make the view larger instead of smaller.
    if (n >= count)
        return;
    // The middle stays in place: 8000 visible frames from 0, halved to 4000, start at 2000.
    const int64_t mid = visibleStart() + count / 2;
    setVisibleRange(std::clamp<int64_t>(mid - n / 2, 0, std::max<int64_t>(0, total - n)), n);
}

void WaveView::WaveZoomOut()
{
    const int64_t total = m_doc->SampleCount();
    const int64_t count = visibleCount();
    const int64_t n = count * 2;
    // An m_count of 0 is already the whole document. Past this test n is below total, so the
    // clamp's upper bound stays positive.
    if (m_count == 0 || n >= total) {
        WaveZoomFull();
        return;
    }
    const int64_t mid = visibleStart() + count / 2;
    setVisibleRange(std::clamp<int64_t>(mid - n / 2, 0, total - n), n);
}

void WaveView::WaveZoomFull()
{
    setVisibleRange(0, 0);
}

int32_t WaveView::ViewSetting(int n) const { return n >= 2 && n <= 62 ? m_settings[size_t(n)] : 0; }

void WaveView::setViewSetting(int n, int32_t value)
{
    if (n < 2 || n > 62 || m_settings[size_t(n)] == value)
        return;
    m_settings[size_t(n)] = value;
    update();
}

// A count of 0 brings back the whole document. The upper end is not checked here, so callers have
// to fit the range to the document first.
void WaveView::setVisibleRange(int64_t start, int64_t count)
{
    m_start = std::max<int64_t>(0, start);
    m_count = std::max<int64_t>(0, count);
    update();
}

int64_t WaveView::visibleStart() const { return m_count > 0 ? m_start : 0; }
int64_t WaveView::visibleCount() const { return m_count > 0 ? m_count : m_doc->SampleCount(); }

void WaveView::refresh()
{
    m_dirty = true;
    update();
}

// The area inside the one-pixel border, less the ruler's strip when setting 18 shows it. Painting
// and mouse both use this rectangle, so that a click lands on the frame drawn there.
QRect WaveView::waveRect() const
{
    QRect r = rect().adjusted(1, 1, -1, -1);
    if (m_settings[18])
        r.setTop(r.top() + RulerHeight);
    return r;
}

// An x beyond either edge counts as that edge, so a drag outside the widget still gives a frame.
// With 10000 frames visible from 2000 and a width of 500, 50 pixels in gives 3000.
int64_t WaveView::frameAt(int x) const
{
    const QRect r = waveRect();
    const int64_t n = visibleCount();
    if (r.width() <= 0 || n <= 0)
        return 0;
    const double f = double(std::clamp(x - r.left(), 0, r.width())) / r.width();
    return std::clamp<int64_t>(visibleStart() + int64_t(std::llround(f * double(n))), 0, m_doc->SampleCount());
}

// The inverse of frameAt but without its clamp; paintEvent itself limits the selection and the
// position line to the area.
int WaveView::xOf(int64_t frame) const
{
    const QRect r = waveRect();
    const int64_t n = visibleCount();
    if (n <= 0)
        return r.left();
    return r.left() + int(std::llround(double(frame - visibleStart()) * r.width() / double(n)));
}

void WaveView::buildPeaks()
{
    m_dirty = false;
    m_level0.clear();
    m_level1.clear();
    const int ch = m_doc->Channels();
    const int64_t frames = m_doc->isOpen() ? m_doc->SampleCount() : 0;
    if (frames <= 0 || ch <= 0)
        return;
    const int16_t *data = m_doc->sampleData();
    const int64_t blocks0 = (frames + Block0 - 1) / Block0;
    m_level0.assign(size_t(ch), std::vector<Peak>(size_t(blocks0)));
    // One pass over the interleaved samples. With 1, 2, 4 or 8 channels, sixteen
    // samples at a time into lanes the compiler keeps in vector registers (lane j
    // holds channel j % ch); other counts go sample by sample.
    constexpr int W = 16;
    const int lanes = W % ch == 0 ? W : ch;
    for (int64_t b = 0; b < blocks0; ++b) {
        const int16_t *p = data + b * Block0 * ch;
        const int64_t n = (std::min(frames, (b + 1) * Block0) - b * Block0) * ch;
        int16_t l[W], h[W];
        // Starting at the opposite extremes lets the first sample set both ends.
        std::fill(l, l + W, int16_t(32767));
        std::fill(h, h + W, int16_t(-32768));
        int64_t i = 0;
        if (lanes == W)
            for (; i + W <= n; i += W)
                for (int j = 0; j < W; ++j) {
                    // By value: std::min's references keep the compiler from vectorising.
                    const int16_t v = p[i + j];
                    l[j] = v < l[j] ? v : l[j];
                    h[j] = v > h[j] ? v : h[j];
                }
        // The rest of the block, or all of it for other channel counts. A block begins on a whole
        // frame, so i % ch is the channel.
        for (; i < n; ++i) {
            const int64_t j = i % ch;
            l[j] = std::min(l[j], p[i]);
            h[j] = std::max(h[j], p[i]);
        }
        for (int c = 0; c < ch; ++c) {
            Peak q{32767, -32768};
            // Folds the lanes into channels: with two channels, channel 1 gathers lanes 1, 3, 5
            // and so on up to 15.
            for (int j = c; j < lanes; j += ch) {
                q.lo = std::min(q.lo, l[j]);
                q.hi = std::max(q.hi, h[j]);
            }
            m_level0[size_t(c)][size_t(b)] = q;
        }
    }
    // Block1 has to be a multiple of Block0, since the coarse blocks are built from whole fine
    // ones.
    constexpr int64_t per = Block1 / Block0;
    const int64_t blocks1 = (blocks0 + per - 1) / per;
    m_level1.assign(size_t(ch), std::vector<Peak>(size_t(blocks1)));
    for (int c = 0; c < ch; ++c)
        for (int64_t b = 0; b < blocks1; ++b) {
            Peak p{32767, -32768};
            for (int64_t i = b * per, e = std::min(blocks0, (b + 1) * per); i < e; ++i) {
                p.lo = std::min(p.lo, m_level0[size_t(c)][size_t(i)].lo);
                p.hi = std::max(p.hi, m_level0[size_t(c)][size_t(i)].hi);
            }
            m_level1[size_t(c)][size_t(b)] = p;
        }
}

// Lowest and highest sample of one channel, with frame `to` itself left out. It reads the levels,
// so buildPeaks has to have run for the present samples. An empty range would return lo above hi;
// paintEvent passes at least one frame.
WaveView::Peak WaveView::peakOf(int channel, int64_t from, int64_t to) const
{
    Peak p{32767, -32768};
    auto take = [&p](const Peak &q) {
        p.lo = std::min(p.lo, q.lo);
        p.hi = std::max(p.hi, q.hi);
    };
    const int ch = m_doc->Channels();
    const int16_t *data = m_doc->sampleData();
    // Loose frames at the ends, whole blocks of the coarsest level that fits between.
    auto raw = [&](int64_t a, int64_t b) {
        for (int64_t f = a; f < b; ++f) {
            const int16_t s = data[f * ch + channel];
            p.lo = std::min(p.lo, s);
            p.hi = std::max(p.hi, s);
        }
    };
    // The whole blocks inside the range, rounded inward at both ends. Were Block0 256, frames 100
    // to 1000 would give blocks 1 and 2, with 100 to 255 and 768 to 999 read raw.
    const int64_t a0 = (from + Block0 - 1) / Block0, b0 = to / Block0;
    if (a0 >= b0) {
        raw(from, to);
        return p;
    }
    raw(from, a0 * Block0);
    raw(b0 * Block0, to);
    constexpr int64_t per = Block1 / Block0;
    // The same rounding once more, to whole coarse blocks; fine blocks left over at the ends come
    // from level 0.
    const int64_t a1 = (a0 + per - 1) / per, b1 = b0 / per;
    if (a1 < b1) {
        for (int64_t i = a0; i < a1 * per; ++i)
            take(m_level0[size_t(channel)][size_t(i)]);
        for (int64_t i = a1; i < b1; ++i)
            take(m_level1[size_t(channel)][size_t(i)]);
        for (int64_t i = b1 * per; i < b0; ++i)
            take(m_level0[size_t(channel)][size_t(i)]);
    } else {
        for (int64_t i = a0; i < b0; ++i)
            take(m_level0[size_t(channel)][size_t(i)]);
    }
    return p;
}

void WaveView::paintEvent(QPaintEvent *)
{
    if (m_dirty)
        buildPeaks();
    QPainter p(this);
    const auto colour = [this](int n) { return windowsColour(m_settings[size_t(n)]); };
    p.fillRect(rect(), colour(10));
    p.setPen(colour(17));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect area = waveRect();
    const int64_t frames = m_doc->isOpen() ? m_doc->SampleCount() : 0;
    const int64_t start = visibleStart(), count = visibleCount();
    const int ch = m_doc->isOpen() ? m_doc->Channels() : 0;

    // The selection's times stand at the ruler's right end.
    const bool selected = m_doc->SelectionActive() && m_doc->SelectionEnd() > m_doc->SelectionStart();
    QString selectionText;
    QRect selectionPlace;
    if (m_settings[18]) {
        const QRect ruler(1, 1, width() - 2, RulerHeight);
        p.fillRect(ruler, colour(14));
        p.setPen(colour(13));
        QFont f = font();
        f.setPointSizeF(7);
        p.setFont(f);
        if (selected && m_settings[61] && frames > 0) {
            selectionText = QStringLiteral(" ") + clockText(m_doc->SamplesToSeconds(m_doc->SelectionStart())) +
                            QStringLiteral(" - ") + clockText(m_doc->SamplesToSeconds(m_doc->SelectionEnd())) +
                            QStringLiteral(" ");
            const QRect box = p.fontMetrics().boundingRect(selectionText).adjusted(0, 0, 2, 0);
            selectionPlace = QRect(area.right() - box.width() - 2, 1, box.width(), RulerHeight);
        }
        if (frames > 0 && count > 0 && area.width() > 0) {
            // A tick at a round time about every 80 pixels.
            const double perPixel = m_doc->SamplesToSeconds(count) / area.width();
            static const double steps[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
            // 30 seconds over 800 pixels ask for at least 3 seconds a tick, so the step becomes 5.
            // Where the table has nothing large enough, 3600 stays.
            double step = steps[std::size(steps) - 1];
            for (double s : steps)
                if (s >= perPixel * 80) {
                    step = s;
                    break;
                }
            // The first multiple of the step in view: from 7 seconds with a step of 5 it is 10.
            const double first = std::ceil(m_doc->SamplesToSeconds(start) / step) * step;
            const double last = m_doc->SamplesToSeconds(start + count);
            // The small margin keeps a last tick that repeated adding has pushed just past the
            // end.
            for (double t = first; t <= last + 1e-9; t += step) {
                const int x = xOf(int64_t(std::llround(t * m_doc->SampleRate())));
                p.drawLine(x, ruler.bottom() - 3, x, ruler.bottom());
                QString label;
                // Setting 3 at 1 labels the ticks with frame numbers. Otherwise they show times,
                // with hundredths for steps under a second, as in 00:01.50.
                if (m_settings[3] == 1)
                    label = QString::number(int64_t(std::llround(t * m_doc->SampleRate())));
                else
                    label = step < 1 ? clockText(t) + QStringLiteral(".%1").arg(int(std::llround(t * 100)) % 100, 2, 10, QChar('0'))
                                     : clockText(t);
                // A label that would run into the selection's times is left out.
                const QRect place(x + 2, ruler.top(), p.fontMetrics().horizontalAdvance(label) + 1, ruler.height());
                if (!selectionPlace.isNull() && place.right() + 4 >= selectionPlace.left())
                    continue;
                p.drawText(place, Qt::AlignLeft | Qt::AlignVCenter, label);
            }
        }
    }
    // No peaks to draw without samples; returning here also keeps the lane count below from being
    // 0.
    if (ch == 0 || frames == 0 || area.width() <= 0) {
        if (m_settings[22]) {
            p.setPen(colour(8));
            p.drawLine(area.left(), area.center().y(), area.right(), area.center().y());
        }
        return;
    }

    // The selection's ground.
    int selX0 = 0, selX1 = -1;
    if (selected) {
        selX0 = std::max(area.left(), xOf(m_doc->SelectionStart()));
        selX1 = std::min(area.right(), xOf(m_doc->SelectionEnd()));
        if (selX1 >= selX0)
            p.fillRect(QRect(selX0, area.top(), selX1 - selX0 + 1, area.height()), colour(9));
    }

    const bool oneLane = m_settings[38] != 0;
    // With setting 38 on, the channels share one lane and later ones are painted over earlier
    // ones.
    const int lanes = oneLane ? 1 : ch;
    const double laneH = double(area.height()) / lanes;
    // Setting 2 is a percentage: at 200 a sample of 16384 already reaches full height, and larger
    // ones are clamped when drawn.
    const double gain = std::max(1, m_settings[2]) / 100.0;
    p.setRenderHint(QPainter::Antialiasing, m_settings[62] != 0);
    for (int lane = 0; lane < lanes; ++lane) {
        const double top = area.top() + lane * laneH;
        const double mid = top + laneH / 2;
        if (m_settings[19]) {
            p.setPen(QPen(colour(12), 1, Qt::DotLine));
            p.drawLine(QPointF(area.left(), top + laneH / 4), QPointF(area.right(), top + laneH / 4));
            p.drawLine(QPointF(area.left(), top + laneH * 3 / 4), QPointF(area.right(), top + laneH * 3 / 4));
        }
        if (m_settings[22]) {
            p.setPen(colour(8));
            p.drawLine(QPointF(area.left(), mid), QPointF(area.right(), mid));
        }
        if (lane > 0) {
            p.setPen(colour(17));
            p.drawLine(QPointF(area.left(), top), QPointF(area.right(), top));
        }
    }
    // One column of peaks per pixel.
    const double scale = gain / 32768.0;
    for (int c = 0; c < ch; ++c) {
        const int lane = oneLane ? 0 : c;
        const double top = area.top() + lane * laneH;
        const double mid = top + laneH / 2, half = laneH / 2 - 1;
        const QColor normal = colour(c == 0 ? 7 : 11), inside = colour(16);
        for (int x = area.left(); x <= area.right(); ++x) {
            // 1000 frames from 0 over 400 pixels: column 1 covers frames 2 to 4. A column's end is
            // computed like the next one's start, so no frame falls between them.
            const int64_t a = start + int64_t(double(x - area.left()) * count / area.width());
            int64_t b = start + int64_t(double(x + 1 - area.left()) * count / area.width());
            // With fewer frames than pixels a and b can coincide; the column then shows the one
            // frame at a.
            b = std::min(std::max(b, a + 1), frames);
            // The visible range may reach past the last frame; the rest of the area stays empty.
            if (a >= frames)
                break;
            const Peak pk = peakOf(c, a, b);
            const double y0 = mid - std::clamp(pk.hi * scale, -1.0, 1.0) * half;
            const double y1 = mid - std::clamp(pk.lo * scale, -1.0, 1.0) * half;
            p.setPen(selected && x >= selX0 && x <= selX1 ? inside : normal);
            // The line is at least one pixel long, so silence stays visible. With setting 53 off,
            // two dots mark the extremes instead.
            if (m_settings[53])
                p.drawLine(QPointF(x, y0), QPointF(x, std::max(y1, y0 + 1)));
            else {
                p.drawPoint(QPointF(x, y0));
                p.drawPoint(QPointF(x, y1));
            }
        }
    }
    // The position (or the selection's start) as a line; while playing, the
    // frame now heard.
    const bool playing = m_doc->playState() != WaveDocument::PlayState::Stopped;
    const int px = xOf(playing ? m_doc->CurrentPosition() : m_doc->SelectionStart());
    if (px >= area.left() && px <= area.right()) {
        p.setPen(colour(15));
        p.drawLine(px, area.top(), px, area.bottom());
    }
    // Drawn last so that its ground covers the ruler ticks that run beneath it.
    if (!selectionPlace.isNull()) {
        p.fillRect(selectionPlace, colour(14));
        p.setPen(colour(9));
        p.drawText(selectionPlace, Qt::AlignCenter, selectionText);
    }
}

// A press drops the old selection and sets both ends to the clicked frame, where the position line
// stands while nothing plays. An m_anchor of 0 or more marks a drag in progress.
void WaveView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_doc->isOpen())
        return;
    m_anchor = frameAt(int(e->position().x()));
    m_doc->setSelectionActive(false);
    m_doc->setSelectionStart(m_anchor);
    m_doc->setSelectionEnd(m_anchor);
    update();
    emit selectionChanged();
}

void WaveView::mouseMoveEvent(QMouseEvent *e)
{
    if (m_anchor >= 0 && (e->buttons() & Qt::LeftButton))
        dragTo(int(e->position().x()));
}

void WaveView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || m_anchor < 0)
        return;
    // Once more, because the pointer may have moved since the last move event.
    dragTo(int(e->position().x()));
    m_anchor = -1;
}

// The smaller frame becomes the start, so dragging left works too: anchor 500 and frame 200 select
// 200 to 500. Back at the anchor the selection is inactive, so a plain click leaves just a
// position.
void WaveView::dragTo(int x)
{
    const int64_t f = frameAt(x);
    m_doc->setSelectionStart(std::min(m_anchor, f));
    m_doc->setSelectionEnd(std::max(m_anchor, f));
    m_doc->setSelectionActive(f != m_anchor);
    update();
    emit selectionChanged();
}
