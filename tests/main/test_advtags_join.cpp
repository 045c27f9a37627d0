// The main window's joins with the advanced tag editor: its menu items and their
// pop-up twins, and shutdown closing an open editor.
#include "ShellFixture.h"
#include "advtags/frmMain.h"
#include <QAction>
#include <QLineEdit>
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
