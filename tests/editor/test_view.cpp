// The waveform view: what it draws, the mouse selection, and pictures of the
// editor for a look (WAVELORN_SHOTS names a folder for them).
#include "EditorFixture.h"
#include "components/converter/ConvTestUtil.h"
#include "editor/frmAACSetup.h"
#include "editor/frmMP3Setup.h"
#include "editor/frmWAVSetup.h"
#include "editor/frmWMASetup.h"
#include "waveeditor/WaveView.h"

#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QTest>

namespace {
void shot(QWidget *w, const char *name)
{
    const QString dir = qEnvironmentVariable("WAVELORN_SHOTS");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(QString::fromLatin1(name) + ".png"));
}
QColor windowsColour(int v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
} // namespace

TEST_F(EditorTest, TheViewDrawsTheChannelsAndTheMouseSelects)
{
    frmDialog2 *e = open();
    const QString src = media.file("left.wav");
    // Left channel loud, right channel silent.
    ASSERT_TRUE(convtest::writeTonesWav(src, 44100, {440.0, 0.0}, 4.0, 0.9));
    ASSERT_TRUE(openFile(src));
    e->show();
    QWidget *v = e->waveView;
    const QImage before = v->grab().toImage();
    const int x = v->width() / 2;
    const QRect area = v->rect();
    // The first channel's lane is filled well away from its centre; the silent
    // second channel's only along its centre.
    const QColor wave = windowsColour(e->waveView->ViewSetting(7));
    const int top = area.top() + 15, lane = (area.bottom() - top) / 2;
    auto waveRows = [&](int from, int to) {
        int rows = 0;
        for (int y = from; y < to; ++y)
            rows += before.pixelColor(x, y) == wave;
        return rows;
    };
    EXPECT_GT(waveRows(top, top + lane), lane / 2);
    EXPECT_LE(waveRows(top + lane + 2, area.bottom()), 2);

    // A drag from a quarter to three quarters selects that part.
    const int y = area.height() / 2;
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(v->width() / 4, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(v->width() * 3 / 4, y), v->mapToGlobal(QPointF(v->width() * 3 / 4, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v, &move);
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(v->width() * 3 / 4, y));
    WaveDocument *d = e->NCTWavPlayer1;
    EXPECT_TRUE(d->SelectionActive());
    EXPECT_EQ(d->SelectionStart(), e->waveView->frameAt(v->width() / 4));
    EXPECT_EQ(d->SelectionEnd(), e->waveView->frameAt(v->width() * 3 / 4));
    EXPECT_NEAR(double(d->SelectionStart()), 44100.0, 44100.0 * 4 / v->width() * 2);
    EXPECT_EQ(e->StatusPanels[2]->text(), QString("StartPos: %1").arg(d->SelectionStart()));
    EXPECT_EQ(e->StatusPanels[4]->text(), "Time:00:04");
    const QImage after = v->grab().toImage();
    EXPECT_EQ(after.pixelColor(v->width() / 2, area.bottom() - 4), windowsColour(e->waveView->ViewSetting(9)));
    shot(e, "editor-selection");
    // A click without a drag only places the position.
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(10, y));
    EXPECT_FALSE(d->SelectionActive());
}

// The selection's times at the ruler's right end never overprint a ruler label:
// a label that would run into them is left out whole. Sounds of many lengths
// slide the labels across that end. The ruler's pens are made pure red (labels)
// and pure green (the selection's times) on black, so each pixel says whose it is.
TEST_F(EditorTest, TheSelectionTimesOnTheRulerLeaveTheLabelsWhole)
{
    frmDialog2 *e = open();
    e->show();
    WaveView *view = e->waveView;
    view->setViewSetting(14, 0x000000);   // the ruler's ground
    view->setViewSetting(13, 0x0000FF);   // its labels
    view->setViewSetting(9, 0x00FF00);    // the selection (its times on the ruler)
    ASSERT_NE(view->ViewSetting(61), 0) << "the selection's times are shown";
    for (double seconds = 5.0; seconds <= 13.0; seconds += 0.5) {
        SCOPED_TRACE(seconds);
        const QString src = media.file(QString("ruler%1.wav").arg(seconds));
        ASSERT_TRUE(convtest::writeTonesWav(src, 44100, {440.0}, seconds, 0.5));
        ASSERT_TRUE(e->NCTWavPlayer1->OpenFile(src));
        WaveDocument *d = e->NCTWavPlayer1;
        d->setSelectionStart(d->SampleCount() / 4);
        d->setSelectionEnd(d->SampleCount() / 2);
        d->setSelectionActive(true);
        view->refresh();
        const QImage img = view->grab().toImage();
        // The rows of the ruler's text, above its ticks.
        int lastRed = -1, firstGreen = img.width();
        for (int x = 0; x < img.width(); ++x)
            for (int y = 1; y <= 10; ++y) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() > 40 && c.green() < 20)
                    lastRed = std::max(lastRed, x);
                if (c.green() > 40 && c.red() < 20)
                    firstGreen = std::min(firstGreen, x);
            }
        ASSERT_LT(firstGreen, img.width()) << "the selection's times are drawn";
        EXPECT_LT(lastRed + 4, firstGreen) << "a label runs into the selection's times";
    }
}

// The peaks are gathered in one pass over the interleaved samples: each lane must
// show its own channel, for channel counts on the vector path and off it, and a
// length that ends inside a block. Long enough for a pixel to span whole blocks of
// the peak cache.
TEST_F(EditorTest, EachLaneShowsItsOwnChannel)
{
    frmDialog2 *e = open();
    e->show();
    for (int channels : {1, 2, 3, 8}) {
        SCOPED_TRACE(channels);
        for (int loud = 0; loud < channels; loud += std::max(1, channels - 1)) {
            SCOPED_TRACE(loud);
            std::vector<double> tones(size_t(channels), 0.0);
            tones[size_t(loud)] = 440.0;
            const QString src = media.file(QString("lanes%1-%2.wav").arg(channels).arg(loud));
            ASSERT_TRUE(convtest::writeTonesWav(src, 44100, tones, 8.01, 0.9));
            ASSERT_TRUE(e->NCTWavPlayer1->OpenFile(src));
            e->waveView->refresh();
            QWidget *v = e->waveView;
            ASSERT_GT(e->NCTWavPlayer1->SampleCount() / v->width(), 2 * 256);
            const QImage img = v->grab().toImage();
            const int x = v->width() / 2, top = v->rect().top() + 15;
            const double laneH = double(v->rect().bottom() - top) / channels;
            for (int c = 0; c < channels; ++c) {
                const QColor wave = windowsColour(e->waveView->ViewSetting(c == 0 ? 7 : 11));
                int rows = 0;
                for (int y = int(top + c * laneH) + 2; y < int(top + (c + 1) * laneH) - 2; ++y)
                    rows += img.pixelColor(x, y) == wave;
                if (c == loud) {
                    EXPECT_GT(rows, laneH / 2) << "channel " << c;
                } else {
                    EXPECT_LE(rows, 2) << "channel " << c;
                }
            }
        }
    }
}

TEST_F(EditorTest, PicturesOfTheEditorTheBusyPanelAndTheOptionWindows)
{
    frmDialog2 *e = open();
    e->show();
    shot(e, "editor-empty");
    const QString src = media.file("long.wav");
    ASSERT_TRUE(convtest::writeTonesWav(src, 44100, {220.0, 330.0}, 30.0, 0.7));
    ASSERT_TRUE(e->NCTWavPlayer1->OpenFile(src));
    e->RefreshStatus();
    files.push_back(media.file("long.wma"));
    e->mnuSaveAsWMA->trigger();
    ASSERT_EQ(e->job(), frmDialog2::Job::Save);
    EXPECT_TRUE(e->PanelLoad->isVisible());
    EXPECT_EQ(e->lblInfo->text(), "Saving as WMA");
    shot(e, "editor-saving");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(e->PanelLoad->isHidden());
    // A WMA save asks for the tag fields first.
    EXPECT_EQ(modals, QStringList({"frmAACID"}));
    modals.clear();
    for (QDialog *w : std::initializer_list<QDialog *>{e->mp3Setup, e->wavSetup, e->wmaSetup, e->aacSetup}) {
        script.push_back([w](QDialog *d) {
            QTest::qWait(50);
            shot(d, d->metaObject()->className());
            return int(QDialog::Rejected);
        });
    }
    e->mnuMP3Encoder->trigger();
    e->mnuWAVSettings->trigger();
    e->mnuWMAEncoder->trigger();
    e->mnuAACEncoder->trigger();
    EXPECT_EQ(modals, QStringList({"frmMP3Setup", "frmWAVSetup", "frmWMASetup", "frmAACSetup"}));
}

TEST_F(EditorTest, StatusPanelsAndToolbarShowWhole)
{
    frmDialog2 *e = open();
    e->show();
    const QString src = media.file("tones.wav");
    ASSERT_TRUE(convtest::writeTonesWav(src, 48000, {220.0, 330.0}, 75.0, 0.5));
    ASSERT_TRUE(e->NCTWavPlayer1->OpenFile(src));
    e->NCTWavPlayer1->setSelectionStart(1234567);
    e->NCTWavPlayer1->setSelectionEnd(3456789);
    e->RefreshStatus();
    QCoreApplication::processEvents();
    const auto wholeAndInside = [e] {
        for (QLabel *p : e->StatusPanels) {
            SCOPED_TRACE(p->text().toStdString());
            EXPECT_LE(p->fontMetrics().horizontalAdvance(p->text()), p->contentsRect().width());
            EXPECT_LE(p->mapTo(e->StatusBar1, p->rect().bottomRight()).x(), e->StatusBar1->width());
        }
    };
    wholeAndInside();
    // The longest texts: an hour and more of sound has nine-digit sample counts.
    const char *longest[] = {"Playing - 48000 Hz, Stereo, 16 bits", "nSamples: 199999999", "StartPos: 199999999",
                             "EndPos: 199999999", "Time:75:34"};
    for (size_t i = 0; i < 5; ++i)
        e->StatusPanels[i]->setText(QLatin1String(longest[i]));
    QCoreApplication::processEvents();
    wholeAndInside();
    for (QAction *a : e->Toolbar1->actions()) {
        const QWidget *w = e->Toolbar1->widgetForAction(a);
        if (a->isSeparator() || !w) continue;
        SCOPED_TRACE(a->objectName().toStdString());
        EXPECT_TRUE(w->isVisible());
        EXPECT_LE(w->geometry().right(), e->Toolbar1->contentsRect().right());
    }
}
