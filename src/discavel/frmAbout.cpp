/*
 * Builds a small About dialog of fixed size with a text, a web address and an OK button.
 * Everything is set up in the constructor: positions are given in twips and turned into pixels,
 * and the dialog is finally centred on the primary screen. OK closes it through accept.
 */
#include "discavel/frmAbout.h"
#include "platform/Twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace discavel {
namespace {

// A twip is 1/1440 inch, so at 96 dpi 15 of them make a pixel and a left of 240 is 16 pixels.
QRect twips(int left, int top, int width, int height)
{
    using platform::twipsToPixels;
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

} // namespace

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Discavel ActiveX"));
    setFixedSize(platform::twipsToPixels(4680), platform::twipsToPixels(1365));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    Label1 = new QLabel(QStringLiteral("Discavel ActiveX - Rip audio CDs to MP3, WAV, WMA, OGG and APE audio files."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(twips(240, 240, 4275, 555));

    lblWebAddress = new QLabel(QStringLiteral("www.wavelorn.org/discavel"), this);
    lblWebAddress->setObjectName(QStringLiteral("lblWebAddress"));
    QFont link = font;
    link.setUnderline(true);
    lblWebAddress->setFont(link);
    QPalette linkPal = lblWebAddress->palette();
    linkPal.setColor(QPalette::WindowText, Qt::blue);
    lblWebAddress->setPalette(linkPal);
    lblWebAddress->setCursor(Qt::PointingHandCursor);
    // Only the position counts here; adjustSize then takes the size from the text and the
    // underlined font, so it has to come after both are set.
    lblWebAddress->move(twips(240, 960, 0, 0).topLeft());
    lblWebAddress->adjustSize();

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twips(3240, 840, 1215, 375));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    // Without a screen the position is left to the window system. The subtraction puts the
    // dialog's middle on the middle of the free area, which works because the size is already
    // fixed.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace discavel
