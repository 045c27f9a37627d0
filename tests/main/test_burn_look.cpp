// The burning windows as a person sees them, captured to PNGs under the
// temporary folder (wavelorn-burn-*.png) for a look by eye.
#include "BurnShell.h"
#include "cd/frmCDDrive.h"
#include "cd/frmCDSize.h"
#include "cd/frmMakeCDInfo.h"
#include <QImage>

namespace {
QImage capture(QWidget *w, const QString &name)
{
    w->show();
    const QImage shot = w->grab().toImage();
    shot.save(QDir::temp().filePath("wavelorn-burn-" + name + ".png"));
    return shot;
}

bool darkBlueGround(const QImage &img)
{
    const QColor c = img.pixelColor(2, img.height() / 2);
    return c.red() == 8 && c.green() == 31 && c.blue() == 71;
}
} // namespace

using BurnLook = BurnShell;

TEST_F(BurnLook, PanelIndicatorAndWindowsLookFinished)
{
    open();
    scripted();
    queueRows({"Morning Song.mp3", "Evening Song.ogg", "Night Song.wma"}, 40 * 1048576);
    // The panel during the conversion, its bar part filled.
    QImage panel;
    conv->script = [&](const batchtest::ScriptConverter::Call &) {
        // A disc comes in meanwhile: no burn this time, only the look of stage 1.
        if (conv->calls.size() == 1)
            writeFile(image, "old");
        if (conv->calls.size() == 3)
            panel = capture(w.get(), "panel");
        return batchtest::ScriptConverter::Script{{1, 50}, {1, 100}};
    };
    w->mnuCreateCD->trigger();
    ASSERT_FALSE(panel.isNull());
    EXPECT_GT(w->PBCDCapSectors, 7 * 60 * 75);

    // The indicator while writing.
    w->ShowBurn(1);
    w->tmrCD->start();
    emit w->AudioBurner1->BurnProgress(45, 100);
    const QImage indicator = capture(w.get(), "indicator");
    EXPECT_EQ(w->lblBurningCD->text(), "Burning CD");
    EXPECT_EQ(w->lblBurnPcnt->text(), "45%");
    w->ShowBurn(0);

    frmCDDrive drive({"/dev/sr0 HL-DT-ST DVDRAM GH24NSD1", "/tmp/disc.iso Image file"});
    EXPECT_TRUE(darkBlueGround(capture(&drive, "drive")));
    frmCDSize size(700);
    EXPECT_TRUE(darkBlueGround(capture(&size, "size")));
    frmMakeCDInfo info;
    info.lblInfo->setText("Select MP3 files to the conversion queue");
    EXPECT_TRUE(darkBlueGround(capture(&info, "makecd")));
}
