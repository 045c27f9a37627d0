// The cover image editor from the main window: the tool-bar button, the menu and a
// screen capture open it; its copied picture reaches the track panel's holder.
#include "ShellFixture.h"
#include "imageeditor/frmImageEditor.h"
#include "pictureviewer/PictureViewer.h"
#include "trackinfo/TrackInfo.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>

using ImageEditorJoin = Shell;

TEST_F(ImageEditorJoin, OpensFromTheButtonTheMenuAndACaptureAndHandsBackTheCopiedCover)
{
    notFirstRun();
    start();
    QImage cover(60, 40, QImage::Format_RGB32);
    cover.fill(QColor(200, 120, 40));
    bool captured = false;
    auto copyCover = [&](QDialog *d) {
        auto *ed = qobject_cast<frmImageEditor *>(d);
        if (!ed)
            return int(QDialog::Rejected);
        captured = G.flgEditCapture != 0 && ed->Panel->isVisible() && ed->PV->image() == cover;
        ed->PV->setImage(cover);
        ed->mnuCopy_Click();
        ed->mnuQuit_Click();
        return int(QDialog::Rejected);
    };
    script = {copyCover};
    QTest::mouseClick(w->btnCoverEditor, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{"frmImageEditor"});
    EXPECT_EQ(w->trackInfo->imgCopy, cover);
    EXPECT_EQ(G.flgPictureCopied, 1);
    EXPECT_FALSE(captured);

    shown.clear();
    w->trackInfo->imgCopy = QImage();
    script = {copyCover};
    w->mnuCoverEditor->trigger();
    EXPECT_EQ(shown, QStringList{"frmImageEditor"});
    EXPECT_EQ(w->trackInfo->imgCopy, cover);

    // A capture on the clipboard opens the editor on it, with the capture flag only
    // while it is open.
    shown.clear();
    QApplication::clipboard()->setImage(cover);
    script = {copyCover};
    EditScreenCapture();
    EXPECT_EQ(shown, QStringList{"frmImageEditor"});
    EXPECT_TRUE(captured);
    EXPECT_EQ(G.flgEditCapture, 0);

    // Refused during a conversion.
    shown.clear();
    G.flgConverting = -1;
    script = {ok};
    QTest::mouseClick(w->btnCoverEditor, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{"frmMessage:Cover Editor|Not available during conversion"});
    G.flgConverting = 0;

    // Without a main window a capture opens nothing.
    w.reset();
    shown.clear();
    EditScreenCapture();
    EXPECT_TRUE(shown.isEmpty());
}
