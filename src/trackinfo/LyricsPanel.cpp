/*
 * Runs the lyrics panel beside the queue: shows and hides it, changes the size and weight of its
 * text, and opens the full-screen lyrics and the lyrics editor. setControls connects the buttons
 * to their handlers, which keep their state in the global G and then update the panel, its text
 * box or the button pictures. The window's width and the screens to open come in as callbacks, and
 * each is tested before it is called.
 */
#include "trackinfo/LyricsPanel.h"
#include "core/Globals.h"
#include "core/ImageList.h"
#include "core/frmMessage.h"
#include "queue/ConversionQueue.h"
#include "trackinfo/LyricsLook.h"
#include "trackinfo/TrackInfo.h"
#include "widgets/PictureButton.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTreeWidget>

namespace {
// At 15 twips per pixel, 115 twips become 8 pixels after rounding.
int px(double twips) { return qRound(twips / 15.0); }
bool blank(const QString &s) { return s.isEmpty() || s == QLatin1String(" "); }
QString textOf(const QLabel *label) { return label ? label->text() : QString(); }
} // namespace

LyricsPanel::LyricsPanel(TrackInfo *info, ConversionQueue *queue, QString &wmaLyrics, QObject *parent)
    : QObject(parent), m_info(info), m_queue(queue), WMALyrics(wmaLyrics)
{
}

// Controls that are null are skipped. Meant to run once: a second call would add a second set of
// connections, and a toggle clicked then would switch twice and end where it began.
void LyricsPanel::setControls(const Controls &c)
{
    m_c = c;
    auto onClick = [this](PictureButton *b, void (LyricsPanel::*handler)()) {
        if (b)
            connect(b, &PictureButton::clicked, this, handler);
    };
    onClick(c.btnHideNowPlaying, &LyricsPanel::btnHideNowPlaying_Click);
    onClick(c.Image12, &LyricsPanel::Image12_Click);
    onClick(c.cmdTextUp, &LyricsPanel::cmdTextUp_Click);
    onClick(c.cmdForward, &LyricsPanel::cmdForward_Click);
    onClick(c.cmdLyrics, &LyricsPanel::cmdLyrics_Click);
    onClick(c.btnLyrics, &LyricsPanel::btnLyrics_Click);
    onClick(c.btnEditID3, &LyricsPanel::btnEditID3_Click);
    for (int i = 0; i < 2; ++i)
        if (c.btnBold[size_t(i)])
            connect(c.btnBold[size_t(i)], &PictureButton::clicked, this, [this, i] { btnBold_Click(i); });
    if (c.mnuLyricsEditor)
        connect(c.mnuLyricsEditor, &QAction::triggered, this, &LyricsPanel::btnLyrics_Click);
}

void LyricsPanel::setPicture(PictureButton *b, int index)
{
    if (b)
        b->setPicture(ImageList::picture(index, b->size()));
}

// The argument is a request that can be overruled: with lyrics switched off or no text at hand it
// is set to 0, the panel is hidden, and the caller finds the 0 in its variable.
void LyricsPanel::LyricsOnOff(int &nOnOff)
{
    if (G.flgLyricsOn == 0 || WMALyrics.isEmpty())
        nOnOff = 0;
    const double width = windowWidthTwips ? windowWidthTwips() : 0;
    QTreeWidget *queue = m_c.lstvQueue;
    if (nOnOff == 0) {
        if (m_c.PanelLyrics)
            m_c.PanelLyrics->hide();
        // With the panel gone the queue takes the window's width less a margin; qMax keeps a very
        // narrow window from giving a negative size.
        if (queue && windowWidthTwips)
            queue->resize(qMax(0, px(width - 115)), queue->height());
        return;
    }
    if (m_c.PanelLyrics)
        m_c.PanelLyrics->show();
    // The keys stay where the user works: moving through the queue, typing a search.
    QWidget *focus = m_c.txtLyrics ? m_c.txtLyrics->window()->focusWidget() : nullptr;
    if (m_c.txtLyrics && !(focus && (focus == queue || qobject_cast<QLineEdit *>(focus))))
        m_c.txtLyrics->setFocus();
    // The queue keeps its title column beside the panel; without the last two
    // columns to measure it keeps its width.
    if (queue && windowWidthTwips && queue->columnCount() >= 4) {
        // Column widths are pixels, hence the factor 15. Columns of 60 and 80 pixels make 2100
        // twips, so a window of 12000 leaves 12000 - 2100 - 90 = 9810 twips, or 654 pixels.
        const double columns = (queue->columnWidth(2) + queue->columnWidth(3)) * 15.0;
        queue->resize(qMax(0, px(width - columns - 90)), queue->height());
    }
}

QString LyricsPanel::songInfo() const
{
    const TrackInfo::Panel &p = m_info->panel();
    QString info = textOf(p.lblCurrentTitle);
    // An empty artist or album drops its dash as well.
    if (const QString artist = textOf(p.lblCurrentArtist); !artist.isEmpty())
        info += QStringLiteral(" - ") + artist;
    if (const QString album = textOf(p.lblCurrentAlbum); !album.isEmpty())
        info += QStringLiteral(" - ") + album;
    return info;
}

void LyricsPanel::UpdateBigLyrics()
{
    if (fillFullScreen)
        fillFullScreen(WMALyrics, songInfo(), m_info->coverPicture());
}

void LyricsPanel::applyPanelLook()
{
    // A stored size of 0 leaves the box's font size alone, as setLook applies only sizes above 0.
    lyricslook::setLook(m_c.txtLyrics, G.LyricsSize, G.flgLyricsBold != 0);
}

void LyricsPanel::btnBold_Click(int index)
{
    if (index == 0) {
        if (G.flgLyricsBold != 0) {
            G.flgLyricsBold = 0;
            setPicture(m_c.btnBold[0], 53);
        } else {
            G.flgLyricsBold = 1;
            setPicture(m_c.btnBold[0], 54);
        }
        applyPanelLook();
    } else if (index == 1) {
        // Auto-scroll changes just the flag and the picture; the text needs no new look.
        if (G.flgAutoScroll == 1) {
            G.flgAutoScroll = 0;
            setPicture(m_c.btnBold[1], 62);
        } else {
            G.flgAutoScroll = 1;
            setPicture(m_c.btnBold[1], 61);
        }
    }
}

void LyricsPanel::btnHideNowPlaying_Click()
{
    // Closes the panel but leaves G.flgLyricsOn as it is, unlike cmdLyrics_Click, so a later call
    // of LyricsOnOff can show it again.
    int off = 0;
    LyricsOnOff(off);
}

void LyricsPanel::Image12_Click()
{
    // Filled first, so the view opens with the current words, song line and cover.
    UpdateBigLyrics();
    if (showFullScreen)
        showFullScreen();
}

void LyricsPanel::cmdTextUp_Click()
{
    // A size of 0 means none is set yet and counts as 8, so the first click gives 12.
    if (G.LyricsSize == 0)
        G.LyricsSize = 8;
    G.LyricsSize = int16_t(G.LyricsSize + 4);
    // The largest size is 24: 20 goes to 24, and 24 goes to 28 and back to 24.
    if (G.LyricsSize >= 28)
        G.LyricsSize = 24;
    applyPanelLook();
}

void LyricsPanel::cmdForward_Click()
{
    if (G.LyricsSize == 0)
        G.LyricsSize = 8;
    G.LyricsSize = int16_t(G.LyricsSize - 4);
    // The smallest size is 8: 12 goes to 8, and 8 goes to 4 and back to 8.
    if (G.LyricsSize <= 8)
        G.LyricsSize = 8;
    applyPanelLook();
}

void LyricsPanel::cmdLyrics_Click()
{
    int value = 0;
    if (G.flgLyricsOn == 1) {
        G.flgLyricsOn = 0;
        if (m_c.lblSwitch)
            m_c.lblSwitch->setText(tr("Lyrics Off"));
        setPicture(m_c.cmdLyrics, 32);
    } else {
        G.flgLyricsOn = 1;
        if (m_c.lblSwitch)
            m_c.lblSwitch->setText(tr("Lyrics On"));
        setPicture(m_c.cmdLyrics, 34);
        value = 1;
    }
    // The two texts differ in length, so the label is fitted again.
    if (m_c.lblSwitch)
        m_c.lblSwitch->adjustSize();
    // Must follow the change of G.flgLyricsOn, which LyricsOnOff reads.
    LyricsOnOff(value);
}

void LyricsPanel::btnLyrics_Click()
{
    // The menu entry shares this handler, so it is blocked during a conversion too.
    if (G.flgConverting != 0) {
        Message(tr("Lyrics"), tr("Not available during conversion"), 0);
        return;
    }
    if (showLyricsEditor)
        showLyricsEditor();
}

void LyricsPanel::btnEditID3_Click()
{
    // The words and the file are those the panel shows: while its read of the
    // highlighted row is under way it shows neither yet.
    if (m_info->panelPending())
        return;
    const TrackInfo::Panel &p = m_info->panel();
    const QString artist = textOf(p.lblCurrentArtist);
    const QString title = textOf(p.lblCurrentTitle);
    // Either of the two is enough for a search.
    if (blank(artist) && blank(title)) {
        Message(tr("Search Lyrics"), tr("Need Artist or Track Title"), 0);
        return;
    }
    // File and search text are stored before the callback runs, so both are in place when the
    // editor opens.
    G.LyricsFile = m_info->panelFile();
    G.SearchText = AddPlusSign(artist + QLatin1Char(' ') + title);
    if (showLyricsEditor)
        showLyricsEditor();
}
