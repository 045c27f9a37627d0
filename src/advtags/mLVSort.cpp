/*
 * Orders the file list by typed keys instead of raw cell text. MakeCellSortKey tries a cell as
 * duration, bit rate, number and date in turn and falls back to encoded text, and
 * CompareCellSortKeys ranks two keys first by kind and then by value. SortListViewByColumn keeps
 * the chosen column and direction in the list's SortKey and SortOrder and leaves the sorting to
 * its rows; ShowSortIcons reads the same two fields, so it belongs after the sort. The last
 * functions find the focused row and scroll it into view.
 */
#include "advtags/mLVSort.h"
#include "advtags/FileListModel.h"
#include "advtags/FileListView.h"
#include <QDateTime>
#include <QHeaderView>
#include <QSet>
#include <cmath>

namespace {

bool readNumber(const QString &s, const QLocale &locale, double &value)
{
    bool ok = false;
    value = locale.toDouble(s, &ok);
    // Infinity and NaN are refused. A NaN is neither less nor greater than any number, so it would
    // seem equal to all of them and upset the order.
    return ok && std::isfinite(value);
}

// Whole number, a half going to the even neighbour.
double wholeEven(double v) { return std::nearbyint(v); }

// The words and marks a date or time of the locale may hold; a text with anything
// else is not tried as a date (the date parsers are slow, titles are many).
struct DateWords {
    QLocale locale;
    // Stored in lower case; a word must be lowered before it is looked up.
    QSet<QString> words;
    QString marks;
};

// Builds the word and mark sets once per locale and thread. The reference points into the thread's
// cache, whose content is replaced by the next call with another locale.
const DateWords &dateWords(const QLocale &locale)
{
    thread_local DateWords cache;
    // The empty set marks a cache not yet filled, whose default locale could already equal the one
    // asked for.
    if (cache.locale == locale && !cache.words.isEmpty())
        return cache;
    cache = DateWords();
    cache.locale = locale;
    for (int i = 1; i <= 12; ++i)
        for (QLocale::FormatType f : {QLocale::LongFormat, QLocale::ShortFormat, QLocale::NarrowFormat}) {
            cache.words.insert(locale.monthName(i, f).toLower());
            cache.words.insert(locale.standaloneMonthName(i, f).toLower());
        }
    for (int i = 1; i <= 7; ++i)
        for (QLocale::FormatType f : {QLocale::LongFormat, QLocale::ShortFormat}) {
            cache.words.insert(locale.dayName(i, f).toLower());
            cache.words.insert(locale.standaloneDayName(i, f).toLower());
        }
    cache.words.insert(locale.amText().toLower());
    cache.words.insert(locale.pmText().toLower());
    cache.words.insert(QStringLiteral("t"));   // ISO date and time
    cache.words.insert(QStringLiteral("z"));
    // The format patterns serve only for their separators. Letters in them are field codes and
    // apostrophes enclose literal text, so both are skipped.
    QString formats;
    for (QLocale::FormatType f : {QLocale::LongFormat, QLocale::ShortFormat})
        formats += locale.dateFormat(f) + locale.timeFormat(f) + locale.dateTimeFormat(f);
    cache.marks = QStringLiteral(" -:/.,+");
    for (QChar c : formats)
        if (!c.isLetterOrNumber() && c != QLatin1Char('\'') && !cache.marks.contains(c))
            cache.marks += c;
    return cache;
}

// A quick filter, not a proof: with English names "3 May 2004" passes and goes on to the parsers,
// while "Track 5" stops at its first word.
bool mayBeDate(const QString &s, const QLocale &locale)
{
    if (s.size() > 64)
        return false;
    const DateWords &dw = dateWords(locale);
    bool digit = false;
    int run = 0;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s.at(i);
        if (c.isDigit()) {
            digit = true;
            // No more than four digits may stand together, so "20040511" is not tried as a date.
            if (++run > 4)
                return false;
            ++i;
            continue;
        }
        run = 0;
        if (c.isLetter()) {
            qsizetype j = i;
            while (j < s.size() && s.at(j).isLetter())
                ++j;
            // The whole run of letters must match: "Mayday" fails although it begins with a month
            // name.
            if (!dw.words.contains(s.mid(i, j - i).toLower()))
                return false;
            i = j;
            continue;
        }
        if (!c.isSpace() && !dw.marks.contains(c))
            return false;
        ++i;
    }
    // Words and marks alone, such as "May", are not enough.
    return digit;
}

// Day number plus the fraction of the day gone by, so that dates and times share one scale: 18:00
// adds 0.75.
double dayValue(const QDate &d, const QTime &t)
{
    return double(d.toJulianDay()) + double(t.msecsSinceStartOfDay()) / 86400000.0;
}

bool readDate(const QString &s, const QLocale &locale, double &value)
{
    if (!mayBeDate(s, locale))
        return false;
    // The first form that parses decides, so the short format wins over the long one where a text
    // fits both.
    for (QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDateTime dt = locale.toDateTime(s, f);
        if (dt.isValid()) {
            value = dayValue(dt.date(), dt.time());
            return true;
        }
        const QDate d = locale.toDate(s, f);
        if (d.isValid()) {
            value = dayValue(d, QTime(0, 0));
            return true;
        }
        // A time alone counts from the day the old date values started.
        const QTime t = locale.toTime(s, f);
        if (t.isValid()) {
            value = dayValue(QDate(1899, 12, 30), t);
            return true;
        }
    }
    // Short forms with two-digit years also take the year written out.
    QString longYear = locale.dateFormat(QLocale::ShortFormat);
    // With "M/d/yy" this tries "M/d/yyyy", so that "5/11/2004" is understood. A format that
    // already has "yyyy" is left out, as the replacement would double it.
    if (!longYear.contains(QLatin1String("yyyy")) && longYear.contains(QLatin1String("yy"))) {
        longYear.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        const QDate d = locale.toDate(s.trimmed(), longYear);
        if (d.isValid()) {
            value = dayValue(d, QTime(0, 0));
            return true;
        }
    }
    const QString trimmed = s.trimmed();
    const QDateTime iso = QDateTime::fromString(trimmed, Qt::ISODate);
    if (iso.isValid()) {
        value = dayValue(iso.date(), iso.time());
        return true;
    }
    const QDate isoDate = QDate::fromString(trimmed, Qt::ISODate);
    if (isoDate.isValid()) {
        value = dayValue(isoDate, QTime(0, 0));
        return true;
    }
    return false;
}

// Lower-cased text whose every run of ASCII digits becomes the mark '0', the count
// of its significant digits as one code unit, then those digits. Plain '0' never
// appears otherwise, so runs meet only runs at the same place and compare by value;
// against any other character a run sorts where a digit would.
QString encodeText(const QString &lower)
{
    // "track 7" ends in the mark, a count of 1 and "7"; "track 10" ends in the mark, a count of 2
    // and "10". The counts differ first, so 7 sorts before 10.
    QString out;
    out.reserve(lower.size() + 8);
    const qsizetype n = lower.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = lower.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i;
        // Leading zeros are left out, so "007" and "7" give the same key. A run of zeros alone has
        // the count 0 and no digits.
        while (j < n && lower.at(j) == QLatin1Char('0'))
            ++j;
        qsizetype k = j;
        while (k < n && lower.at(k) >= QLatin1Char('0') && lower.at(k) <= QLatin1Char('9'))
            ++k;
        out += QLatin1Char('0');
        // The count fits one code unit because MakeCellSortKey cuts the text to SortTextLimit
        // first.
        out += QChar(char16_t(k - j));
        out += QStringView(lower).mid(j, k - j);
        i = k;
    }
    return out;
}

// One row for each sort column, one entry for each tie-break level. Every row starts with its own
// column and names each of the columns 0 to 10 once; an edit must keep both.
const int kTieBreak[11][11] = {
    {0, 2, 3, 5, 6, 1, 4, 7, 10, 8, 9},  {1, 2, 3, 5, 6, 4, 7, 10, 0, 8, 9},
    {2, 3, 5, 6, 1, 4, 7, 10, 0, 8, 9},  {3, 5, 6, 2, 1, 4, 7, 10, 0, 8, 9},
    {4, 2, 3, 5, 6, 1, 7, 10, 0, 8, 9},  {5, 6, 2, 3, 1, 4, 7, 10, 0, 8, 9},
    {6, 5, 2, 3, 1, 4, 7, 10, 0, 8, 9},  {7, 2, 3, 5, 6, 1, 4, 10, 0, 8, 9},
    {8, 2, 3, 5, 6, 1, 4, 7, 10, 0, 9},  {9, 2, 3, 5, 6, 1, 4, 7, 10, 0, 8},
    {10, 3, 5, 6, 2, 1, 4, 7, 0, 8, 9},
};

} // namespace

// Adds the parts from right to left: "1:02:03" gives 3 + 2 x 60 + 1 x 3600 = 3723. On failure
// seconds keeps its old value.
bool DurationTextToSeconds(const QString &text, qint32 &seconds, const QLocale &locale)
{
    if (text.isEmpty())
        return false;
    QStringList parts = text.split(QLatin1Char(':'));
    // Of more than three parts only the last three count.
    if (parts.size() > 3)
        parts = parts.mid(parts.size() - 3);
    double total = 0;
    double scale = 1;
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        double v = 0;
        if (!readNumber(parts[i], locale, v) || v < 0)
            return false;
        // Only the first of three parts may reach 60 or more: "100:00:00" is a duration, "75:00"
        // is not.
        const bool hours = parts.size() == 3 && i == 0;
        if (!hours && v >= 60)
            return false;
        total += wholeEven(v) * scale;
        scale *= 60;
    }
    // Tested while the total is still a double, because converting a value that does not fit the
    // integer is undefined.
    if (total > 2147483647.0)
        return false;
    seconds = qint32(total);
    return true;
}

// "128 kbps CBR" gives 1280 and "128 kbps VBR" gives 1281.
bool BitrateTextToKey(const QString &text, qint32 &key, const QLocale &locale)
{
    const qsizetype at = text.indexOf(QLatin1String(" kbps "));
    if (at < 0)
        return false;
    double rate = 0;
    // The upper limit leaves room for the factor of ten and the added 1: even a rate rounded up to
    // 214748364 gives at most 2147483641.
    if (!readNumber(text.left(at), locale, rate) || rate <= 0 || rate >= 214748364.0)
        return false;
    // 6 is the length of " kbps ". What follows must match exactly, in capitals and with nothing
    // after it.
    const QStringView kind = QStringView(text).mid(at + 6);
    if (kind != QLatin1String("CBR") && kind != QLatin1String("VBR"))
        return false;
    key = qint32(wholeEven(rate)) * 10 + (kind == QLatin1String("VBR") ? 1 : 0);
    return true;
}

CellSortKey MakeCellSortKey(const QString &cell, const QLocale &locale)
{
    CellSortKey k;
    const QString s = cell.left(SortTextLimit);
    if (s.isEmpty())
        return k;
    qint32 whole = 0;
    // A plain "45" is taken here as seconds and "75" below as a number. Both get the kind Number,
    // so they still sort together by value.
    if (DurationTextToSeconds(s, whole, locale) || BitrateTextToKey(s, whole, locale)) {
        k.kind = CellSortKey::Number;
        k.number = whole;
        return k;
    }
    // Comes before the dates, so a bare year such as "2004" is compared as a number.
    if (readNumber(s, locale, k.number)) {
        k.kind = CellSortKey::Number;
        return k;
    }
    if (readDate(s, locale, k.number)) {
        k.kind = CellSortKey::Date;
        return k;
    }
    k.kind = CellSortKey::Text;
    k.text = encodeText(s.toLower());
    return k;
}

int CompareCellSortKeys(const CellSortKey &a, const CellSortKey &b)
{
    // The order of the enumerators in Kind decides which group comes first, so moving one changes
    // the sorting.
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
    case CellSortKey::Empty:
        return 0;
    case CellSortKey::Number:
    case CellSortKey::Date:
        return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    case CellSortKey::Text:
        break;
    }
    const int c = a.text.compare(b.text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int TieBreakColumn(int sortColumn, int level)
{
    // Arguments out of range give sortColumn back, so the table is not read beyond its bounds.
    if (sortColumn < 0 || sortColumn > 10 || level < 0 || level > 10)
        return sortColumn;
    return kTieBreak[sortColumn][level];
}

void SortListViewByColumn(FileListView *list, int header, bool keepSortOrder)
{
    // This check comes first, so a header outside the columns does nothing even with
    // keepSortOrder.
    if (!list || header < 1 || header > FileListModel::ColumnCount)
        return;
    if (!keepSortOrder) {
        // SortKey counts from 0 and header from 1. With SortKey 2, header 3 flips the direction,
        // while header 5 sets SortKey to 4, ascending.
        if (header == list->SortKey + 1)
            list->SortOrder = list->SortOrder == 0 ? 1 : 0;
        else {
            list->SortKey = header - 1;
            list->SortOrder = 0;
        }
    }
    list->rows()->sortRows(list->SortKey, list->SortOrder == 0);
}

void ShowSortIcons(FileListView *list)
{
    if (!list)
        return;
    list->header()->setSortIndicatorShown(true);
    list->header()->setSortIndicator(list->SortKey,
                                     list->SortOrder == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

int FocusedItemIndex(const FileListView *list)
{
    if (!list)
        return -1;
    const QModelIndex current = list->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void EnsureItemVisible(FileListView *list, int row, bool update)
{
    if (!list || row < 0 || row >= list->rows()->rowCount())
        return;
    const QModelIndex index = list->rows()->index(row, 0);
    list->scrollTo(index, QAbstractItemView::EnsureVisible);
    // The rectangle covers only the cell in column 0. Widening it by the viewport's width on both
    // sides takes in the whole row.
    if (update)
        list->viewport()->update(list->visualRect(index).adjusted(-list->viewport()->width(), 0,
                                                                 list->viewport()->width(), 0));
}

void KeepFocusedItemVisible(FileListView *list, bool update)
{
    // Needs no check of its own: a missing list or a focus of -1 is turned away by
    // EnsureItemVisible.
    EnsureItemVisible(list, FocusedItemIndex(list), update);
}
