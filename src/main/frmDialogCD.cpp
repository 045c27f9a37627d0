// The main window's side of CD ripping: the CD button, the menu item "Extract
// Audio", DoCD, and what the CD windows and the rip driver ask of this window.
#include "main/frmDialog.h"

#include "cd/RipDriver.h"
#include "cd/RipDriverHost.h"
#include "cd/RipEvents.h"
#include "cd/RipRecorder.h"
#include "convert/ConversionBatch.h"
#include "converter/AudioConvert.h"
#include "core/Globals.h"
#include "queue/ConversionQueue.h"
#include "trackinfo/TrackInfo.h"
#include "widgets/PictureButton.h"

#include <QAction>
#include <QLabel>
#include <QTreeWidget>

// Carries what the CD code asks for over to the window's own widgets, queue and batch, so that
// code needs no knowledge of frmDialog. The window is only borrowed; the recorder port is owned,
// and it is made once from the ActiveSoundRecorder1 held at construction.
class frmDialogRipHost : public RipDriverHost {
public:
    explicit frmDialogRipHost(frmDialog *w) : m_w(w), m_recorder(soundRecorderPort(w->ActiveSoundRecorder1)) {}

    RipRecorder &recorder() override { return *m_recorder; }
    AudioConverter *converter() override { return m_w->AudioConvert1; }
    void hideReadingDisk() override { m_w->lblReadingDisk->hide(); }
    void showReadingDisk() override
    {
        // repaint draws the label at once. A plain update would wait for the event loop, which may
        // not turn while the disc is being read.
        m_w->lblReadingDisk->show();
        m_w->lblReadingDisk->raise();
        m_w->lblReadingDisk->repaint();
    }
    void setMainPointer(Qt::CursorShape shape) override
    {
        // An arrow means the window gives up its own pointer instead of setting one, so it shows
        // its inherited pointer again.
        if (shape == Qt::ArrowCursor)
            m_w->unsetCursor();
        else
            m_w->setCursor(shape);
    }
    void ClearAll() override { m_w->queue->ClearAll(); }
    void UpdateSaveLable() override { m_w->UpdateSaveLable(); }
    void setAlbumCover(const QImage &picture) override { m_w->trackInfo->setCoverPicture(picture); }
    void showCoverSearch() override { m_w->ShowAdvancedTagEditor(); }

    int queueRows() const override { return m_w->queue->count(); }
    void clearQueue() override
    {
        m_w->queue->clearLists();
        m_w->queue->LstPosn = 0;
    }
    void addRippedRow(const QString &path, const QString &displayName, const QString &title,
                      const QString &size) override
    {
        m_w->queue->AddOne(path, displayName);
        // The row AddOne has just appended is taken to be the last one in the tree. Its columns 1
        // to 3 are then overwritten with the rip's own texts; an empty tree is passed over.
        if (QTreeWidgetItem *item = m_w->lstvQueue->topLevelItem(m_w->lstvQueue->topLevelItemCount() - 1)) {
            item->setText(1, title);
            item->setText(2, QStringLiteral("CDA CD Audio"));
            item->setText(3, size);
        }
    }
    void writeQueueHeader() override { m_w->queue->writeHeader(); }
    void setQueueEnabled(bool on) override { m_w->lstvQueue->setEnabled(on); }
    void keepUsersRows() override { m_w->queue->keepUsersRows(); }
    void giveBackUsersRows() override { m_w->queue->giveBackUsersRows(); }
    void SaveDefaultPlayList() override { m_w->queue->SaveDefaultPlayList(); }
    void LoadPlayList() override { m_w->queue->LoadPlayList(ConversionQueue::defaultPlayListPath()); }
    void cmdConvert_Click() override
    {
        // Conversion of ripped tracks starts from the first row, wherever an earlier run left
        // LstPosn.
        m_w->queue->LstPosn = 0;
        m_w->batch->cmdConvert_Click();
    }
    QWidget *window() override { return m_w; }
    bool closing() const override { return m_w->closed(); }
    void repaintMain() override { m_w->repaint(); }

private:
    frmDialog *m_w;
    std::unique_ptr<RipRecorder> m_recorder;
};

void frmDialog::createRipping()
{
    // The host comes first because the driver and the events object both keep working through it.
    // The events object belongs to the window, and its destroyed signal ends the other two: driver
    // first, then the host it refers to.
    auto *host = new frmDialogRipHost(this);
    ripHost = host;
    ripDriver = new RipDriver(*host);
    ripEvents = new RipEvents(*host, this);
    // trackInfo is looked at only here, so the track panel has to exist before this call for
    // ripped covers to reach its picture holder.
    ripEvents->setPicCover(trackInfo ? trackInfo->PicCover : nullptr);
    connect(ripEvents, &QObject::destroyed, [host, driver = ripDriver] {
        delete driver;
        delete host;
    });
    connectRecorderCdEvents();
    connect(BtnCD, &PictureButton::clicked, this, &frmDialog::BtnCD_Click);
    connect(mnuExtractAudio, &QAction::triggered, this, &frmDialog::mnuExtractAudio_Click);
}

// After a rip the queue is emptied or put back: the panel follows it.
void frmDialog::BtnCD_Click()
{
    ripDriver->BtnCD_Click();
    showSelectedRow();
}

void frmDialog::mnuExtractAudio_Click()
{
    ripDriver->mnuExtractAudio_Click();
    showSelectedRow();
}

// The wizard comes in here as well, when its user chose a CD as the source.
void frmDialog::DoCD()
{
    ripDriver->DoCD();
    showSelectedRow();
}
