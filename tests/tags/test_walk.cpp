// How the frames of a tag's body are followed: 2.4 frame sizes read syncsafe, plain or
// mixed, whichever leads from frame to frame to the padding (finding the most frames),
// a last frame cut by the tag's end, and bytes that are neither a frame nor padding,
// which no writer may write over.
#include "TagFixtures.h"
#include "tagattributes/Id3Frames.h"
#include <gtest/gtest.h>

using namespace fx;

namespace {

QByteArray plainSized(QByteArray frame)
{
    frame.replace(4, 4, be32(quint32(frame.size() - 10)));
    return frame;
}

QByteArray syncsafeSized(QByteArray frame)
{
    frame.replace(4, 4, syncsafe(quint32(frame.size() - 10)));
    return frame;
}

} // namespace

TEST(FrameWalk, SizesAreReadTheWayThatLeadsToTheTagsEnd)
{
    using End = id3::FrameWalk::End;
    // A cover-sized frame (its size bytes 00 00 02 58 plain: 600; syncsafe: 344) and a
    // comment of 300 characters (00 00 02 31 syncsafe: 305; plain: 561).
    const QByteArray big = frame(4, "APIC", QByteArray(600, 'j'));
    const QByteArray comment = frame(4, "COMM", QByteArray(1, '\0') + "eng" + QByteArray(1, '\0') + QByteArray(300, 'c'));
    const QByteArray title = text(4, "TIT2", "Title"), album = text(4, "TALB", "Album");
    const QByteArray mp3ext = QByteArray(3, '\0') + "MP3ext V3.3.19(unicode)";
    struct Case {
        const char *name;
        int version;
        QByteArray body;
        End end;
        QList<qsizetype> sizes;   // each frame's body size as read
        bool plain;               // some sizes were plain
    };
    const Case cases[] = {
        {"syncsafe, padding", 4, title + big + comment + album + QByteArray(50, '\0'), End::Whole, {6, 600, 305, 6}, false},
        {"plain, padding", 4, title + plainSized(big) + plainSized(comment) + album + QByteArray(50, '\0'), End::Whole,
         {6, 600, 305, 6}, true},
        {"plain, no padding", 4, title + album + plainSized(big), End::Whole, {6, 6, 600}, true},
        // Read as plain, the comment takes the album into its own and ends in the
        // padding: the mixed reading finds one frame more.
        {"mixed", 4, title + plainSized(big) + comment + album + QByteArray(300, '\0'), End::Whole, {6, 600, 305, 6},
         true},
        {"syncsafe, the writer's tail in the padding", 4, title + big + mp3ext + QByteArray(20, '\0'), End::Whole, {6, 600},
         false},
        {"the last frame runs past the tag", 4, title + big.left(400), End::LastCut, {6, 390}, false},
        // Plain sizes, the last frame cut: a plain size before it led to a frame.
        {"plain, the last frame runs past the tag", 4, title + plainSized(big) + plainSized(comment).left(200),
         End::LastCut, {6, 600, 190}, true},
        {"bytes after the frames", 4, title + big + "junk" + QByteArray(40, '\0'), End::Broken, {6, 600}, false},
        {"bytes inside the padding", 4, title + big + QByteArray(20, '\0') + "j" + QByteArray(20, '\0'), End::Broken,
         {6, 600}, false},
        {"a header cut off", 4, title + big + "TAL", End::Broken, {6, 600}, false},
        // 2.3 sizes are plain only: written syncsafe, the cover reads 1,112 bytes long and
        // ends inside the private frame after it.
        {"2.3 written syncsafe", 3,
         syncsafeSized(frame(3, "TIT2", QByteArray(1, '\0') + "Title"))
             + syncsafeSized(frame(3, "APIC", QByteArray(600, 'j'))) + syncsafeSized(frame(3, "PRIV", QByteArray(900, 'p')))
             + QByteArray(50, '\0'),
         End::Broken, {6, 1112}, false},
        {"2.3, plain", 3, text(3, "TIT2", "Title") + frame(3, "APIC", QByteArray(600, 'j')) + QByteArray(50, '\0'),
         End::Whole, {6, 600}, false},
        {"2.2", 2, frame(2, "TT2", QByteArray(1, '\0') + "Title") + frame(2, "PIC", QByteArray(600, 'j')) + QByteArray(9, '\0'),
         End::Whole, {6, 600}, false},
        {"empty", 4, QByteArray(64, '\0'), End::Whole, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const id3::FrameWalk walk = id3::walkFrames(c.body, 0, c.version);
        EXPECT_EQ(walk.end, c.end);
        QList<qsizetype> sizes;
        for (const id3::FrameWalk::Frame &f : walk.frames)
            sizes << f.size;
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(walk.plainSizes(), c.plain);
        EXPECT_EQ(walk.writable(), c.end != End::Broken);
        if (!c.plain)
            continue;
        // Written back syncsafe, the same frames follow one another as syncsafe ones.
        QByteArray body = c.body;
        id3::syncsafeSizes(body, walk);
        const id3::FrameWalk again = id3::walkFrames(body, 0, c.version);
        EXPECT_FALSE(again.plainSizes());
        EXPECT_EQ(again.end, c.end);
        EXPECT_EQ(again.frames.size(), walk.frames.size());
    }
}
