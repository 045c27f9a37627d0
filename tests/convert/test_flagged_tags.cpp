// MP3 files whose ID3v2 header announces an extended header (fx::flaggedTags): with
// the flag set and the frames right after the header, as some taggers write them,
// with a real extended header of each revision, and with one whose size runs past
// the tag. Every reader finds the frames (the MP3 tag library, the attribute object,
// the panel's read); an edit of the album through each writer keeps every other
// frame as mutagen reads it and clears the flag; a conversion carries the fields.
// A tag whose frames cannot be found reads as unread with the reason, every writer
// refuses it with that reason and leaves the file as it was, and its conversion is
// named as one without its tags.
#include "CarryFixture.h"
#include "tagattributes/TagStore.h"
#include "tags/TagFixtures.h"
#include "tageditor/TagUpdate.h"
#include "tags/clsID3.h"
#include "trackinfo/PanelRead.h"

using namespace batchtest;

namespace {

const QString NewAlbum = QStringLiteral("New Album");

// Each writer gives the file the album alone; the reason when it refuses.
struct Writer {
    const char *name;
    std::function<QString(const QString &)> write;
};

QString statusReason(int status) { return status == TagStore::Ok ? QString() : TagStore::statusText(status); }

const Writer Writers[] = {
    // The advanced tag editor's and the lyrics editor's writes.
    {"MP3 tag library",
     [](const QString &path) {
         clsID3 t;
         t.setFileName(path);
         t.setAlbum(NewAlbum);
         return t.UpdateID3Tags() ? QString() : t.WriteFailure();
     }},
    // The tag editor's Update File with only the album typed.
    {"tag editor",
     [](const QString &path) {
         id3update::NewFrame fresh;
         fresh.album = NewAlbum;
         fresh.given[2] = true;
         id3update::Skips skips;
         skips.covers = 1;
         id3update::TagUpdate update(fresh, skips, QString(), {});
         return update.updateFile(path, id3update::TagUpdate::Fields::Given);
     }},
    // The attribute object, one field.
    {"attribute object",
     [](const QString &path) {
         return statusReason(TagStore::setAttribute(path, 0, "WM/AlbumTitle", TagAttribute::String, NewAlbum, 0));
     }},
    // The program-wide holder's write of the common fields.
    {"common fields",
     [](const QString &path) {
         TagBasics b;
         b.fields = TagBasics::Album;
         b.album = NewAlbum;
         return statusReason(TagStore::writeBasics(path, b));
     }},
};

} // namespace

class FlaggedTags : public CarryBatch {};

TEST_F(FlaggedTags, EveryReaderFindsTheFramesAndEveryWriterKeepsThem)
{
    G.flgSkipIDForm = 1;
    G.flgContinueOnError = 1;
    const QString unreadable = TagStore::statusText(TagStore::CannotOpen);
    QStringList rows, names;
    QList<fx::FlaggedTag> shown;
    int n = 0;
    for (const fx::FlaggedTag &c : fx::flaggedTags()) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("flagged%1.mp3").arg(n++);
        const QString file = platform::joinPath(src, name);
        const QByteArray original = c.tag + fx::mpegFrames(40);
        ASSERT_TRUE(fx::writeFile(file, original));
        rows << file;
        names << name;
        shown << c;

        clsID3 id3;
        id3.setFileName(file);
        int status = TagStore::Ok;
        const auto snap = TagStore::read(file, &status);
        const auto panel = readPanel(file, QSize(100, 100));
        if (!c.walkable) {
            EXPECT_TRUE(id3.ReadFailed());
            EXPECT_EQ(id3.ReadFailure(), unreadable);
            EXPECT_TRUE(id3.Title().isEmpty());
            EXPECT_EQ(snap, nullptr);
            EXPECT_EQ(status, TagStore::CannotOpen);
            EXPECT_EQ(panel->unread, unreadable);
            for (const Writer &w : Writers) {
                EXPECT_EQ(w.write(file), unreadable) << w.name;
                EXPECT_EQ(fx::readFile(file), original) << w.name;
            }
            continue;
        }
        EXPECT_FALSE(id3.ReadFailed());
        EXPECT_EQ((QStringList{id3.Title(), id3.Artist(), id3.TrackNumber(), id3.Year(), id3.Genre()}), fx::FlaggedFields);
        EXPECT_EQ(id3.TracksTotal(), "9");
        ASSERT_NE(snap, nullptr);
        EXPECT_EQ(fx::fieldsOf(snap->basics()), fx::FlaggedFields);
        EXPECT_TRUE(panel->unread.isEmpty()) << panel->unread.toStdString();
        ASSERT_NE(panel->id3, nullptr);
        EXPECT_EQ(panel->id3->Title(), "Flagged Title");
        EXPECT_EQ(panel->id3->Artist(), "Flagged Artist");

        const QJsonObject before = media::mutagenFrames(file);
        ASSERT_FALSE(before.contains("error"));
        ASSERT_EQ(before.size(), 7) << QJsonDocument(before).toJson().toStdString();   // five texts, two PRIV frames
        for (const Writer &w : Writers) {
            SCOPED_TRACE(w.name);
            ASSERT_TRUE(fx::writeFile(file, original));
            EXPECT_EQ(w.write(file), QString());
            const QByteArray written = fx::readFile(file);
            // No extended header, nor the flag that announces one: the first frame follows the header.
            EXPECT_FALSE(uchar(written[5]) & 0x40);
            EXPECT_EQ(written.mid(10, 4), "TIT2");
            EXPECT_EQ(media::audioPart(written).left(40 * 417), fx::mpegFrames(40));
            QJsonObject after = media::mutagenFrames(file);
            EXPECT_TRUE(after.value("TALB").toString().contains(NewAlbum)) << QJsonDocument(after).toJson().toStdString();
            after.remove("TALB");
            EXPECT_EQ(after, before) << QJsonDocument(after).toJson().toStdString();
        }
        ASSERT_TRUE(fx::writeFile(file, original));
    }

    // Each row converted, with its fields; one whose frames cannot be found without
    // them, named in the closing message with the reason.
    runBatch(rows, fmt::MP3);
    ASSERT_EQ(answers.boxes.size(), 1);
    const QString box = answers.boxes[0];
    const QStringList outs = outputsOf(names, "mp3");
    const QJsonObject got = readTags(outs);
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(shown[i].name);
        const QJsonObject t = got[outs[i]].toObject();
        ASSERT_FALSE(t.contains("error")) << t["error"].toString().toStdString();
        const bool named = box.contains(names[i] + " in " + src + " was converted without its tags: " + unreadable);
        EXPECT_EQ(named, !shown[i].walkable) << box.toStdString();
        EXPECT_EQ(t["title"].toString(), shown[i].walkable ? "Flagged Title" : "");
        EXPECT_EQ(t["artist"].toString(), shown[i].walkable ? "Flagged Artist" : "");
        EXPECT_EQ(t["track"].toString(), shown[i].walkable ? "4/9" : "");
        EXPECT_EQ(t["year"].toString(), shown[i].walkable ? "1998" : "");
        EXPECT_EQ(t["genre"].toString(), shown[i].walkable ? "Jazz" : "");
    }
}
