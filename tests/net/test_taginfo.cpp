/*
 * Plays user actions on the album information dialog and checks what it leaves in the shared
 * global G. Each table row pairs one action with the artist and album expected afterwards. The
 * loop fills G before it builds the dialog, whose boxes take their text from there, then runs the
 * action and compares G. Searching hands the text over as typed, Done empties both values, and
 * Escape or closing changes nothing.
 */
#include "core/Globals.h"
#include "net/frmTagInfo.h"
#include "widgets/PictureButton.h"
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

TEST(frmTagInfo, HandsBackTheBoxesEmptiesThemOrLeavesThemAlone)
{
    const struct {
        const char *name;
        std::function<void(frmTagInfo &)> act;
        QString artist, album;
    } cases[] = {
        {"search unedited", [](frmTagInfo &d) { QTest::mouseClick(d.cmdSearch, Qt::LeftButton); }, "Band", "Record"},
        {"search typed with blanks",
         [](frmTagInfo &d) {
             d.txtArtist->setText(" New Band ");
             d.txtAlbum->clear();
             QTest::mouseClick(d.cmdSearch, Qt::LeftButton);
         },
         " New Band ", ""},
        {"enter in the album box searches",
         [](frmTagInfo &d) {
             d.txtAlbum->setText("Typed");
             QTest::keyClick(d.txtAlbum, Qt::Key_Return);
         },
         "Band", "Typed"},
        {"done", [](frmTagInfo &d) { QTest::mouseClick(d.cmdDone, Qt::LeftButton); }, "", ""},
        {"escape",
         [](frmTagInfo &d) {
             d.txtArtist->setText("ignored");
             QTest::keyClick(&d, Qt::Key_Escape);
         },
         "Band", "Record"},
        {"closed by the window manager", [](frmTagInfo &d) { d.close(); }, "Band", "Record"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // G outlives the rows, and Done leaves it empty, so both values are set again before each
        // dialog is built.
        G.CurrentArtist = "Band";
        G.CurrentAlbum = "Record";
        frmTagInfo dlg;
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), "Album Information");
        EXPECT_EQ(dlg.lblHeading->text(), "Enter Album and Artist");
        EXPECT_EQ(dlg.txtArtist->text(), "Band");
        EXPECT_EQ(dlg.txtAlbum->text(), "Record");
        EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
        c.act(dlg);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(G.CurrentArtist, c.artist);
        EXPECT_EQ(G.CurrentAlbum, c.album);
    }
}
