/*
 * Checks where converted files go: which mirror folder is picked and created, how the destination
 * label reads, how the same-folder and mirror switches undo each other, and what the folder
 * buttons and file dialog do. The tests set fields of the shared G, call the form from make(),
 * then read back G, the label or the returned path. Dialogs are answered by handlers installed
 * before the call, which capture local variables by reference and so can be steered between steps.
 */
#include "ConvertFixture.h"
#include "core/frmMessage.h"
#include "queue/frmSetDir.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>

namespace {

// Parent folders are made first because opening a QFile for writing does not create them. A failed
// ASSERT_TRUE returns from this helper alone; the calling test carries on.
void touch(const QString &path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// One placement rule with its setup. The last two fields have defaults, so a row can end at
// expected; a row with links must still give an output name, "" if none.
struct MirrorCase {
    const char *what;
    const char *source;   // relative to the scratch folder ("/" first: absolute)
    const char *output;
    std::vector<const char *> present;   // files already there
    const char *expected;
    const char *outputName = "";         // the file the step will write
    std::vector<std::pair<const char *, const char *>> links = {};   // link, its target (both relative)
};

} // namespace

TEST_F(ConvertTest, MirrorFoldersFollowTheFolderRules) {
    // Folder names count by length: Queen has five letters, so both levels are kept
    // (out/Queen/Greatest); Rock has four, so only Album follows; Pop and CD1 are both short and
    // leave out itself. If that folder is the source's own or already holds a file of the source's
    // or output's name, " M" is added, then " M2".
    const MirrorCase cases[] = {
        {"grand over four letters", "src/Music/Queen/Greatest/song.mp3", "out", {}, "out/Queen/Greatest"},
        {"grand decides even with a short parent", "src/Music/Queen/CD1/song.mp3", "out", {}, "out/Queen/CD1"},
        {"short grand: the parent alone", "src/Music/Rock/Album/song.mp3", "out", {}, "out/Album"},
        {"short grand, longer parent", "src/x/Music/song.mp3", "out", {}, "out/Music"},
        {"both short: the output folder", "src/Pop/CD1/a.wav", "out", {}, "out"},
        {"output folder inside the source tree", "Music/Album/song.mp3", "Music", {}, "Music/Music/Album"},
        {"own folder as target gets M", "Music/Pop Hits/Album/song.mp3", "Music", {}, "Music/Pop Hits/Album M"},
        {"M taken as well: M2", "Music/Pop Hits/Album/song.mp3", "Music", {"Music/Pop Hits/Album M/song.mp3"},
         "Music/Pop Hits/Album M2"},
        {"same name in the output folder", "src/Pop/CD1/a.wav", "o", {"o/a.wav"}, "o M"},
        {"an earlier output of the same name", "src/Pop/CD1/a.wav", "o", {"o/a.mp3"}, "o M", "a.mp3"},
        {"earlier output in a mirror folder", "src/Music/Album/a.wav", "out", {"out/Music/Album/a.ogg"}, "out/Music/Album M",
         "a.ogg"},
        {"another format's output is no clash", "src/Pop/CD1/a.wav", "o", {"o/a.mp3"}, "o", "a.ogg"},
        {"source at the root", "/song.mp3", "out", {}, "out"},
        {"source reached through a linked music folder", "home/music/Queen/Greatest/song.mp3", "out", {},
         "out/Queen/Greatest", "", {{"home/music", "store/Music"}}},
        {"output folder a link into the source tree", "Music/Pop Hits/Album/song.mp3", "outlink", {},
         "outlink/Pop Hits/Album M", "", {{"outlink", "Music"}}},
        {"a mirror folder that is a link to the source's own", "Music/Pop Hits/Album/song.mp3", "out", {},
         "out/Pop Hits/Album M", "", {{"out/Pop Hits", "Music/Pop Hits"}}},
    };
    OutputFormats &f = make();
    for (const MirrorCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new scratch folder for each case keeps its files from causing clashes in the next; the
        // form is shared.
        TestDir root;
        // Links come before the files so that touch() writes through them: with home/music linked
        // to store/Music, the song lands in store/Music/Queen/Greatest. The target is made first,
        // since no path can be created through a link that leads nowhere.
        for (const auto &[at, target] : c.links) {
            QDir().mkpath(root.file(target));
            QDir().mkpath(QFileInfo(root.file(at)).path());
            ASSERT_TRUE(QFile::link(root.file(target), root.file(at)));
        }
        // The absolute source is passed on without being created, since touch() would write into
        // the root of the file system.
        const QString source = c.source[0] == '/' ? QString(c.source) : root.file(c.source);
        if (c.source[0] != '/') touch(source);
        for (const char *p : c.present) touch(root.file(p));
        G.OutputFolder = root.file(c.output);
        const QString before = G.OutputFolder;

        const QString mirror = f.GetFolders(source, source, c.outputName);
        // Paths are compared as text, so a linked output must come back as outlink/Pop Hits/Album
        // M, not resolved to Music/Pop Hits/Album M.
        EXPECT_EQ(mirror, root.file(c.expected));
        EXPECT_EQ(f.MirrorFolder, mirror);
        // The test itself never makes out/Queen/Greatest, so GetFolders has to create the folder,
        // not just name it.
        EXPECT_TRUE(QFileInfo(mirror).isDir());
        EXPECT_EQ(G.OutputFolder, before);   // never left with a suffix for later rows
        // Nothing of the source's or the output's name lies there, so the converted file replaces nothing.
        EXPECT_FALSE(QFileInfo::exists(platform::joinPath(mirror, platform::displayName(source))));
        if (*c.outputName)
            EXPECT_FALSE(QFileInfo::exists(platform::joinPath(mirror, c.outputName)));
    }
}

TEST_F(ConvertTest, LabelShowsFormatWordAndDestination) {
    OutputFormats &f = make();
    G.OutputFolder = "/home/u/My Media";
    // SetFormat has to refresh the label by itself here, as UpdateSaveLable is not called before
    // the first check.
    f.SetFormat(13);
    EXPECT_EQ(f.lblSaveDir->text(), "/home/u/My Media");
    G.flgMirror = 1;
    f.UpdateSaveLable();
    EXPECT_EQ(f.lblSaveDir->text(), "/home/u/My Media > Create mirror folders");
    G.flgSameFolder = 1;   // both loaded as 1: same folder wins the label
    f.UpdateSaveLable();
    EXPECT_EQ(f.lblSaveDir->text(), "Same as original audio file");
    EXPECT_EQ(G.SaveFormatName, "RAW");
}

TEST_F(ConvertTest, DestinationSwitchesExcludeEachOther) {
    OutputFormats &f = make();
    QSignalSpy refresh(&f, &OutputFormats::refreshTrackInfo);
    // Both folders start equal; later steps move OutputFolder alone, so a return to /data/out
    // shows that the saved folder was put back.
    G.OutputFolder = G.SavedOutputFolder = "/data/out";
    auto ticked = [&](int i) { return f.imgOutputTo[i]->property("ticked").toBool(); };

    f.DoSaveType(0);   // same folder on
    EXPECT_EQ(G.flgSameFolder, 1);
    EXPECT_EQ(G.flgMirror, 0);
    EXPECT_TRUE(ticked(0));
    EXPECT_EQ(f.lblSaveDir->text(), "Same as original audio file");
    EXPECT_EQ(refresh.count(), 1);
    G.OutputFolder = "/music/album";   // the panel refresh takes the row's folder

    f.DoSaveType(1);   // mirror on: same folder off, folder put back
    EXPECT_EQ(G.flgMirror, 1);
    EXPECT_EQ(G.flgSameFolder, 0);
    EXPECT_EQ(G.OutputFolder, "/data/out");
    EXPECT_FALSE(ticked(0));
    EXPECT_TRUE(ticked(1));
    EXPECT_EQ(f.lblSaveDir->text(), "/data/out > Create mirror folders");   // as UpdateSaveLable words it

    f.DoSaveType(1);   // mirror off again
    EXPECT_EQ(G.flgMirror, 0);
    EXPECT_FALSE(ticked(1));
    EXPECT_EQ(f.lblSaveDir->text(), "/data/out");

    f.DoSaveType(0);
    G.OutputFolder = "/music/album";
    f.DoSaveType(0);   // twice: plain output again
    EXPECT_EQ(G.flgSameFolder, 0);
    EXPECT_EQ(G.OutputFolder, G.SavedOutputFolder);
    EXPECT_EQ(f.lblSaveDir->text(), "/data/out");

    f.DoSaveType(2);   // no such switch
    EXPECT_EQ(G.flgSameFolder, 0);
    EXPECT_EQ(G.flgMirror, 0);
}

TEST_F(ConvertTest, FolderButtonAsksBeforeLeavingSameFolderMode) {
    OutputFormats &f = make();
    G.OutputFolder = G.SavedOutputFolder = media.path();
    f.DoSaveType(0);
    int asked = 0, choosers = 0;
    // Captured by reference, so changing it below changes the next answer without installing a new
    // handler.
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    platform::setMessageHandler([&](QMessageBox::Icon, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons) {
        ++asked;
        EXPECT_EQ(title, "Set Folder");
        EXPECT_EQ(text, "Output is set to same as original audio file, disable?");
        return answer;
    });
    TestDir chosen;
    platform::setModalHandler([&](QDialog *d) {
        auto *chooser = qobject_cast<frmSetDir *>(d);
        EXPECT_NE(chooser, nullptr);
        ++choosers;
        chooser->setPath(chosen.path());
        chooser->cmdOK_Click();
        return int(QDialog::Accepted);
    });

    f.BtnDir_Click();   // Cancel: nothing changes, no chooser
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(choosers, 0);
    EXPECT_EQ(G.flgSameFolder, 1);

    answer = QMessageBox::Ok;
    f.BtnDir_Click();
    EXPECT_EQ(choosers, 1);
    EXPECT_EQ(G.flgSameFolder, 0);
    // Both fields take the new folder; if the saved one kept the old path, leaving same-folder
    // mode later would bring that back.
    EXPECT_EQ(G.OutputFolder, chosen.path());
    EXPECT_EQ(G.SavedOutputFolder, chosen.path());
    EXPECT_EQ(f.lblSaveDir->text(), chosen.path());
}

TEST_F(ConvertTest, FolderLaunchersRefuseDuringConversion) {
    OutputFormats &f = make();
    QStringList shown;
    // The refusals arrive as frmMessage dialogs, so this one handler sees them as well as the
    // chooser, and the cast tells them apart. Rejected means that no folder is chosen.
    platform::setModalHandler([&](QDialog *d) {
        auto *m = qobject_cast<frmMessage *>(d);
        shown << (m ? m->windowTitle() + ": " + m->lblMessage->text() : QString("chooser"));
        return int(QDialog::Rejected);
    });
    G.flgConverting = -1;
    f.BtnDir_Click();
    f.mnuOutputDirectory_Click();
    f.cmdChangeDir_Click();   // the small image is not refused: it opens the chooser
    EXPECT_EQ(shown, QStringList({"Select Folder: Not available during conversion",
                                  "Folder: Not available during conversion", "chooser"}));
}

TEST_F(ConvertTest, ShowDialogOffersTheAudioFiltersAndReportsCancel) {
    OutputFormats &f = make();
    QString seenFilter, seenFolder, seenTitle;
    // An empty list is how the handler reports a cancelled dialog; ShowDialog turns it into an
    // empty string.
    QStringList answer;
    platform::setFileDialogHandler([&](platform::FileDialogKind kind, const QString &caption, const QString &folder,
                                       const QString &filter) {
        EXPECT_EQ(kind, platform::FileDialogKind::Open);
        seenTitle = caption;
        seenFolder = folder;
        seenFilter = filter;
        return answer;
    });
    EXPECT_TRUE(f.ShowDialog("Open Audio Sample WAV File", app.path()).isEmpty());
    EXPECT_EQ(seenTitle, "Open Audio Sample WAV File");
    EXPECT_EQ(seenFolder, app.path());
    // Qt separates filter entries with ";;", so six pieces mean six entries.
    EXPECT_EQ(seenFilter.split(";;").size(), 6);
    EXPECT_TRUE(seenFilter.startsWith("Wav files (*.wav)"));
    answer = {"/x/sample.wav"};
    EXPECT_EQ(f.ShowDialog("t"), "/x/sample.wav");
}
