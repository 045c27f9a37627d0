// The file list's sort: the cell keys, their order (a strict weak order whatever the
// cells hold), the tie-break columns and the header clicks.
#include "advtags/FileListModel.h"
#include "advtags/FileListView.h"
#include "advtags/mLVSort.h"
#include "common/TestDirs.h"
#include <QHeaderView>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

// One fixed locale for each key built in these tests: "1,000" reads as a thousand, "62.5" has a
// decimal point and "5/1/2004" puts the month first, whatever locale the machine runs under.
const QLocale kUS(QLocale::English, QLocale::UnitedStates);

// Both keys come from the same locale, so they are comparable. The result is checked for exactly
// -1, 0 or 1, not just for its sign.
int cmp(const QString &a, const QString &b)
{
    return CompareCellSortKeys(MakeCellSortKey(a, kUS), MakeCellSortKey(b, kUS));
}

// Fills the cells from column 0 on and leaves the rest as default-constructed. The index is not
// checked, so a caller must not pass more strings than Cells holds.
FileListModel::Cells row(std::initializer_list<QString> cells)
{
    FileListModel::Cells c;
    int i = 0;
    for (const QString &s : cells)
        c[size_t(i++)] = s;
    return c;
}

} // namespace

TEST(ListSort, CellPairsOrderAsTheListShowsThem)
{
    // expected is the place of a relative to b: -1 before, 0 tied, 1 after. For "a10b" and "a9c"
    // the digit runs compare as 10 and 9, giving 1, where a comparison by character would give -1.
    struct Case {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"Track 2", "track 10", -1},          // digit runs by value, case ignored
        {"track 2", "Track 2", 0},
        {"a10b", "a9c", 1},
        {"abc1", "ab1", 1},                   // first digits at different places: plain text
        {"007x", "7x", 0},
        {"3:05", "2:59", 1},                  // durations by seconds
        {"1:00:00", "3600", 0},
        {"1:75", "1:08", 1},                  // not a duration: text after every number
        {"Part 2: 45", "Part 2: 5", 1},
        {"128 kbps VBR", "128 kbps CBR", 1},  // bit rates: VBR right after CBR
        {"128 kbps VBR", "160 kbps CBR", -1},
        {"128 kbps cbr", "2 kbps CBR", 1},    // not a bit rate: text
        {"1999", "2004", -1},                 // years as numbers
        {"1,000", "999", 1},
        {"-3", "2", -1},
        {"62.5", "62.25", 1},
        {"5/1/2004", "12/31/2003", 1},        // dates by date
        {"2004-05-01", "2003-12-31", 1},
        {"", "0", -1},                        // an empty cell first
        {"", "", 0},
        {"abc", "ABC", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cmp(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected) << c.a << " vs " << c.b;
}

TEST(ListSort, DurationsAndBitRatesReadAsTheirValue)
{
    // seconds counts only where ok is true: "1:02:05" is 3600 + 120 + 5 = 3725. The last field
    // must stay below 60, so "59" passes while "60" and "1:75" fail. A leading "x:" is skipped,
    // and 999999999 hours would not fit in qint32.
    struct Duration {
        const char *text;
        bool ok;
        qint32 seconds;
    } durations[] = {
        {"3:07", true, 187},  {"1:02:05", true, 3725}, {"59", true, 59},      {"0:00", true, 0},
        {"x:1:00:00", true, 3600},                     {"60", false, 0},      {"1:75", false, 0},
        {"", false, 0},       {"Part 2: 45", false, 0}, {"-1:00", false, 0}, {"999999999:00:00", false, 0},
    };
    for (const Duration &d : durations) {
        // Starts at a value no listed duration has, so a call that returns true without writing
        // its result fails the second check.
        qint32 s = -1;
        EXPECT_EQ(DurationTextToSeconds(QString::fromUtf8(d.text), s, kUS), d.ok) << d.text;
        if (d.ok)
            EXPECT_EQ(s, d.seconds) << d.text;
    }
    // The key is ten times the rate, plus one for VBR: 128 gives 1280 for CBR and 1281 for VBR.
    // That puts VBR right after CBR of the same rate and still before the next rate, 1290.
    struct Rate {
        const char *text;
        bool ok;
        qint32 key;
    } rates[] = {
        {"128 kbps CBR", true, 1280}, {"128 kbps VBR", true, 1281}, {"192 kbps VBR", true, 1921},
        {"128 kbps cbr", false, 0},   {"0 kbps CBR", false, 0},     {"128 kbps", false, 0},
        {"214748364 kbps CBR", false, 0},
    };
    for (const Rate &r : rates) {
        qint32 key = -1;
        EXPECT_EQ(BitrateTextToKey(QString::fromUtf8(r.text), key, kUS), r.ok) << r.text;
        if (r.ok)
            EXPECT_EQ(key, r.key) << r.text;
    }
}

// Whatever the cells, the order is a strict weak order: the sort is well defined.
TEST(ListSort, OrderIsAntisymmetricAndTransitiveOnGeneratedCells)
{
    // The fixed seed makes a failing cell or triple come up again on the next run of the same
    // build.
    QRandomGenerator rng(20240611);
    const QStringList words = {"track", "Track", "a", "ab", "abc", "live", "(live)", "part", "x", "Z", "é"};
    // The upper bound is exclusive: digits(3000) gives 0 to 2999.
    auto digits = [&](int most) { return QString::number(rng.bounded(0, most)); };
    // Mixes the kinds of cell, valid and near-valid. Seconds run up to 69, so some "m:ss" texts
    // are durations and others fall back to text; days stop at 28, so each date exists in its
    // month.
    auto cell = [&]() -> QString {
        switch (rng.bounded(12)) {
        case 0: return {};
        case 1: return digits(3000);                                                          // plain number
        case 2: return QStringLiteral("%1,%2").arg(rng.bounded(1, 9)).arg(rng.bounded(100, 999));   // separators
        case 3: return QStringLiteral("%1%2.%3").arg(rng.bounded(2) ? "-" : "+").arg(digits(50)).arg(digits(100));
        case 4: return QStringLiteral("%1/%2/%3").arg(rng.bounded(1, 13)).arg(rng.bounded(1, 29)).arg(rng.bounded(1990, 2030));
        case 5: return QStringLiteral("%1:%2").arg(digits(80)).arg(rng.bounded(0, 70), 2, 10, QLatin1Char('0'));
        case 6: return QStringLiteral("%1:%2:%3").arg(digits(3)).arg(digits(65)).arg(digits(65));
        case 7: return QStringLiteral("%1 kbps %2").arg(rng.bounded(8, 400)).arg(rng.bounded(2) ? "CBR" : "VBR");
        case 8: return words[rng.bounded(int(words.size()))] + QLatin1Char(' ') + QString(rng.bounded(3), '0') + digits(120);
        case 9: return digits(2000) + words[rng.bounded(int(words.size()))];                  // "1,000a" kind
        case 10: return QStringLiteral("1,000") + (rng.bounded(2) ? QStringLiteral("a") : QString());
        default: return words[rng.bounded(int(words.size()))] + digits(30) + words[rng.bounded(int(words.size()))];
        }
    };
    std::vector<CellSortKey> keys;
    // These three are always present because they can form a cycle if numbers and text are mixed
    // carelessly: 999 < 1,000 by value, 1,000 < 1,000a as text, and 1,000a < 999 by the first
    // digits.
    QStringList texts = {QStringLiteral("1,000"), QStringLiteral("999"), QStringLiteral("1,000a")};
    while (texts.size() < 400)
        texts << cell();
    for (const QString &t : texts)
        keys.push_back(MakeCellSortKey(t, kUS));
    const int n = int(keys.size());
    // Covers all 400 x 400 ordered pairs. With i equal to j the result must equal its own
    // negation, so each key also has to tie with itself.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            ASSERT_EQ(CompareCellSortKeys(keys[size_t(i)], keys[size_t(j)]),
                      -CompareCellSortKeys(keys[size_t(j)], keys[size_t(i)]))
                << texts[i].toStdString() << " / " << texts[j].toStdString();
    // All triples would be 64 million, so a random sample is taken. Triples that don't meet either
    // condition below check nothing.
    for (int k = 0; k < 300000; ++k) {
        const auto &a = keys[size_t(rng.bounded(n))], &b = keys[size_t(rng.bounded(n))], &c = keys[size_t(rng.bounded(n))];
        const int ab = CompareCellSortKeys(a, b), bc = CompareCellSortKeys(b, c), ac = CompareCellSortKeys(a, c);
        if (ab <= 0 && bc <= 0)
            ASSERT_LE(ac, 0);
        // Ties must carry over too: if a ties with b and b with c, then a must tie with c, or
        // groups of equal cells would not be well defined.
        if (ab == 0 && bc == 0)
            ASSERT_EQ(ac, 0);
    }
}

TEST(ListSort, TenThousandRowsSortByEveryColumnInBothDirections)
{
    QRandomGenerator rng(7);
    std::vector<FileListModel::Cells> rows;
    for (int i = 0; i < 10000; ++i) {
        const int track = rng.bounded(1, 30);
        // Cells stand in column order, 0 to 10. The narrow ranges, such as 29 track numbers over
        // 10000 rows, force many ties, and some albums and comments are left empty.
        rows.push_back(row({QStringLiteral("%1 - Song %2.mp3").arg(track, 2, 10, QLatin1Char('0')).arg(rng.bounded(500)),
                            QStringLiteral("Song %1").arg(rng.bounded(800)), QStringLiteral("Artist %1").arg(rng.bounded(40)),
                            rng.bounded(10) ? QStringLiteral("Album %1").arg(rng.bounded(60)) : QString(),
                            rng.bounded(2) ? QStringLiteral("Rock") : QStringLiteral("Other"), QString::number(track),
                            QString::number(rng.bounded(10, 30)), QString::number(rng.bounded(1960, 2025)),
                            QStringLiteral("%1:%2").arg(rng.bounded(9)).arg(rng.bounded(60), 2, 10, QLatin1Char('0')),
                            QStringLiteral("%1 kbps %2").arg(rng.bounded(8, 33) * 10).arg(rng.bounded(2) ? "VBR" : "CBR"),
                            rng.bounded(3) ? QString() : QStringLiteral("note %1").arg(rng.bounded(100))}));
    }
    FileListModel model;
    model.setSortLocale(kUS);
    model.setRows(rows);
    // Joins three columns of each row and sorts the results, so the list doesn't depend on row
    // order and shows whether a sort lost, doubled or mixed up rows.
    auto multiset = [&model] {
        QStringList all;
        for (int r = 0; r < model.rowCount(); ++r)
            all << model.text(r, 0) + model.text(r, 1) + model.text(r, 9);
        all.sort();
        return all;
    };
    const QStringList before = multiset();
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        for (bool ascending : {true, false}) {
            // Rows are not reset between sorts, so each one starts from the order the previous one
            // left.
            model.sortRows(column, ascending);
            // Checking neighbours is enough because the order is transitive. The comparison takes
            // the direction as well, so a sorted list gives at most 0 when descending too.
            for (int r = 0; r + 1 < model.rowCount(); ++r)
                ASSERT_LE(model.CompareListItems(r, r + 1, column, ascending), 0) << "column " << column << " row " << r;
        }
    EXPECT_EQ(multiset(), before);
}

TEST(ListSort, TiesGoToTheColumnsOfTheFixedOrder)
{
    FileListModel model;
    model.setSortLocale(kUS);
    // Sorted by Track No. (5): ties by Tracks Total (6), then Artist (2).
    model.setRows({row({"c.mp3", "", "Beta", "", "", "3", "12"}), row({"b.mp3", "", "Alpha", "", "", "3", "12"}),
                   row({"a.mp3", "", "Alpha", "", "", "3", "10"}), row({"d.mp3", "", "Alpha", "", "", "3", "10"})});
    // All four tie on track 3. Total 10 puts a and d ahead of b and c; Alpha then puts b before c,
    // while a and d still tie on artist and differ only in file name.
    model.sortRows(5, true);
    QStringList order;
    for (int r = 0; r < 4; ++r)
        order << model.text(r, 0);
    EXPECT_EQ(order, QStringList({"a.mp3", "d.mp3", "b.mp3", "c.mp3"}));
    EXPECT_EQ(model.CompareListItems(0, 0, 5, true), 0);
    // The tie-breaks turn round with the main column: total 12 now comes first, and within it Beta
    // precedes Alpha, so c.mp3 leads.
    model.sortRows(5, false);   // every level descending
    EXPECT_EQ(model.text(0, 0), QStringLiteral("c.mp3"));
    EXPECT_EQ(TieBreakColumn(0, 1), 2);
    EXPECT_EQ(TieBreakColumn(10, 10), 9);
}

TEST(ListSort, HeaderClicksToggleTheOrderAndTheArrowFollows)
{
    FileListView list;
    list.rows()->setRows({row({"b.mp3", "Track 10", "X"}), row({"a.mp3", "track 2", "Y"})});
    // The column passed here counts from 1, while SortKey and the model's columns count from 0: 2
    // becomes 1. A first click sorts ascending, which SortOrder holds as 0.
    SortListViewByColumn(&list, 2);   // Title
    EXPECT_EQ(list.SortKey, 1);
    EXPECT_EQ(list.SortOrder, 0);
    EXPECT_EQ(list.rows()->text(0, 1), QStringLiteral("track 2"));
    SortListViewByColumn(&list, 2);
    EXPECT_EQ(list.SortOrder, 1);
    EXPECT_EQ(list.rows()->text(0, 1), QStringLiteral("Track 10"));
    SortListViewByColumn(&list, 2, true);   // a re-sort keeps the order
    EXPECT_EQ(list.SortOrder, 1);
    // Moving to another column starts ascending again, although the previous column was left
    // descending.
    SortListViewByColumn(&list, 3);         // Artist
    EXPECT_EQ(list.SortKey, 2);
    EXPECT_EQ(list.SortOrder, 0);
    ShowSortIcons(&list);
    // The header section counts from 0 like SortKey, so it is 2 for the column passed as 3.
    EXPECT_EQ(list.header()->sortIndicatorSection(), 2);
    EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(FocusedItemIndex(&list), -1);
    KeepFocusedItemVisible(&list, true);    // no focus: nothing to do
}
