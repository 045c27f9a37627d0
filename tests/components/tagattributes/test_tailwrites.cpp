// Files whose audio happens to end in bytes that read as an ID3v1 tag: TagLib's readers
// of the files whose tags it writes at their end (WavPack, TTA, Monkey's Audio, Musepack)
// take them for one and would write over them; such an edit is refused, the file left
// byte for byte. A FLAC file's comment is written at its start: its edit goes on, the
// audio's last bytes untouched. A real ID3v1 tag after the audio is edited as always.
#include "common/AudioShapes.h"
#include "common/TestDirs.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"
#include "tags/TagFixtures.h"

#include <gtest/gtest.h>

namespace {

shapes::Source source(const QString &name)
{
    for (const shapes::Source &s : shapes::sources())
        if (s.name == name)
            return s;
    return {};
}

} // namespace

TEST(TailWrites, AudioThatReadsAsAnId3v1TagIsNeverWrittenOver)
{
    TestDir dir;
    const QString wav = dir.file("noise.wav");
    ASSERT_TRUE(shapes::noiseEndingInTag(wav));
    struct Case {
        const char *source;
        bool refused;
    };
    for (const Case &c : {Case{"flac.flac", false}, Case{"ffmpeg.wv", true}, Case{"ffmpeg.tta", true}}) {
        SCOPED_TRACE(c.source);
        const shapes::Source src = source(c.source);
        ASSERT_TRUE(src.make);
        const QString whole = dir.file(QStringLiteral("whole-%1").arg(c.source)), path = dir.file(c.source);
        ASSERT_TRUE(src.make(wav, whole));
        shapes::Made made;
        if (src.checksummed && !src.name.endsWith(".flac")) {
            // Frames whose checksums no encoder lets spell a tag: the bytes put there
            // (what the layout goes by is the framing, not the checksum).
            QByteArray b = fx::readFile(whole);
            b.replace(b.size() - 128, 3, "TAG");
            ASSERT_TRUE(fx::writeFile(path, b));
        } else {
            ASSERT_TRUE(shapes::make(src, shapes::Shape::TagInAudio, whole, path, made));
        }
        const QByteArray before = fx::readFile(path);
        ASSERT_EQ(before.mid(before.size() - 128, 3), "TAG");

        TagStore::forget();
        const int status = TagAttributes().SetAttribute(path, 0, "Title", 1, "New", 0);
        const QByteArray after = fx::readFile(path);
        if (c.refused) {
            EXPECT_EQ(status, int(TagStore::UnsafeLayout));
            EXPECT_TRUE(TagStore::statusText(status).contains("ID3v1")) << TagStore::statusText(status).toStdString();
            EXPECT_TRUE(after == before);
        } else {
            EXPECT_EQ(status, int(TagStore::Ok));
            EXPECT_TRUE(after.right(128) == before.right(128));
        }

        // A real ID3v1 tag after the audio: the edit goes on, the audio's last bytes stay.
        const QString tagged = dir.file(QStringLiteral("tagged-%1").arg(c.source));
        ASSERT_TRUE(fx::writeFile(tagged, before));
        ASSERT_TRUE(shapes::appendTags(tagged, {"v1"}));
        TagStore::forget();
        EXPECT_EQ(TagAttributes().SetAttribute(tagged, 0, "Title", 1, "New", 0), int(TagStore::Ok));
        EXPECT_TRUE(fx::readFile(tagged).contains(before.right(128)));
    }
}
