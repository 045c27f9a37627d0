// The queue search of the main window: a box and three buttons in the free
// row under the destination switches. The search itself is the queue's.
#include "main/frmDialog.h"

#include "queue/ConversionQueue.h"
#include "widgets/PictureButton.h"

#include <QLabel>
#include <QLineEdit>

namespace {
// Positions are given in twips at 15 to the pixel and rounded to the nearest: 1935 becomes 129.
int px(double twips) { return qRound(twips / 15.0); }
// Each of the four values is rounded on its own, so tw(120, 1935, 1560, 300) gives x 8, y 129,
// width 104, height 20.
QRect tw(double l, double t, double w, double h) { return {px(l), px(t), px(w), px(h)}; }
} // namespace

// PanelBottom and queue must exist before this runs: the controls are made as children of the one
// and wired to the other.
void frmDialog::buildSearch()
{
    auto *caption = new QLabel(tr("Find in queue"), PanelBottom);
    caption->setGeometry(tw(120, 1935, 1560, 300));
    caption->setStyleSheet("color: #9fc4ff; background: transparent; font-weight: bold;");
    txtSearch = new QLineEdit(PanelBottom);
    txtSearch->setObjectName("txtSearch");
    txtSearch->setGeometry(tw(1710, 1935, 2310, 300));
    txtSearch->setStyleSheet("QLineEdit { background: #081c40; color: #e6eefc; border: 1px solid #3d5f99;"
                             " border-radius: 3px; padding: 0 4px; }");
    // The order fixes the index in btnSearch: 0 starts the search, 1 and 2 pick the mode. Places
    // are in twips; 4080 + 780 ends at 4860, which leaves 60 twips, or 4 pixels, before the next
    // button at 4920.
    const struct {
        const char *caption, *tip;
        int x, width;
    } buttons[] = {
        {"Find", " Search for Song Title ", 4080, 780},
        {"Title", "  Select Title for Search ", 4920, 780},
        {"Folder", " Select Folder for Search ", 5760, 780},
    };
    for (int i = 0; i < 3; ++i) {
        btnSearch[i] = new PictureButton(tr(buttons[i].caption), PanelBottom);
        btnSearch[i]->setObjectName(QStringLiteral("btnSearch%1").arg(i));
        btnSearch[i]->setGeometry(tw(buttons[i].x, 1920, buttons[i].width, 330));
        btnSearch[i]->setToolTip(tr(buttons[i].tip));
    }
    queue->attachSearchBox(txtSearch);
    connect(btnSearch[0], &PictureButton::clicked, queue, &ConversionQueue::cmdSearch);
    // The modes are asked for as 1 and 2, but showSearchMode is told 0 for title and 1 for folder:
    // keep the two numberings apart.
    connect(btnSearch[1], &PictureButton::clicked, queue, [this] { queue->cmdSearchMode(1); });
    connect(btnSearch[2], &PictureButton::clicked, queue, [this] { queue->cmdSearchMode(2); });
    // The buttons' look follows the queue's signal and not the click.
    connect(queue, &ConversionQueue::searchModeChanged, this, &frmDialog::showSearchMode);
    // The two mode buttons show which column is searched.
    btnSearch[1]->setDrawnDown(true);
}

void frmDialog::showSearchMode(int flgSearchFolder)
{
    btnSearch[1]->setDrawnDown(flgSearchFolder == 0);
    btnSearch[2]->setDrawnDown(flgSearchFolder == 1);
    // This replaces the neutral tip that buildSearch gave the Find button.
    btnSearch[0]->setToolTip(flgSearchFolder == 0 ? tr(" Search for Title ") : tr(" Search for Folder "));
}
