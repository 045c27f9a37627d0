/*
 * Holds the file list's cell texts and orders the rows through two caches filled on demand: a sort
 * key per cell, and a rank per row and column. sortRows compares rows through CompareListItems,
 * which has makeRanks number a column's keys the first time that column is needed, so later
 * comparisons are between two integers. Whatever changes a text or the locale must clear the
 * matching keyMade bits and m_ranked flags, or the next sort runs on old values. Const methods
 * fill these caches without a lock, so calls must not overlap between threads.
 */
#include "advtags/FileListModel.h"
#include <QCoreApplication>
#include <algorithm>
#include <numeric>

namespace {

struct ColumnDesign {
    const char *caption;
    int width;   // twips
    bool right;
};

// Entries stand in column order. The macro just marks a caption for the translation tools;
// caption() looks it up at each call, and its "frmMain" context has to match the one here.
const ColumnDesign kColumns[FileListModel::ColumnCount] = {
    {QT_TRANSLATE_NOOP("frmMain", "Filename"), 2500, false},
    {QT_TRANSLATE_NOOP("frmMain", "Title"), 2500, false},
    {QT_TRANSLATE_NOOP("frmMain", "Artist"), 2000, false},
    {QT_TRANSLATE_NOOP("frmMain", "Album"), 2000, false},
    {QT_TRANSLATE_NOOP("frmMain", "Genre"), 1800, false},
    {QT_TRANSLATE_NOOP("frmMain", "Track No."), 900, true},
    {QT_TRANSLATE_NOOP("frmMain", "Tracks Total"), 1100, true},
    {QT_TRANSLATE_NOOP("frmMain", "Year"), 600, true},
    {QT_TRANSLATE_NOOP("frmMain", "Duration"), 800, true},
    {QT_TRANSLATE_NOOP("frmMain", "Bit Rate"), 1170, true},
    {QT_TRANSLATE_NOOP("frmMain", "Comments"), 2500, false},
};

} // namespace

FileListModel::FileListModel(QObject *parent) : QAbstractTableModel(parent) {}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString FileListModel::caption(int column)
{
    return column >= 0 && column < ColumnCount ? QCoreApplication::translate("frmMain", kColumns[column].caption) : QString();
}

int FileListModel::designWidthTwips(int column)
{
    return column >= 0 && column < ColumnCount ? kColumns[column].width : 0;
}

bool FileListModel::rightAligned(int column)
{
    return column >= 0 && column < ColumnCount && kColumns[column].right;
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (rightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return caption(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (rightAligned(section) ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

void FileListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_ranked.fill(false);
    endResetModel();
}

void FileListModel::setRows(std::vector<Cells> rows)
{
    beginResetModel();
    m_rows.clear();
    m_rows.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        m_rows[i].cells = std::move(rows[i]);
    m_ranked.fill(false);
    endResetModel();
}

bool FileListModel::setText(int row, int column, const QString &value)
{
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= ColumnCount)
        return false;
    Row &r = m_rows[size_t(row)];
    if (r.cells[size_t(column)] == value)
        return false;
    r.cells[size_t(column)] = value;
    // Drops this one cell's key: for column 3 the mask is ~8, so bits 0x000F become 0x0007. The
    // ranks go for the whole column, since one new key can shift the places of other rows. The row
    // itself stays put until the next sortRows.
    r.keyMade &= uint16_t(~(1u << column));
    m_ranked[size_t(column)] = false;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
    return true;
}

void FileListModel::removeListRow(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    beginRemoveRows({}, row, row);
    // The ranks stay valid: taking a row out leaves at most a gap in the numbers, and the order of
    // the remaining rows is unchanged.
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void FileListModel::setSortLocale(const QLocale &locale)
{
    m_locale = locale;
    for (Row &r : m_rows)
        r.keyMade = 0;
    m_ranked.fill(false);
}

const CellSortKey &FileListModel::key(int row, int column) const
{
    const Row &r = m_rows[size_t(row)];
    if (!(r.keyMade & (1u << column))) {
        r.keys[size_t(column)] = MakeCellSortKey(r.cells[size_t(column)], m_locale);
        r.keyMade |= uint16_t(1u << column);
    }
    return r.keys[size_t(column)];
}

void FileListModel::makeRanks(int column) const
{
    const int n = int(m_rows.size());
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Makes the missing keys first, because the comparison below reads keys[c] directly.
    for (int i = 0; i < n; ++i)
        key(i, column);
    const auto &rows = m_rows;
    const size_t c = size_t(column);
    std::sort(order.begin(), order.end(), [&rows, c](int a, int b) {
        return CompareCellSortKeys(rows[size_t(a)].keys[c], rows[size_t(b)].keys[c]) < 0;
    });
    uint32_t rank = 0;
    // Equal neighbours share a rank: sorted keys a, a, b give 0, 0, 1. CompareListItems relies on
    // this, as equal ranks are what send it on to the next tie-break column.
    for (int i = 0; i < n; ++i) {
        const Row &r = m_rows[size_t(order[size_t(i)])];
        if (i > 0 && CompareCellSortKeys(m_rows[size_t(order[size_t(i - 1)])].keys[c], r.keys[c]) != 0)
            ++rank;
        r.rank[c] = rank;
    }
    m_ranked[c] = true;
}

int FileListModel::CompareListItems(int rowA, int rowB, int column, bool ascending) const
{
    const Row &a = m_rows[size_t(rowA)], &b = m_rows[size_t(rowB)];
    // The first column with differing ranks decides. The direction applies at each level, so a
    // descending sort reverses the tie-breaks too; 0 means the ranks agreed at all eleven levels.
    for (int level = 0; level <= 10; ++level) {
        const size_t c = size_t(TieBreakColumn(column, level));
        if (!m_ranked[c])
            makeRanks(int(c));
        if (a.rank[c] != b.rank[c])
            return (a.rank[c] < b.rank[c]) == ascending ? -1 : 1;
    }
    return 0;
}

void FileListModel::sortRows(int column, bool ascending)
{
    if (column < 0 || column >= ColumnCount || m_rows.size() < 2)
        return;
    const int n = int(m_rows.size());
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Sorts row numbers, not rows. Being stable, it leaves rows that compare as 0 in their present
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return CompareListItems(a, b, column, ascending) < 0; });

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<Row> sorted;
    sorted.reserve(size_t(n));
    std::vector<int> newRowOf(static_cast<size_t>(n));
    // order maps a new place to its old row, newRowOf the reverse: order {2, 0, 1} gives newRowOf
    // {1, 2, 0}, so an index on old row 2 moves to row 0.
    for (int i = 0; i < n; ++i) {
        sorted.push_back(std::move(m_rows[size_t(order[size_t(i)])]));
        newRowOf[size_t(order[size_t(i)])] = i;
    }
    m_rows = std::move(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before)
        after.append(index(newRowOf[size_t(i.row())], i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
