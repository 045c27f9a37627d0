/*
 * Cleans one WAV file in place while a small frameless window shows the progress. Showing the
 * window queues RunPostProcessing, which opens the file in the wave document it was given, crops
 * the quiet ends, applies the chosen effects, saves under the same name and closes the window.
 * CropEnds and fade steer the document through its selection, which is shared state: each leaves
 * it inactive for the step that follows. The gain levels are fixed here, while the fade lengths
 * and the choice of steps come from the global settings.
 */
#include "convert/frmNormalise.h"
#include "core/Globals.h"
#include "platform/Twips.h"
#include "waveeditor/WaveDocument.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kNormaliseLevel = 98;
constexpr int kAmplifyLevel = 125;
constexpr int kQuiet = 700;   // a level above this is sound
const char *const kStepNames[6] = {"Normalise", "Amplify", "Fade In", "Fade Out", "Crop Start", "Crop End"};

QPixmap markPicture(bool tick)
{
    QPixmap pm(14, 14);
    // A new pixmap holds undefined pixels, so it is cleared before the shape is drawn on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (tick) {
        p.setPen(QPen(QColor(0, 170, 60), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(2.5, 7.5), QPointF(5.5, 10.5), QPointF(11.5, 3)}));
    } else {
        QRadialGradient g(QPointF(5.5, 5.5), 6);
        g.setColorAt(0, QColor(140, 200, 255));
        g.setColorAt(1, QColor(20, 80, 190));
        p.setBrush(g);
        p.setPen(QPen(QColor(10, 40, 100), 1));
        p.drawEllipse(QRectF(2, 2, 10, 10));
    }
    return pm;
}

} // namespace

frmNormalise::frmNormalise(WaveDocument *player, const QString &cleanupFile, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), NCTWavPlayer1(player), CleanupFile(cleanupFile)
{
    setObjectName(QStringLiteral("frmNormalise"));
    setWindowTitle(QStringLiteral("Clean-up"));
    setFixedSize(platform::twipsToPixels(5775), platform::twipsToPixels(1440));

    lblFilter = new QLabel(this);
    lblFilter->setAlignment(Qt::AlignCenter);
    lblFilter->setGeometry(8, 14, width() - 16, 24);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(9.75);
    f.setBold(true);
    lblFilter->setFont(f);
    lblFilter->setStyleSheet(QStringLiteral("color: rgb(0,128,128); background: transparent;"));

    // Six mark-and-tick pairs across the strip, each over its step's name.
    const int strip = height() - 40;
    // Six equal columns between margins of 6 pixels. A pair is 32 wide: a mark of 14, a gap of 4
    // and a tick of 14. In a window 385 wide a column is 373 / 6 = 62, which puts the first mark
    // at 6 + 15 = 21 and its tick at 39.
    const int pairWidth = (width() - 12) / 6;
    QFont small(QStringLiteral("MS Sans Serif"));
    small.setPointSizeF(7);
    for (int i = 0; i < 6; ++i) {
        const int left = 6 + i * pairWidth + (pairWidth - 32) / 2;
        imgSelected[size_t(i)] = new QLabel(this);
        imgSelected[size_t(i)]->setPixmap(markPicture(false));
        imgSelected[size_t(i)]->setGeometry(left, strip + 5, 14, 14);
        imgSelected[size_t(i)]->setToolTip(QString::fromLatin1(kStepNames[i]));
        imgDone[size_t(i)] = new QLabel(this);
        imgDone[size_t(i)]->setPixmap(markPicture(true));
        imgDone[size_t(i)]->setGeometry(left + 18, strip + 5, 14, 14);
        imgDone[size_t(i)]->setToolTip(QString::fromLatin1(kStepNames[i]));
        // A child hidden explicitly stays hidden when the dialog is shown, so a tick waits until
        // its step has run.
        imgSelected[size_t(i)]->hide();
        imgDone[size_t(i)]->hide();
        auto *name = new QLabel(QString::fromLatin1(kStepNames[i]), this);
        name->setFont(small);
        name->setAlignment(Qt::AlignCenter);
        name->setGeometry(6 + i * pairWidth, strip + 21, pairWidth, 14);
        name->setStyleSheet(QStringLiteral("color: rgb(200,215,235); background: transparent;"));
    }
    lblNorm = new QLabel(QStringLiteral("Normalise"), this);
    lblPeaks = new QLabel(QStringLiteral("Finding peaks"), this);
    imgFound = new QLabel(this);
    lblNorm->hide();
    lblPeaks->hide();
    imgFound->hide();

    // Form_Load: the marks and the four switches from the settings.
    const int16_t flags[6] = {G.flgNormalise, G.flgAmplify, G.flgFadeIn, G.flgFadeOut, G.flgCropStart, G.flgCropEnd};
    // The flags are listed in the order of kStepNames, and a mark shows only for a setting of
    // exactly 1.
    for (int i = 0; i < 6; ++i)
        imgSelected[size_t(i)]->setVisible(flags[i] == 1);
    // Copied here, so a later change of these four settings does not alter the run; the crop
    // settings are read when CropEnds runs.
    swNormalise = G.flgNormalise == 1;
    swAmplify = G.flgAmplify == 1;
    swFadeIn = G.flgFadeIn == 1;
    swFadeOut = G.flgFadeOut == 1;
}

frmNormalise::~frmNormalise() = default;

void frmNormalise::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient ground(0, 0, 0, height());
    ground.setColorAt(0, QColor(236, 242, 250));
    ground.setColorAt(1, QColor(200, 214, 234));
    p.fillRect(rect(), ground);
    const QRect strip(0, height() - 40, width(), 40);
    QLinearGradient band(0, strip.top(), 0, strip.bottom());
    band.setColorAt(0, QColor(30, 62, 116));
    band.setColorAt(1, QColor(8, 31, 71));
    p.fillRect(strip, band);
    p.setPen(QColor(8, 31, 71));
    // A one pixel outline falls just outside the right and bottom edges of its rectangle, hence
    // the rectangle smaller by one.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void frmNormalise::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The work starts once the window is up, as its activation.
    QTimer::singleShot(0, this, &frmNormalise::RunPostProcessing);
}

void frmNormalise::setFilter(const QString &text)
{
    lblFilter->setText(text);
    // Painted at once, because the step that follows keeps the event loop busy and an ordinary
    // update would wait for it.
    if (isVisible())
        repaint();
}

int frmNormalise::levelAt(int64_t position)
{
    // LevelAt takes no position: the start of the selection says where to read. A scan therefore
    // moves the selection, and callers must set it again before they use it.
    NCTWavPlayer1->setSelectionStart(position);
    // The window stays alive while the scans run: the event loop is served every
    // 20 ms rather than at every reading.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_served >= 20) {
        m_served = now;
        QCoreApplication::processEvents();
    }
    return NCTWavPlayer1->LevelAt();
}

void frmNormalise::CropEnds()
{
    WaveDocument *w = NCTWavPlayer1;
    if (G.flgCropStart != 0) {
        setFilter(QStringLiteral("Remove silence from start"));
        const int64_t half = w->SampleCount() / 2;
        int64_t pos = 0;
        // Coarse search for the first sound, 600 samples at a time. It gives up at the first step
        // past the middle, so with a quiet first half the cut ends near the middle.
        while (levelAt(pos) <= kQuiet && pos <= half)
            pos += 600;
        // Smaller steps back out of the sound. If readings are loud from 10000 on and quiet
        // before, the first loop stops at 10200, this one passes 10000 and stops at 9800, and
        // samples 0 to 9600 are cut. Sound at 0 gives -200 and no cut; testing pos first keeps a
        // negative position from being read.
        while (pos >= 0 && levelAt(pos) >= kQuiet)
            pos -= 200;
        // Up to 200 samples before the quiet point; nothing when that lies at 0.
        if (pos - 200 > 0) {
            w->setSelectionStart(0);
            w->setSelectionEnd(pos - 200);
            w->setSelectionActive(true);
            w->Cut();
            w->setSelectionStart(0);
        }
        imgDone[4]->show();
    }
    if (G.flgCropEnd != 0) {
        setFilter(QStringLiteral("Remove silence from end"));
        // Counted again here, since a cut at the start has shortened the track.
        const int64_t total = w->SampleCount();
        const int64_t half = total / 2;
        int64_t pos = total;
        while (levelAt(pos) <= kQuiet && pos >= half)
            pos -= 600;
        while (pos <= total && levelAt(pos) <= kQuiet)
            pos += 200;
        if (pos >= 0 && pos < total) {
            w->setSelectionStart(pos);
            w->setSelectionEnd(total);
            w->setSelectionActive(true);
            w->Cut();
            w->setSelectionStart(0);
        }
        imgDone[5]->show();
    }
    w->setSelectionActive(false);
    w->setSelectionStart(0);
}

void frmNormalise::fade(bool in)
{
    WaveDocument *w = NCTWavPlayer1;
    // The document's own rate: a length in seconds is rate x seconds samples.
    const int64_t length = int64_t(w->SampleRate()) * (in ? G.FadeInValue : G.FadeOutValue);
    const int64_t total = w->SampleCount();
    w->setSelectionActive(false);
    if (in) {
        w->setSelectionStart(0);
        w->setSelectionEnd(std::min(length, total));
    } else {
        w->setSelectionEnd(total);
        // At 44100 samples a second a fade of 5 seconds covers the last 220500 samples. A track
        // shorter than the fade is faded from its first sample, as the start is held at 0.
        w->setSelectionStart(std::max<int64_t>(0, total - length));
    }
    w->setSelectionActive(true);
    // A fade of zero seconds or an empty track leaves nothing to fade, so the call is skipped.
    if (length > 0 && total > 0)
        w->Fade(in ? 0 : 100, in ? 100 : 0);
    w->setSelectionActive(false);
}

void frmNormalise::RunPostProcessing()
{
    if (m_ran)
        return;
    // Set before the work begins: levelAt serves events during the scans, and a second call
    // arriving then must return at once.
    m_ran = true;
    WaveDocument *w = NCTWavPlayer1;
    setFilter(QStringLiteral("Analysing ..."));
    // Nothing is undone here: no copy of the track is kept.
    const bool undo = w->undoEnabled();
    w->setUndoEnabled(false);
    if (w->OpenFile(CleanupFile)) {
        CropEnds();
        // The effects come after the crop, so the fades fall on the ends that remain, and both
        // gains are applied before the fades.
        if (swNormalise) {
            setFilter(QStringLiteral("Normalise"));
            w->Normalize(kNormaliseLevel);
            imgDone[0]->show();
        }
        if (swAmplify) {
            setFilter(QStringLiteral("Amplify"));
            w->Amplify(kAmplifyLevel);
            imgDone[1]->show();
        }
        if (swFadeIn) {
            setFilter(QStringLiteral("Fade In"));
            fade(true);
            imgDone[2]->show();
        }
        if (swFadeOut) {
            setFilter(QStringLiteral("Fade Out"));
            fade(false);
            imgDone[3]->show();
        }
        setFilter(QStringLiteral("Updating"));
        // Stays false when the file did not open. The dialog is accepted either way, so saved() is
        // what tells the caller the outcome.
        m_saved = w->SaveDocument(CleanupFile);
        w->CloseDocument();
    }
    w->setUndoEnabled(undo);
    // The window may have been closed while levelAt served events, or never shown if this was
    // called directly; then there is nothing left to close.
    if (isVisible())
        done(QDialog::Accepted);
}
