// The program's file dialog lists a folder without reading the files in it: a
// file whose name fits several types keeps the type its name says, and a named
// pipe (whose read, like a stalled share's, never ends) is listed and leaves the
// window answering.
#include "common/Deadlines.h"
#include "common/SlowFiles.h"
#include "platform/FileDialogs.h"
#include "platform/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QMap>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

int threads() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

} // namespace

TEST(FileDialog, ListsAFolderByNamesAloneAndLetsItsPipesBe)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("x.ogg"));
    ASSERT_TRUE(slowfiles::makePipe(pipe));
    // A video stream named as a song: a dialog that looks inside calls it a video.
    const QString video = dir.filePath(QStringLiteral("y.ogg"));
    {
        QFile f(video);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray page("OggS", 4);
        page += QByteArray(24, '\0') + "\x80theora" + QByteArray(64, '\0');
        f.write(page);
    }
    const QMimeDatabase types;
    const QString inside = types.mimeTypeForFile(video).comment();
    const QString byName = types.mimeTypeForFile(video, QMimeDatabase::MatchExtension).comment();
    ASSERT_NE(inside, byName) << "the fixture does not tell content from name";

    const int before = threads();
    for (const auto kind : {platform::FileDialogKind::Open, platform::FileDialogKind::Save}) {
        SCOPED_TRACE(int(kind));
        auto dlg = platform::newFileDialog(nullptr, kind, QStringLiteral("Open"), dir.path(),
                                           QStringLiteral("All files (*)"));
        dlg->show();
        auto *model = dlg->findChild<QFileSystemModel *>();
        ASSERT_NE(model, nullptr);
        // The rows the dialog lists, each with its type, once the listing has them.
        auto typeOf = [&](const QString &path) {
            const QModelIndex folder = model->index(dir.path());
            for (int r = 0; r < model->rowCount(folder); ++r) {
                const QModelIndex row = model->index(r, 0, folder);
                if (model->filePath(row) == path)
                    return model->type(row);
            }
            return QString();
        };
        ASSERT_TRUE(platform::waitUntil([&] { return !typeOf(pipe).isEmpty() && !typeOf(video).isEmpty(); },
                                        kHangMs, 5))
            << "the folder was not listed";
        EXPECT_EQ(typeOf(video), byName);
        EXPECT_TRUE(slowfiles::loopGoesOn(dlg.get()));
        dlg->reject();
    }
    EXPECT_TRUE(platform::waitUntil([before] { return threads() <= before; }, kHangMs, 5));
}

// What the dialog's list shows of a folder holding a file, a named pipe and a folder:
// the pipe has no length to show (never "-1 bytes") and says what it is; a folder
// chooser lists folders only.
TEST(FileDialog, APipeShowsNoLengthAndAFolderChooserListsFoldersOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(slowfiles::makePipe(dir.filePath(QStringLiteral("pipe.mp3"))));
    {
        QFile f(dir.filePath(QStringLiteral("song.mp3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(10, 'x'));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));

    struct Row {
        QString size, type;
    };
    struct Case {
        platform::FileDialogKind kind;
        QStringList listed;
    };
    const Case cases[] = {
        {platform::FileDialogKind::Open, {"pipe.mp3", "song.mp3", "sub"}},
        {platform::FileDialogKind::Save, {"pipe.mp3", "song.mp3", "sub"}},
        {platform::FileDialogKind::Folder, {"sub"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        auto dlg = platform::newFileDialog(nullptr, c.kind, QStringLiteral("Open"), dir.path(),
                                           QStringLiteral("All files (*)"));
        dlg->setViewMode(QFileDialog::Detail);
        dlg->show();
        auto *view = dlg->findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        // The rows as the list shows them, by name, once the listing has them all.
        auto rows = [&] {
            QMap<QString, Row> out;
            const QAbstractItemModel *m = view->model();
            const QModelIndex folder = view->rootIndex();
            for (int r = 0; r < m->rowCount(folder); ++r)
                out[m->index(r, 0, folder).data().toString()] =
                    Row{m->index(r, 1, folder).data().toString(), m->index(r, 2, folder).data().toString()};
            return out;
        };
        ASSERT_TRUE(platform::waitUntil([&] { return rows().contains(QStringLiteral("sub")); }, kHangMs, 5))
            << "the folder was not listed";
        // Once the listing is in, the file's length is there too.
        if (c.listed.contains(QStringLiteral("song.mp3")))
            ASSERT_TRUE(platform::waitUntil([&] { return !rows().value(QStringLiteral("song.mp3")).size.isEmpty(); },
                                            kHangMs, 5));
        const QMap<QString, Row> shown = rows();
        EXPECT_EQ(shown.keys(), c.listed);
        if (shown.contains(QStringLiteral("pipe.mp3"))) {
            EXPECT_EQ(shown[QStringLiteral("pipe.mp3")].size, QString());
            EXPECT_EQ(shown[QStringLiteral("pipe.mp3")].type, QStringLiteral("Named pipe"));
            EXPECT_TRUE(shown[QStringLiteral("song.mp3")].size.startsWith(QStringLiteral("10 ")))
                << shown[QStringLiteral("song.mp3")].size.toStdString();
        }
        dlg->reject();
    }
}
