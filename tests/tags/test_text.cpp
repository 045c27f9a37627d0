// UTF-8, the multi-frame list and the genre table.
#include "TagFixtures.h"
#include "tags/GenreTable.h"
#include "tags/MultiFrameData.h"
#include "tags/clsID3.h"
#include "tags/modCollection.h"
#include "tags/modUTF8.h"
#include <gtest/gtest.h>

using fx::bytes;

// One table drives both directions, so each row must encode to its bytes and decode back to the
// same text. The rows sit on the length limits: 0x07FF is the last code point of two bytes, 0x0800
// the first of three.
TEST(UTF8, EncodesAndDecodesCodePoints)
{
    struct Case { QString text; QByteArray utf8; };
    const Case cases[] = {
        {QString(QChar(0xE9)), bytes({0xC3, 0xA9})},
        {QString(QChar(0x20AC)), bytes({0xE2, 0x82, 0xAC})},
        {QString(QChar(0x9000)), bytes({0xE9, 0x80, 0x80})},
        {QString(QChar(0xFFFF)), bytes({0xEF, 0xBF, 0xBF})},
        {QString(QChar(0x07FF)), bytes({0xDF, 0xBF})},
        {QString(QChar(0x0800)), bytes({0xE0, 0xA0, 0x80})},
        {QString(), QByteArray()},
        // A surrogate pair is one four-byte sequence, both ways.
        {QString::fromUtf16(u"\xD83D\xDE00"), bytes({0xF0, 0x9F, 0x98, 0x80})},
        {QString::fromUtf16(u"a\xD834\xDD1E" "b"), bytes({'a', 0xF0, 0x9D, 0x84, 0x9E, 'b'})},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(UTF8Encode(c.text), c.utf8) << c.text.toStdString();
        // Starts false, so the decoder itself has to report success, for the empty input too.
        bool ok = false;
        EXPECT_EQ(UTF8Decode(c.utf8, &ok), c.text);
        EXPECT_TRUE(ok);
    }
}

TEST(UTF8, LenientDecoding)
{
    struct Case { QByteArray in; QString out; };
    // The last row is plain arithmetic on an unchecked second byte: 0 * 64 + (0x00 - 0x80) = -128,
    // which is 0xFF80 in 16 bits.
    const Case cases[] = {
        {bytes({0xA9}), QString(QChar(0xA9))},                  // lone continuation byte
        {bytes({0x41, 0xC3}), QStringLiteral("A")},              // cut-off sequence dropped
        {bytes({0x41, 0xE2, 0x82}), QStringLiteral("A")},
        {bytes({0x41, 0xF0, 0x9F, 0x98}), QStringLiteral("A")},
        {bytes({0xC0, 0x00}), QString(QChar(0xFF80))},          // continuation not validated
    };
    for (const Case &c : cases) {
        bool ok = false;
        EXPECT_EQ(UTF8Decode(c.in, &ok), c.out);
        EXPECT_TRUE(ok);
    }
    // Starts true, so the refusal has to clear it. F4 90 80 80 works out to 0x100000 + 0x10000 =
    // 0x110000, one past the last code point.
    bool ok = true;
    EXPECT_TRUE(UTF8Decode(bytes({0xF4, 0x90, 0x80, 0x80}), &ok).isNull());   // beyond U+10FFFF
    EXPECT_FALSE(ok);
    EXPECT_TRUE(UTF8Decode(bytes({0xFF, 0x80, 0x80}), &ok).isNull());
    EXPECT_FALSE(ok);
}

TEST(UTF8, RoundTripsEveryCodeUnit)
{
    QString all;
    // The counter is an int because a char16_t would wrap after 0xFFFF and the loop would not end.
    // In ascending order only 0xDBFF and 0xDC00 meet as a valid pair; every other surrogate stands
    // alone.
    for (int u = 1; u <= 0xFFFF; ++u) all.append(QChar(char16_t(u)));   // lone surrogates included
    EXPECT_EQ(UTF8Decode(UTF8Encode(all)), all);
}

namespace {
QList<QByteArray> items(const MultiFrameData &l) { return l.items(); }
// Entries at positions 1 to 3, each added with its key, so adding "a" again is refused while that
// key is held.
MultiFrameData abc()
{
    MultiFrameData l;
    for (const char *v : {"a", "b", "c"}) l.Add(v);
    return l;
}
} // namespace

TEST(MultiFrameData, AddRefusesRepeatedKeys)
{
    MultiFrameData l;
    l.Add("http://a");
    l.Add("http://b");
    EXPECT_EQ(items(l), (QList<QByteArray>{"http://a", "http://b"}));

    MultiFrameData text;   // text keys: case, blanks and text after NUL ignored
    text.Add("Value");
    text.Add("VALUE");
    text.Add("  Value  ");
    // The length is passed because a plain C string would end at the NUL and lose "more".
    text.Add(QByteArray("Value\0more", 10));
    EXPECT_EQ(text.Count(), 1);

    MultiFrameData bin;    // picture keys compare exactly
    bin.Add("image", true);
    bin.Add("IMAGE", true);
    bin.Add("image", true);
    bin.Add(QByteArray("image\0more", 10), true);
    // Only the second "image" is refused; the case and the bytes after the NUL make the other two
    // distinct.
    EXPECT_EQ(bin.Count(), 3);
}

TEST(MultiFrameData, AddPositions)
{
    struct Case { std::optional<int> before, after; int expectedPos; };
    // Positions count from 1. A 0 acts as 1, so before 0 lands at 1 and after 0 at 2; a 9 is past
    // the end and appends at 4.
    const Case cases[] = {{0, {}, 1}, {{}, 0, 2}, {9, {}, 4}, {{}, 9, 4}, {2, 1, 2}, {{}, 2, 3}, {{}, {}, 4}};
    for (const Case &c : cases) {
        MultiFrameData l = abc();
        l.Add("x", c.before, c.after, false);
        EXPECT_EQ(l.Item(c.expectedPos), "x") << c.expectedPos;
        EXPECT_EQ(l.Count(), 4);
    }
    MultiFrameData empty;
    empty.Add("x", 5, {}, false);
    EXPECT_EQ(items(empty), QList<QByteArray>{"x"});
}

TEST(MultiFrameData, ReplaceRemoveClear)
{
    MultiFrameData l = abc();
    l.setItem(2, "B");
    EXPECT_EQ(items(l), (QList<QByteArray>{"a", "B", "c"}));
    l.setItem(3, "C");
    EXPECT_EQ(items(l), (QList<QByteArray>{"a", "B", "C"}));
    // One past the last position appends.
    l.setItem(4, "d");
    EXPECT_EQ(items(l), (QList<QByteArray>{"a", "B", "C", "d"}));
    // The replaced entry's key is gone and the new one has none.
    l.Add("b");
    // Refused by the key of the "b" just added, as keys ignore case; the "B" at position 2 came
    // through setItem and holds no key.
    l.Add("B");
    EXPECT_EQ(items(l), (QList<QByteArray>{"a", "B", "C", "d", "b"}));

    MultiFrameData one;
    CollectionReplaceAt(one, 1, "x");
    EXPECT_EQ(items(one), QList<QByteArray>{"x"});

    MultiFrameData three = abc();
    bool ok = true;
    EXPECT_TRUE(three.Item(0, &ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(three.Remove(5));
    EXPECT_EQ(three.Count(), 3);
    EXPECT_TRUE(three.Remove(1));
    // Accepted again, at the end, because Remove dropped the key along with the entry.
    three.Add("a");
    EXPECT_EQ(items(three), (QList<QByteArray>{"b", "c", "a"}));
    three.Clear();
    three.Clear();
    // "b" was in the list before, so a count of 1 shows that Clear drops the keys too.
    three.Add("b");
    EXPECT_EQ(three.Count(), 1);

    QStringList sl{"a", "b"};
    CollectionReplaceAt(sl, 1, "z");
    EXPECT_EQ(sl, (QStringList{"z", "b"}));
}

TEST(Genres, NamesAndNumbers)
{
    const QPair<int, const char *> names[] = {{0, "Blues"}, {147, "Synthpop"}, {255, "Unknown"}, {-1, "Remix"},
                                              {-2, "Cover"}, {67, "Psychedelic"}, {148, ""}, {254, ""}, {-3, ""}};
    for (const auto &[id, name] : names)
        EXPECT_EQ(clsID3::GenreName(id), QString::fromLatin1(name)) << id;

    // Blank names give 255 and unmatched ones 12, the number of "Other". Case is ignored in
    // "unKNOWN", yet "and" stands for "&" only in lower case: "rock and roll" gives 78, "Rock AND
    // Roll" falls to 12.
    const QPair<const char *, int> ids[] = {
        {"", 255}, {"   ", 255}, {"unKNOWN", 255}, {"Other", 12}, {"Remix", -1}, {"Cover", -2},
        {"Rock & Roll", 78}, {"rock and roll", 78}, {"Hip Hop", 7}, {"jazz funk", 29}, {"R and B", 14},
        {"Synth-pop", 147}, {"J-Pop", 146}, {"drum and bass", 127}, {"Rock AND Roll", 12}, {"Klezmer", 12}};
    for (const auto &[name, id] : ids)
        EXPECT_EQ(clsID3::ToGenreID(QString::fromLatin1(name)), id) << name;
}
