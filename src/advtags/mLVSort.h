#pragma once
#include <QLocale>
#include <QString>
#include <cstdint>

class FileListView;

// Sorting of the advanced tag editor's file list.
//
// Every cell gets one sort key, made once from its text: durations ("3:07") and bit
// rates ("128 kbps VBR") by their value, numbers by value, dates by date, anything
// else as lower-cased text whose digit runs compare by value ("track 2" before
// "track 10"). Keys of different kinds order as empty, number, date, text, so the
// comparison is a strict weak order whatever the cells hold.
struct CellSortKey {
    enum Kind : uint8_t { Empty, Number, Date, Text };
    Kind kind = Empty;
    double number = 0;   // Number and Date
    QString text;        // Text: the encoded form, compared code unit by code unit
};

// At most this many characters of a cell take part in the comparison.
constexpr int SortTextLimit = 255;

CellSortKey MakeCellSortKey(const QString &cell, const QLocale &locale = QLocale());
// -1, 0 or 1.
int CompareCellSortKeys(const CellSortKey &a, const CellSortKey &b);

// "h:mm:ss", "m:ss" or a plain 0..59 as seconds; false when the text is no duration
// or its total does not fit 32 bits.
bool DurationTextToSeconds(const QString &text, qint32 &seconds, const QLocale &locale = QLocale());
// "<rate> kbps CBR|VBR" as rate x 10 (+1 for VBR), so VBR follows CBR of the same rate.
bool BitrateTextToKey(const QString &text, qint32 &key, const QLocale &locale = QLocale());

// The column compared at tie-break level 0..10 when sorting by sortColumn (0..10).
int TieBreakColumn(int sortColumn, int level);

// Sorts the list by header number (1-based). The sorted column asked again reverses
// the order, another column starts ascending; keepSortOrder re-sorts with the list's
// present column and order whatever header is given.
void SortListViewByColumn(FileListView *list, int header, bool keepSortOrder = false);
// The arrow on the sort column's header, in the direction of the sort order.
void ShowSortIcons(FileListView *list);
// 0-based row with the focus; -1 when none.
int FocusedItemIndex(const FileListView *list);
// Scrolls the row fully into view (and repaints it with update); -1 does nothing.
void EnsureItemVisible(FileListView *list, int row, bool update);
void KeepFocusedItemVisible(FileListView *list, bool update);
