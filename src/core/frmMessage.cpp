/*
 * Builds and runs a small frameless message window whose answer travels through the global
 * G.flgMessageNo instead of a return value. Message presets the answer, has ShowMessage lay the
 * window out and runs it modally; the button handlers store 0 or 1 and close it. Callers must read
 * the flag before another message overwrites it. Two helpers beside it prepare text: one puts plus
 * signs for blanks, the other shortens long lists.
 */
#include "core/frmMessage.h"
#include "core/Globals.h"
#include "core/ImageList.h"
#include "platform/Dialogs.h"
#include "platform/Twips.h"
#include "widgets/PictureButton.h"
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

using platform::twipsToPixels;

namespace {
QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QLabel *whiteLabel(QWidget *parent, const QRect &geometry)
{
    auto *l = new QLabel(parent);
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setWordWrap(true);
    l->setStyleSheet("color: white; background: transparent;");
    return l;
}
} // namespace

frmMessage::frmMessage(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("frmMessage");
    setFixedSize(twipsToPixels(4230), twipsToPixels(2025));
    lblCaption = whiteLabel(this, twipsRect(150, 240, 3930, 225));
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    lblMessage = whiteLabel(this, twipsRect(45, 645, 4140, 735));

    auto makeButton = [this](const QString &caption, const QRect &geometry, bool visible) {
        auto *b = new PictureButton(caption, this);
        b->setGeometry(geometry);
        b->setVisible(visible);
        return b;
    };
    imgOK = makeButton(tr("OK"), twipsRect(345, 1440, 1650, 510), true);
    btnCancel = makeButton(tr("Cancel"), twipsRect(2250, 1440, 1650, 510), true);
    // The extra pair sits on the same rectangles as OK and Cancel. Being created later, it lies
    // above them and covers them once ShowMessage makes it visible.
    cmdAddSel = makeButton(tr("Add"), twipsRect(345, 1440, 1650, 510), false);
    cmdToEnd = makeButton(tr("To End"), twipsRect(2250, 1440, 1650, 510), false);

    // OK answers on the way down, Cancel on the way up; both close on release.
    connect(imgOK, &PictureButton::pressed, this, [] { G.flgMessageNo = 0; });
    connect(imgOK, &PictureButton::released, this, [this] { done(QDialog::Accepted); });
    connect(btnCancel, &PictureButton::released, this, [this] {
        G.flgMessageNo = 1;
        done(QDialog::Rejected);
    });
    // In this pair the left button answers 1 and the right one 0, the reverse of OK and Cancel.
    connect(cmdAddSel, &PictureButton::clicked, this, [this] {
        G.flgMessageNo = 1;
        done(QDialog::Rejected);
    });
    connect(cmdToEnd, &PictureButton::clicked, this, [this] {
        G.flgMessageNo = 0;
        done(QDialog::Accepted);
    });
}

void frmMessage::ShowMessage(const QString &Cpt, const QString &Msg, int Style)
{
    // These changes to the layout are not undone by a later call, so each window serves one
    // message; Message builds a new one every time.
    switch (Style) {
    case 0:
        imgOK->move(twipsToPixels(1395), imgOK->y());
        btnCancel->hide();
        break;
    case 2:
        cmdAddSel->show();
        cmdToEnd->show();
        break;
    default:
        break; // kind 1 and anything else keep the designed layout
    }
    setWindowTitle(Cpt);
    lblCaption->setText(Cpt);
    lblMessage->setText(Msg);
}

void frmMessage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ImageList::paintWindowBackground(p, rect());
    p.setPen(QColor(120, 150, 200));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is shrunk
    // to keep the right and bottom edges inside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawLine(twipsToPixels(150), twipsToPixels(540), width() - twipsToPixels(150), twipsToPixels(540));
}

void frmMessage::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        (cmdAddSel->isVisible() ? cmdAddSel : imgOK)->click();
        return;
    default:
        // Escape goes on to QDialog, which calls reject, and the override below records Cancel.
        QDialog::keyPressEvent(e);
    }
}

void frmMessage::reject()
{
    // Escape or the window being closed: Cancel.
    G.flgMessageNo = 1;
    // The flag is set first because the base call ends the modal loop.
    QDialog::reject();
}

void Message(const QString &title, const QString &text, int kind)
{
    G.flgMessageNo = 1;
    frmMessage dlg(nullptr);
    dlg.ShowMessage(title, text, kind);
    platform::execModal(&dlg);
}

QString AddPlusSign(const QString &text)
{
    QString s = text;
    return s.replace(' ', '+');
}

QString firstLines(const QStringList &lines)
{
    constexpr int Shown = 10;
    QString s;
    // Every line, the first included, starts with a line break, so the result can follow a heading
    // directly. Twelve lines give ten and "and 2 more", exactly ten give no tail, and an empty
    // list gives an empty string.
    for (int i = 0; i < lines.size() && i < Shown; ++i)
        s += QLatin1Char('\n') + lines[i];
    if (lines.size() > Shown)
        s += QStringLiteral("\nand ") + QString::number(lines.size() - Shown) + QStringLiteral(" more");
    return s;
}
