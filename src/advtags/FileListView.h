#pragma once
#include <QTreeView>

class FileListModel;

// The advanced tag editor's file list (ListView1): a report-style list of the
// model's rows, one row selected at a time. It keeps the lasting sort state as the
// list control always has: SortKey (0-based column) and SortOrder (0 ascending,
// 1 descending).
class FileListView : public QTreeView {
    Q_OBJECT
public:
    explicit FileListView(QWidget *parent = nullptr);

    FileListModel *rows() const { return m_model; }
    int SortKey = 0;
    int SortOrder = 0;

    // The selected row (the list's SelectedItem), -1 when none.
    int selectedRow() const;
    // Selects and focuses a row without any row load; -1 clears the selection.
    void selectRow(int row);

private:
    FileListModel *m_model;
};
