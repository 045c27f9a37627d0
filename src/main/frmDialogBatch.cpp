// The main window's side of the conversion batch: the host the batch works
// through, the Start and Stop buttons, and the converter the watchdog renews.
#include "main/frmDialog.h"

#include "convert/ConversionBatch.h"
#include "convert/OutputFormats.h"
#include "convert/TagCarryOver.h"
#include "converter/AudioConvert.h"
#include "core/Globals.h"
#include "main/frmAdd.h"
#include "platform/Dialogs.h"
#include "player/Player.h"
#include "queue/ConversionQueue.h"
#include "trackinfo/PanelRead.h"
#include "trackinfo/TrackInfo.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"
#include "tageditor/frmAACID.h"
#include "trackinfo/GenreList.h"
#include "trackinfo/PanelRead.h"
#include "trackinfo/TrackInfo.h"
#include "widgets/FillBar.h"
#include "widgets/PictureButton.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QRadioButton>
#include <QTreeWidget>

// Lets the conversion batch drive the main window without knowing it: each request the batch makes
// of its BatchHost is passed on to the queue, the output formats, the track panel, the tag
// carrier, the player or a control of the window. createBatch makes the host and the batch, hands
// over the recorder and the converter, and ties the Start, Stop and hidden convert buttons to the
// batch. Progress and state come back through small setters such as setProgress and
// setConvertCaption. When a converter has to be replaced, the host calls renewConverter, which
// builds another and sets its options again. Reading tags is split into a read step and a take
// step, which hands the result to the panel or the carrier.
class frmDialogBatchHost : public BatchHost {
public:
    explicit frmDialogBatchHost(frmDialog *w) : m_w(w) {}

    int rowCount() const override { return m_w->queue->count(); }
    QString displayName(int row) const override { return m_w->queue->displayName(row); }
    QString fullPath(int row) const override { return m_w->queue->fullFileName(row); }
    int selectedRow() const override { return m_w->queue->selectedRow(); }
    void selectRow(int row) override { m_w->queue->selectItem(row); }
    // The queue keeps LstPosn and PlayPosn as numbers of its own beside the highlighted row, so a
    // caller that wants them to agree has to set each one.
    int lstPosn() const override { return m_w->queue->LstPosn; }
    void setLstPosn(int row) override { m_w->queue->LstPosn = row; }
    void setPlayPosn(int row) override { m_w->queue->PlayPosn = row; }
    void setQueueEnabled(bool on) override { m_w->lstvQueue->setEnabled(on); }
    void scrollToSelected() override
    {
        // With no current row there is nothing to scroll to, and the view stays where it is.
        if (QTreeWidgetItem *item = m_w->lstvQueue->currentItem())
            m_w->lstvQueue->scrollToItem(item);
    }
    void clearQueue() override
    {
        m_w->queue->clearLists();
        m_w->queue->writeHeader();
    }

    int chosenFormat() const override { return m_w->formats->tickedFormatNumber(); }
    // Answers false while the APE choice has not been built, the same as when it is not ticked.
    bool apeChosen() const override { return m_w->formats->chAPE && m_w->formats->chAPE->isChecked(); }
    void SetFormat(int number) override { m_w->formats->SetFormat(number); }
    void SetMP3Format() override { m_w->SetMP3Format(); }
    QString GetFolders(const QString &source, const QString &second, const QString &outputName) override
    {
        return m_w->formats->GetFolders(source, second, outputName);
    }

    void UpdateID() override { m_w->UpdateID(); }
    AsideRead readSelectedRow() override { return m_w->trackInfo->batchRowRead(); }
    void showSelectedRow() override { m_w->showSelectedRow(); }
    void ClearCurrent() override { m_w->ClearCurrent(); }
    void LyricsOff() override
    {
        // LyricsOnOff takes its value by reference, so a plain 0 cannot be passed; whatever it
        // writes back is dropped here.
        int off = 0;
        m_w->LyricsOnOff(off);
    }
    QString WMALyrics() const override { return m_w->WMALyrics; }
    void setWMALyrics(const QString &text) override { m_w->WMALyrics = text; }
    AsideRead GetM4AID3(const QString &path) override
    {
        TrackInfo *info = m_w->trackInfo;
        // The cover box is measured now, before the read step exists, so that step works from a
        // path and a size and asks nothing of the panel.
        const QSize box = info->coverBox();
        return [info, path, box] {
            std::shared_ptr<const PanelRead> read = readPanel(path, box);
            // The take step holds a share of the result, which keeps it alive after the read step
            // has returned; takeM4A gets a bare pointer into it, good for the length of that call.
            return TakeRead([info, read] { info->takeM4A(read->path, read->m4a, read.get()); });
        };
    }
    QByteArray sourceCoverJpeg() const override { return m_w->tagCarry ? m_w->tagCarry->sourceCover() : QByteArray(); }
    AsideWrite AddLyricsM4A(const QString &path) override { return m_w->trackInfo->lyricsWriteM4A(path); }
    AsideWrite AddPicturesM4A(const QString &path) override
    {
        return m_w->tagCarry ? m_w->tagCarry->picturesWriteM4A(path) : AsideWrite();
    }
    AsideRead readRowTags(const QString &path) override
    {
        TagCarryOver *carry = m_w->tagCarry;
        // Without a tag carrier an empty function goes back, so the caller must test it before
        // calling.
        if (!carry)
            return {};
        return [carry, path] {
            std::shared_ptr<SourceTags> read = TagCarryOver::readSourceTags(path);
            // The carrier is touched only in this second step; readSourceTags above is given the
            // path alone.
            return TakeRead([carry, read] { carry->takeSource(*read); });
        };
    }
    QString rowTrackTotal() const override { return m_w->tagCarry ? m_w->tagCarry->trackTotal() : QString(); }
    void readWmaAttributes(const TagSnapshot &read) override
    {
        // What the handlers of cTags take (the track number into the tag holder),
        // without building every value's event text.
        if (m_w->cTags && m_w->trackInfo)
            m_w->trackInfo->takeAttributes(takeAttributes(read));
    }
    QString carryOverTags(const StepTagInfo &info) override { return m_w->carryOverTags(info); }
    QString sourceTagsUnread() const override { return m_w->tagCarry ? m_w->tagCarry->unreadTags() : QString(); }
    void cleanUpRippedTrack(const QString &path) override { m_w->cleanUpRippedTrack(path); }
    void askAACTags() override { frmAACID::AskForConversion(m_w); }
    QString genreName(int index) const override { return GenreNameAt(index); }
    int genreNumber(const QString &text) const override { return GetGenreNumber(text); }
    double CDCapacity() const override { return m_w->CDCapacity; }
    qint64 CDAudioSectors() const override { return m_w->CDAudioSectors; }
    void CompleteCDBurning() override { m_w->CompleteCDBurning(); }
    void ShowBurn(int on) override { m_w->ShowBurn(on); }
    void startBurnAnimation() override { m_w->tmrCD->start(); }
    void setBurnProgressText(const QString &text) override { m_w->lblBurnProgress->setText(text); }
    void showCDSectors(qint64 sectors) override { m_w->showCDSectors(sectors); }
    void hideCDBurnerPanel() override { m_w->PanelCDBurner->hide(); }

    bool closing() const override { return m_w->m_closed; }
    void stopDecks() override { m_w->player->stopDecks(); }
    void showProtectedNotice() override
    {
        // The notice lives on the stack, so it is gone as soon as the modal call returns.
        frmAdd notice(m_w);
        platform::execModal(&notice);
    }
    void saveConfig() override { m_w->SaveConfig(); }
    void restartUp() override { m_w->Form_Load(); }
    void replaceConverter() override { m_w->renewConverter(); }
    CompletionSound *completionSound() override { return m_w->MMControl; }

    void setStartPicture(int picture) override { m_w->setPicture(m_w->btnStart, picture); }
    void setStartEnabled(bool enabled) override { m_w->btnStart->setEnabled(enabled); }
    void setNowPlaying(const QString &label, const QString &info) override
    {
        m_w->lblNowPlaying->setText(label);
        m_w->lblPlayingInfo->setText(info);
        // Draws the text at once instead of at the next pass of the event loop, so it shows even
        // if the batch goes straight on with long work.
        m_w->lblPlayingInfo->repaint();
    }
    void setProgress(double convertTwips, double totalTwips) override { m_w->setProgress(convertTwips, totalTwips); }
    void showScroller(bool on) override { m_w->showScroller(on); }
    void moveScroller(int leftTwips) override { m_w->moveScroller(leftTwips); }
    void setAborting(bool shown) override { m_w->setAborting(shown); }
    void setConvertCaption(const QString &caption) override { m_w->setConvertCaption(caption); }
    void setBusyCursor(bool busy) override
    {
        // Qt stacks override cursors, so each set needs one restore. For the calls true, true,
        // false this lets through one set and one restore; without it a second set would leave the
        // busy cursor on.
        if (busy == m_busy)
            return;
        m_busy = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    // Replaces the text shown before, so only the latest line can be seen.
    void logLine(const QString &line) override { m_w->viewEvent->setText(line); }

private:
    // Borrowed: the host never deletes the window, and its methods use the pointer unchecked.
    frmDialog *m_w;
    bool m_busy = false;
};

void frmDialog::createBatch()
{
    auto *host = new frmDialogBatchHost(this);
    batch = new ConversionBatch(host, this);
    // The host is no QObject and has no parent to free it. destroyed comes from the QObject base
    // destructor, after the batch's own destructor has run, so the batch can still use its host
    // while it is being torn down.
    connect(batch, &QObject::destroyed, [host] { delete host; });
    batch->attachRecorder(ActiveSoundRecorder1);
    // The pointer is null before a converter is made or after one is deleted; the batch then
    // starts without one.
    if (AudioConvert1)
        batch->attachConverter(AudioConvert1);
    connect(btnStart, &PictureButton::clicked, batch, &ConversionBatch::btnStart_Click);
    connect(btnStop, &PictureButton::clicked, batch, &ConversionBatch::btnStop_Click);
    connect(cmdConvert, &QPushButton::clicked, batch, &ConversionBatch::cmdConvert_Click);
}

void frmDialog::setAborting(bool shown)
{
    lblAborting->setVisible(shown);
}

void frmDialog::setConvertCaption(const QString &caption)
{
    cmdConvert->setText(caption);
}

// For example, 1402.5 and 701.25 fill the file bar by half and the queue bar by a quarter of 2805.
void frmDialog::setProgress(double convertTwips, double totalTwips)
{
    ProgressConvert->setFillTwips(convertTwips);
    ProgressTotal->setFillTwips(totalTwips);
}

void frmDialog::showScroller(bool on)
{
    ProgressConvert->setBusy(on);
}

void frmDialog::moveScroller(int leftTwips)
{
    ProgressConvert->setScrollerLeft(leftTwips);
}

void frmDialog::renewConverter()
{
    // A new converter with the whole start-up set-up, so that the rows after it
    // keep the options the user chose.
    createConverter();
    // createConverter must have set AudioConvert1 by now, since every call from here on goes to
    // the new object.
    AudioConvert1->setBatchMode(true);
    AudioConvert1->SetBlockInterval(500);
    AudioConvert1->PrepareConverter();
    AudioConvert1->SetConverterOption(2);
    AudioConvert1->MP3Settings()->EncoderChannelMode = 2;
    AudioConvert1->SetOggFormat(44100, 2, 128, 0, 0, -1);
    // The 128 and the 2 stand in the opposite order to the Ogg call above, so arguments cannot be
    // copied from one to the other.
    AudioConvert1->SetWMAFormat(44100, 128, 2);
    // The user's choices go in after the fixed values above; sent earlier, they could be
    // overwritten by them.
    formats->SetOthersFormats();
    formats->sendWindowChoices();
    SetMP3Format();
}
