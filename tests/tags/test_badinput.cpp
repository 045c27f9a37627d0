// Hostile and broken files: every read ends without a crash or a large allocation.
#include "TagFixtures.h"
#include "common/TestDirs.h"
#include "tags/clsID3.h"
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace fx;

namespace {

// Builds one complete file that reaches many of the readers at once: a v2.3 tag with text, UTF-16
// comment, picture, address and track frames, then four audio frames, a Lyrics3 block and an
// ID3v1.1 tag. BrokenFilesReadWithoutCrash cuts and mutates it, so a frame added here is damaged
// there too. The cuts depend on its layout: the tag ends at byte 183 and the audio at byte 1851.
QByteArray richFile()
{
    const QByteArray frames = text(3, "TIT2", "Title") + frame(3, "COMM", bytes({1}) + "eng" + bytes({0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 'x', 0}))
                              + frame(3, "APIC", bytes({0}) + "image/png" + bytes({0, 3, 0}) + QByteArray(50, 'p'))
                              + frame(3, "WOAR", "http://a") + text(3, "TRCK", "1/2");
    return tag(3, frames, 30) + mpegFrames(4) + lyrics3v2({{"IND", "11"}, {"LYR", "[00:01]la"}}) + v1("t", "a", "b", "2000", "c", 3, 17);
}

} // namespace

TEST(BadInput, BrokenFilesReadWithoutCrash)
{
    TestDir dir;
    const QByteArray good = richFile();
    struct Case { const char *name; QByteArray data; };
    QList<Case> cases = {
        {"empty", {}},
        {"header only", good.left(10)},
        {"tag size past the end", QByteArray("ID3") + bytes({3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}) + text(3, "TIT2", "x")},
        {"frame size 0xFFFFFFFF", tag(3, QByteArray("TIT2") + bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}) + "abc", 20) + mpegFrames(1)},
        {"v2.4 frame size FF", tag(4, QByteArray("TIT2") + bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}) + "abc", 20)},
        {"v2.2 frame size FF", tag(2, QByteArray("TT2") + bytes({0xFF, 0xFF, 0xFF, 0}) + "abc", 20)},
        {"extended header past the end", tag(3, be32(0xFFFFFFF0) + text(3, "TIT2", "x"), 0, 0x40)},
        {"unsynchronised tag cut in the middle", tag(3, text(3, "TIT2", bytes({0xFF, 0, 0xFF, 0, 'a'})) + text(3, "TALB", "b"), 40, 0x80).left(18)},
        {"compressed frame lying about its size", tag(3, frame(3, "TIT2", be32(0x7FFFFFFF) + QByteArray(20, 'z'), 0, 0x80))},
        {"Lyrics3 size past the start", "000000" + QByteArray("999999LYRICS200")},
        {"Lyrics3 v1 without begin", QByteArray(200, 'x') + "LYRICSEND"},
        {"Xing header cut by the end", bytes({0xFF, 0xFB, 0x90, 0x00}) + QByteArray(32, '\0') + "Xing" + bytes({0, 0, 0, 15, 0x7F})},
        {"VBRI with a huge table", bytes({0xFF, 0xFB, 0x90, 0x00}) + QByteArray(32, '\0') + "VBRI" + QByteArray(14, '\xFF') + bytes({0xFF, 0xFF, 0, 0, 0xFF, 0xFF})},
        {"picture entry with UTF-16 description and no end", tag(3, frame(3, "APIC", bytes({1}) + "image/png" + bytes({0, 3, 0xFF, 0xFE, 'a'})))},
    };
    // 11 leaves one byte of the first frame header, 25 ends one byte before TIT2 does, 60 and 120
    // fall inside the picture frame (bytes 48 to 121), and 200 and 400 inside the first audio
    // frame. The last two cut the ID3v1 tag, so "TAG" is no longer 128 bytes from the end.
    for (int cut : {11, 25, 60, 120, 200, 400, int(good.size()) - 100, int(good.size()) - 1})
        cases.append({"truncated", good.left(cut)});

    // A fixed seed gives the same 150 files on each run, so a failure can be repeated.
    QRandomGenerator rng(42);
    for (int i = 0; i < 150; ++i) {
        QByteArray d = good;
        for (int k = 0; k < 8; ++k) d[rng.bounded(int(d.size()))] = char(rng.bounded(256));
        // The + 1 keeps the length between 1 and the full size; the empty file has its own case
        // above.
        cases.append({"mutated", d.left(rng.bounded(int(d.size())) + 1)});
    }

    const QString path = dir.file("bad.mp3");
    for (const Case &c : cases) {
        ASSERT_TRUE(writeFile(path, c.data));
        clsID3 t;
        t.setFileName(path);
        // This also fails for a NaN length, since NaN compares false with everything.
        EXPECT_GE(t.Length(), 0.0) << c.name;
        (void)t.BitRate();
        (void)t.FrameSize();
        // The names are C strings, so one side becomes a QByteArray to compare the text and not
        // the pointers.
        if (QByteArray(c.name) != "mutated")
            continue;
        // Writing a mangled file either fails cleanly or yields a file we read again.
        if (t.UpdateID3Tags()) {
            clsID3 again;
            again.setFileName(path);
        }
    }
}

TEST(BadInput, HostileSizesCostNothing)
{
    TestDir dir;
    const QString path = dir.file("big.mp3");
    // A frame that says 4 GB and a tag that says 256 MB in a tiny file.
    ASSERT_TRUE(writeFile(path, QByteArray("ID3") + bytes({3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}) + QByteArray("APIC") + bytes({0xFF, 0xFF, 0xFF, 0xFE, 0, 0}) + QByteArray(100, 'x')));
    clsID3 t;
    t.setFileName(path);
    EXPECT_TRUE(t.ID3v2Exists());
    // Both outcomes are accepted: the frame is dropped, or its picture is held to the 100 bytes
    // that are there.
    EXPECT_LE(t.AttachedPictures()->Count(), 1);
    if (t.AttachedPictures()->Count() == 1)
        EXPECT_LE(t.AttachedPictures()->Item(1).size(), 100);
}

// A revision no reader knows (mutagen and TagLib refuse them): its frames are not read
// as another revision's, and a write that would keep them under that header is refused.
TEST(BadInput, TagsOfAnUnknownRevisionAreNeitherReadNorWrittenOver)
{
    TestDir dir;
    const QString path = dir.file("unknown.mp3");
    for (int revision : {0, 1, 5, 7}) {
        // Both frame bodies are shorter than 128 bytes, so their sizes read the same as plain or
        // syncsafe numbers. A reader that ignored the revision would find the title, which makes
        // the empty title below a real check.
        const QByteArray file = tag(revision, text(4, "TIT2", "Title") + text(4, "TPE1", "Ann"), 30) + mpegFrames(4);
        ASSERT_TRUE(writeFile(path, file));
        clsID3 t;
        t.setFileName(path);
        EXPECT_TRUE(t.ReadFailed()) << revision;
        EXPECT_FALSE(t.ReadFailure().isEmpty()) << revision;
        EXPECT_TRUE(t.Title().isEmpty()) << revision;
        t.setAlbum(QStringLiteral("Album"));
        EXPECT_FALSE(t.UpdateID3Tags()) << revision;
        // A refused write must leave the file as it was, byte for byte.
        EXPECT_EQ(readFile(path), file) << revision;
    }
}
