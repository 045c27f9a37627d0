// Tables of contents: entries, audio or data, and READ TOC answers good and bad.
#include "discavel/DiscavelError.h"
#include "discavel/cdaccess/CDTOC.h"
#include "DiscavelFixture.h"

#include <gtest/gtest.h>
#include <climits>

using namespace discavel;

namespace {

// Each entry is given as CONTROL, track number and start address, and takes 8 bytes behind a
// header of 4. A declaredLength of 0 or more replaces the true length, which lets a test claim
// less data than it passes.
QByteArray answer(int first, int last, QList<std::array<int, 3>> entries, int declaredLength = -1)
{
    QByteArray a(4, 0);
    for (const auto &[control, number, lba] : entries) {
        // The high half of the second byte is the ADR value 1, the low half is CONTROL. The
        // address is stored with its highest byte first.
        const char d[8] = {0, char(0x10 | control), char(number), 0, char(lba >> 24), char(lba >> 16), char(lba >> 8), char(lba)};
        a.append(d, 8);
    }
    // The length field does not count its own two bytes: two tracks and a lead-out take 4 + 24
    // bytes and declare 26.
    const int length = declaredLength >= 0 ? declaredLength : int(a.size()) - 2;
    a[0] = char(length >> 8);
    a[1] = char(length);
    a[2] = char(first);
    a[3] = char(last);
    return a;
}

std::optional<CDTOC> parse(const QByteArray &a, bool msf = false)
{
    // The size handed over is that of the real buffer, so the parser sees it beside the length
    // declared inside.
    return CDTOC::FromReadToc(reinterpret_cast<const quint8 *>(a.constData()), int(a.size()), msf);
}

} // namespace

TEST(Toc, AudioOrDataByControl)
{
    struct Case { int control; bool audio; };
    // Bit 0x4 alone does not make a data track, as 0xC and 0xD are audio. Data is what has 0x4 set
    // and 0x8 clear.
    const Case cases[] = {{0x0, true}, {0x1, true}, {0x2, true}, {0x8, true}, {0xC, true}, {0xD, true},
                          {0x4, false}, {0x6, false}, {0x5, false}, {0x7, false}};
    for (const Case &c : cases) {
        CDTOCTrack t;
        t.Descriptor[1] = quint8(0x10 | c.control);
        EXPECT_EQ(t.IsAudio(), c.audio) << "CONTROL " << c.control;
    }
}

TEST(Toc, TwelveTracksAndTheLeadOut)
{
    QList<TrackSpec> tracks;
    // Every track has a different length, from 1000 to 1011 sectors, so a count taken from the
    // wrong track would show.
    for (int i = 0; i < 12; ++i)
        tracks.append(TrackSpec {1000 + i, false});
    const CdImage disc(tracks);
    const auto toc = parse(disc.readToc());
    ASSERT_TRUE(toc);
    EXPECT_EQ(toc->TrackCount(), 13);
    // The lead-out is the entry after the last track and is counted by TrackCount. The argument of
    // track() is a position starting at 1, while 0xAA is the number stored in that entry.
    EXPECT_EQ(toc->track(13).TrackNumber(), 0xAA);
    EXPECT_EQ(toc->track(13).StartLBA(), disc.leadOut());
    // The length of the last track comes from the lead-out's start minus its own.
    EXPECT_EQ(toc->SectorCount(12), 1011);
    EXPECT_EQ(toc->track(5).StartLBA(), disc.start(5));
    EXPECT_THROW(toc->track(0), DiscavelError);
    EXPECT_THROW(toc->track(14), DiscavelError);
}

TEST(Toc, AnswersReadWithinTheirLength)
{
    struct Case { const char *what; QByteArray data; bool ok; int entries; };
    // The second case declares 18 bytes, enough for two entries, so the third is ignored. In the
    // INT_MIN case the difference of the two addresses does not fit 32 bits, so it must not be
    // worked out in an int. The two MaxTrackSectors cases mark the limit, which is itself allowed.
    const Case cases[] = {
        {"two tracks", answer(1, 2, {{0, 1, 0}, {4, 2, 300}, {0, 0xAA, 500}}), true, 3},
        {"bytes past the data length are not read",
         answer(1, 1, {{0, 1, 0}, {0, 0xAA, 500}, {0, 2, 900}}, 2 + 2 * 8), true, 2},
        {"last track 0", answer(1, 0, {{0, 0xAA, 500}}), false, 0},
        {"first after last", answer(3, 2, {{0, 2, 0}, {0, 3, 10}, {0, 0xAA, 500}}), false, 0},
        {"entry outside the table", answer(1, 2, {{0, 1, 0}, {0, 7, 300}, {0, 0xAA, 500}}), false, 0},
        {"no lead-out", answer(1, 2, {{0, 1, 0}, {0, 2, 300}}), false, 0},
        {"lead-out beyond the data length", answer(1, 1, {{0, 1, 0}, {0, 0xAA, 500}}, 2 + 8), false, 0},
        {"a track without its entry", answer(1, 3, {{0, 1, 0}, {0, 3, 300}, {0, 0xAA, 500}}), false, 0},
        {"addresses running backwards", answer(1, 2, {{0, 1, 400}, {0, 2, 300}, {0, 0xAA, 500}}), false, 0},
        {"lead-out before the last track", answer(1, 1, {{0, 1, 400}, {0, 0xAA, 100}}), false, 0},
        // A disc's track holds at least a sector: such a table would rip as an empty file.
        {"two tracks at one address", answer(1, 2, {{0, 1, 0}, {0, 2, 0}, {0, 0xAA, 226}}), false, 0},
        {"a lead-out where the last track starts", answer(1, 1, {{0, 1, 150}, {0, 0xAA, 150}}), false, 0},
        {"addresses too far apart to count", answer(1, 1, {{0, 1, INT_MIN}, {0, 0xAA, 2110802}}), false, 0},
        {"a track too long for its bytes", answer(1, 1, {{0, 1, 0}, {0, 0xAA, int(CDTOC::MaxTrackSectors) + 1}}), false, 0},
        {"the longest track", answer(1, 1, {{0, 1, 0}, {0, 0xAA, int(CDTOC::MaxTrackSectors)}}), true, 2},
        {"header only", QByteArray("\x00\x02\x01\x01", 4), false, 0},
        {"shorter than a header", QByteArray("\x00", 1), false, 0},
    };
    for (const Case &c : cases) {
        const auto toc = parse(c.data);
        EXPECT_EQ(bool(toc), c.ok) << c.what;
        if (toc)
            EXPECT_EQ(toc->TrackCount(), c.entries) << c.what;
    }
    // The data track of the first case.
    const auto toc = parse(cases[0].data);
    EXPECT_TRUE(toc->track(1).IsAudio());
    EXPECT_FALSE(toc->track(2).IsAudio());
}

TEST(Toc, MinuteSecondFrameDescriptors)
{
    // The kernel's answer: minute, second, frame in bytes 5 to 7.
    QByteArray a(4, 0);
    // An address is (minute * 60 + second) * 75 + frame - 150, so 00:02:00 gives 150 - 150 = 0 and
    // 00:06:00 gives 450 - 150 = 300.
    const char t1[8] = {0, 0x10, 1, 0, 0, 0, 2, 0};  // 00:02:00
    const char lo[8] = {0, 0x10, char(0xAA), 0, 0, 0, 6, 0}; // 00:06:00
    a.append(t1, 8);
    a.append(lo, 8);
    // The answer is 20 bytes long and declares 18, which fits the low byte; the high one stays 0.
    a[1] = char(a.size() - 2);
    a[2] = 1;
    a[3] = 1;
    const auto toc = parse(a, true);
    ASSERT_TRUE(toc);
    EXPECT_EQ(toc->track(1).StartLBA(), 0);
    EXPECT_EQ(toc->track(2).StartLBA(), 300);
}
