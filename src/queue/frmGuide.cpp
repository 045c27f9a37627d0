/*
 * Runs a five-step dialog whose position is held in G.GuideStep. Update is the common way to show
 * a step: it adds one and then draws, so callers leave the number one short of the step they want.
 * DoIt opens the window that belongs to the current step through a replaceable opener, then moves
 * on or accepts the dialog. The choices end up in G and in the queue rather than in members here,
 * and the caller finds them there.
 */
#include "queue/frmGuide.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "queue/ConversionQueue.h"
#include "queue/WindowLook.h"
#include "queue/frmFilters.h"
#include "queue/frmOutput.h"
#include "queue/frmSelectFiles.h"
#include "queue/frmSetDir.h"
#include "widgets/PictureButton.h"
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>

using queuelook::twips;

frmGuide::frmGuide(ConversionQueue *queue, WizardHooks hooks, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_queue(queue),
      m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("frmGuide"));
    setWindowTitle(QStringLiteral("Wizard"));
    queuelook::apply(this);
    setFixedSize(twips(0, 0, 6600, 3540).size());

    label1 = queuelook::label(this, QString(), twips(120, 120, 6360, 1080));
    label1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label1->setAlignment(Qt::AlignCenter);
    label1->setMargin(6);
    lblStep = queuelook::label(this, QString(), twips(120, 1290, 6360, 300), true);
    lblStep->setAlignment(Qt::AlignCenter);
    const char *choices[2] = {"Convert to same folders as original audio files", "Create Mirror Folders"};
    for (int i = 0; i < 2; ++i) {
        imgOutputTo[i] = new QLabel(this);
        imgOutputTo[i]->setGeometry(twips(360, 1710 + i * 390, 330, 330));
        imgOutputTo[i]->setAlignment(Qt::AlignCenter);
        imgOutputTo[i]->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so the picture and its caption both send their mouse
        // events through eventFilter.
        imgOutputTo[i]->installEventFilter(this);
        lblOutputTo[i] = queuelook::label(this, QString::fromLatin1(choices[i]), twips(780, 1710 + i * 390, 5700, 330));
        lblOutputTo[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        lblOutputTo[i]->setCursor(Qt::PointingHandCursor);
        lblOutputTo[i]->installEventFilter(this);
    }
    auto button = [this](const QString &caption, const QString &tip, const QRect &r) {
        auto *b = new PictureButton(caption, this);
        b->setToolTip(tip);
        b->setGeometry(r);
        return b;
    };
    Image1 = button(QStringLiteral("Stop"), QStringLiteral(" Stop "), twips(120, 2940, 1100, 450));
    Image4 = button(QStringLiteral("Back"), QStringLiteral(" Back "), twips(1340, 2940, 1100, 450));
    Image2 = button(QStringLiteral("Next"), QStringLiteral(" Next "), twips(2560, 2940, 1100, 450));
    Image3 = button(QStringLiteral("Do it"), QStringLiteral(" Do it "), twips(5380, 2940, 1100, 450));
    Label2 = queuelook::label(this, QStringLiteral("Do it >"), twips(4480, 2550, 2000, 300), true);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->installEventFilter(this);

    connect(Image1, &PictureButton::clicked, this, &frmGuide::Stop);
    connect(Image2, &PictureButton::clicked, this, &frmGuide::Next);
    connect(Image3, &PictureButton::clicked, this, &frmGuide::DoIt);
    connect(Image4, &PictureButton::clicked, this, &frmGuide::Back);
    // Return goes on to the next step, as Next does.
    Image2->makeDefault();

    // The step windows are built on each call and destroyed when the opener returns, so they must
    // load their state from G or the hooks every time.
    openSetDir = [this] {
        frmSetDir dlg(this);
        return platform::execModal(&dlg);
    };
    openOutput = [this] {
        frmOutput dlg(m_hooks, this);
        return platform::execModal(&dlg);
    };
    openFilters = [this] {
        frmFilters dlg(this);
        return platform::execModal(&dlg);
    };
    // The picker is obtained from the queue instead of being built here, so it is not destroyed
    // when this call ends.
    openSelectFiles = [this] { return platform::execModal(m_queue->picker()); };

    // Opening.
    G.GuideStep = 0;
    drawOutputChoices();
    G.flgFromGuide = 1;
    // Update adds one, so the 0 set above is shown as step 1.
    Update();
}

frmGuide::~frmGuide() = default;

QString frmGuide::stepText(int step, int rows)
{
    switch (step) {
    case 1:
        return QStringLiteral("Select or create a folder to store the converted files or ..");
    case 2:
        return QStringLiteral("Select the output format. All files in the conversion queue will be converted to this format.");
    case 3:
        return QStringLiteral("Select the file types you wish to convert. You can change these options at any time "
                              "from the 'Select Files' window.");
    case 4:
        if (G.flgFromCD)
            return QStringLiteral("Selection is CD to ") + G.FormatName + QStringLiteral(" format.");
        return QStringLiteral("Select files into the conversion queue. When you select a folder, files of the type "
                              "you wish to convert will show in the Files Found list.");
    case 5:
        // Next can reach step 5 with CD chosen; the CD sentence is used again because the queue's
        // row count does not describe a CD.
        if (G.flgFromCD)
            return stepText(4, rows);
        return QStringLiteral("You have ") + QString::number(rows) + QStringLiteral("  files to be converted to the ") +
               G.FormatName + QStringLiteral(" format.");
    default:
        return {};
    }
}

void frmGuide::showOutputChoices(bool on)
{
    for (int i = 0; i < 2; ++i) {
        imgOutputTo[i]->setVisible(on);
        lblOutputTo[i]->setVisible(on);
    }
}

void frmGuide::Update()
{
    // Hiding first means that leaving step 1 by any route clears the choices; they are shown again
    // only when the new step is 1.
    showOutputChoices(false);
    G.GuideStep = int16_t(G.GuideStep + 1);
    // Without a queue the row count is taken as 0.
    if (G.GuideStep >= 1 && G.GuideStep <= 5)
        label1->setText(stepText(G.GuideStep, m_queue ? m_queue->count() : 0));
    if (G.GuideStep == 1)
        showOutputChoices(true);
    lblStep->setText(QStringLiteral("Step ") + QString::number(G.GuideStep) + QStringLiteral(" of 5"));
}

void frmGuide::drawOutputChoices()
{
    // The state is read back from G on each call, because switching one choice in DoSaveType may
    // also alter the other.
    const bool on[2] = {G.flgSameFolder == 1, G.flgMirror == 1};
    for (int i = 0; i < 2; ++i) {
        const QPixmap &pic = on[i] ? m_hooks.imgTick : m_hooks.imgCross;
        // A null picture from the hooks is replaced by a drawn mark, 18 pixels a side.
        imgOutputTo[i]->setPixmap(!pic.isNull() ? pic : queuelook::markPixmap(18, on[i]));
        imgOutputTo[i]->setProperty("ticked", on[i]);
    }
}

void frmGuide::OutputToClick(int index)
{
    if (m_hooks.DoSaveType)
        m_hooks.DoSaveType(index);
    drawOutputChoices();
}

void frmGuide::DoIt()
{
    switch (G.GuideStep) {
    case 1:
        // With same folders chosen there is no target folder to pick, so a message takes the place
        // of the chooser.
        if (G.flgSameFolder == 1)
            platform::messageBox(this, QMessageBox::Information, QStringLiteral("Wizard"),
                                 QStringLiteral("Converted files will be placed in the same folders as original files"));
        else if (openSetDir)
            openSetDir();
        // The opener's result is not looked at, so cancelling the chooser also moves on to step 2.
        Update();
        break;
    case 2:
        if (openOutput)
            openOutput();
        Update();
        break;
    case 3:
        if (openFilters)
            openFilters();
        Update();
        break;
    case 4:
        // A CD needs no files picked, so the wizard is accepted here without reaching step 5.
        // Accepting leaves flgFromCD set, which is how the caller learns to rip.
        if (G.flgFromCD) {
            accept();
            return;
        }
        if (openSelectFiles)
            openSelectFiles();
        // This must follow the picker: Update reads the queue's count for the step 5 text, and an
        // earlier call would show the old number.
        Update();
        repaint();
        if (m_queue) {
            // An empty queue has no row 0 to select.
            if (m_queue->count() > 0)
                m_queue->selectItem(0);
            if (m_queue->onUpdateID)
                m_queue->onUpdateID();
        }
        break;
    case 5:
        accept();
        break;
    default:
        break;
    }
}

void frmGuide::Next()
{
    // Step 5 is the last, so Next stays there: 4 plus the one that Update adds is 5 again, with
    // the text rebuilt.
    if (G.GuideStep == 5)
        G.GuideStep = 4;
    Update();
}

void frmGuide::Back()
{
    // Two are taken off because Update adds one: from step 3 this gives 1 and then shows 2. From
    // step 1 the result is held at 0, so step 1 is shown again.
    G.GuideStep = int16_t(qMax(0, G.GuideStep - 2));
    Update();
}

void frmGuide::Stop()
{
    G.flgFromCD = 0;
    // Unlike reject, Stop also empties the queue. It ends through done, so the reject override
    // does not run.
    if (m_queue)
        m_queue->ClearAll();
    G.flgFromGuide = 0;
    done(QDialog::Rejected);
}

void frmGuide::reject()
{
    // Escape and the close button give up like Stop, but the queue the user
    // built stays; the caller converts only after Do it.
    G.flgFromCD = 0;
    G.flgFromGuide = 0;
    QDialog::reject();
}

bool frmGuide::eventFilter(QObject *o, QEvent *e)
{
    // The type is tested before the cast, which is valid only for a mouse event.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        for (int i = 0; i < 2; ++i)
            if (o == imgOutputTo[i] || o == lblOutputTo[i]) {
                OutputToClick(i);
                // Returning true ends the event here, so the label does not handle the release as
                // well.
                return true;
            }
        if (o == Label2) {
            DoIt();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void frmGuide::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    queuelook::paintFace(p, rect());
}
