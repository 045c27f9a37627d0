/*
 * Lists either the favourites or the recently played songs, as G.flgShowFavs says, and lets the
 * user queue or remove them. FillList() copies slot, path and name into m_rows, one for each line
 * of the list widget, and notes how many additions the history had counted. Adding to the queue
 * uses that copy alone. Removing one entry first asks slotNow() where it is at present, because
 * the history can move while the window is open.
 */
#include "player/frmLast40.h"

#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "player/History.h"
#include "player/PlayerFiles.h"
#include "player/PlayerHost.h"
#include "queue/WindowLook.h"
#include "widgets/PictureButton.h"

#include <QFile>
#include <QGroupBox>
#include <QListWidget>

namespace {

using queuelook::twips;

const char *HistoryCaption = "Last 100 (only added if more than 50% of song is played)";

PictureButton *button(QWidget *parent, const QString &caption, const QRect &r)
{
    auto *b = new PictureButton(caption, parent);
    b->setGeometry(r);
    return b;
}

} // namespace

frmLast40::frmLast40(History *history, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_history(history)
{
    setObjectName(QStringLiteral("frmLast40"));
    setWindowTitle(tr(HistoryCaption));
    build();
    // Comes after build(), as filling needs the list widget and the frame to exist.
    FillList();
}

void frmLast40::build()
{
    setFixedSize(twips(0, 0, 6795, 8160).size());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    pal.setColor(QPalette::WindowText, QColor(20, 20, 20));
    setPalette(pal);

    lst100 = new QListWidget(this);
    lst100->setObjectName(QStringLiteral("lst100"));
    lst100->setGeometry(twips(75, 75, 6645, 6870));
    lst100->setStyleSheet(QStringLiteral("QListWidget { background: #FFFFE8; color: #0000C0; border: 1px solid #808080; }"
                                         "QListWidget::item:selected { background: #0000C0; color: white; }"));
    QFont f = lst100->font();
    f.setPointSizeF(9.75);
    lst100->setFont(f);

    Frame1 = new QGroupBox(tr("Play List"), this);
    Frame1->setGeometry(twips(75, 7020, 2670, 1050));
    cmdAdd = button(Frame1, tr("Add"), twips(150, 330, 1110, 540));
    cmdAddAll = button(Frame1, tr("Add All"), twips(1395, 330, 1110, 540));
    Frame2 = new QGroupBox(tr("Last 100"), this);
    Frame2->setGeometry(twips(2850, 7020, 2670, 1050));
    cmdClear = button(Frame2, tr("Clear"), twips(150, 330, 1110, 540));
    cmdClearSelected = button(Frame2, tr("Clear Selected"), twips(1395, 330, 1110, 540));
    cmdDone = button(this, tr("Done"), twips(5640, 7350, 1080, 600));

    connect(cmdAdd, &PictureButton::clicked, this, &frmLast40::cmdAdd_Click);
    connect(cmdAddAll, &PictureButton::clicked, this, &frmLast40::cmdAddAll_Click);
    connect(cmdClear, &PictureButton::clicked, this, &frmLast40::cmdClear_Click);
    connect(cmdClearSelected, &PictureButton::clicked, this, &frmLast40::cmdClearSelected_Click);
    connect(cmdDone, &PictureButton::clicked, this, &frmLast40::cmdDone_Click);
}

void frmLast40::FillList()
{
    lst100->clear();
    m_rows.clear();
    // Taken together with the rows: slotNow() compares it with the later count to learn how far
    // the history has moved.
    m_additionsAtFill = m_history->additions();
    const bool favs = G.flgShowFavs == 1;
    // The history's captions were set when the window was built, so only the favourites need to
    // replace them.
    if (favs) {
        setWindowTitle(tr("Favourites"));
        Frame2->setTitle(tr("Favourites"));
    }
    // Favourites are counted from 1. The history starts at slot 0, and Last100Count is itself the
    // last slot read.
    const int first = favs ? 1 : 0;
    const int last = favs ? G.FavCount : G.Last100Count;
    for (int slot = first; slot <= last; ++slot) {
        const QString path = favs ? G.FavFiles.value(slot) : G.Last100Files[size_t(qBound(0, slot, 100))];
        const QString text = favs ? G.FavTexts.value(slot) : G.Last100Texts[size_t(qBound(0, slot, 100))];
        QString name = text;
        if (name.isEmpty()) {
            if (path.isEmpty())
                continue;   // the history's empty slot
            name = platform::displayName(path);
            // Drops the last four characters, the length of an extension such as ".mp3".
            name.chop(4);
        }
        m_rows << Row{slot, path, name};
        lst100->addItem(name);
    }
}

// Finds the entry again by its expected slot and confirms it by path, so a changed list gives -1
// and not some other song. A history row filled from slot 3 when the count was 12 is looked for in
// slot 5 once the count is 14.
int frmLast40::slotNow(const Row &row) const
{
    if (G.flgShowFavs == 1)
        return row.slot <= G.FavCount && G.FavFiles.value(row.slot) == row.path ? row.slot : -1;
    // Each history entry taken since the list was filled moved the others down one.
    const int slot = row.slot + (m_history->additions() - m_additionsAtFill);
    // The limits are tested before the array is read, as a shifted slot can pass 100.
    return slot <= G.Last100Count && slot <= 100 && G.Last100Files[size_t(slot)] == row.path ? slot : -1;
}

// Uses the path and name copied when the list was filled, so the song shown is the one queued even
// if its slot has moved.
void frmLast40::addRow(const Row &row) { m_history->host()->appendRow(row.path, row.name); }

int frmLast40::selectedRow() const
{
    const QList<QListWidgetItem *> selected = lst100->selectedItems();
    return selected.isEmpty() ? -1 : lst100->row(selected.first());
}

void frmLast40::cmdAdd_Click()
{
    const int r = selectedRow();
    if (r < 0 || r >= m_rows.size())
        return;
    addRow(m_rows[r]);
}

void frmLast40::cmdAddAll_Click()
{
    for (int r = 0; r < m_rows.size(); ++r) {
        // Moves the selection along with the song being added; the last line is left selected.
        lst100->setCurrentRow(r);
        addRow(m_rows[r]);
    }
}

void frmLast40::cmdClear_Click()
{
    const bool favs = G.flgShowFavs == 1;
    // No is the default button, and any answer but Yes leaves everything as it was.
    const auto answer = platform::messageBox(this, QMessageBox::Information, favs ? tr("Favourites") : tr("Last 100"),
                                             favs ? tr("Clear Favourites") : tr("Clear Last 100"),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    if (favs) {
        G.FavCount = 0;
        // One empty string stays at index 0 so that the next favourite can again be entry 1.
        G.FavFiles = QStringList{QString()};
        G.FavTexts = QStringList{QString()};
        QFile::remove(playerfiles::path(G.AppPath, playerfiles::FavsFile));
        QFile::remove(playerfiles::path(G.AppPath, playerfiles::FavsDefFile));
    } else {
        G.Last100Files.fill(QString());
        G.Last100Texts.fill(QString());
        G.Last100Count = 0;
        QFile::remove(playerfiles::path(G.AppPath, playerfiles::Last100File));
        QFile::remove(playerfiles::path(G.AppPath, playerfiles::Last100DefFile));
    }
    // Both are emptied together, or a line number would no longer match its row.
    lst100->clear();
    m_rows.clear();
}

void frmLast40::cmdClearSelected_Click()
{
    const int r = selectedRow();
    if (r < 0 || r >= m_rows.size())
        return;
    // The slot is worked out only now, at the moment of removal. If the entry has gone, nothing is
    // removed and the list is just refilled.
    const int slot = slotNow(m_rows[r]);
    if (slot >= 0) {
        if (G.flgShowFavs == 1) {
            // The texts may be fewer than the files. They are padded to the same length so that
            // removing at the same index works in both and keeps the pairs aligned.
            while (G.FavTexts.size() < G.FavFiles.size())
                G.FavTexts << QString();
            G.FavFiles.removeAt(slot);
            G.FavTexts.removeAt(slot);
            --G.FavCount;
            if (G.FavCount == 0)
                m_history->favouritesEmptied();
        } else {
            // Closes the gap by moving each later entry up one: removing slot 4 puts 5 into 4, and
            // so on until 100 goes into 99.
            for (int i = slot; i < 100; ++i) {
                G.Last100Files[size_t(i)] = G.Last100Files[size_t(i + 1)];
                G.Last100Texts[size_t(i)] = G.Last100Texts[size_t(i + 1)];
            }
            --G.Last100Count;
        }
    }
    // The slots after the removed one have changed, so the rows and the noted count must be taken
    // afresh before the next click.
    FillList();
    lst100->clearSelection();
}
