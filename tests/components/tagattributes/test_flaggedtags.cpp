// ID3v2 tags that announce an extended header (fx::flaggedTags) where TagLib reads
// them: a WAV file's ID3 chunk (its common fields) and TrueAudio's tag in front of
// the audio (read and written whole by TagLib, which takes a 2.3 extended header
// for four bytes shorter than it is and then finds no frame). The fields read as
// the file holds them, an edit of the album keeps every other frame as mutagen
// reads it and leaves no flag; a tag whose frames cannot be found is refused.
#include "common/MediaFixtures.h"
#include "common/TestDirs.h"
#include "tagattributes/TagStore.h"
#include "tags/TagFixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// The WAV file with the tag as an ID3 chunk after its audio.
QByteArray withId3Chunk(QByteArray wav, const QByteArray &tag)
{
    wav += "id3 " + le32(quint32(tag.size())) + tag;
    if (tag.size() % 2)
        wav += '\0';
    wav.replace(4, 4, le32(quint32(wav.size() - 8)));
    return wav;
}

// Where the tag stands in the file.
qsizetype tagAt(const QByteArray &file) { return file.startsWith("ID3") ? 0 : file.indexOf("id3 ") + 8; }

} // namespace

TEST(FlaggedTags, TagLibReadsAndWritesThemAsTheFileHoldsThem)
{
    TestDir dir;
    struct Container {
        const char *ext;
        std::function<QByteArray(const QByteArray &audio, const QByteArray &tag)> put;
    };
    const Container containers[] = {
        {"wav", withId3Chunk},
        {"tta", [](const QByteArray &audio, const QByteArray &tag) { return tag + audio; }},
    };
    for (const Container &k : containers) {
        const QString plain = dir.file(QStringLiteral("plain.%1").arg(k.ext));
        ASSERT_TRUE(media::makeAudio(plain, {}, 0.2));
        const QByteArray audio = fx::readFile(plain);
        for (const fx::FlaggedTag &c : fx::flaggedTags()) {
            SCOPED_TRACE(std::string(k.ext) + ", " + c.name);
            const QString path = dir.file(QStringLiteral("flagged.%1").arg(k.ext));
            const QByteArray original = k.put(audio, c.tag);
            ASSERT_TRUE(fx::writeFile(path, original));
            TagStore::forget();
            int status = TagStore::Ok;
            const auto snap = TagStore::read(path, &status);
            if (!c.walkable) {
                EXPECT_EQ(snap, nullptr);
                EXPECT_EQ(status, int(TagStore::CannotOpen));
                EXPECT_EQ(TagStore::setAttribute(path, 0, "WM/AlbumTitle", TagAttribute::String, "New Album", 0),
                          int(TagStore::CannotOpen));
                EXPECT_TRUE(fx::readFile(path) == original);
                continue;
            }
            ASSERT_NE(snap, nullptr);
            EXPECT_EQ(fx::fieldsOf(snap->basics()), fx::FlaggedFields);

            // The frames as mutagen reads the tag before an MP3's audio (in a WAV file's
            // chunk it reads past the chunk's end after a 2.3 extended header).
            const QString mp3 = dir.file("flagged.mp3");
            ASSERT_TRUE(fx::writeFile(mp3, c.tag + fx::mpegFrames(4)));
            const QJsonObject before = media::mutagenFrames(mp3);
            ASSERT_EQ(before.size(), 7) << QJsonDocument(before).toJson().toStdString();
            EXPECT_EQ(TagStore::setAttribute(path, 0, "WM/AlbumTitle", TagAttribute::String, "New Album", 0),
                      int(TagStore::Ok));
            const QByteArray written = fx::readFile(path);
            const qsizetype at = tagAt(written);
            ASSERT_GE(at, 0);
            EXPECT_FALSE(uchar(written[at + 5]) & 0x40);
            QJsonObject after = media::mutagenFrames(path);
            EXPECT_TRUE(after.value("TALB").toString().contains("New Album"))
                << QJsonDocument(after).toJson().toStdString();
            after.remove("TALB");
            after.remove("APE:encoder");   // ffmpeg's tag after a TrueAudio file's audio
            EXPECT_EQ(after, before) << QJsonDocument(after).toJson().toStdString();
        }
    }
}
