// The transport: play, pause, stop and rewind, the lamp, the running time, the
// two marks taken while listening and their Select, replay of an active
// selection, the master volume through the mixer and the recording-input values.
#include "editor/EditorLook.h"
#include "editor/EditorSlider.h"
#include "editor/frmDialog2.h"
#include "mixer/MasterMixer.h"
#include "waveeditor/WaveDocument.h"
#include "waveeditor/WaveView.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <cmath>

namespace {
// Drives playback from the transport buttons and keeps the lamp, pictures and time display in step
// with it. The button handlers set pictures and the timer, then call PlayAudio, PauseAudio or
// StopAudio, which act on the document and the lamp. The document reports back through the
// playback-done and state-changed handlers, which reset the controls, replay a selection or clear
// flgPaused. The two marks share flgPunchOpen, and the text of lblEnd tells whether a pair is
// complete. Volume changes go to the control whose ids the mixer handler stored last.
QPixmap picture(const char *kind, bool pressed) { return editorlook::transportPicture(QLatin1String(kind), pressed); }
QPixmap markPicture(const QString &caption, bool lit) { return editorlook::markButtonPicture(caption, false, lit); }
} // namespace

// States are 0 grey, 1 green and 2 amber. The colour index is clamped to that range, while the
// property keeps the number as passed.
void frmDialog2::setLamp(int state)
{
    static const QColor colours[] = {QColor(70, 70, 70), QColor(40, 220, 60), QColor(240, 190, 40)};
    LED->setPixmap(editorlook::lamp(colours[std::clamp(state, 0, 2)]));
    LED->setProperty("lampState", state);
}

void frmDialog2::PlayAudio()
{
    // Both the flag and the document must say paused; otherwise playback starts afresh. A flag
    // left by a pause that did not take hold therefore cannot cause a resume.
    if (flgPaused != 0 && NCTWavPlayer1->playState() == WaveDocument::PlayState::Paused)
        NCTWavPlayer1->ResumePlayback();
    else
        NCTWavPlayer1->StartPlayback();
    // A start the document refuses (an edit is running) leaves the lamp as it was.
    if (NCTWavPlayer1->playState() == WaveDocument::PlayState::Playing)
        setLamp(1);
    RefreshStatus();
}

void frmDialog2::PauseAudio()
{
    NCTWavPlayer1->PausePlayback();
    setLamp(2);
    flgPaused = -1;
    RefreshStatus();
}

void frmDialog2::StopAudio()
{
    NCTWavPlayer1->StopPlayback();
    setLamp(0);
    flgPaused = 0;
    // An end text means both marks were taken, so Select becomes available once playback stops.
    if (!lblEnd->text().isEmpty()) {
        cmdSelect->setEnabled(true);
        cmdSelect->setPicture(markPicture(tr("Select"), true));
    }
    RefreshStatus();
}

void frmDialog2::cmdPlay_MouseUp()
{
    if (NCTWavPlayer1->SampleCount() <= 0)
        return;
    tmrPlayTime->start();
    PlayAudio();
    cmdPlay->setPicture(picture("Play", true));
    cmdPause->setPicture(picture("Pause", false));
    VUVolume->setValue(Volume->value());
}

void frmDialog2::cmdPause_Click()
{
    if (NCTWavPlayer1->SampleCount() <= 0)
        return;
    PauseAudio();
    cmdPause->setPicture(picture("Pause", true));
    cmdPlay->setPicture(picture("Play", false));
}

// Unlike play and pause this does not test for an empty document, so the controls can be reset at
// any time.
void frmDialog2::cmdStop_MouseUp()
{
    imgStopPlayToSelect->hide();
    cmdStop->setPicture(picture("Stop", false));
    cmdPlay->setPicture(picture("Play", false));
    cmdPause->setPicture(picture("Pause", false));
    cmdRecord->setPicture(picture("Record", false));
    tmrPlayTime->stop();
    StopAudio();
}

void frmDialog2::cmdToStart_MouseUp()
{
    cmdToStart->setPicture(picture("Rewind", false));
    // The selection is switched off so that the end of playback does not loop it. Its end position
    // is kept, and playback is not stopped here.
    NCTWavPlayer1->setSelectionActive(false);
    NCTWavPlayer1->setSelectionStart(0);
    waveView->update();
}

// Alternates between the two marks: a click at sample 44100 stores the start, the next at 88200
// the end. Select is not enabled here but when playback stops or runs out.
void frmDialog2::cmdPunchInOut_Click()
{
    const int64_t at = NCTWavPlayer1->CurrentPosition();
    if (flgPunchOpen == 0) {
        PunchStart = at;
        cmdPunchInOut->setPicture(editorlook::markButtonPicture(tr("Mark End"), false, true));
        lblStart->setText(QString::number(PunchStart));
        flgPunchOpen = 1;
        PunchEnd = 0;
        // Clearing the end text discards the old pair; otherwise a stop after only the new start
        // would enable Select.
        lblEnd->clear();
        cmdSelect->setEnabled(false);
        cmdSelect->setPicture(markPicture(tr("Select"), false));
        imgStopPlayToSelect->hide();
    } else {
        PunchEnd = at;
        cmdPunchInOut->setPicture(editorlook::markButtonPicture(tr("Start / End"), false, false));
        lblEnd->setText(QString::number(PunchEnd));
        imgStopPlayToSelect->show();
        flgPunchOpen = 0;
    }
}

void frmDialog2::cmdSelect_Click()
{
    // Equal marks pass this test but give an empty range, which is not replayed when playback
    // ends.
    if (!cmdSelect->isEnabled())
        return;
    // An end taken before the start still selects the range between them.
    NCTWavPlayer1->setSelectionStart(std::min(PunchStart, PunchEnd));
    NCTWavPlayer1->setSelectionEnd(std::max(PunchStart, PunchEnd));
    NCTWavPlayer1->setSelectionActive(true);
    imgStopPlayToSelect->hide();
    waveView->update();
}

void frmDialog2::cmdRecord_Click() { NCTWavPlayer1->StopPlayback(); }

void frmDialog2::NCTWavPlayer1_WavePlaybackDone()
{
    cmdStop->setPicture(picture("Stop", false));
    cmdPlay->setPicture(picture("Play", false));
    cmdPause->setPicture(picture("Pause", false));
    cmdRecord->setPicture(picture("Record", false));
    tmrPlayTime->stop();
    WaveDocument *d = NCTWavPlayer1;
    // An empty or reversed range does not loop; it falls through to the ordinary end of playback.
    if (d->SelectionActive() && d->SelectionEnd() > d->SelectionStart()) {
        // A selection plays round until Stop or until it is cleared.
        PlayAudio();
        return;
    }
    setLamp(0);
    // Sound that runs out by itself does not pass through StopAudio, so a complete pair of marks
    // has to enable Select here too.
    if (!lblEnd->text().isEmpty()) {
        cmdSelect->setEnabled(true);
        cmdSelect->setPicture(markPicture(tr("Select"), true));
    }
}

void frmDialog2::NCTWavPlayer1_StateChanged()
{
    // Only a pause leaves something to resume.
    if (NCTWavPlayer1->playState() != WaveDocument::PlayState::Paused)
        flgPaused = 0;
    // While a command runs the status is left alone; runCommand refreshes it once the work is
    // done.
    if (!m_command)
        RefreshStatus();
}

// At 125.7 seconds m is 2 and s is 5, shown as 02:05. Minutes do not roll over into hours: 3725
// seconds shows as 62:05.
void frmDialog2::tmrPlayTime_Timer()
{
    const double t = NCTWavPlayer1->SamplesToSeconds(NCTWavPlayer1->CurrentPosition());
    const qint64 m = qint64(t / 60);
    const qint64 s = qint64(std::floor(t - 60.0 * double(m)));
    lblPosn->setText(QStringLiteral("%1:%2").arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0')));
}

void frmDialog2::Volume_ValueChanged()
{
    // The settings file moving the slider at start-up leaves the system's volume.
    if (!m_started)
        return;
    // The two ids address the mixer control and come from Mixer_MixerChanged.
    Mixer->SetControlValue(MasterVolumeInfo[0], MasterVolumeInfo[1], 0, Volume->SliderValue());
    VUVolume->setValue(Volume->value());
}

// Reports whose name lacks "MasterVolume", matched with its case, are ignored, so other controls
// cannot replace the stored ids. The slider is not moved here.
void frmDialog2::Mixer_MixerChanged(int, int, const QString &name, int id0, int id1, int, int value)
{
    if (!name.contains(QLatin1String("MasterVolume")))
        return;
    MasterVolumeInfo[0] = id0;
    MasterVolumeInfo[1] = id1;
    MasterVolumeInfo[2] = value;
}

void frmDialog2::Gain_ValueChanged()
{
    // Scales the slider so that 100 gives 65535 and 50 gives 32767.5; text that is no number
    // counts as 0. There is no m_started test, so a change during start-up reaches the document as
    // well.
    NCTWavPlayer1->setRecordGain(Gain->SliderValue().toDouble() * 655.35);
    VUGain->setValue(Gain->value());
}

void frmDialog2::Check6_Click() { NCTWavPlayer1->setAutoGainControl(Check6->isChecked()); }
