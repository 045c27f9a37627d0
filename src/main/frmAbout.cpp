/*
 * Builds one frameless, fixed-size dialog that serves as both the about box and the start-up
 * splash. The constructor creates the widgets of both looks and hides the loading label and the
 * progress bar, so a new window has the about look until setSplash exchanges the two groups. The
 * background, the wave and the titles are painted in paintEvent beneath the child widgets. The
 * web-site button hands over to the main window through frmDialog::instance.
 */
#include "main/frmAbout.h"
#include "core/Globals.h"
#include "main/frmDialog.h"
#include "platform/Twips.h"
#include "widgets/PictureButton.h"
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>

using platform::twipsToPixels;

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("frmAbout");
    setWindowTitle(tr("About Wavelorn"));
    setFixedSize(twipsToPixels(7200), twipsToPixels(4395));

    lblVer = new QLabel(QString::fromLatin1(VersionText), this);
    lblVer->setGeometry(twipsToPixels(360), twipsToPixels(2900), twipsToPixels(3000), twipsToPixels(300));
    lblVer->setStyleSheet("color: white; background: transparent;");

    SScmdOK = new PictureButton(QStringLiteral("x"), this);
    SScmdOK->setToolTip(tr("Close"));
    // Placed from the right edge, so the fixed size has to be set first. Starting 30 pixels in and
    // 22 wide, it leaves 8 pixels, the same as above it.
    SScmdOK->setGeometry(width() - 30, 8, 22, 22);
    connect(SScmdOK, &PictureButton::clicked, this, &QDialog::accept);

    Command1 = new QPushButton(tr("Tolvane Web Site"), this);
    Command1->setGeometry(twipsToPixels(4800), twipsToPixels(3700), twipsToPixels(2100), twipsToPixels(420));
    Command1->setStyleSheet("QPushButton { color: white; background: #1e3a6e; border: 1px solid #6f8fc8;"
                            " border-radius: 4px; } QPushButton:pressed { background: #0c2250; }");
    connect(Command1, &QPushButton::clicked, this, &frmAbout::Command1_Click);

    Label4 = new QLabel(tr("Loading...."), this);
    QFont f("Arial");
    f.setPointSizeF(9);
    Label4->setFont(f);
    Label4->setStyleSheet("color: white; background: transparent;");
    Label4->setGeometry(twipsToPixels(360), twipsToPixels(3400), twipsToPixels(3000), twipsToPixels(300));
    Label4->hide();

    PB = new QProgressBar(this);
    // Progress counts in whole steps from 0 to 6; QProgressBar ignores a value outside its range.
    PB->setRange(0, 6);
    PB->setTextVisible(false);
    PB->setGeometry(twipsToPixels(360), twipsToPixels(3750), twipsToPixels(6480), twipsToPixels(240));
    PB->setStyleSheet("QProgressBar { background: #0a1a3c; border: 1px solid #6f8fc8; border-radius: 3px; }"
                      " QProgressBar::chunk { background: #5aa0ff; }");
    PB->hide();
}

// Changes visibility only: the label's text and the bar's value stay as they were.
void frmAbout::setSplash(bool splash)
{
    SScmdOK->setVisible(!splash);
    Command1->setVisible(!splash);
    Label4->setVisible(splash);
    PB->setVisible(splash);
}

void frmAbout::Command1_Click()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Set before ShowBrowser, which is given no page number of its own. Without a main window the
    // number is still stored, but no browser opens.
    G.BrowserPage = 1;
    if (frmDialog *main = frmDialog::instance())
        main->ShowBrowser(true);
    QApplication::restoreOverrideCursor();
}

void frmAbout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(24, 56, 112));
    g.setColorAt(1, QColor(8, 31, 71));
    p.fillRect(rect(), g);
    // A stylised sound wave across the window.
    QPainterPath wave;
    wave.moveTo(0, height() * 0.42);
    // The second sine is an envelope, 0 at the left edge and close to 0 at the right, so the wave
    // swells to at most 26 pixels mid-window. One ripple is about 113 pixels long (2 pi times 18).
    for (int x = 0; x <= width(); x += 4)
        wave.lineTo(x, height() * 0.42 + std::sin(x / 18.0) * 26 * std::sin(x * 3.14159 / width()));
    p.setPen(QPen(QColor(96, 170, 255, 150), 2));
    p.drawPath(wave);
    QFont title("Arial");
    title.setPixelSize(44);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(24, 24, width() - 48, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Wavelorn"));
    QFont sub("Arial");
    sub.setPixelSize(14);
    p.setFont(sub);
    p.setPen(QColor(170, 200, 240));
    p.drawText(QRect(26, 84, width() - 48, 24), Qt::AlignLeft, tr("Audio converter, player and CD suite"));
    p.setPen(QColor(111, 143, 200));
    // Drawn one pixel smaller, because a one-pixel outline of the full rectangle would put its
    // right and bottom sides outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
