/*
 * Modal picker that turns ticked boxes into the skip flags in G, which frmID3::Command1_Click has
 * copied for its run. One table ties each check box to its flag, and building the dialog, ticking
 * all and storing the choices go through it. The constructor zeroes the flags, Update sets those
 * of unticked boxes, and Cancel raises a separate flag that the caller tests and resets once the
 * dialog has closed.
 */
#include "tageditor/frmUpdateAll.h"
#include "core/Globals.h"
#include "queue/WindowLook.h"
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {
using queuelook::twips;

// The box is a pointer to member, so a row needs a dialog to reach its widget, while the flag
// points straight into G and a write through it is seen at once outside the dialog.
struct Box {
    QCheckBox *frmUpdateAll::*box;
    int16_t *flag;
    const char *name, *caption;
};

// Row order is also the order on screen, from top to bottom.
std::array<Box, 11> boxTable()
{
    return {{
        {&frmUpdateAll::chkTrack, &G.flgSkipTrack, "chkTrack", "Track"},
        {&frmUpdateAll::chkYear, &G.flgSkipYear, "chkYear", "Year"},
        {&frmUpdateAll::chkAlbum, &G.flgSkipAlbum, "chkAlbum", "Album"},
        {&frmUpdateAll::chkArtist, &G.flgSkipArtist, "chkArtist", "Artist"},
        {&frmUpdateAll::chkComment, &G.flgSkipComment, "chkComment", "Comment"},
        {&frmUpdateAll::chkGenre, &G.flgSkipGenre, "chkGenre", "Genre"},
        {&frmUpdateAll::chkOrigArtist, &G.flgSkipOrigArtist, "chkOrigArtist", "Orig Artist"},
        {&frmUpdateAll::chkEncodedBy, &G.flgSkipEncodedBy, "chkEncodedBy", "Encoded By"},
        {&frmUpdateAll::chkCopyright, &G.flgSkipCopyright, "chkCopyright", "Copyright"},
        {&frmUpdateAll::chkComposer, &G.flgSkipComposer, "chkComposer", "Composer"},
        {&frmUpdateAll::chkCoverImage, &G.flgSkipCovers, "chkCoverImage", "Cover Images"},
    }};
}
} // namespace

frmUpdateAll::frmUpdateAll(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUpdateAll"));
    setWindowTitle(QStringLiteral(" Update All"));
    // No close box: the dialog ends through its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(twips(0, 0, 3300, 5640).size());
    setStyleSheet(QStringLiteral("frmUpdateAll, QCheckBox { background: #e0e0e0; color: black; }"
                                 "QLabel { color: #000080; font-weight: bold; }"));

    auto *heading = new QLabel(QStringLiteral("Select fields to be updated"), this);
    heading->setAlignment(Qt::AlignCenter);
    heading->setGeometry(twips(120, 120, 3060, 300));
    auto button = [this](const QString &text, const QRect &r, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // In a QDialog push buttons are auto-default, so Enter could otherwise press one while the
        // user is still ticking boxes.
        b->setAutoDefault(false);
        b->setGeometry(r);
        return b;
    };
    cmdSelectAll = button(QStringLiteral("Select All"), twips(780, 480, 1740, 360), "cmdSelectAll");
    int top = 960;
    for (const Box &b : boxTable()) {
        auto *box = new QCheckBox(QLatin1String(b.caption), this);
        box->setObjectName(QLatin1String(b.name));
        box->setGeometry(twips(780, top, 2200, 300));
        this->*b.box = box;
        // Eleven rows of 345 take top from 960 to 4755, so the lower buttons start at 4875 and end
        // at 5295, inside the height of 5640. Another row needs that height checked again.
        top += 345;
    }
    cmdUpdate = button(QStringLiteral("Update"), twips(240, top + 120, 1320, 420), "cmdUpdate");
    cmdCancel = button(QStringLiteral("Cancel"), twips(1740, top + 120, 1320, 420), "cmdCancel");
    connect(cmdSelectAll, &QPushButton::clicked, this, &frmUpdateAll::cmdSelectAll_Click);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmUpdateAll::cmdUpdate_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmUpdateAll::cmdCancel_Click);

    // Opening: every field is written unless the picker says otherwise.
    for (const Box &b : boxTable())
        *b.flag = 0;
}

std::array<QCheckBox *, 11> frmUpdateAll::boxes() const
{
    std::array<QCheckBox *, 11> out{};
    const auto table = boxTable();
    for (size_t i = 0; i < table.size(); ++i)
        out[i] = this->*table[i].box;
    return out;
}

void frmUpdateAll::cmdSelectAll_Click()
{
    for (QCheckBox *box : boxes())
        box->setChecked(true);
}

void frmUpdateAll::cmdUpdate_Click()
{
    // Flags are only raised here, relying on the constructor's zeros: with just Year ticked,
    // flgSkipYear stays 0 and the other ten become 1. Boxes start unticked, so Update pressed
    // straight away skips every field.
    for (const Box &b : boxTable())
        if (!(this->*b.box)->isChecked())
            *b.flag = 1;
    accept();
}

void frmUpdateAll::cmdCancel_Click() { reject(); }

// Overridden so that closing by QDialog's own reject path also raises the cancel flag; without it
// the caller would go on to its question.
void frmUpdateAll::reject()
{
    G.flgUpdateAllCancel = 1;
    QDialog::reject();
}

// Escape would close the dialog without either answer.
void frmUpdateAll::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape)
        e->ignore();
    else
        QDialog::keyPressEvent(e);
}
