// Links to folders in every folder list (the file picker, the folder chooser, the
// tag editor's tree) and in the picker's walk of a folder tree: a linked music
// folder is listed, opened and its files reached; a link that loops back is
// walked once; a link that leads nowhere is passed over.
#include "QueueFixture.h"
#include "common/Deadlines.h"
#include "common/SlowFiles.h"
#include "platform/Wait.h"
#include "platform/Worker.h"
#include "queue/FolderList.h"
#include "queue/frmSelectFiles.h"
#include "queue/frmSetDir.h"
#include "tageditor/frmID3.h"
#include "widgets/PictureButton.h"
#include <QKeyEvent>
#include <QListWidget>
#include <algorithm>
#include <unistd.h>

namespace {

bool link(const QString &target, const QString &at)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

// The names a folder list shows below its current folder, once its links answered.
QStringList listed(const FolderList *list)
{
    EXPECT_TRUE(platform::waitUntil([list] { return !list->looking(); }, kHangMs));
    QStringList out;
    for (const QString &p : FolderList::subfolders(list->path()))
        out << QFileInfo(p).fileName();
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    // What the list shows ends with its subfolders.
    EXPECT_EQ(shown.mid(shown.size() - out.size()), out);
    return out;
}

// Opens the row of that name as a double click does.
bool openRow(FolderList *list, const QString &name)
{
    EXPECT_TRUE(platform::waitUntil([list] { return !list->looking(); }, kHangMs));
    const auto items = list->findItems(name, Qt::MatchExactly);
    if (items.isEmpty())
        return false;
    emit list->itemDoubleClicked(items.last());
    return true;
}

struct Shape {
    const char *what;
    // Makes the folders below root; the walk starts at "home".
    std::function<void(const QString &root)> make;
    const char *folder;        // below root: the folder that holds the link
    const char *link;          // its name
    bool isFolder;             // listed and opened as a folder
    const char *reached;       // a file reached through it
    QStringList walked;        // the files a walk from "home" finds, each once
};

} // namespace

class FolderLinks : public QueueFixture {
protected:
    void SetUp() override
    {
        QueueFixture::SetUp();
        platform::setPrivateFolder(priv.path());
        G.FileTypeFilter.fill(1);
    }
    void TearDown() override
    {
        platform::setPrivateFolder(QString());
        QueueFixture::TearDown();
    }
    void mp3(const QString &path) { makeFile(path.mid(files.path().size() + 1)); }
    // Runs what with the picker shown on the folder.
    void inPicker(const QString &folder, const std::function<void(frmSelectFiles *)> &what)
    {
        frmSelectFiles *picker = queue->picker();
        G.LastInputFolder = folder;
        modal = [&](QDialog *d) {
            if (d == picker)
                what(picker);
            return int(QDialog::Rejected);
        };
        platform::execModal(picker);
        modal = {};
    }
    TestDir priv;

    std::vector<Shape> shapes()
    {
        return {
            {"a link to a music folder elsewhere",
             [this](const QString &r) {
                 mp3(r + "/elsewhere/Music/song.mp3");
                 mp3(r + "/elsewhere/Music/Album/track.mp3");
                 QDir().mkpath(r + "/home/plain");
                 ASSERT_TRUE(link(r + "/elsewhere/Music", r + "/home/music"));
             },
             "home", "music", true, "song.mp3", {"song.mp3", "track.mp3"}},
            {"a link to its own parent",
             [this](const QString &r) {
                 mp3(r + "/home/h.mp3");
                 mp3(r + "/home/Artist/a.mp3");
                 ASSERT_TRUE(link("..", r + "/home/Artist/up"));
             },
             "home/Artist", "up", true, "h.mp3", {"a.mp3", "h.mp3"}},
            {"two folders linked to each other",
             [this](const QString &r) {
                 mp3(r + "/home/x/x.mp3");
                 mp3(r + "/home/y/y.mp3");
                 ASSERT_TRUE(link(r + "/home/y", r + "/home/x/toY"));
                 ASSERT_TRUE(link(r + "/home/x", r + "/home/y/toX"));
             },
             "home/x", "toY", true, "y.mp3", {"x.mp3", "y.mp3"}},
            {"two links naming each other",
             [this](const QString &r) {
                 mp3(r + "/home/h.mp3");
                 ASSERT_TRUE(link(r + "/home/l2", r + "/home/l1"));
                 ASSERT_TRUE(link(r + "/home/l1", r + "/home/l2"));
             },
             "home", "l1", false, nullptr, {"h.mp3"}},
            {"a link that leads nowhere",
             [this](const QString &r) {
                 mp3(r + "/home/h.mp3");
                 ASSERT_TRUE(link(r + "/gone", r + "/home/gone"));
             },
             "home", "gone", false, nullptr, {"h.mp3"}},
        };
    }
};

TEST_F(FolderLinks, EveryFolderListAndTheWalkOverEachLinkShape)
{
    int n = 0;
    for (const Shape &s : shapes()) {
        SCOPED_TRACE(s.what);
        const QString root = files.file(QString::number(n++));
        s.make(root);
        const QString folder = root + '/' + s.folder, linked = folder + '/' + s.link;
        const QString reached = s.reached ? linked + '/' + s.reached : QString();

        // The file picker: its folder list, then the box a path is typed into.
        inPicker(folder, [&](frmSelectFiles *picker) {
            EXPECT_EQ(listed(picker->Dir1).contains(s.link), s.isFolder);
            EXPECT_EQ(openRow(picker->Dir1, s.link), s.isFolder);
            if (s.isFolder) {
                EXPECT_EQ(picker->Dir1->path(), linked);
                EXPECT_EQ(picker->DirPath->text(), linked);
                ASSERT_TRUE(picker->foundPaths().contains(reached)) << picker->foundPaths().join(' ').toStdString();
                picker->List3->setCurrentRow(int(picker->foundPaths().indexOf(reached)));
                picker->List3->currentItem()->setSelected(true);
                picker->AddSelected();
                EXPECT_EQ(picker->selectedPaths(), QStringList{reached});
                picker->RemoveAll();
            }
            picker->Dir1->setPath(root);
            picker->DirPath->setText(linked);
            EXPECT_EQ(picker->DirPath->open(), s.isFolder);
            EXPECT_EQ(picker->Dir1->path(), s.isFolder ? linked : root);
            if (s.isFolder)
                EXPECT_TRUE(picker->foundPaths().contains(reached));
            else
                EXPECT_TRUE(!boxes.empty() && boxes.back().text == "No folder to open at " + linked);
            EXPECT_EQ(picker->DirPath->text(), picker->Dir1->path());
            picker->Cancel();
        });

        // The picker's search of the tree below "home": it ends, each file once.
        inPicker(root + "/home", [&](frmSelectFiles *picker) {
            picker->SearchClicked();
            QStringList names = picker->foundNames();
            names.sort();
            EXPECT_EQ(names, s.walked);
            EXPECT_EQ(picker->Dir1->path(), root + "/home");
            picker->Cancel();
        });

        // The folder chooser: the linked folder picked as the destination, as named.
        for (bool typed : {false, true}) {
            G.OutputFolder = folder;
            frmSetDir chooser;
            EXPECT_EQ(listed(chooser.Dir1).contains(s.link), s.isFolder);
            if (typed) {
                chooser.DirPath->setText(linked);
                EXPECT_EQ(chooser.DirPath->open(), s.isFolder);
            } else {
                EXPECT_EQ(openRow(chooser.Dir1, s.link), s.isFolder);
            }
            chooser.cmdOK_Click();
            EXPECT_EQ(G.OutputFolder, s.isFolder ? linked : folder);
        }

        // The tag editor's folder tree and its file list.
        for (bool typed : {false, true}) {
            G.DefaultAudioFolder = folder;
            frmID3 editor;
            EXPECT_EQ(listed(editor.Dir1).contains(s.link), s.isFolder);
            if (typed) {
                editor.DirPath->setText(linked);
                EXPECT_EQ(editor.DirPath->open(), s.isFolder);
            } else {
                EXPECT_EQ(openRow(editor.Dir1, s.link), s.isFolder);
            }
            EXPECT_EQ(editor.Dir1->path(), s.isFolder ? linked : folder);
            if (s.isFolder)
                EXPECT_FALSE(editor.File1->findItems(s.reached, Qt::MatchExactly).isEmpty());
        }
    }
}

TEST_F(FolderLinks, ALinkWhoseTargetDoesNotAnswerIsPassedOverAndTheListAnswers)
{
    // Every look at a link's target waits as on a stalled share.
    QDir().mkpath(files.file("home/plain"));
    QDir().mkpath(files.file("share/Music"));
    ASSERT_TRUE(link(files.file("share/Music"), files.file("home/music")));
    const int threadsBefore = slowfiles::workerThreads();
    slowfiles::HeldWork held;
    platform::Worker::holdWork(true);

    // The walk passes the link over and goes on.
    EXPECT_EQ(FolderList::subfolders(files.file("home")), QStringList{files.file("home/plain")});
    EXPECT_TRUE(slowfiles::workerThreadsBackTo(threadsBefore));

    // The list shows the folders at once, and the linked one as soon as it answers.
    frmSetDir chooser;
    ASSERT_TRUE(chooser.setPath(files.file("home")));
    EXPECT_TRUE(chooser.Dir1->looking());
    EXPECT_TRUE(slowfiles::loopGoesOn(&chooser));
    EXPECT_EQ(chooser.Dir1->item(chooser.Dir1->count() - 1)->text(), "plain");
    EXPECT_TRUE(chooser.Dir1->findItems("music", Qt::MatchExactly).isEmpty());
    platform::Worker::holdWork(false);
    EXPECT_EQ(listed(chooser.Dir1), (QStringList{"music", "plain"}));

    // A look given up (the folder left) leaves no thread behind.
    platform::Worker::holdWork(true);
    chooser.setPath(files.file("home"));
    EXPECT_TRUE(chooser.Dir1->looking());
    chooser.setPath(files.file("share"));
    EXPECT_TRUE(slowfiles::workerThreadsBackTo(threadsBefore));
}

TEST_F(FolderLinks, TheTypedPathBoxOpensHomeAndKeepsTheDialogOpenOnEnter)
{
    frmSetDir chooser;
    chooser.DirPath->setText("~");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(chooser.DirPath, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(chooser.path(), QDir::cleanPath(QDir::homePath()));
    EXPECT_EQ(chooser.result(), 0); // Enter is not the dialog's OK
}
