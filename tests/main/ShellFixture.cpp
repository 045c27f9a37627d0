/*
 * Checks for main window tests: a button's picture is compared by pixels, and the highlighted
 * queue row is followed to the track panel, then its lyrics through the stored text, panel and
 * full-screen dialog.
 */
#include "ShellFixture.h"
#include "core/ImageList.h"
#include "platform/Wait.h"
#include "player/frmLyricsFullScreen.h"
#include "queue/ConversionQueue.h"
#include "trackinfo/TrackInfo.h"
#include <QTextEdit>

bool showsPicture(const PictureButton *b, int index)
{
    // Images of different sizes never compare equal, so the expected one is requested at the
    // button's size.
    return b->picture().toImage() == ImageList::picture(index, b->size()).toImage();
}

void Shell::expectPanelShowsHighlightedRow(const QString &lyrics)
{
    const int row = w->queue->selectedRow();
    // With no row highlighted the path is empty, and the panel must then report an empty file too.
    const QString path = row >= 0 ? w->queue->fullFileName(row) : QString();
    // The panel may read the file a moment after the highlight moved.
    EXPECT_TRUE(platform::waitUntil([&] { return w->trackInfo->panelFile() == path; }, 10000))
        << "highlighted: " << path.toStdString() << "; panel: " << w->trackInfo->panelFile().toStdString();
    if (path.isEmpty())
        EXPECT_TRUE(w->lblCurrentTitle->text().isEmpty()) << w->lblCurrentTitle->text().toStdString();
    EXPECT_EQ(w->PanelLyrics->isVisibleTo(w.get()), !lyrics.isEmpty());
    EXPECT_EQ(w->WMALyrics.trimmed(), lyrics.trimmed());
    if (lyrics.isEmpty())
        return;
    EXPECT_EQ(w->txtLyrics->toPlainText().trimmed(), lyrics.trimmed());
    // This marker survives if the click opens no lyrics dialog, so the last comparison fails.
    QString full = "<not opened>";
    script.push_front([&full](QDialog *d) {
        if (auto *f = qobject_cast<frmLyricsFullScreen *>(d))
            full = f->txtLyrics->toPlainText();
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(w->Image12, Qt::LeftButton);
    EXPECT_EQ(full.trimmed(), lyrics.trimmed());
}
