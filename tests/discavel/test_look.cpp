// How the control and its about box look: pictures grabbed offscreen (written to
// WAVELORN_SHOTS when set), checked for what a person would notice first.
#include "discavel/cDiscavel.h"
#include "discavel/frmAbout.h"
#include "common/TestDirs.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

void save(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("WAVELORN_SHOTS");
    if (!folder.isEmpty())
        image.save(folder + '/' + name);
}

int colours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

} // namespace

TEST(Look, ControlOnAHostWindow)
{
    QWidget host;
    host.setWindowTitle("Extract Audio");
    host.resize(240, 90);
    auto *caption = new QLabel("Library control:", &host);
    caption->move(12, 30);
    auto *control = new cDiscavel(&host);
    control->move(130, 24);
    host.show();
    const QImage shot = host.grab().toImage();
    save(shot, "discavel-control.png");
    const QImage picture = control->grab().toImage();
    EXPECT_EQ(picture.size(), QSize(34, 34));
    EXPECT_GT(colours(picture), 20); // a drawn picture, not a blank square
    EXPECT_NE(picture.pixel(17, 17), picture.pixel(8, 17)); // the hole differs from the disc
}

TEST(Look, AboutBox)
{
    discavel::frmAbout about;
    about.show();
    const QImage shot = about.grab().toImage();
    save(shot, "discavel-about.png");
    EXPECT_EQ(about.palette().color(QPalette::Window), QColor(Qt::white));
    // Every text fits its place and nothing leaves the box.
    const QRect box = about.rect();
    for (QWidget *w : {static_cast<QWidget *>(about.Label1), static_cast<QWidget *>(about.lblWebAddress),
                       static_cast<QWidget *>(about.cmdOK)}) {
        EXPECT_TRUE(box.contains(w->geometry())) << w->objectName().toStdString();
    }
    const QFontMetrics fm(about.Label1->font());
    const QRect needed = fm.boundingRect(QRect(0, 0, about.Label1->width(), 1000), Qt::TextWordWrap, about.Label1->text());
    EXPECT_LE(needed.height(), about.Label1->height());
    EXPECT_FALSE(about.Label1->geometry().intersects(about.cmdOK->geometry()));
    EXPECT_FALSE(about.lblWebAddress->geometry().intersects(about.cmdOK->geometry()));
    EXPECT_TRUE(about.lblWebAddress->font().underline());
}
