/*
 * Puts a WaveView on the recorder sound's document and translates between the milliseconds callers
 * use and the frames the document and the view use. The selection lives in the document, with one
 * flag kept here for a bare position; a selection made in the view and one set through
 * SetSelection both end in reportSelection, which reads the state back through GetSelection, so
 * the signal and a later query agree. The visible range lives in the view, and zooming and
 * DisplayWaveform change it through setRange, which also reports it. Without a view the selection
 * calls still work on the document, while zoom steps and range reports do nothing.
 */
#include "recorder/RecorderWaveform.h"
#include "recorder/RecorderSound.h"
#include "waveeditor/WaveDocument.h"
#include "waveeditor/WaveView.h"

#include <QWidget>
#include <algorithm>

namespace {
// Rounded, so a time set in ms comes back as the same ms.
int toMs(int64_t frames)
{
    // Half the rate is added before the division: at 44100 Hz frame 44 gives 44000 + 22050 =
    // 66050, divided by 44100 is 1, where plain division would give 0. The cap is applied in 64
    // bits, before narrowing to int.
    return int(std::min<int64_t>((frames * 1000 + RecorderSound::Rate / 2) / RecorderSound::Rate, INT32_MAX));
}
} // namespace

RecorderWaveform::RecorderWaveform(RecorderSound *sound, QObject *parent) : QObject(parent), m_sound(sound)
{
    // An edit holds the samples while it runs: the view keeps its last picture.
    connect(sound, &RecorderSound::EditStarted, this, [this] {
        if (m_view) m_view->setUpdatesEnabled(false);
    });
    connect(sound, &RecorderSound::EditDone, this, [this] {
        if (m_view) m_view->setUpdatesEnabled(true);
    });
    connect(sound->document(), &WaveDocument::documentChanged, this, [this] {
        // A position left over from an emptied sound would otherwise count as set again once a new
        // sound is loaded.
        if (m_sound->frames() == 0) m_position = false;
    });
}

// m_view is a QPointer: if the parent widget has already destroyed the view, it is null and the
// delete does nothing.
RecorderWaveform::~RecorderWaveform() { delete m_view; }

void RecorderWaveform::CreateView(QWidget *parent, int left, int top, int width, int height)
{
    delete m_view;
    m_view = new WaveView(m_sound->document(), parent);
    m_view->setGeometry(left, top, width, height);
    m_view->setObjectName(QStringLiteral("WaveformView"));
    connect(m_view, &WaveView::selectionChanged, this, [this] {
        // A click that leaves no range still counts as a position, so GetSelection keeps its flag
        // at 1.
        m_position = true;
        reportSelection();
    });
    // Settings handed over before there was a view were only stored; this pushes them to the new
    // one.
    SetViewSettings(m_settings);
    m_view->show();
}

void RecorderWaveform::ReloadView()
{
    if (m_view) m_view->refresh();
    m_sound->analyse();
}

void RecorderWaveform::setRange(int64_t start, int64_t count)
{
    if (m_view) m_view->setVisibleRange(start, count);
    reportRange();
}

void RecorderWaveform::DisplayWaveform(int from, int to)
{
    int64_t a, b;
    m_sound->frameRange(from, to, a, b);
    // A range that covers the whole sound is passed as count 0, the same request ZoomOut and
    // ZoomToFullSound make.
    setRange(a, (a == 0 && b >= m_sound->frames()) ? 0 : b - a);
}

void RecorderWaveform::GetSelection(int &flag, int &begin, int &end) const
{
    const WaveDocument *d = m_sound->document();
    const bool range = d->SelectionActive() && d->SelectionEnd() > d->SelectionStart();
    flag = (range || m_position) && m_sound->frames() > 0 ? 1 : 0;
    if (!flag) {
        begin = end = 0;
        return;
    }
    const int64_t s = std::min(d->SelectionStart(), d->SelectionEnd());
    // Without a range both ends are the same frame, so a bare position is reported with begin
    // equal to end.
    const int64_t e = range ? std::max(d->SelectionStart(), d->SelectionEnd()) : s;
    begin = toMs(s);
    end = toMs(e);
}

void RecorderWaveform::SetSelection(int flag, int begin, int end)
{
    WaveDocument *d = m_sound->document();
    if (flag != 1) {
        m_position = false;
        d->setSelectionActive(false);
        d->setSelectionStart(0);
        d->setSelectionEnd(0);
    } else {
        int64_t a, b;
        m_sound->frameRange(begin, end, a, b);
        m_position = true;
        d->setSelectionStart(a);
        d->setSelectionEnd(b);
        // When both times fall on one frame the document gets no active range, and m_position
        // alone marks the position.
        d->setSelectionActive(b > a);
    }
    if (m_view) m_view->update();
    reportSelection();
}

void RecorderWaveform::reportSelection()
{
    int flag, begin, end;
    GetSelection(flag, begin, end);
    emit SelectionChanged(flag, begin, end);
}

void RecorderWaveform::reportRange()
{
    if (!m_view) return;
    const int64_t s = m_view->visibleStart();
    emit RangeChanged(toMs(s), toMs(s + m_view->visibleCount()));
}

void RecorderWaveform::ZoomIn()
{
    if (!m_view || m_sound->frames() == 0) return;
    const int64_t count = std::max<int64_t>(m_view->visibleCount() / 2, 64);
    const int64_t mid = m_view->visibleStart() + m_view->visibleCount() / 2;
    // The middle of the view stays put: 1000 frames from 2000 become 500 from 2250. The inner max
    // keeps the upper bound at 0 or more when the sound is shorter than the 64-frame minimum, as
    // std::clamp needs.
    setRange(std::clamp<int64_t>(mid - count / 2, 0, std::max<int64_t>(0, m_sound->frames() - count)), count);
}

void RecorderWaveform::ZoomOut()
{
    if (!m_view || m_sound->frames() == 0) return;
    const int64_t total = m_sound->frames();
    const int64_t count = m_view->visibleCount() * 2;
    // Returning here also keeps total - count above 0 for the clamp below.
    if (count >= total) {
        setRange(0, 0);
        return;
    }
    const int64_t mid = m_view->visibleStart() + m_view->visibleCount() / 2;
    setRange(std::clamp<int64_t>(mid - count / 2, 0, total - count), count);
}

void RecorderWaveform::ZoomToFullSound() { setRange(0, 0); }

void RecorderWaveform::ZoomToSelection(int)
{
    int flag, begin, end;
    GetSelection(flag, begin, end);
    // A bare position has no width to zoom to, so the view stays as it is.
    if (flag && end > begin) DisplayWaveform(begin, end);
}

void RecorderWaveform::GetViewSettings(WaveformViewSettings &settings) const { settings = m_settings; }

void RecorderWaveform::SetViewSettings(const WaveformViewSettings &s)
{
    m_settings = s;
    if (!m_view) return;
    m_view->setViewSetting(7, int32_t(s.waveColour));
    m_view->setViewSetting(11, int32_t(s.waveColour));
    m_view->setViewSetting(9, int32_t(s.selectionColour));
    m_view->setViewSetting(13, int32_t(s.rulerTextColour));
    m_view->setViewSetting(14, int32_t(s.rulerColour));
    m_view->setViewSetting(8, int32_t(s.centreColour));
    m_view->setViewSetting(19, s.grid ? 1 : 0);
    m_view->setViewSetting(18, s.ruler ? 1 : 0);
    // The host shows the selection's times itself; in the ruler they cover its last mark.
    m_view->setViewSetting(61, 0);
    // Short sounds are drawn smoothed, long ones as plain peaks.
    m_view->setViewSetting(62, s.zoomCode >= 104 ? 1 : 0);
}
