/*
 * Shows an album picture at its own size in a frameless window with a Close button above it. The
 * constructor does the whole layout: it picks the picture, derives the window size from it and
 * places the scroll area and the button. Showing centres the window, and painting draws the strip
 * behind the button.
 */
#include "cd/frmFullSize.h"
#include "cd/frmRipCD.h"
#include "platform/Twips.h"
#include "queue/WindowLook.h"
#include "widgets/PictureButton.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>

using platform::pixelsToTwips;
using platform::twipsToPixels;
using queuelook::twips;

frmFullSize::frmFullSize(const QImage &picture, QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmFullSize"));
    setWindowTitle(QStringLiteral("Album Cover"));
    queuelook::apply(this);
    resize(twips(0, 0, m_width, m_height).size());

    QImage shown = picture;
    // Without a picture from the caller, the open CD window's is used; if there is none either,
    // the label has no size and only the button's minimum counts.
    if (shown.isNull())
        if (const frmRipCD *cd = frmRipCD::current())
            shown = cd->albumPicture();

    view = new QScrollArea(this);
    view->setFrameShape(QFrame::NoFrame);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    if (!shown.isNull())
        Image1->setPixmap(QPixmap::fromImage(shown));
    Image1->resize(shown.size());
    view->setWidget(Image1);

    cmdClose = new PictureButton(tr("Close"), this);
    connect(cmdClose, &PictureButton::clicked, this, &frmFullSize::cmdClose_Click);

    // The window takes the picture's size, 600 twips taller for the button.
    m_width = pixelsToTwips(Image1->width());
    m_height = pixelsToTwips(Image1->height()) + 600;
    QSize window(twipsToPixels(m_width), twipsToPixels(m_height));
    const QSize closeSize = twips(0, 0, 1065, 390).size();
    // A tiny picture must still leave room for the button, and one larger than the screen is
    // scrolled.
    window = window.expandedTo(QSize(closeSize.width() + 6, twipsToPixels(600)));
    if (const QScreen *screen = this->screen())
        window = window.boundedTo(screen->availableGeometry().size());
    setFixedSize(window);
    // Starts slightly left of the window and ends beyond its right edge.
    view->setGeometry(twipsToPixels(-30), twipsToPixels(510), window.width() + 2, window.height() - twipsToPixels(510));
    cmdClose->setGeometry((window.width() - closeSize.width()) / 2, twipsToPixels(30), closeSize.width(),
                          closeSize.height());
}

void frmFullSize::cmdClose_Click()
{
    accept();
}

void frmFullSize::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    queuelook::centreOnScreen(this);
}

void frmFullSize::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
    QPainter p(this);
    queuelook::paintFace(p, QRect(0, 0, width(), twipsToPixels(510)));
}
