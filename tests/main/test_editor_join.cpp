// The audio editor from the main window: both menu items open it modally; a file
// opened in it and a selection saved as MP3 arrive on disk; closing it gives the
// main window its pointer back.
#include "ShellFixture.h"
#include "common/MediaFixtures.h"
#include "editor/EditorValues.h"
#include "editor/frmDialog2.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"
#include "waveeditor/WaveDocument.h"
#include <QAction>
#include <QFileInfo>
#include <QDir>

using EditorJoin = Shell;

TEST_F(EditorJoin, BothMenuItemsOpenTheEditorWhichOpensASoundAndSavesASelection)
{
    notFirstRun();
    start();
    ED = EditorValues();
    const QString song = media.file("song.wav"), part = media.file("part.mp3");
    ASSERT_TRUE(media::makeAudio(song, {}, 1.0));
    std::deque<QString> files{song, part};
    platform::setFileDialogHandler([&](platform::FileDialogKind, const QString &, const QString &, const QString &) {
        const QString f = files.empty() ? QString() : files.front();
        if (!files.empty())
            files.pop_front();
        return f.isEmpty() ? QStringList() : QStringList{f};
    });
    int64_t frames = -1;
    auto edit = [&](QDialog *d) {
        auto *e = qobject_cast<frmDialog2 *>(d);
        if (!e)
            return int(QDialog::Rejected);
        auto idle = [e] { return platform::waitUntil([e] { return e->job() == frmDialog2::Job::None; }, 60000, 10); };
        e->mnuOpen->trigger();
        EXPECT_TRUE(idle());
        WaveDocument *doc = e->NCTWavPlayer1;
        frames = doc->SampleCount();
        doc->setSelectionStart(frames / 4);
        doc->setSelectionEnd(frames * 3 / 4);
        doc->setSelectionActive(true);
        e->mnuSaveSelectedMP3->trigger();
        EXPECT_TRUE(idle());
        e->mnuExit->trigger();
        return int(QDialog::Rejected);
    };
    script = {edit};
    w->mnuAudioEditor->trigger();
    // The tag fields are asked for before the MP3 is written.
    EXPECT_EQ(shown, (QStringList{"frmDialog2", "frmAACID"}));
    EXPECT_NEAR(double(frames), 44100, 1200);
    EXPECT_EQ(questions, QStringList{"File Save|File Saved as " + part});
    EXPECT_GT(QFileInfo(part).size(), 1000);
    EXPECT_EQ(ED.EditFileName, part);
    EXPECT_NE(w->cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(QFileInfo::exists(app.file("AEConfig.dat")));

    shown.clear();
    w->mnuEditor->trigger();
    EXPECT_EQ(shown, QStringList{"frmDialog2"});
    EXPECT_NE(w->cursor().shape(), Qt::WaitCursor);
    platform::setFileDialogHandler({});

    // The editor's working files stay while the program runs and go when it ends.
    EXPECT_TRUE(QFileInfo::exists(app.file("TempN.wav")));
    EXPECT_TRUE(QFileInfo::exists(app.file("TempEd.wav")));
    w->close();
    EXPECT_EQ(QDir(app.path()).entryList({"Temp*"}, QDir::Files | QDir::Hidden), QStringList());
}
