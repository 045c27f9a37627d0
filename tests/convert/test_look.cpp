// The windows as a person sees them: each is shown offscreen and captured to a PNG
// under the temporary folder (wavelorn-convert-*.png) for a look by eye.
#include "ConvertFixture.h"
#include "convert/frmMP3.h"
#include "convert/frmOgg.h"
#include "convert/frmSetup.h"
#include "widgets/FitLabel.h"
#include "widgets/PictureButton.h"
#include <QFontMetrics>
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

// Every format's caption stays on one line, read whole, so the rows below it never
// move; a long output folder gives way in its middle, so the end of the label
// (the mirror folders' note) stays in sight beside its button.
TEST_F(ConvertTest, TheOutputAreaKeepsItsRowsWhateverTheFormatAndFolder) {
    OutputFormats &f = make();
    G.OutputFolder = G.SavedOutputFolder = "/home/someone/My Media";
    f.SetFormat(8);   // WAV
    capture(f.outputArea(), "output-area-wav", QSize(440, 152));
    auto *format = qobject_cast<FitLabel *>(f.lblConversionFormat);
    auto *folder = qobject_cast<FitLabel *>(f.lblSaveDir);
    ASSERT_NE(format, nullptr);
    ASSERT_NE(folder, nullptr);
    const int rowsAt = f.lblOutputTo[0]->geometry().top();
    auto fits = [](FitLabel *l) {
        return QFontMetrics(l->shownFont()).horizontalAdvance(l->shownText()) <= l->contentsRect().width();
    };
    for (int number = 1; number <= 19; ++number) {
        f.SetFormat(number);
        QCoreApplication::processEvents();
        SCOPED_TRACE(format->text().toStdString());
        EXPECT_EQ(format->shownText(), format->text()) << "the caption is cut";
        EXPECT_TRUE(fits(format));
        EXPECT_GE(format->shownFont().pointSizeF(), format->font().pointSizeF() * 0.8);
        EXPECT_EQ(f.lblOutputTo[0]->geometry().top(), rowsAt) << "the rows below moved";
    }
    capture(f.outputArea(), "output-area-wma", QSize(440, 152));

    G.OutputFolder = G.SavedOutputFolder = "/home/someone/My Media/Converted by year/2024/the long folder of this user";
    f.DoSaveType(1);
    QCoreApplication::processEvents();
    capture(f.outputArea(), "output-area-mirror", QSize(440, 152));
    EXPECT_TRUE(folder->text().endsWith("Create mirror folders"));
    EXPECT_NE(folder->shownText(), folder->text()) << "the folder is long enough to give way";
    EXPECT_TRUE(folder->shownText().endsWith("Create mirror folders")) << folder->shownText().toStdString();
    EXPECT_TRUE(folder->shownText().startsWith("/home/")) << folder->shownText().toStdString();
    EXPECT_TRUE(fits(folder));
    EXPECT_LE(folder->geometry().right(), f.cmdChangeDir->geometry().left()) << "the label runs under its button";
}
