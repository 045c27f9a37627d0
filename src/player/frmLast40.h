#pragma once
#include <QDialog>
#include <QList>

class History;
class PictureButton;
class QGroupBox;
class QListWidget;

// The history or the favourites (G.flgShowFavs) as a list of names: Add and
// Add All append songs to the end of the queue, Clear empties the list (and
// deletes its files), Clear Selected removes one entry. Each row keeps the
// entry it showed, so a song the history takes while the window is open moves
// no row onto another song. Made when it opens, gone when it closes.
class frmLast40 : public QDialog {
    Q_OBJECT
public:
    frmLast40(History *history, QWidget *parent = nullptr);

    void FillList();
    void cmdAdd_Click();
    void cmdAddAll_Click();
    void cmdClear_Click();
    void cmdClearSelected_Click();
    void cmdDone_Click() { accept(); }

    QListWidget *lst100 = nullptr;
    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr;
    PictureButton *cmdAdd = nullptr, *cmdAddAll = nullptr, *cmdClear = nullptr, *cmdClearSelected = nullptr,
                  *cmdDone = nullptr;

private:
    struct Row {
        int slot;        // the slot it showed when the list was filled
        QString path;
        QString name;    // as shown
    };
    void build();
    void addRow(const Row &row);
    int selectedRow() const;   // -1 when no row is selected
    // The slot that holds a row's entry now; -1 when it is gone.
    int slotNow(const Row &row) const;

    History *m_history;
    QList<Row> m_rows;
    int m_additionsAtFill = 0;
};
