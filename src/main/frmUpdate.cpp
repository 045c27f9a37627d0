/*
 * Shows the outcome of a version check in a small black dialog of fixed size. The constructor does
 * nearly all the work: it paints a banner, lays the update texts out in twips and puts a hidden
 * panel over them, then lets mode and updateVersion decide what is seen. The widgets are children
 * of the dialog and go with it. paintEvent supplies the black ground that the white, transparent
 * labels are read against.
 */
#include "main/frmUpdate.h"
#include "platform/Twips.h"
#include "widgets/PictureButton.h"
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

using platform::twipsToPixels;

namespace {
QRect twips(int l, int t, int w, int h)
{
    return {twipsToPixels(l), twipsToPixels(t), twipsToPixels(w), twipsToPixels(h)};
}

QFont arial(qreal points, bool bold = false)
{
    // The size is set separately because the constructor takes whole points only, and sizes such
    // as 9.75 are used here.
    QFont f("Arial");
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QPixmap bannerPicture(QSize size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, QColor(20, 52, 110));
    g.setColorAt(1, QColor(0, 0, 0));
    p.fillRect(pm.rect(), g);
    QPainterPath wave;
    wave.moveTo(0, size.height() * 0.7);
    // The curve swings around 70% of the height by 12% either way: in a picture 50 pixels high it
    // runs between 29 and 41. One full wave takes 2 x pi x 11, about 69 pixels, so steps of 3
    // still look smooth.
    for (int x = 0; x <= size.width(); x += 3)
        wave.lineTo(x, size.height() * 0.7 + std::sin(x / 11.0) * size.height() * 0.12);
    p.setPen(QPen(QColor(96, 170, 255, 120), 1.5));
    p.drawPath(wave);
    QFont f("Arial");
    f.setPixelSize(int(size.height() * 0.5));
    f.setBold(true);
    f.setItalic(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(12, 0, size.width(), int(size.height() * 0.8)), Qt::AlignLeft | Qt::AlignVCenter,
               QObject::tr("Wavelorn Update"));
    return pm;
}
} // namespace

frmUpdate::frmUpdate(const QString &updateVersion, int mode, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("frmUpdate");
    setWindowTitle(tr("Update"));
    setFixedSize(twipsToPixels(7185), twipsToPixels(2880));
    const QString white = "color: white; background: transparent;";

    Image1 = new QLabel(this);
    Image1->setGeometry(twips(-15, 0, 7185, 735));
    Image1->setPixmap(bannerPicture(Image1->size()));
    // Label4 and lblUpdateVersion lie on the banner. Siblings made later are stacked higher, so
    // both must be created after Image1 or it would cover them.
    Label4 = new QLabel(tr("Version"), this);
    Label4->setGeometry(twips(4635, 120, 1275, 225));
    Label4->setFont(arial(9));
    lblUpdateVersion = new QLabel(this);
    lblUpdateVersion->setGeometry(twips(4635, 390, 1275, 225));
    lblUpdateVersion->setFont(arial(9.75));
    Label1 = new QLabel(tr("A program update is available"), this);
    Label1->setGeometry(twips(1095, 1065, 5205, 270));
    Label1->setFont(arial(9.75, true));
    Label2 = new QLabel(tr("You can download this update from Help / Tolvane On-Line / Updates"), this);
    Label2->setGeometry(twips(540, 1380, 6090, 270));
    Label2->setFont(arial(9.75));
    Label3 = new QLabel(tr("Once downloaded, quit Wavelorn, run the update and select Unzip, then restart Wavelorn"), this);
    Label3->setGeometry(twips(1020, 1740, 5205, 600));
    Label3->setFont(arial(9.75));
    Label3->setWordWrap(true);
    for (QLabel *l : {Label4, lblUpdateVersion, Label1, Label2, Label3}) {
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(white);
    }
    // Where Arial is missing a wider face stands in: the one-line label shrinks to fit.
    for (QFont f = Label2->font(); QFontMetrics(f).horizontalAdvance(Label2->text()) > Label2->width() &&
                                   f.pointSizeF() > 7;) {
        // From 9.75 points this takes at most eleven steps: the loop ends at 7 even if the text is
        // still too wide.
        f.setPointSizeF(f.pointSizeF() - 0.25);
        Label2->setFont(f);
    }

    PanelOK = new QLabel(tr("You have the latest version of Wavelorn"), this);
    PanelOK->setGeometry(twips(345, 885, 6555, 1380));
    PanelOK->setAlignment(Qt::AlignCenter);
    PanelOK->setWordWrap(true);
    PanelOK->setFont(arial(9.75, true));
    PanelOK->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelOK->setLineWidth(2);
    PanelOK->setStyleSheet("QLabel { color: white; background: #14305e; border: 2px outset #6f8fc8; padding: 8px; }");
    PanelOK->hide();

    cmdOK = new PictureButton(tr("OK"), this);
    cmdOK->setGeometry(twips(3060, 2385, 1185, 315));
    // reject() in the header ends with the same result, so a caller cannot tell OK from Escape.
    connect(cmdOK, &PictureButton::clicked, this, [this] { done(QDialog::Accepted); });
    cmdOK->makeDefault();

    // Load
    if (updateVersion == QLatin1String("...."))
        PanelOK->setText(tr("Update information not found, make sure you have internet connection"));
    // The panel starts at 885 twips. The two version labels end at 615, inside the banner, so they
    // stay visible in this mode too.
    if (mode == 2) {
        PanelOK->show();
        // The panel covers the update texts; with wider fonts they would peek out below it.
        for (QLabel *l : {Label1, Label2, Label3})
            l->hide();
    }
    lblUpdateVersion->setText(updateVersion);
}

void frmUpdate::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(QColor(80, 110, 160));
    // drawRect sets its right and bottom lines one pixel beyond the given size; without the -1
    // they would fall outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
