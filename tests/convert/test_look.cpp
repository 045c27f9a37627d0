// The windows as a person sees them: each is shown offscreen and captured to a PNG
// under the temporary folder (wavelorn-convert-*.png) for a look by eye.
#include "ConvertFixture.h"
#include "convert/frmMP3.h"
#include "convert/frmOgg.h"
#include "convert/frmSetup.h"
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>
#include <QWidget>

namespace {
QImage capture(QWidget *w, const QString &name, QSize size = {}) {
    w->show();
    if (size.isValid())
        w->resize(size);
    else
        w->adjustSize();
    const QPixmap shot = w->grab();
    shot.save(QDir::temp().filePath("wavelorn-convert-" + name + ".png"));
    return shot.toImage();
}

// The window's ground is the program's dark blue.
bool darkBlueGround(const QImage &img) {
    const QColor c = img.pixelColor(2, img.height() / 2);
    return c.red() == 8 && c.green() == 31 && c.blue() == 71;
}
} // namespace

TEST_F(ConvertTest, WindowsLookFinished) {
    OutputFormats &f = make();
    f.SetFormat(3);
    G.OutputFolder = G.SavedOutputFolder = media.file("Albums");
    f.UpdateSaveLable();
    f.DoSaveType(1);
    EXPECT_TRUE(darkBlueGround(capture(f.outputArea(), "output-area", QSize(440, 152))));

    frmSetup *s = f.setupWindow();
    s->txtMP3FormatString->setText("MPEG Layer-3, 128 kbit/s, 44100 Hz, Joint Stereo");
    s->FillFromValues();
    EXPECT_TRUE(darkBlueGround(capture(s, "setup")));
    s->hide();

    frmMP3 *mp3 = f.mp3Window();
    for (int tab = 0; tab < 4; ++tab) {
        mp3->TabMP3->setCurrentIndex(tab);
        const QImage img = capture(mp3, "mp3-tab" + QString::number(tab));
        EXPECT_TRUE(darkBlueGround(img));
        EXPECT_GE(img.width(), 300);
    }
    mp3->hide();

    frmOgg *ogg = f.oggWindow();
    EXPECT_TRUE(darkBlueGround(capture(ogg, "ogg")));
    ogg->hide();
}
