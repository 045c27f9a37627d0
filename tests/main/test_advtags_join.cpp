// The main window's joins with the advanced tag editor: its menu items and their
// pop-up twins, shutdown closing an open editor, and a found cover delivered to the
// track panel or the CD window.
#include "CdRipShell.h"
#include "ShellFixture.h"
#include "advtags/frmMain.h"
#include "cd/frmRipCD.h"
#include "widgets/PictureButton.h"
#include "trackinfo/TrackInfo.h"
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

using AdvancedTagEditorJoin = Shell;

// Each opening is recorded as the extension followed by the search mode, so one string checks
// both: ".mp30" is ".mp3" with mode 0.
TEST_F(AdvancedTagEditorJoin, MenuItemsOpenTheEditorForTheirExtension)
{
    notFirstRun();
    start();
    QStringList extensions;
    // Runs while the window is up. Another kind of window adds nothing, which leaves the list
    // short and fails the comparison.
    auto seen = [&extensions](QDialog *d) {
        if (qobject_cast<frmMain *>(d))
            extensions << G.TagEditorExtension + QString::number(G.CoverSearchMode);
        return int(QDialog::Rejected);
    };
    // A mode left over from a cover search. The first item has to reset it, or its entry would
    // read ".mp32".
    G.CoverSearchMode = 2;
    script = {seen, seen, seen};
    w->mnuMP3ID3V2->trigger();
    w->mnuMP2ID3V2->trigger();
    w->mnuPopMP3ID3V2->trigger();
    EXPECT_EQ(extensions, QStringList({".mp30", ".mp20", ".mp30"}));

    // During a conversion the menu items refuse; their pop-up twins do not ask.
    G.flgConverting = -1;
    // Drops the three editor openings above, so the comparison below covers these two triggers
    // alone. The extensions list keeps growing, hence the look at its last entry.
    shown.clear();
    // Steps are taken from the front, one for each modal window: the refusal message first, then
    // the editor.
    script = {ok, seen};
    w->mnuMP3ID3V2->trigger();
    w->mnuPopMP2ID3V2->trigger();
    EXPECT_EQ(shown, QStringList({"frmMessage:ID3|Not available during conversion", "frmMain"}));
    EXPECT_EQ(extensions.last(), QStringLiteral(".mp20"));
    G.flgConverting = 0;
}

TEST_F(AdvancedTagEditorJoin, ShutdownClosesAnOpenEditorWhichSavesItsSettings)
{
    notFirstRun();
    start();
    bool closedWhileOpen = false;
    // The step runs inside the editor's modal call, so the flag is set before that call can
    // return, and stays false if no editor opens.
    script = {[&](QDialog *d) {
        auto *editor = qobject_cast<frmMain *>(d);
        editor->Text1->setText(media.path());
        w->close();   // the program ends with the editor up
        // Read straight after the close and before the step returns, so the value can only come
        // from the shutdown. The scratch folder's path serves as a value that no default would
        // match.
        closedWhileOpen = QSettings(QStringLiteral("Wavelorn"), QStringLiteral("Tagreve"))
                              .value(QStringLiteral("MP3s/Directory"))
                              .toString()
                          == media.path();
        return int(QDialog::Rejected);
    }};
    w->mnuPopMP3ID3V2->trigger();
    EXPECT_TRUE(closedWhileOpen);
}

TEST_F(AdvancedTagEditorJoin, ACoverSelectedInTheMainWindowsSearchReachesTheTrackPanel)
{
    notFirstRun();
    start();
    QImage cover(48, 32, QImage::Format_RGB32);
    cover.fill(Qt::darkMagenta);
    G.CoverSearchMode = 2;
    G.CoverSearchTracks = 1;
    G.TrackNames[1] = QStringLiteral("Morning Light");
    script = {[&](QDialog *d) {
        auto *editor = qobject_cast<frmMain *>(d);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return int(QDialog::Rejected);
        QGuiApplication::clipboard()->setImage(cover);
        editor->DoPaste();
        editor->showCoverPanel();
        editor->cmdSaveImage->click();
        return editor->result();
    }};
    // Called directly because the menu items set the mode back to 0, which would lose the 2 that
    // this search needs.
    w->ShowAdvancedTagEditor();
    EXPECT_EQ(G.CoverSearchMode, 3);
    EXPECT_TRUE(w->trackInfo->hasCover());
    G.CoverSearchMode = 0;
}

struct AdvancedTagEditorCdJoin : CdRipShell {
    void SetUp() override
    {
        // Set ahead of the base SetUp and start(), so it is in place before any window exists.
        qputenv("WAVELORN_CD_DRIVES", "");   // no drive: the CD window opens on nothing
        CdRipShell::SetUp();
        start();
    }
};

TEST_F(AdvancedTagEditorCdJoin, ACoverFoundForTheCdWindowReachesIt)
{
    QImage cover(64, 48, QImage::Format_RGB32);
    cover.fill(Qt::darkCyan);
    G.CoverPicSize = 32;
    bool delivered = false;
    // The two steps nest: this one opens the editor through cmdFindCover_Click, and the handler
    // has already removed it from the script, so the editor gets the next step. The checks on the
    // CD window run once the editor has returned.
    script.push_back([&](QDialog *d) {
        auto *cd = qobject_cast<frmRipCD *>(d);
        EXPECT_TRUE(cd);
        if (!cd)
            return int(QDialog::Rejected);
        G.CoverSearchTracks = 1;
        G.TrackNames[1] = QStringLiteral("First");
        cd->cmdFindCover_Click();
        delivered = cd->cmdSaveCover->isEnabled() && cd->cmdFullSize->isEnabled() && cd->cmdPrintCover->isEnabled()
                    && cd->PicAlbum->pixmap().size() == cover.size();
        return int(QDialog::Rejected);
    });
    script.push_back([&](QDialog *d) {
        auto *editor = qobject_cast<frmMain *>(d);
        EXPECT_TRUE(editor);
        if (!editor)
            return int(QDialog::Rejected);
        EXPECT_EQ(G.CoverSearchMode, 1);
        QGuiApplication::clipboard()->setImage(cover);
        editor->DoPaste();
        editor->showCoverPanel();
        editor->cmdSaveImage->click();
        return editor->result();
    });
    // The click returns only after both windows have been answered, so the results can be checked
    // right below.
    QTest::mouseClick(w->BtnCD, Qt::LeftButton);
    EXPECT_EQ(shown, (QStringList{"frmRipCD", "frmMain"}));
    EXPECT_TRUE(delivered);   // the CD window shows the cover at its own size, its buttons enabled
    // The saved file is a square of CoverPicSize: 64 by 48 becomes 32 by 32, not the 32 by 24 that
    // keeping the proportions would give.
    EXPECT_EQ(QImage(app.file("CoverPhoto.jpg")).size(), QSize(32, 32));
    G.flgCoverReady = 0;
}
