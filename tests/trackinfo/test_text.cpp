#include "core/Globals.h"
#include "trackinfo/GenreList.h"
#include "trackinfo/TextClean.h"
#include <gtest/gtest.h>

TEST(GenreList, NamesAndNumbers)
{
    G = ProgramValues();
    InitGenre();
    InitGenre();   // a second run stores the same names
    EXPECT_EQ(GenreNameAt(0), "Blues");
    EXPECT_EQ(GenreNameAt(25), "Euro -Techno");
    EXPECT_EQ(GenreNameAt(100), "Humour2");
    EXPECT_EQ(GenreNameAt(125), "Dance Hall");
    EXPECT_EQ(GenreNameAt(126), "");
    EXPECT_EQ(GenreNameAt(201), "");
    EXPECT_EQ(GenreNameAt(-1), "");

    const struct {
        const char *text;
        int number;
    } cases[] = {
        {"Rock", 17},          // changed: the exact name wins over "Classic Rock" (1)
        {"Folk", 80},          // changed: the exact name wins over "Pop -Folk" (53)
        {"", 126},             // changed: an empty text names no genre (was 0)
        {"Psychedelic", 93},   // contained in "Psychedelic Rock"
        {"Psychadelic", 67},
        {"Humour", 100},
        {"Euro-Techno", 25},   // the tag editor's spelling
        {"pop-folk", 53},
        {"techno-industrial", 51},
        {"rock", 17},          // a whole name in any letter case
        {"ROCK & ROLL", 78},
        {"OCK &", 126},        // a part of a name must match its letter case
        {"Dance Hall", 125},
        {"Hall", 125},
        {"Classic", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetGenreNumber(c.text), c.number) << c.text;

    // The tag editor's list differs from the main one at 25, 51 and 53 only.
    const QStringList editor = TagEditorGenres();
    ASSERT_EQ(editor.size(), 126);
    for (int i = 0; i < 126; ++i)
        if (i != 25 && i != 51 && i != 53)
            EXPECT_EQ(editor[i], GenreNameAt(i)) << i;
    EXPECT_EQ(editor[25], "Euro-Techno");
    EXPECT_EQ(editor[51], "Techno-Industrial");
    EXPECT_EQ(editor[53], "Pop-Folk");
    EXPECT_EQ(editor[79], "Hard Rock");
}

TEST(TextClean, FilterBadChars)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"AC/DC", "AC-DC"},
        {"Mr. Big", "Mr Big"},
        {"Hits (Live)", "Hits  Live"},
        {"a:b;c?d<e>f*g\"h|i\\j", "a b c d e f g h i j"},
        {"[x]{y}", "x  y"},
        {"Jay-Z", "Jay-Z"},
        {" ...:;?<>*\"|\\()[]{} ", ""},
        {"Tab\there\nnew", "Tabherenew"},   // control characters go too
        {"Björk", "Björk"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FilterBadChars(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(TextClean, StripOuterCharsAndLeadingNumbers)
{
    EXPECT_EQ(StripOuterChars("\"12\""), "12");
    EXPECT_EQ(StripOuterChars("\"\""), "");
    EXPECT_EQ(StripOuterChars("x"), "");
    EXPECT_EQ(StripOuterChars(""), "");
    EXPECT_EQ(StripOuterChars("[ab]"), "ab");

    EXPECT_EQ(LeadingNumber("2004-05-12", 0x7FFFFFFF), 2004);
    EXPECT_EQ(LeadingNumber("7/12", 0x7FFF), 7);
    EXPECT_EQ(LeadingNumber("  9", 0x7FFF), 9);
    EXPECT_EQ(LeadingNumber("", 0x7FFF), 0);
    EXPECT_EQ(LeadingNumber("A1", 0x7FFF), 0);
    EXPECT_EQ(LeadingNumber("32768", 0x7FFF), 0);
    EXPECT_EQ(LeadingNumber("99999999999999999999", 0x7FFFFFFF), 0);
}
