// A source whose audio reads but whose tag read fails (a share that answers some
// reads with errors, or an open that fails: an I/O error, rights taken away for a
// moment; the converter, a process of its own, reads its audio as ever): the row is converted without its tags and the closing
// message names it; it is never counted as a whole conversion, and it takes
// nothing of the row before it. Read back by mutagen.
#include "CarryFixture.h"
#include "platform/FileNames.h"
#include "common/FailingFiles.h"
#include "tagattributes/TagStore.h"
#include "tags/TagFixtures.h"

#include <QJsonArray>

using namespace batchtest;

namespace {

media::Tags tagsOf(const QString &title)
{
    media::Tags t;
    t.title = title;
    t.artist = title + " Band";
    t.album = title + " Album";
    t.genre = "Jazz";
    t.year = "1999";
    t.track = "4";
    return t;
}

} // namespace

class CarryReads : public CarryBatch {
protected:
    void SetUp() override
    {
        CarryBatch::SetUp();
        G.flgSkipIDForm = 1;
        G.flgContinueOnError = 1;
    }
};

TEST_F(CarryReads, ARowWhoseTagsCannotBeReadIsConvertedWithoutThemAndNamed)
{
    struct Case {
        const char *source;   // its tag read fails
        int format;
        const char *ext;
    };
    const Case cases[] = {
        {"song.mp3", fmt::MP3, "mp3"},     // the MP3 tag library and the tag parts
        {"river.ogg", fmt::MP3, "mp3"},    // through TagLib
        {"night.wma", fmt::WMA, "wma"},
        {"talk.wav", fmt::OGG, "ogg"},
        {"salt.flac", fmt::MP3, "mp3"},    // decoded first
        {"harbour.m4a", fmt::MP3, "mp3"},  // decoded first, read by its box walk
        {"song.mp3", fmt::M4A, "m4a"},     // read before the encoder starts
    };
    const QString before = platform::joinPath(src, "before.ogg");
    const QString after = platform::joinPath(src, "after.wav");
    QList<QPair<QString, media::Tags>> tagged{{before, tagsOf("Before")}, {after, tagsOf("After")}};
    ASSERT_TRUE(media::makeAudio(before, {}, 0.3));
    ASSERT_TRUE(media::makeAudio(after, {}, 0.3));
    for (const Case &c : cases) {
        const QString file = platform::joinPath(src, c.source);
        if (QFileInfo::exists(file))
            continue;
        if (QString(c.source).endsWith(".mp3")) {
            ASSERT_TRUE(fx::writeFile(file, media::mp3(3, tagsOf("Unread"), 12)));
            continue;
        }
        ASSERT_TRUE(media::makeAudio(file, QString(c.source).endsWith(".wma") ? QStringList{"-c:a", "wmav2"} : QStringList{},
                                     0.3));
        tagged.append({file, tagsOf("Unread")});
    }
    ASSERT_TRUE(media::tagFiles(tagged));

    for (const fx::Failing how : fx::everyFailing)
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.ext + ", " + fx::failingName(how));
        const QString file = platform::joinPath(src, c.source);
        const QByteArray sourceBefore = fx::sha1(fx::readFile(file));
        {
            fx::FailingFile failing(file, how);
            runBatch({before, file, after}, c.format);
        }
        EXPECT_EQ(fx::sha1(fx::readFile(file)), sourceBefore);
        ASSERT_EQ(answers.boxes.size(), 1);
        const QString box = answers.boxes[0];
        EXPECT_FALSE(box.contains("Conversion complete")) << box.toStdString();
        EXPECT_TRUE(box.contains("3 files converted, 1 without its tags")) << box.toStdString();
        EXPECT_TRUE(box.contains(QString(c.source) + " in " + src + " was converted without its tags: " +
                                 TagStore::statusText(TagStore::ReadFailed)))
            << box.toStdString();

        const QStringList outs = outputsOf({"before.ogg", c.source, "after.wav"}, c.ext);
        const QJsonObject got = readTags(outs);
        const QJsonObject first = got[outs[0]].toObject(), unread = got[outs[1]].toObject(), last = got[outs[2]].toObject();
        EXPECT_EQ(first["title"].toString(), "Before");
        EXPECT_EQ(last["title"].toString(), "After");
        EXPECT_EQ(last["artist"].toString(), "After Band");
        // Neither what a failed read left nor the row before's, nor a title made
        // of its name as a file without a title gets.
        ASSERT_FALSE(unread.contains("error")) << unread["error"].toString().toStdString();
        EXPECT_EQ(unread["title"].toString(), "");
        EXPECT_EQ(unread["year"].toString(), "");
        EXPECT_TRUE(unread["pictures"].toArray().isEmpty());
        EXPECT_EQ(unread["artist"].toString(), "");
        EXPECT_EQ(unread["album"].toString(), "");
        EXPECT_EQ(unread["genre"].toString(), "");
    }
}

// The closing messages with rows converted without their tags: never the
// complete one, the count beside the converted, and each such row named.
TEST(ClosingMessage, RowsWithoutTheirTagsAreCountedAndNamed)
{
    ConversionBatch::Tally t;
    t.converted = 3;
    t.untagged = {"a.mp3 in /m was converted without its tags: the file could not be read"};
    struct Case {
        int failed;
        bool stopped;
        const char *head;
    };
    const Case cases[] = {
        {0, false, "Conversion finished, 3 files converted, 1 without its tags, files saved in /out"},
        {1, false, "Conversion finished, 3 files converted, 1 without its tags, 1 failed, files saved in /out"},
        {0, true, "Conversion stopped, 3 files converted, 1 without its tags, files saved in /out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.head);
        t.failed = c.failed;
        t.stopped = c.stopped;
        const QString message = ConversionBatch::endMessage(t, "/out");
        EXPECT_TRUE(message.startsWith(c.head)) << message.toStdString();
        EXPECT_TRUE(message.contains("\n" + t.untagged[0])) << message.toStdString();
    }
    t.failed = 1;
    t.stopped = false;
    const QString aborted = ConversionBatch::abortMessage(t, "/out");
    EXPECT_TRUE(aborted.startsWith("Conversion aborted, 3 files converted, 1 without its tags, 1 failed"))
        << aborted.toStdString();
    EXPECT_TRUE(aborted.contains("\n" + t.untagged[0])) << aborted.toStdString();
    t.untagged << "b.ogg in /m was converted without its tags: the file could not be read";
    t.failed = 0;
    EXPECT_TRUE(ConversionBatch::endMessage(t, "/out").startsWith("Conversion finished, 3 files converted, 2 without their tags"));
}
