/*
 * Shows a modal notice made of a drawn picture, two texts and two buttons.
 * showProtectedFilesNotice is the way in: it builds the dialog, runs it and returns when it ends.
 * Since reject() is empty, the way out is cmdQuit_Click, which ends the dialog through done(); the
 * web button opens a browser page and leaves the notice up.
 */
#include "main/frmAdd.h"
#include "core/Globals.h"
#include "core/ImageList.h"
#include "main/frmDialog.h"
#include "platform/Dialogs.h"
#include "platform/Twips.h"
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

using platform::twipsToPixels;

namespace {
QRect twips(int l, int t, int w, int h)
{
    return {twipsToPixels(l), twipsToPixels(t), twipsToPixels(w), twipsToPixels(h)};
}

// The notice's picture: a locked disc.
QPixmap lockedDisc(QSize size)
{
    QPixmap pm(size);
    // A new pixmap holds undefined pixels, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    ImageList::paintDisc(p, QPointF(size.width() * 0.42, size.height() * 0.5),
                         qMin(size.width(), size.height()) * 0.42, QColor(20, 40, 80));
    const QRectF body(size.width() * 0.62, size.height() * 0.5, size.width() * 0.3, size.height() * 0.36);
    p.setPen(QPen(QColor(230, 190, 60), 5));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree: 0 to 180 * 16 is the upper half of the
    // ellipse, the lock's shackle. Its ends stop 5 % of the body's height above the body.
    p.drawArc(QRectF(body.left() + body.width() * 0.18, body.top() - body.height() * 0.55, body.width() * 0.64,
                     body.height() * 1.0),
              0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 190, 60));
    p.drawRoundedRect(body, 4, 4);
    return pm;
}
} // namespace

frmAdd::frmAdd(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("frmAdd");
    setWindowTitle(tr("Protected files"));
    setFixedSize(twipsToPixels(5730), twipsToPixels(4440));
    const QString white = "color: white; background: transparent;";
    Label1 = new QLabel(tr("Some files are encrypted and cannot be converted using conventional methods. "), this);
    Label1->setGeometry(twips(690, 105, 4320, 555));
    Image3 = new QLabel(this);
    Image3->setGeometry(twips(1695, 660, 2325, 1635));
    // The picture is drawn at the label's size, so the geometry must be set first.
    Image3->setPixmap(lockedDisc(Image3->size()));
    Label2 = new QLabel(tr("Quillet can capture these files to MP3 or WAV with CD quality output."), this);
    Label2->setGeometry(twips(765, 2400, 4320, 450));
    for (QLabel *l : {Label1, Label2}) {
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(white);
    }
    const QString button = "QPushButton { color: white; background: #1e3a6e; border: 1px solid #6f8fc8;"
                           " border-radius: 4px; } QPushButton:pressed { background: #0c2250; }";
    cmdHomePage = new QPushButton(tr("For more information click here"), this);
    cmdHomePage->setGeometry(twips(1500, 2940, 3015, 660));
    cmdHomePage->setStyleSheet(button);
    cmdQuit = new QPushButton(tr("Close"), this);
    cmdQuit->setGeometry(twips(2580, 3870, 855, 435));
    cmdQuit->setStyleSheet(button);
    // Return and Space close the notice; the web page is a click away.
    cmdHomePage->setAutoDefault(false);
    cmdQuit->setDefault(true);
    cmdQuit->setFocus();
    connect(cmdHomePage, &QPushButton::clicked, this, &frmAdd::cmdHomePage_Click);
    connect(cmdQuit, &QPushButton::clicked, this, &frmAdd::cmdQuit_Click);
}

void frmAdd::cmdHomePage_Click()
{
    // Page 4 here, where the about window's button asks for page 1.
    G.BrowserPage = 4;
    if (frmDialog *main = frmDialog::instance())
        main->ShowBrowser(true);
}

void frmAdd::cmdQuit_Click()
{
    // Goes straight to done(), which does not pass through the emptied reject().
    done(QDialog::Accepted);
}

// QDialog sends Escape and a request to close the window through here, so both leave the notice
// open.
void frmAdd::reject() {}

void frmAdd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ImageList::paintWindowBackground(p, rect());
}

void showProtectedFilesNotice(QWidget *parent)
{
    // The dialog lives on the stack for this call alone, which relies on execModal returning only
    // after it is closed.
    frmAdd dlg(parent);
    platform::execModal(&dlg);
}
