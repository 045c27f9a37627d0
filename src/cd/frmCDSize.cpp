/*
 * Asks for the disc size and gives the figures that belong to it. One table holds the sizes, and
 * both the static lookups and the captions of the three options read it. A click on an option
 * takes effect at once through choose(), which stores the size and calls onChoose; the OK button
 * only closes the window.
 */
#include "cd/frmCDSize.h"
#include "queue/WindowLook.h"
#include "widgets/PictureButton.h"
#include <QPainter>
#include <QRadioButton>

using queuelook::twips;

namespace {
struct Size {
    int megabytes;
    double capacity; // one MiB below the caption: 649, 699, 799 MiB
    int minutes;     // the same disc written as an audio CD
};
// The constructor pairs these rows by position with the three options, so their order has to stay
// 650, 700, 800.
constexpr Size kSizes[] = {{650, 680525824.0, 74}, {700, 732954624.0, 80}, {800, 837812224.0, 90}};
} // namespace

// Minutes times 60 seconds times 75 sectors: 650 gives 74 * 60 * 75 = 333000. A size not in the
// table gives 0.
qint64 frmCDSize::audioSectorsOf(int megabytes)
{
    for (const Size &s : kSizes)
        if (s.megabytes == megabytes)
            return qint64(s.minutes) * 60 * 75;
    return 0;
}

double frmCDSize::capacityOf(int megabytes)
{
    for (const Size &s : kSizes)
        if (s.megabytes == megabytes)
            return s.capacity;
    return 0;
}

frmCDSize::frmCDSize(int megabytes, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_megabytes(megabytes)
{
    setObjectName("frmCDSize");
    setWindowTitle(tr("CD Size"));
    setFixedSize(twips(0, 0, 3660, 1785).size());
    queuelook::apply(this);
    Label1 = queuelook::label(this, tr("Select CD Size"), twips(120, 150, 3420, 255), true);
    Label1->setAlignment(Qt::AlignCenter);
    // Addresses of the members, in table order, so that one loop can create the buttons and fill
    // in the pointers.
    QRadioButton **options[] = {&opt650, &opt700, &opt800};
    for (int i = 0; i < 3; ++i) {
        auto *o = new QRadioButton(tr("%1 MB").arg(kSizes[i].megabytes), this);
        o->setGeometry(twips(240 + i * 1140, 570, 1080, 300));
        QPalette pal = o->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::Text, QColor(8, 31, 71));
        o->setPalette(pal);
        *options[i] = o;
    }
    cmdDone = new PictureButton(tr("OK"), this);
    cmdDone->setGeometry(twips(1245, 1110, 1170, 435));
    connect(opt650, &QRadioButton::clicked, this, &frmCDSize::opt650_Click);
    connect(opt700, &QRadioButton::clicked, this, &frmCDSize::opt700_Click);
    connect(opt800, &QRadioButton::clicked, this, &frmCDSize::opt800_Click);
    connect(cmdDone, &PictureButton::clicked, this, &frmCDSize::cmdDone_Click);
    Form_Load();
}

void frmCDSize::Form_Load()
{
    // A button in an exclusive group cannot be unchecked while it is the checked one, so
    // exclusivity is lifted for the moment of clearing.
    for (QRadioButton *o : {opt650, opt700, opt800})
        o->setAutoExclusive(false), o->setChecked(false), o->setAutoExclusive(true);
    // setChecked does not emit clicked, so preselecting the size in use does not call onChoose.
    if (m_megabytes == 650)
        opt650->setChecked(true);
    else if (m_megabytes == 700)
        opt700->setChecked(true);
    else if (m_megabytes == 800)
        opt800->setChecked(true);
}

void frmCDSize::choose(int megabytes)
{
    m_megabytes = megabytes;
    if (onChoose)
        onChoose(megabytes);
}

void frmCDSize::opt650_Click() { choose(650); }
void frmCDSize::opt700_Click() { choose(700); }
void frmCDSize::opt800_Click() { choose(800); }

void frmCDSize::cmdDone_Click() { done(QDialog::Accepted); }

void frmCDSize::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    queuelook::paintFace(p, rect());
}
