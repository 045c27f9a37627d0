// Tags laid out as other programs leave them (unsynchronised, an extended header or its
// flag, a tag with no audio after it): Update File writes whatever the frame shows, as
// the advanced tag editor does, and changes the one field given; a tag whose frames
// cannot be found is refused with that reason, by both.
#include "TagEditorFixture.h"
#include "tags/OtherWriters.h"
#include <QJsonDocument>

TEST_F(TagEditor, UpdateFileWritesEveryTagItsFrameShows)
{
    if (fx::mutagenPython().isEmpty())
        GTEST_FAIL() << "python3-mutagen is needed (scripts/install-deps.sh installs it)";
    const QList<others::Layout> layouts = others::makeLayouts(files.path());
    ASSERT_FALSE(layouts.isEmpty());
    const QStringList paths = others::pathsOf(layouts);
    const QList<QJsonObject> before = others::views(paths);
    ASSERT_EQ(before.size(), layouts.size());
    queue(paths);
    for (int i = 0; i < layouts.size(); ++i) {
        const others::Layout &l = layouts[i];
        SCOPED_TRACE(l.name);
        const QByteArray original = fx::readFile(l.path);
        messages.clear();
        select(int(w->List1->count()) - int(layouts.size()) + i);
        if (!l.walkable) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0], "Read File|Could not read the tags of " + l.path + ": its tag cannot be read.");
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
            EXPECT_EQ(w->txtTitle[0]->text(), l.title);
        }
        messages.clear();
        setNew({"", "", "New Album"});
        w->cmdUpdate->click();
        setNew({});
        if (!l.walkable) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0], "Update File|Could not update " + l.path
                                       + ": its tags could not be read (its tag cannot be read).\n"
                                         "The file is left as it was.");
            EXPECT_TRUE(fx::readFile(l.path) == original);
            continue;
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        EXPECT_EQ(w->txtAlbum[0]->text(), "New Album");
        EXPECT_EQ(w->txtTitle[0]->text(), l.title);
        others::expectAlbumAlone(before[i], l.path, "New Album");
        EXPECT_EQ(others::views({l.path}).value(0)["tail"], before[i]["tail"]);
    }

    // Bytes named MP3 with neither a tag nor audio: shown empty, refused saying so.
    const QByteArray garbage(3000, '\x11');
    const QString path = file("garbage.mp3");
    ASSERT_TRUE(fx::writeFile(path, garbage));
    messages.clear();
    selectFile(path);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    setNew({"", "", "New Album"});
    w->cmdUpdate->click();
    EXPECT_EQ(messages, QStringList{"Update File|Could not update " + path
                                    + ": it holds no ID3v2 tag and no MPEG audio.\nThe file is left as it was."});
    EXPECT_TRUE(fx::readFile(path) == garbage);
}
