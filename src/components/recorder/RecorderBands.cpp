/*
 * Shows the level of the playing sound as bars, one for each frequency band. While playback runs,
 * a timer calls update(), which mixes the last frames before the play position to mono and has the
 * analyser fill m_levels; the widget reads those levels back through its owner when it paints.
 * Only the sound's playback events start the timer.
 */
#include "recorder/RecorderBands.h"
#include "deckplayer/BandAnalyser.h"
#include "recorder/RecorderSound.h"
#include "waveeditor/WaveDocument.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

class SpectrumWidget : public QWidget {
public:
    SpectrumWidget(RecorderBands *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Filled before the early return: the widget declares itself opaque, so it must paint its
        // whole area even with no levels yet.
        p.fillRect(rect(), QColor(66, 87, 102));
        const auto &levels = m_owner->levels();
        if (levels.empty()) return;
        const int n = int(levels.size());
        const double w = double(width()) / n;
        for (int i = 0; i < n; ++i) {
            // FloorDb gives 0 and 0 dB gives 1; half of FloorDb gives 0.5, in a widget 100 high a
            // bar of 49 pixels.
            const double v = std::clamp((levels[size_t(i)] - BandAnalyser::FloorDb) / -BandAnalyser::FloorDb, 0.0f, 1.0f);
            const int h = int(v * (height() - 2));
            const QRectF bar(i * w + 1, height() - 1 - h, std::max(1.0, w - 2), h);
            p.fillRect(bar, QColor(120, 220, 120).lighter(100 + int(v * 40)));
        }
    }

private:
    RecorderBands *m_owner;
};

constexpr int FftSize = 1024;

} // namespace

RecorderBands::RecorderBands(RecorderSound *sound, QObject *parent)
    : QObject(parent), m_sound(sound), m_timer(new QTimer(this))
{
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &RecorderBands::update);
    auto run = [this] {
        if (m_enabled) m_timer->start();
    };
    auto rest = [this] {
        m_timer->stop();
        std::fill(m_levels.begin(), m_levels.end(), BandAnalyser::FloorDb);
        if (m_widget) m_widget->update();
    };
    connect(sound, &RecorderSound::PlaybackStarted, this, run);
    connect(sound, &RecorderSound::PlaybackPaused, this, [this] { m_timer->stop(); });
    connect(sound, &RecorderSound::PlaybackStopped, this, rest);
    connect(sound, &RecorderSound::PlaybackDone, this, rest);
}

// The QPointer is null here if the parent window has already deleted the widget.
RecorderBands::~RecorderBands() { delete m_widget; }

void RecorderBands::CreateInWindow(QWidget *parent)
{
    delete m_widget;
    m_widget = new SpectrumWidget(this, parent);
    m_widget->setObjectName(QStringLiteral("Spectrum"));
    m_widget->setGeometry(parent->rect());
    m_widget->show();
}

void RecorderBands::EnableView(int on)
{
    // Switching on starts nothing by itself; the timer runs from the next PlaybackStarted, which a
    // resume raises too.
    m_enabled = on != 0;
    if (!m_enabled) m_timer->stop();
}

void RecorderBands::update()
{
    const WaveDocument *d = m_sound->document();
    const int64_t frames = d->SampleCount();
    if (frames == 0) return;
    if (!m_analyser) m_analyser = std::make_unique<BandAnalyser>(FftSize, 16, 60, 16000);
    const int64_t end = std::clamp<int64_t>(d->CurrentPosition(), 0, frames);
    // Shorter near the start: at position 300 the window is frames 0 to 299.
    const int64_t from = std::max<int64_t>(0, end - FftSize);
    std::vector<float> mono(size_t(end - from));
    const int16_t *p = d->sampleData();
    for (int64_t i = from; i < end; ++i)
        mono[size_t(i - from)] = (p[i * 2] + p[i * 2 + 1]) / 65536.0f;
    m_analyser->analyse(mono.data(), int(mono.size()), RecorderSound::Rate, m_levels);
    if (m_widget) m_widget->update();
}
