#pragma once
#include "advtags/mLVSort.h"
#include <QAbstractTableModel>
#include <QLocale>
#include <QStringList>
#include <array>
#include <vector>

// The rows of the advanced tag editor's file list: 11 text columns per row (the file
// name, then the tag columns). Each cell keeps its sort key once made, until its text
// changes, so re-sorting a large list costs only the comparisons.
class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 11;
    using Cells = std::array<QString, ColumnCount>;

    explicit FileListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Design captions, widths (twips) and right alignment of the columns.
    static QString caption(int column);
    static int designWidthTwips(int column);
    static bool rightAligned(int column);

    void clear();
    void setRows(std::vector<Cells> rows);
    const QString &text(int row, int column) const { return m_rows[size_t(row)].cells[size_t(column)]; }
    // True when the text differed (and was written).
    bool setText(int row, int column, const QString &text);
    void removeListRow(int row);

    // Orders the rows by the column, ties broken by the column's fixed order of
    // further columns; keeps the selection on the same rows.
    void sortRows(int column, bool ascending);
    // The comparison the sort uses: -1 (row a first), 1 or 0.
    int CompareListItems(int rowA, int rowB, int column, bool ascending) const;

    // The locale that reads numbers and dates in the cells (the user's by default).
    void setSortLocale(const QLocale &locale);

private:
    struct Row {
        Cells cells;
        mutable std::array<CellSortKey, ColumnCount> keys;
        mutable uint16_t keyMade = 0;   // one bit per column
        // The key's place among the column's keys (equal keys, equal ranks).
        mutable std::array<uint32_t, ColumnCount> rank{};
    };
    const CellSortKey &key(int row, int column) const;
    void makeRanks(int column) const;

    std::vector<Row> m_rows;
    mutable std::array<bool, ColumnCount> m_ranked{};   // ranks valid for the column
    QLocale m_locale;
};
