/*
 * Lays out 25 labelled boxes in one column with a row of six buttons below, and moves their texts
 * to and from three stores. G.MoreInfo takes what Done confirms, G.MoreInfoSaved the last set
 * worth recovering, and the static MoreInfoCopy what Copy took. One index ties label, box and
 * store slot together, so a new field must take the same position in each. Slot 0, the track
 * count, is treated apart from the rest in several methods.
 */
#include "cd/frmMoreInfo.h"
#include "cd/frmRipCD.h"
#include "core/Globals.h"
#include "queue/WindowLook.h"
#include "widgets/PictureButton.h"

#include <QLabel>
#include <QLineEdit>

using queuelook::twips;

// Static, so texts copied in one window can be pasted in a later one.
std::array<QString, frmMoreInfo::Fields> frmMoreInfo::MoreInfoCopy;

const std::array<QString, frmMoreInfo::Fields> &frmMoreInfo::labels()
{
    static const std::array<QString, Fields> names = {
        QStringLiteral("Number of tracks"),        QStringLiteral("Composer"),
        QStringLiteral("Band / Orchestra"),        QStringLiteral("Conductor"),
        QStringLiteral("Interpreted by.."),        QStringLiteral("Lyricist"),
        QStringLiteral("Original Artist"),         QStringLiteral("Original Album"),
        QStringLiteral("Original File Name"),      QStringLiteral("Original Lyricist"),
        QStringLiteral("Original Release Year"),   QStringLiteral("Copyright"),
        QStringLiteral("Publisher"),               QStringLiteral("Net Radio Station"),
        QStringLiteral("Net Radio Station Owner"), QStringLiteral("ISCR"),
        QStringLiteral("Languages"),               QStringLiteral("Commercial Info URL"),
        QStringLiteral("Copyright URL"),           QStringLiteral("Audio URL"),
        QStringLiteral("Artist URL"),              QStringLiteral("Audio Source URL"),
        QStringLiteral("Net Radio Station URL"),   QStringLiteral("Publisher URL"),
        QStringLiteral("Encoded by.."),
    };
    return names;
}

frmMoreInfo::frmMoreInfo(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmMoreInfo"));
    setWindowTitle(QStringLiteral("More Info MP3 ID3V2"));
    setFixedSize(twips(0, 0, 11280, 10230).size());
    queuelook::applyGrey(this);

    constexpr int Top = 90, Pitch = 375, Height = 300, BoxLeft = 3600;
    // Row i stands at 90 + i * 375 twips, so the last one, i = 24, begins at 9090 and ends at
    // 9390. The buttons follow at 90 + 25 * 375 + 150 = 9615 and end at 10035, inside the window's
    // 10230.
    for (int i = 0; i < Fields; ++i) {
        const int y = Top + i * Pitch;
        auto *l = new QLabel(labels()[size_t(i)], this);
        l->setGeometry(twips(120, y, BoxLeft - 240, Height));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblMoreInfo[size_t(i)] = l;
        auto *box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("txtMoreInfo%1").arg(i));
        if (i == 0) {
            box->setGeometry(twips(BoxLeft, y, 1200, Height));
            box->setAlignment(Qt::AlignCenter);
        } else {
            // The light yellow strip lies in a sunken frame.
            box->setGeometry(twips(BoxLeft, y, 7440, Height));
            box->setFrame(false);
            box->setStyleSheet(QStringLiteral("QLineEdit { background: #ffffc0; color: black; border: 1px solid #a0a0a0;"
                                              " border-top-color: #808080; border-left-color: #808080;"
                                              " padding-left: 3px; }"));
        }
        txtMoreInfo[size_t(i)] = box;
    }

    // Captions and member pointers are matched by position, so both lists must keep the same
    // order. The loop stores each new button through the pointer's address.
    const QString captions[] = {tr("Done"), tr("Cancel"), tr("Copy"), tr("Paste"), tr("Recover Last"), tr("Clear")};
    PictureButton **places[] = {&cmdDone, &SSCommand1, &cmdCopy, &cmdPaste, &cmdRecover, &SSCommand4};
    const int buttonTop = Top + Fields * Pitch + 150;
    for (int i = 0; i < 6; ++i) {
        auto *b = new PictureButton(captions[i], this);
        b->setGeometry(twips(660 + i * 1680, buttonTop, 1560, 420));
        *places[i] = b;
    }
    connect(cmdDone, &PictureButton::clicked, this, &frmMoreInfo::cmdDone_Click);
    connect(SSCommand1, &PictureButton::clicked, this, &frmMoreInfo::SSCommand1_Click);
    connect(cmdCopy, &PictureButton::clicked, this, &frmMoreInfo::cmdCopy_Click);
    connect(cmdPaste, &PictureButton::clicked, this, &frmMoreInfo::cmdPaste_Click);
    connect(cmdRecover, &PictureButton::clicked, this, &frmMoreInfo::cmdRecover_Click);
    connect(SSCommand4, &PictureButton::clicked, this, &frmMoreInfo::SSCommand4_Click);

    // Without an open CD window there is nothing to count and the box shows 0.
    const frmRipCD *cd = frmRipCD::current();
    txtMoreInfo[0]->setText(QString::number(cd ? cd->rowCount() : 0));
}

void frmMoreInfo::cmdDone_Click()
{
    // Box 0 is left out of the test because the constructor always puts a number there; counting
    // it would let an otherwise empty form overwrite the texts that Recover Last brings back.
    bool filled = false;
    for (int i = 1; i < Fields; ++i)
        filled = filled || !txtMoreInfo[size_t(i)]->text().isEmpty();
    for (int i = 0; i < Fields; ++i) {
        if (filled)
            G.MoreInfoSaved[size_t(i)] = txtMoreInfo[size_t(i)]->text();
        G.MoreInfo[size_t(i)] = txtMoreInfo[size_t(i)]->text();
    }
    accept();
}

void frmMoreInfo::SSCommand1_Click()
{
    // Only this button empties the store. The close box goes to reject() directly and so leaves
    // G.MoreInfo alone.
    G.MoreInfo.fill(QString());
    reject();
}

void frmMoreInfo::cmdCopy_Click()
{
    for (int i = 0; i < Fields; ++i)
        MoreInfoCopy[size_t(i)] = txtMoreInfo[size_t(i)]->text();
}

void frmMoreInfo::cmdPaste_Click()
{
    // Box 0 is pasted as well, unlike in Recover Last. Before the first Copy the buffer holds
    // empty strings, so pasting empties the boxes.
    for (int i = 0; i < Fields; ++i)
        txtMoreInfo[size_t(i)]->setText(MoreInfoCopy[size_t(i)]);
}

void frmMoreInfo::cmdRecover_Click()
{
    // The track count stays the present disc's.
    for (int i = 1; i < Fields; ++i)
        txtMoreInfo[size_t(i)]->setText(G.MoreInfoSaved[size_t(i)]);
}

void frmMoreInfo::SSCommand4_Click()
{
    for (QLineEdit *box : txtMoreInfo)
        box->clear();
}
