// The main window's CD burning: the burner panel and the burning indicator,
// audio CDs made from the queue through the conversion batch, data CDs of the
// queue's files, the burner drive and the disc size.
#include "main/frmDialog.h"

#include "burner/AudioBurner.h"
#include "burner/DataBurner.h"
#include "cd/frmCDDrive.h"
#include "cd/frmCDSize.h"
#include "cd/frmMakeCDInfo.h"
#include "convert/ConversionBatch.h"
#include "convert/OutputFormats.h"
#include "core/Globals.h"
#include "core/ImageList.h"
#include "core/frmMessage.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Worker.h"
#include "queue/ConversionQueue.h"
#include "widgets/PictureButton.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <functional>

namespace {

// Sizes are given in twips at 15 to the pixel and rounded to the nearest pixel: 6555 twips give
// 437.
int px(double twips) { return qRound(twips / 15.0); }
// Position and size are rounded separately, so a right or bottom edge can land a pixel away from
// px(l + w) or px(t + h).
QRect tw(double l, double t, double w, double h) { return {px(l), px(t), px(w), px(h)}; }

const QString kBurnCD = QStringLiteral("Burn CD");
const QString kCDCreator = QStringLiteral("CD Creator");

QMessageBox::StandardButton box(QWidget *w, QMessageBox::Icon icon, const QString &title, const QString &text,
                                QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    return platform::messageBox(w, icon, title, text, buttons);
}

// The burner's reason on a line of its own after the message.
QString withReason(const QString &text, const QString &reason)
{
    return reason.isEmpty() ? text : text + QStringLiteral("\n\n") + reason;
}

// StartBurn empties and creates this folder, CompleteCDBurning reads its tracks, and the handlers
// that end an audio burn delete them. They must agree on the path, so they get it from here.
QString tempCDFolder() { return platform::joinPath(G.AppPath, QStringLiteral("TempCD")); }

// A transparent picture of the given size, drawn by paint.
QPixmap drawn(QSize size, const std::function<void(QPainter &, qreal w, qreal h)> &paint)
{
    QPixmap pm(size);
    // A new pixmap's content is undefined, so it has to be filled before the painter draws on it;
    // otherwise the parts left unpainted would show garbage.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, size.width(), size.height());
    return pm;
}

// One frame of the turning disc: the disc with its sheen turned a third further.
QPixmap turningDisc(QSize size, int frame)
{
    return drawn(size, [frame](QPainter &p, qreal w, qreal h) {
        const QPointF c(w / 2.0, h / 2.0);
        const qreal r = qMin(w, h) / 2.0 - 1;
        ImageList::paintDisc(p, c, r, QColor(8, 31, 71));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 150));
        // Qt counts pie angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Frame 0 starts the 35 degree wedge at 90 degrees and frame 1 at -30, so the sheen moves
        // clockwise and a fourth frame would equal the first.
        p.drawPie(QRectF(c.x() - r * 0.85, c.y() - r * 0.85, r * 1.7, r * 1.7), (90 - frame * 120) * 16, 35 * 16);
        p.setBrush(QColor(8, 31, 71));
        // Painted after the wedge, so that the dark hub covers the point where its sides meet.
        p.drawEllipse(c, r * 0.22, r * 0.22);
    });
}

// The panel's pictures: a drive with a disc in it, and a flame.
QPixmap drivePicture(QSize size)
{
    return drawn(size, [](QPainter &p, qreal w, qreal h) {
        QLinearGradient g(0, h * 0.55, 0, h);
        g.setColorAt(0, QColor(70, 98, 150));
        g.setColorAt(1, QColor(28, 48, 90));
        p.setPen(QPen(QColor(120, 160, 220), 1));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(w * 0.04, h * 0.62, w * 0.92, h * 0.3), 4, 4);
        p.setPen(QPen(QColor(20, 34, 64), 2));
        p.drawLine(QPointF(w * 0.12, h * 0.77), QPointF(w * 0.62, h * 0.77));
        p.setBrush(QColor(110, 230, 120));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(w * 0.84, h * 0.77), 3, 3);
        // The disc comes last because it reaches below the top edge of the case: at 108 by 72
        // pixels it ends near y = 50, while the case begins near y = 45.
        ImageList::paintDisc(p, QPointF(w * 0.5, h * 0.36), qMin(w, h) * 0.33, QColor(12, 42, 92));
    });
}

QPixmap flamePicture(QSize size)
{
    return drawn(size, [](QPainter &p, qreal w, qreal h) {
        // The scale moves the tip and the width but leaves the base at 98% of the height. At 1.0
        // the tip is 5% from the top, at 0.55 about 48%, so the smaller flame stands inside the
        // larger one and has to be filled after it.
        auto flame = [&](qreal scale, const QColor &top, const QColor &bottom) {
            QPainterPath path;
            path.moveTo(w * 0.5, h * (1 - 0.95 * scale));
            path.cubicTo(w * (0.5 + 0.45 * scale), h * (1 - 0.55 * scale), w * (0.5 + 0.4 * scale), h * 0.98,
                         w * 0.5, h * 0.98);
            path.cubicTo(w * (0.5 - 0.4 * scale), h * 0.98, w * (0.5 - 0.45 * scale), h * (1 - 0.55 * scale),
                         w * 0.5, h * (1 - 0.95 * scale));
            QLinearGradient g(0, 0, 0, h);
            g.setColorAt(0, top);
            g.setColorAt(1, bottom);
            p.fillPath(path, g);
        };
        flame(1.0, QColor(255, 170, 40), QColor(220, 60, 20));
        flame(0.55, QColor(255, 240, 140), QColor(255, 170, 40));
    });
}

// The WAV files of an audio CD in queue order: each name starts with its row number.
QStringList tracksInQueueOrder(const QString &folder)
{
    // Name filters ignore case unless told otherwise, so files ending in .WAV are found too. A
    // folder that does not exist gives an empty list.
    QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.wav")}, QDir::Files);
    auto rowOf = [](const QFileInfo &f) {
        bool ok = false;
        // The text before the first space is read as a number: "12 Song.wav" gives 12. A name with
        // no such number gets INT_MAX and goes behind the numbered tracks.
        const int row = f.fileName().section(QLatin1Char(' '), 0, 0).toInt(&ok);
        return ok ? row : INT_MAX;
    };
    // Comparing numbers keeps row 2 ahead of row 10, which a comparison of names would reverse.
    // Files with the same row number, or with none, follow by name.
    std::stable_sort(files.begin(), files.end(), [&](const QFileInfo &a, const QFileInfo &b) {
        return rowOf(a) != rowOf(b) ? rowOf(a) < rowOf(b) : a.fileName() < b.fileName();
    });
    QStringList paths;
    for (const QFileInfo &f : files)
        paths << f.filePath();
    return paths;
}

QRadioButton *sizeOption(QWidget *parent, const QString &caption, const QRect &geometry)
{
    auto *o = new QRadioButton(caption, parent);
    o->setGeometry(geometry);
    QPalette pal = o->palette();
    pal.setColor(QPalette::WindowText, QColor(223, 232, 247));
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, QColor(8, 31, 71));
    o->setPalette(pal);
    return o;
}

QLabel *panelLabel(QWidget *parent, const QString &text, const QRect &geometry, const char *style)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setStyleSheet(QString::fromLatin1(style));
    return l;
}

} // namespace

// ---------------------------------------------------------------------------
// Controls

void frmDialog::buildBurnControls()
{
    const char *plain = "color: #dfe8f7; background: transparent; border: none;";
    // The panel shown while the queue is converted for an audio CD; it covers
    // the whole output area, and its frame is its own, not its labels'.
    PanelCDBurner->setObjectName(QStringLiteral("PanelCDBurner"));
    // The selector finds the panel by its object name, so the name set above and the one in this
    // style have to stay the same.
    PanelCDBurner->setStyleSheet(QStringLiteral("#PanelCDBurner { background: #0c2a5c; border: 1px solid #4a74b8; }"));
    PanelCDBurner->resize(px(6555), PanelCDBurner->height());
    auto *picture = panelLabel(PanelCDBurner, QString(), tw(4620, 150, 1620, 1080), plain);
    picture->setPixmap(drivePicture(picture->size()));
    auto *note = panelLabel(PanelCDBurner, tr("CD will be ejected once burning is complete"), tw(150, 780, 4300, 240),
                            "color: #9fc4ff; background: transparent; border: none; font-style: italic;");
    note->setWordWrap(true);
    auto *frame = new QFrame(PanelCDBurner);
    frame->setGeometry(tw(150, 1095, 6105, 375));
    frame->setObjectName(QStringLiteral("FrameBurnProgress"));
    frame->setStyleSheet(QStringLiteral("#FrameBurnProgress { background: #081c40; border: 1px solid #3d5f99; border-radius: 3px; }"));
    panelLabel(frame, tr("Progress"), tw(90, 60, 900, 255), "color: #9fc4ff; background: transparent; border: none;");
    lblBurnProgress = panelLabel(frame, QString(), tw(1020, 60, 4995, 255), "color: #aef0b4; background: transparent; border: none;");
    lblBurnProgress->setObjectName(QStringLiteral("lblBurnProgress"));
    panelLabel(PanelCDBurner, tr("CD Capacity"), tw(150, 1575, 1245, 255), plain);
    PBCDCap = new QProgressBar(PanelCDBurner);
    PBCDCap->setGeometry(tw(1440, 1590, 2970, 225));
    PBCDCap->setRange(0, int(CDAudioSectors));
    PBCDCap->setValue(0);
    // Needs the bar to exist and CDAudioSectors to be set, since it writes both the value and the
    // "minutes of minutes" text that replaces the bar's usual percentage.
    showCDSectors(0);
    PBCDCap->setStyleSheet(QStringLiteral(
        "QProgressBar { background: #061633; color: white; border: 1px solid #4a74b8; border-radius: 3px; text-align: center; }"
        "QProgressBar::chunk { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #6fb0ff, stop:1 #2f6bc4); }"));
    auto *flame = panelLabel(PanelCDBurner, QString(), tw(5220, 1515, 420, 600), plain);
    flame->setPixmap(flamePicture(flame->size()));
    // Radio buttons with the same parent exclude one another, so these three need no button group.
    opt650 = sizeOption(PanelCDBurner, tr("650 MB"), tw(1440, 1875, 1050, 270));
    opt700 = sizeOption(PanelCDBurner, tr("700 MB"), tw(2655, 1875, 1050, 270));
    opt800 = sizeOption(PanelCDBurner, tr("800 MB"), tw(3870, 1875, 1050, 270));
    // Checking a button in code emits no clicked signal, so setCDSize does not run from here and
    // the capacity fields keep the values they already have.
    opt700->setChecked(true);

    // The burning indicator, on the output area's top line beside its title.
    imgCDSmall = new QLabel(PanelBottom);
    imgCDSmall->setGeometry(tw(2205, 105, 300, 300));
    // The three frames are drawn once here, and tmrCD_Timer merely swaps them.
    for (int i = 0; i < 3; ++i)
        CD[size_t(i)] = turningDisc(imgCDSmall->size(), i);
    imgCDSmall->setPixmap(CD[0]);
    // The text and the percentage share the room up to the Change Format button.
    lblBurningCD = panelLabel(PanelBottom, tr("Preparing CD"), tw(2520, 120, 1605, 270),
                              "color: white; background: transparent; font-weight: bold;");
    lblBurnPcnt = panelLabel(PanelBottom, QString(), tw(4140, 120, 660, 270),
                             "color: #6fb0ff; background: transparent; font-weight: bold;");
    for (QWidget *w : {static_cast<QWidget *>(imgCDSmall), static_cast<QWidget *>(lblBurningCD),
                       static_cast<QWidget *>(lblBurnPcnt)}) {
        w->hide();
        w->raise();
    }
    // At 250 ms a frame the disc turns once in 750 ms. The timer also serves as state: while it
    // runs, AudioBurner1_BurnProgress takes the indicator to be in a waiting phase and switches it
    // to "Burning CD".
    tmrCD = new QTimer(this);
    tmrCD->setInterval(250);
}

void frmDialog::wireBurn()
{
    // The option buttons and the timer connected below are created by buildBurnControls, so that
    // has to run first.
    connect(mnuCreateAudioCD, &QAction::triggered, this, &frmDialog::mnuCreateAudioCD_Click);
    connect(mnuCreateCD, &QAction::triggered, this, &frmDialog::mnuCreateCD_Click);
    connect(mnuCreateCDAll, &QAction::triggered, this, &frmDialog::mnuCreateCDAll_Click);
    connect(mnuCreateCDOf, &QAction::triggered, this, &frmDialog::mnuCreateCDOf_Click);
    connect(mnuCreateCDOtherFormats, &QAction::triggered, this, &frmDialog::mnuCreateCDOtherFormats_Click);
    connect(mnuDataCDSelectedFormat, &QAction::triggered, this, &frmDialog::mnuDataCDSelectedFormat_Click);
    connect(mnuCDDrive, &QAction::triggered, this, &frmDialog::mnuCDDrive_Click);
    connect(opt650, &QRadioButton::clicked, this, &frmDialog::opt650_Click);
    connect(opt700, &QRadioButton::clicked, this, &frmDialog::opt700_Click);
    connect(opt800, &QRadioButton::clicked, this, &frmDialog::opt800_Click);
    // Unlike the clicked signals above, this one also fires when code changes the index, so
    // setBurnerDrive can reach cboCDDrive_Click through it.
    connect(cboCDDrive, &QComboBox::currentIndexChanged, this, &frmDialog::cboCDDrive_Click);
    connect(tmrCD, &QTimer::timeout, this, &frmDialog::tmrCD_Timer);

    connect(AudioBurner1, &CdBurner::BurnProgress, this, &frmDialog::AudioBurner1_BurnProgress);
    connect(AudioBurner1, &CdBurner::BurnDone, this, &frmDialog::AudioBurner1_BurnDone);
    connect(AudioBurner1, &AudioBurner::BurnStarted, this, &frmDialog::AudioBurner1_BurnStarted);
    connect(AudioBurner1, &CdBurner::BurnError, this, &frmDialog::AudioBurner1_BurnError);
    connect(AudioBurner1, &CdBurner::ClosingDisc, this, &frmDialog::AudioBurner1_ClosingDisc);
    connect(DataBurner1, &CdBurner::BurnProgress, this, &frmDialog::DataBurner1_BurnProgress);
    connect(DataBurner1, &CdBurner::BurnDone, this, &frmDialog::DataBurner1_BurnDone);
    connect(DataBurner1, &CdBurner::BurnError, this, &frmDialog::DataBurner1_BurnError);
    connect(DataBurner1, &CdBurner::ClosingDisc, this, &frmDialog::DataBurner1_ClosingDisc);
}

// One drive, one job: why a burn command cannot start now, or empty.
QString frmDialog::burnRefusal(bool audioCD) const
{
    // The first reason that applies is the one shown. BurnStage covers the preparation of an audio
    // CD; CompleteCDBurning sets it back to 0 before the burn begins, and from then on isBurning
    // has to hold other commands off. A running conversion blocks only an audio CD, which needs
    // the converter itself.
    if (AudioBurner1->isBurning() || DataBurner1->isBurning())
        return tr("A CD is being burned. Wait until it is finished.");
    if (G.BurnStage != 0)
        return tr("An audio CD is being prepared. Wait until it has been burned.");
    if (audioCD && G.flgConverting != 0)
        return tr("Not available during conversion");
    return QString();
}

// ---------------------------------------------------------------------------
// Audio CDs

void frmDialog::mnuCreateAudioCD_Click() { mnuCreateCD_Click(); }

void frmDialog::mnuCreateCD_Click()
{
    if (const QString why = burnRefusal(true); !why.isEmpty()) {
        box(this, QMessageBox::Information, kBurnCD, why);
        return;
    }
    queue->LstPosn = 0;
    queue->PlayPosn = 0;
    queue->selectItem(0);
    UpdateID();
    // The bar and the batch's own counts start again from zero together; otherwise the new CD
    // would be measured with the previous one's tracks still counted.
    PBCDCapSectors = 0;
    showCDSectors(0);
    batch->CDBytesAdded = 0;
    batch->CDSectorsAdded = 0;
    StartBurn();
}

void frmDialog::StartBurn()
{
    // CompleteCDBurning takes every WAV file it finds in this folder, so tracks left by an earlier
    // run would end up on the new CD. The menu command has asked burnRefusal before this, so no
    // burn is reading them.
    deleteFiles(tempCDFolder(), QStringLiteral("*.WAV"));
    if (queue->count() == 0) {
        box(this, QMessageBox::Information, kBurnCD, tr("Queue Empty - add audio files to the queue"));
        return;
    }
    const auto okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    // The second question appears only after OK to the first. Cancelling either ends here, before
    // the format, the folder or the panel has been touched.
    if (box(this, QMessageBox::Question, kBurnCD, tr("Create a standard CD from files in the conversion queue?"),
            okCancel) != QMessageBox::Ok ||
        box(this, QMessageBox::Question, kBurnCD, tr("Make sure you have a blank CD in the CD drive"), okCancel) !=
            QMessageBox::Ok) {
        G.BurnStage = 0;
        return;
    }
    // The drive is asked before the queue is converted: a disc it refuses (one
    // that is not blank, an image that holds one) would waste the whole conversion.
    if (const QString why = audioTargetProblem(); !why.isEmpty()) {
        G.BurnStage = 0;
        if (!m_closed)
            box(this, QMessageBox::Warning, kBurnCD, withReason(tr("Can't write to disc"), why));
        return;
    }
    lblBurningCD->setText(tr("Preparing Disc"));
    PanelCDBurner->show();
    PanelCDBurner->raise();
    // With no format ticked the number is 0 and G.OutputFormat is kept instead. This has to be
    // read before SetFormat switches to WAV, because CompleteCDBurning restores the user's choice
    // from it.
    const int ticked = formats->tickedFormatNumber();
    batch->BurnSavedFormat = ticked != 0 ? ticked : G.OutputFormat;
    formats->SetFormat(fmt::WAV);
    platform::makeOwnFolder(tempCDFolder());
    batch->BurnSavedFolder = G.OutputFolder;
    // Set before the batch starts, so that burnRefusal turns away further CD commands from here
    // on, and so that the check after the start can tell whether a preparation is still pending.
    G.BurnStage = 1;
    batch->btnStart_Click();
    // A batch that never ran leaves no audio CD in preparation behind.
    if (G.BurnStage == 1 && !batch->inBatch() && G.flgConverting == 0)
        batch->abandonCD(false);
}

QString frmDialog::audioTargetProblem()
{
    // The address and the sector count are fetched here and copied into the worker's function, so
    // the worker does not touch AudioBurner1. Without a drive the address stays empty.
    const BurnerDrive *drive = AudioBurner1->currentDrive();
    const QString address = drive ? drive->address : QString();
    const int sectors = AudioBurner1->imageDiscSectors();
    // A real drive may take seconds to answer: it is asked on a worker while the
    // window goes on.
    auto why = std::make_shared<QString>();
    // The worker holds its own share of the result string. If the wait ends early because the
    // window is closing, the string still exists should the worker write to it later.
    if (!platform::runAside([why, address, sectors](const platform::Worker &) {
            *why = AudioBurner::targetProblem(address, sectors);
        }, [this] { return m_closed; }))
        return tr("The program is closing");
    // An empty string means that the disc can be used; StartBurn goes on only then.
    return *why;
}

void frmDialog::ShowBurn(int mode)
{
    // Mode 1 replaces the conversion panel with the small indicator. Other modes hide the
    // indicator but leave the panel as it is, which is why AudioBurner1_BurnError hides the panel
    // itself.
    if (mode == 1)
        PanelCDBurner->hide();
    for (QWidget *w : {static_cast<QWidget *>(lblBurningCD), static_cast<QWidget *>(imgCDSmall),
                       static_cast<QWidget *>(lblBurnPcnt)})
        w->setVisible(mode == 1);
}

void frmDialog::CompleteCDBurning()
{
    // The preparation is over and the user's format and folder come back before the burn begins.
    // An error reported later finds BurnStage at 0 and so does not restore them a second time over
    // a newer choice.
    G.BurnStage = 0;
    G.OutputFormat = int16_t(batch->BurnSavedFormat);
    G.OutputFolder = batch->BurnSavedFolder;
    formats->SetFormat(G.OutputFormat);
    // The burner's list is emptied first, so that no track of an earlier CD stays on it; the files
    // are then added in queue order, which becomes the order on the disc.
    AudioBurner1->ClearTracks();
    const QStringList tracks = tracksInQueueOrder(tempCDFolder());
    for (const QString &t : tracks)
        AudioBurner1->AddTrack(t);
    if (tracks.isEmpty()) {
        box(this, QMessageBox::NoIcon, QStringLiteral("Wavelorn"), tr("No files to burn"));
        ShowBurn(0);
        tmrCD->stop();
        return;
    }
    // A nonzero result means that the burner has taken the job. The files must stay, and
    // AudioBurner1_BurnDone or AudioBurner1_BurnError deletes them at the end.
    if (AudioBurner1->BurnAudioCD(false, true, true) != 0)
        return;
    // Tracks no burn will take are not kept until the program ends.
    deleteFiles(tempCDFolder(), QStringLiteral("*.WAV"));
    box(this, QMessageBox::Warning, kBurnCD, withReason(tr("Can't write to disc"), AudioBurner1->LastError()));
    ShowBurn(0);
    tmrCD->stop();
}

void frmDialog::tmrCD_Timer()
{
    imgCDSmall->setPixmap(CD[size_t(CDFrame)]);
    // The frame is shown first and then advanced, running 0, 1, 2, 0, so the index stays within
    // the three pictures.
    CDFrame = (CDFrame + 1) % 3;
}

void frmDialog::showCDSectors(qint64 sectors)
{
    // A count above the disc's capacity is ignored, and the bar, its text and PBCDCapSectors keep
    // their last values. Callers that want a full bar instead have to limit the count themselves,
    // as setCDSize does.
    if (sectors > CDAudioSectors)
        return;
    PBCDCapSectors = sectors;
    PBCDCap->setValue(int(sectors));
    // An audio CD holds 75 sectors a second, 4500 a minute. 10000 sectors give 2 minutes and 133 %
    // 60 = 13 seconds, shown as "2:13"; the seconds are padded to two digits.
    const auto minutes = [](qint64 s) { return QStringLiteral("%1:%2").arg(s / 4500).arg(s / 75 % 60, 2, 10, QChar('0')); };
    PBCDCap->setFormat(tr("%1 of %2 minutes").arg(minutes(sectors), minutes(CDAudioSectors)));
}

void frmDialog::AudioBurner1_BurnProgress(int nDone, int nTotal)
{
    // A running timer means that the disc was still being prepared or closed. The first report
    // stops the turning and changes the text; later reports skip this and update just the
    // percentage.
    if (tmrCD->isActive()) {
        tmrCD->stop();
        imgCDSmall->setPixmap(CD[0]);
        lblBurningCD->setText(tr("Burning CD"));
    }
    // A total of zero would make the division below meaningless, so the percentage stays as it
    // was.
    if (nTotal == 0)
        return;
    // 150 of 600 gives 150 / 6 = 25, shown as "25%"; 30 of 600 gives 5, padded to "05%" so that
    // the text keeps its width.
    const float percent = float(nDone) / (float(nTotal) / 100.0f);
    lblBurnPcnt->setText(QString::number(qRound(percent)).rightJustified(2, QLatin1Char('0')) + QLatin1Char('%'));
}

void frmDialog::AudioBurner1_ClosingDisc(const QString &)
{
    // The last percentage would look like a stalled burn while the disc is closed, so the turning
    // disc takes its place.
    lblBurnPcnt->clear();
    tmrCD->start();
    lblBurningCD->setText(tr("Closing Disc"));
}

void frmDialog::AudioBurner1_BurnStarted()
{
    // The percentage label is left alone, so progress can go on showing as a number. With the
    // timer stopped, AudioBurner1_BurnProgress does not touch the hidden text and picture.
    imgCDSmall->hide();
    lblBurningCD->clear();
    lblBurningCD->hide();
    tmrCD->stop();
}

void frmDialog::burnEnded()
{
    ShowBurn(0);
    // Data CDs end here too. Ejecting through AudioBurner1 suits both because the drive choices in
    // this class are passed to both burners.
    AudioBurner1->EjectDisc();
    tmrCD->stop();
}

void frmDialog::AudioBurner1_BurnDone()
{
    burnEnded();
    // Deleted before the message, which waits for the user; the finished burn has no more use for
    // the tracks.
    deleteFiles(tempCDFolder(), QStringLiteral("*.WAV"));
    // Nothing ejects an image drive: without a word the user cannot tell it finished.
    box(this, QMessageBox::Information, kCDCreator, tr("The audio CD has been written."));
}

void frmDialog::AudioBurner1_BurnError(const QString &reason)
{
    // Nothing burns these tracks again: the next audio CD converts its queue anew.
    deleteFiles(tempCDFolder(), QStringLiteral("*.WAV"));
    box(this, QMessageBox::Information, kCDCreator,
        withReason(tr("Error with disc, please insert a blank disc"), reason));
    // The format and folder came back when the tracks were handed over; a
    // choice made during the burn stays.
    if (G.BurnStage != 0) {
        G.OutputFormat = int16_t(batch->BurnSavedFormat);
        G.OutputFolder = batch->BurnSavedFolder;
        formats->SetFormat(G.OutputFormat);
    }
    // Cleared only after the test above, which needs the old value to tell a failure during
    // preparation from one during the burn.
    G.BurnStage = 0;
    ShowBurn(0);
    PanelCDBurner->hide();
    tmrCD->stop();
}

// ---------------------------------------------------------------------------
// Data CDs

void frmDialog::mnuCreateCDAll_Click() { mnuCreateCDOtherFormats_Click(); }
void frmDialog::mnuCreateCDOf_Click() { mnuDataCDSelectedFormat_Click(); }
// False writes the whole queue, true only the files whose extension belongs to the ticked format.
// The other two data CD commands end in this pair as well.
void frmDialog::mnuCreateCDOtherFormats_Click() { burnDataCD(false); }
void frmDialog::mnuDataCDSelectedFormat_Click() { burnDataCD(true); }

void frmDialog::burnDataCD(bool chosenFormatOnly)
{
    // Passing false lets a data CD start during an ordinary conversion, but not while an audio CD
    // is being prepared.
    if (const QString why = burnRefusal(false); !why.isEmpty()) {
        box(this, QMessageBox::Information, kBurnCD, why);
        return;
    }
    // The reminder where the files come from.
    {
        frmMakeCDInfo info(this);
        info.lblInfo->setText(chosenFormatOnly ? tr("Select ") + G.FormatName + tr(" files to the conversion queue")
                                               : tr("Select files to the conversion queue"));
        platform::execModal(&info);
    }
    // A text shown the way each command shows it: a message box or the program's message window.
    auto tell = [this, chosenFormatOnly](const QString &text) {
        if (chosenFormatOnly)
            box(this, QMessageBox::Information, kBurnCD, text);
        else
            Message(kBurnCD, text, 0);
    };
    if (G.flgMakeCDOK == 0) {
        tell(chosenFormatOnly ? tr("Click 'Select Files to Convert' to add ") + G.FormatName +
                                    tr(" files to the Queue, then Select 'Make CD' again")
                              : tr("Click 'Select Files to Convert' to add to the Queue, then Select 'Make CD' again"));
        return;
    }
    const int rows = queue->count();
    if (rows == 0) {
        tell(tr("No files in conversion queue"));
        return;
    }
    {
        frmCDSize size(CDSizeMB, this);
        // The choice takes effect through setCDSize while the dialog is open, so the size check
        // below measures against the new capacity. If nothing is chosen, the previous size stays.
        size.onChoose = [this](int megabytes) { setCDSize(megabytes); };
        platform::execModal(&size);
    }
    const QString blank = chosenFormatOnly
                              ? tr("Make sure you have a blank CD in the CD drive. Allow a few seconds for the CD to be recognised")
                              : tr("Make sure you have a blank CD in the CD drive");
    if (box(this, QMessageBox::Question, kBurnCD, blank, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;

    // The rows to write: all, or those whose extension is the one the chosen format writes.
    const QString extension = OutputFormats::extensionOf(formats->tickedFormatNumber()).mid(1);
    // mid(1) drops the leading dot, because suffix() returns the extension without one: ".mp3"
    // becomes "mp3" and matches "Song.MP3". An empty extension matches no row; without that test,
    // files that have no suffix would be taken.
    auto written = [&](int row) {
        return !chosenFormatOnly ||
               (!extension.isEmpty() &&
                QFileInfo(queue->fullFileName(row)).suffix().compare(extension, Qt::CaseInsensitive) == 0);
    };
    // The size of what will be written, against the disc: the row that reaches
    // the capacity and every row after it stay off.
    int kept = rows;
    double total = 0;
    for (int i = 0; i < rows; ++i) {
        if (!written(i))
            continue;
        total += double(QFileInfo(queue->fullFileName(i)).size());
        // With a capacity of 700 and five rows of 300, 300, 200, 50 and 50, the total reaches 800
        // at row 2. Rows 2 to 4 are announced as the last 3 and kept becomes 2. Later rows stay
        // off even if they would fit, and a total exactly equal to the capacity counts as too
        // much.
        if (total >= CDCapacity) {
            const QString n = QString::number(rows - i);
            const QString question = chosenFormatOnly ? tr("Too many files, the last ") + n + tr("will be omited. Continue?")
                                                      : tr("Too many files, the last ") + n + tr(" will be omited. Continue?");
            // Any answer but Yes leaves before the queue's selection and the burner's file list
            // are changed.
            if (box(this, QMessageBox::Question, kBurnCD, question, QMessageBox::Yes | QMessageBox::No) !=
                QMessageBox::Yes)
                return;
            kept = i;
            break;
        }
    }
    queue->LstPosn = 0;
    queue->PlayPosn = 0;
    queue->selectItem(0);
    UpdateID();

    // Files of an earlier data CD would otherwise be written again. The loop repeats the format
    // test, because kept is a limit on queue rows and not a count of matching files.
    DataBurner1->ClearFiles();
    for (int i = 0; i < kept; ++i)
        if (written(i))
            DataBurner1->AddFile(QString(), queue->fullFileName(i));
    // Happens when no row has the chosen extension, or when the first file to be written already
    // reaches the capacity.
    if (DataBurner1->files().empty()) {
        box(this, QMessageBox::NoIcon, QStringLiteral("Wavelorn"), tr("No files to burn"));
        return;
    }
    if (DataBurner1->BurnDataCD(false, true, true) == 0) {
        box(this, QMessageBox::Warning, kBurnCD, withReason(tr("Can't write to disc"), DataBurner1->LastError()));
        tmrCD->stop();
        return;
    }
    // Set only once the burner has accepted the job; DataBurner1_BurnDone and
    // DataBurner1_BurnError clear it again.
    G.flgDataCD = 1;
    lblBurningCD->setText(tr("Preparing Disc"));
    // Besides turning the disc, the running timer lets the first progress report change the text
    // to "Burning CD".
    tmrCD->start();
    ShowBurn(1);
}

// Both burners use the same labels and timer, so the audio handlers do the work. They cannot get
// in each other's way, as burnRefusal lets no second burn start.
void frmDialog::DataBurner1_BurnProgress(int nDone, int nTotal) { AudioBurner1_BurnProgress(nDone, nTotal); }
void frmDialog::DataBurner1_ClosingDisc(const QString &stage) { AudioBurner1_ClosingDisc(stage); }

void frmDialog::DataBurner1_BurnDone()
{
    G.flgDataCD = 0;
    burnEnded();
    box(this, QMessageBox::Information, kCDCreator, tr("The data CD has been written."));
}

void frmDialog::DataBurner1_BurnError(const QString &reason)
{
    // Nothing is deleted here, unlike after an audio CD: a data CD is written from the user's own
    // files in the queue.
    G.flgDataCD = 0;
    Message(kCDCreator, withReason(tr("Error with disc, please insert a blank disc"), reason), 0);
    ShowBurn(0);
    tmrCD->stop();
}

// ---------------------------------------------------------------------------
// Drive and disc size

void frmDialog::setCDSize(int megabytes)
{
    CDCapacity = frmCDSize::capacityOf(megabytes);
    CDAudioSectors = frmCDSize::audioSectorsOf(megabytes);
    G.CDCapacity = CDCapacity;
    CDSizeMB = megabytes;
    // Changing the maximum resets the bar if its value no longer fits, so the count is shown again
    // afterwards, when the text can also use the new capacity.
    PBCDCap->setMaximum(int(CDAudioSectors));
    // With 330000 sectors counted and a new limit of 300000, showCDSectors would ignore the count;
    // qMin passes 300000, so the bar shows full.
    showCDSectors(qMin(PBCDCapSectors, CDAudioSectors));
}

void frmDialog::opt650_Click() { setCDSize(650); }
void frmDialog::opt700_Click() { setCDSize(700); }
void frmDialog::opt800_Click() { setCDSize(800); }

void frmDialog::cboCDDrive_Click()
{
    const int index = cboCDDrive->currentIndex();
    // The index is -1 while the box has no current entry, for example when its list is emptied;
    // the burners then keep their drive.
    if (index < 0)
        return;
    // Both burners: one drive for every burn.
    G.CDDriveIndex = int16_t(index);
    AudioBurner1->setDriveIndex(index);
    DataBurner1->setDriveIndex(index);
}

void frmDialog::setBurnerDrive(int index)
{
    // The list is still to come: the choice waits for it.
    if (!m_burnersListed) {
        G.CDDriveIndex = int16_t(index);
        return;
    }
    // An index beyond the list falls back to the first drive: with two drives listed, 2 becomes 0.
    // This can be judged only once the list is there, so the early return above stores the number
    // unchecked.
    if (index < 0 || index >= cboCDDrive->count())
        index = 0;
    G.CDDriveIndex = int16_t(index);
    // The burners are set directly because the combo box emits nothing when the index is already
    // the current one.
    AudioBurner1->setDriveIndex(index);
    DataBurner1->setDriveIndex(index);
    cboCDDrive->setCurrentIndex(index);
}

void frmDialog::mnuCDDrive_Click()
{
    QStringList drives;
    // The names keep the combo box's order, since the index handed to onApply goes to both burners
    // without any translation.
    for (int i = 0; i < cboCDDrive->count(); ++i)
        drives << cboCDDrive->itemText(i);
    frmCDDrive dlg(drives, this);
    dlg.onApply = [this](int index) {
        AudioBurner1->setDriveIndex(index);
        DataBurner1->setDriveIndex(index);
    };
    platform::execModal(&dlg);
}
