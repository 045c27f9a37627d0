/*
 * Asks a yes/no question in a small fixed window and leaves the answer in the global
 * G.flgStartGuide as well as in the dialog result. Mouse clicks and the keys answered here all end
 * in cmdYes_Click or reject(), so flag and result agree: 1 with accept, 0 with reject.
 */
#include "queue/frmStartup.h"
#include "core/Globals.h"
#include "queue/WindowLook.h"
#include "widgets/PictureButton.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>

using queuelook::twips;

frmStartup::frmStartup(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmStartup"));
    setWindowTitle(QStringLiteral("Wizard"));
    queuelook::apply(this);
    setFixedSize(twips(0, 0, 4050, 1665).size());
    Label1 = queuelook::label(this, QStringLiteral("First time use"), twips(840, 90, 3100, 270), true);
    Label2 = queuelook::label(this, QStringLiteral("Would you like to use the conversion Wizard guide?"),
                              twips(840, 400, 3100, 500));
    auto *picture = queuelook::label(this, QString(), twips(120, 120, 600, 600));
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    cmdYes = new PictureButton(QStringLiteral("Yes"), this);
    cmdYes->setGeometry(twips(840, 1020, 1400, 420));
    cmdLater = new PictureButton(QStringLiteral("Later"), this);
    cmdLater->setGeometry(twips(2460, 1020, 1400, 420));
    // The signal is the one way into the Yes path, for the mouse and for keyPressEvent alike.
    connect(cmdYes, &PictureButton::clicked, this, &frmStartup::cmdYes_Click);
    connect(cmdLater, &PictureButton::clicked, this, &frmStartup::cmdLater_Click);
}

void frmStartup::cmdYes_Click()
{
    G.flgStartGuide = 1;
    accept();
}

void frmStartup::cmdLater_Click()
{
    G.flgStartGuide = 0;
    reject();
}

void frmStartup::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        // Clicking the button instead of calling accept() makes the key run cmdYes_Click, which
        // sets the flag first.
        cmdYes->click();
        return;
    }
    // Other keys need the base class: it turns Escape into a call of the virtual reject() below.
    QDialog::keyPressEvent(e);
}

void frmStartup::reject()
{
    // No close button: the answer is Later.
    G.flgStartGuide = 0;
    // The qualified call matters; a plain reject() would call this override again without end.
    QDialog::reject();
}

void frmStartup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    queuelook::paintFace(p, rect());
}
