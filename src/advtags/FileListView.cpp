/*
 * Sets a tree view up as a flat list over the FileListModel it creates, and translates between
 * plain row numbers and Qt's selection model.
 */
#include "advtags/FileListView.h"
#include "advtags/FileListModel.h"
#include "platform/Twips.h"
#include <QHeaderView>

FileListView::FileListView(QWidget *parent) : QTreeView(parent), m_model(new FileListModel(this))
{
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);   // keeps ten thousand rows quick to lay out
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);     // the window sorts itself on a header click
    setTextElideMode(Qt::ElideRight);
    QHeaderView *h = header();
    h->setSectionsMovable(true);
    h->setSectionsClickable(true);
    h->setStretchLastSection(false);
    h->setMinimumSectionSize(4);
    // The header has its sections only once setModel has run, so the widths must come after it.
    for (int c = 0; c < FileListModel::ColumnCount; ++c)
        h->resizeSection(c, platform::twipsToPixels(FileListModel::designWidthTwips(c)));
}

int FileListView::selectedRow() const
{
    const QModelIndex current = currentIndex();
    // The current row need not be selected, so it counts only when the selection confirms it;
    // otherwise the selection itself is asked.
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), {}))
        return current.row();
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void FileListView::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        // Drops the current index as well as the selection.
        selectionModel()->clear();
        return;
    }
    // This moves the current index, so currentRowChanged is sent just as for an arrow key.
    selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
