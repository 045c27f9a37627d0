// The main window's joins with the advanced tag editor: its menu items and their
// pop-up twins, shutdown closing an open editor, and a found cover delivered.
#include "ShellFixture.h"
#include "advtags/frmMain.h"
#include "trackinfo/TrackInfo.h"
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

using AdvancedTagEditorJoin = Shell;

TEST_F(AdvancedTagEditorJoin, MenuItemsOpenTheEditorForTheirExtension)
{
    notFirstRun();
    start();
    QStringList extensions;
    auto seen = [&extensions](QDialog *d) {
        if (qobject_cast<frmMain *>(d))
            extensions << G.TagEditorExtension + QString::number(G.CoverSearchMode);
        return int(QDialog::Rejected);
    };
    G.CoverSearchMode = 2;
    script = {seen, seen, seen};
    w->mnuMP3ID3V2->trigger();
    w->mnuMP2ID3V2->trigger();
    w->mnuPopMP3ID3V2->trigger();
    EXPECT_EQ(extensions, QStringList({".mp30", ".mp20", ".mp30"}));

    // During a conversion the menu items refuse; their pop-up twins do not ask.
    G.flgConverting = -1;
    shown.clear();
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
    script = {[&](QDialog *d) {
        auto *editor = qobject_cast<frmMain *>(d);
        editor->Text1->setText(media.path());
        w->close();   // the program ends with the editor up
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
    w->ShowAdvancedTagEditor();
    EXPECT_EQ(G.CoverSearchMode, 3);
    EXPECT_TRUE(w->trackInfo->hasCover());
    G.CoverSearchMode = 0;
}
