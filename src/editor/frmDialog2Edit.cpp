// The editing commands of the menus and the toolbar: undo, the clip commands,
// paste from file, zooms, the effects with the sliders' values, and the format
// conversion. One runs at a time: while an edit, an effect or a recorder job
// runs, the others are refused and shown disabled.
#include "core/Globals.h"
#include "editor/EditorSlider.h"
#include "editor/EditorValues.h"
#include "editor/frmDialog2.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "recorder/SoundRecorder.h"
#include "waveeditor/WaveDocument.h"
#include "waveeditor/WaveView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A slider's or an answer's text as a whole number, halves to the even
// neighbour; none when the text is no number.
std::optional<int64_t> roundedNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 9.0e15)
        return std::nullopt;
    return int64_t(std::nearbyint(v));
}

int sliderNumber(const EditorSlider *s) { return int(roundedNumber(s->SliderValue()).value_or(0)); }

} // namespace

bool frmDialog2::commandRunning() const { return m_command || m_job != Job::None; }

void frmDialog2::updateCommandState()
{
    const bool idle = !commandRunning();
    for (QAction *a : {mnuNew, mnuOpen, mnuClose, mnuSaveAsMP3, mnuSaveSelectedMP3, mnuSave, mnuSaveSelectedWAV,
                       mnuSaveAsWMA, mnuSaveSelectedWMA, mnuSaveasAAC, mnuSaveSelectedasAAC, mnuSaveasM4A,
                       mnuSaveSelectedasM4A, mnuSaveasMP4, mnuSaveSelectedasMP4, mnuConvertFromMenu, mnuUndo, mnuRedo,
                       mnuSelectAll, mnuCut, mnuCopy, mnuPaste, mnuMix, mnuZoomIn, mnuZoomOut, mnuFull})
        a->setEnabled(idle);
    mnuPasteFromFile->setEnabled(idle && NCTWavPlayer1->isOpen());
    for (QAction *a : Toolbar1->actions())
        if (!a->isSeparator())
            a->setEnabled(idle);
    waveView->setEnabled(idle);
}

void frmDialog2::showBusyLabel(const QString &text)
{
    lblProgress->setStyleSheet(QStringLiteral("QLabel { background: #C0FFFF; color: black; }"));
    lblProgress->setText(text);
    lblProgress->repaint();
}

bool frmDialog2::runCommand(bool hourglass, const QString &label, const std::function<void()> &work)
{
    if (commandRunning())
        return false;
    m_command = true;
    updateCommandState();
    if (hourglass)
        setCursor(Qt::WaitCursor);
    if (!label.isEmpty())
        showBusyLabel(label);
    work();
    m_command = false;
    updateCommandState();
    RefreshStatus();
    // The window was closed while the command ran: it closes now.
    if (m_closePending) {
        m_closePending = false;
        QMetaObject::invokeMethod(this, &QDialog::close, Qt::QueuedConnection);
    }
    return true;
}

void frmDialog2::WaveProgress(int percent)
{
    if (percent > 100)
        return;
    ProgressBar1->setValue(std::max(0, percent));
    QCoreApplication::processEvents();
}

// --- undo and clip commands ----------------------------------------------------------------

void frmDialog2::UndoEdit()
{
    runCommand(true, tr("Undo..."), [this] {
        if (NCTWavPlayer1->WaveCanUndo())
            NCTWavPlayer1->WaveUndo();
    });
}

void frmDialog2::RedoEdit()
{
    runCommand(true, tr("Redo..."), [this] {
        if (NCTWavPlayer1->WaveCanRedo())
            NCTWavPlayer1->WaveRedo();
    });
}

void frmDialog2::mnuSelectAll_Click()
{
    if (commandRunning())
        return;
    WaveDocument *d = NCTWavPlayer1;
    d->SilenceLevel = 1;
    d->SilenceLength = d->SelectionEnd();
    // The whole document: the properties above alone select nothing in our control.
    d->setSelectionStart(0);
    d->setSelectionEnd(d->SampleCount());
    d->setSelectionActive(true);
    waveView->update();
}

bool frmDialog2::hasRange() const
{
    const WaveDocument *d = NCTWavPlayer1;
    return d->SelectionActive() && d->SelectionEnd() > d->SelectionStart();
}

// Cut, silence and the fades work on an area only: without one they would take the
// whole sound, which no one asks for with a click.
void frmDialog2::CutSelection()
{
    if (hasRange())
        runCommand(true, {}, [this] { NCTWavPlayer1->Cut(); });
}
void frmDialog2::CopySelection() { runCommand(true, {}, [this] { NCTWavPlayer1->Copy(); }); }
void frmDialog2::PasteClip() { runCommand(false, {}, [this] { NCTWavPlayer1->Paste(); }); }
void frmDialog2::MixClip() { runCommand(true, tr("Mix..."), [this] { NCTWavPlayer1->MixPaste(50, 50); }); }

// --- paste from file ---------------------------------------------------------------------

void frmDialog2::PasteFromFile()
{
    if (commandRunning())
        return;
    unsetCursor();
    const QString path = ShowDialog(tr("Paste From File"), 0);
    if (path.isEmpty())
        return;
    repaint();
    setCursor(Qt::WaitCursor);
    showBusy(tr("Creating image"));
    ActiveSoundRecorder1->setTargetFormat(SoundRecorder::TargetWav);
    // In the editor's own work folder, never in the user's audio folder.
    const QString temp = tempPastePath();
    m_pasteFile = temp;
    m_pasteSource = path;
    QFile::remove(temp);
    if (startJob(Job::Paste, tr("Paste From File"),
                 [this, path, temp] { return ActiveSoundRecorder1->ConvertFileKeepFormat(-1, temp, path); }))
        updateCommandState();
}

void frmDialog2::finishPaste(int result)
{
    const bool pasted = result == 0 && NCTWavPlayer1->OpenFileReload(m_pasteFile);
    updateCommandState();
    RefreshStatus();
    if (!pasted)
        message(tr("Paste From File"), tr("The file could not be read as sound; the document is unchanged."));
    else if (const QString shortened = noteText(m_pasteSource, tr("pasted")); !shortened.isEmpty())
        message(tr("Paste From File"), shortened);
}

// --- zooms and format --------------------------------------------------------------------

void frmDialog2::ZoomInView() { runCommand(false, tr("Zoom In..."), [this] { waveView->WaveZoomIn(); }); }
void frmDialog2::ZoomOutView() { runCommand(false, tr("Zoom Out..."), [this] { waveView->WaveZoomOut(); }); }
void frmDialog2::ZoomFullView() { runCommand(true, tr("Zoom 1 to 1..."), [this] { waveView->WaveZoomFull(); }); }

void frmDialog2::ChooseFormat()
{
    if (commandRunning())
        return;
    m_command = true;
    updateCommandState();
    const int result = NCTWavPlayer1->FormatDialog(this);
    m_command = false;
    updateCommandState();
    if (result == 0)
        RefreshStatus();
}

// --- effects -----------------------------------------------------------------------------

void frmDialog2::AmplifyIncrease()
{
    runCommand(true, tr("Amplify Increase..."), [this] { NCTWavPlayer1->Amplify(100 + sliderNumber(SlAmpInc)); });
}

void frmDialog2::AmplifyDecrease()
{
    runCommand(true, tr("Amplify Decrease..."), [this] { NCTWavPlayer1->Amplify(100 - sliderNumber(SlAmpDec)); });
}

void frmDialog2::NullSignal()
{
    if (hasRange())
        runCommand(true, tr("Silence..."), [this] { NCTWavPlayer1->SilenceSelection(); });
}

void frmDialog2::InsertSilence()
{
    if (commandRunning())
        return;
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("InsertSilenceInput"));
    ask.setWindowTitle(tr("Insert Silence"));
    ask.setLabelText(tr("Enter length in milliseconds"));
    ask.setTextValue(QStringLiteral("500"));
    const bool given = platform::execModal(&ask) == QDialog::Accepted;
    // Cancel, an empty answer or no number inserts nothing; a negative length too.
    const int64_t ms = given ? std::max<int64_t>(0, roundedNumber(ask.textValue()).value_or(0)) : 0;
    WaveDocument *d = NCTWavPlayer1;
    const double seconds = d->SamplesToSeconds(d->SampleCount()) + double(ms) / 1000.0;
    if (seconds > double(MaxDocumentSeconds)) {
        unsetCursor();
        message(tr("Insert Silence"), tr("A document may be at most %1 hours long; that much silence does not fit.")
                                          .arg(MaxDocumentSeconds / 3600));
        RefreshStatus();
        return;
    }
    runCommand(true, tr("Insert Silence..."), [d, ms] { d->InsertSilenceMs(ms); });
}

void frmDialog2::FadeIn()
{
    if (hasRange())
        runCommand(true, tr("Fade In..."),
               [this] { NCTWavPlayer1->Fade(sliderNumber(SlFadeStart), sliderNumber(slFadeEnd)); });
}

void frmDialog2::FadeOut()
{
    if (hasRange())
        runCommand(true, tr("Fade Out..."),
               [this] { NCTWavPlayer1->Fade(sliderNumber(slFadeEnd), sliderNumber(SlFadeStart)); });
}

void frmDialog2::InvertSignal() { runCommand(true, tr("Invert..."), [this] { NCTWavPlayer1->Invert(); }); }

void frmDialog2::NormalizeSignal()
{
    runCommand(true, tr("Normalize..."), [this] { NCTWavPlayer1->Normalize(sliderNumber(SlNormalize)); });
}

void frmDialog2::ReverseSignal() { runCommand(true, tr("Reverse..."), [this] { NCTWavPlayer1->Reverse(); }); }

void frmDialog2::ApplyEcho()
{
    runCommand(true, tr("Echo..."), [this] {
        WaveDocument *d = NCTWavPlayer1;
        const int delay = sliderNumber(SlEchoDelay);
        const int64_t threshold = int64_t(std::nearbyint((double(delay) + 1000.0) * 10.0));
        const int64_t kept = d->SelectionStart();
        // A selection from the very start gets a later start for the call, but only
        // when that start lies inside it: else the range would turn round.
        const int64_t end = d->SelectionActive() ? d->SelectionEnd() : d->SampleCount();
        if (kept < 2 && d->SelectionStart() < threshold && threshold < end)
            d->setSelectionStart(threshold);
        d->Echo(delay, sliderNumber(SlEchoAmp));
        d->setSelectionStart(kept);
    });
}

void frmDialog2::ApplyStretch()
{
    runCommand(true, tr("Stretch..."), [this] { NCTWavPlayer1->Stretch(sliderNumber(SlStretch)); });
}

// --- end position from the status bar ----------------------------------------------------

void frmDialog2::StatusBar1_PanelDblClick(int panel)
{
    if (panel != 4 || commandRunning())
        return;
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("EndPosInput"));
    ask.setWindowTitle(tr("End Pos"));
    ask.setLabelText(tr("Enter End Pos"));
    const QString answer = platform::execModal(&ask) == QDialog::Accepted ? ask.textValue() : QString();
    // The leading number of the answer (0 for none), held within the document.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^\\s*[-+]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][-+]?\\d+)?")).match(answer);
    const double v = m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
    const double total = double(NCTWavPlayer1->SampleCount());
    NCTWavPlayer1->setSelectionEnd(int64_t(std::nearbyint(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, total))));
    waveView->update();
}
