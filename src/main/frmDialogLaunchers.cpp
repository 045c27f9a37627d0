/*
 * Answers the buttons and menu items that open the editor, wizard, setup, help and about windows.
 * Those that would disturb a running conversion first go through refuseDuringConversion and stop
 * if it has refused. The windows run modally, so the code after each call sees what the user
 * settled there; the wizard uses this to go on to a rip or a conversion.
 */
#include "convert/ConversionBatch.h"
#include "convert/ConvertLook.h"
#include "convert/OutputFormats.h"
#include "convert/frmSetup.h"
#include "core/Globals.h"
#include "core/ImageList.h"
#include "main/frmAbout.h"
#include "main/frmDialog.h"
#include "core/frmMessage.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "queue/ConversionQueue.h"
#include "queue/frmGuide.h"
#include "widgets/PictureButton.h"
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QTimer>

// Launchers, menus and the picture buttons' own clicks.

bool frmDialog::refuseDuringConversion(const QString &title)
{
    // True means refused, with the user already told, so callers just return.
    if (G.flgConverting == 0)
        return false;
    Message(title, tr("Not available during conversion"), 0);
    return true;
}

void frmDialog::LoadEditor()
{
    if (refuseDuringConversion(tr("Editor")))
        return;
    repaint();
    // The wait pointer stays until ShowAudioEditor takes it off after the editor has closed.
    setCursor(Qt::WaitCursor);
    ShowAudioEditor();
}

void frmDialog::mnuAudioEditor_Click()
{
    if (refuseDuringConversion(tr("Audio Editor")))
        return;
    repaint();
    setCursor(Qt::WaitCursor);
    ShowAudioEditor();
}

void frmDialog::Wizard()
{
    G.GuideStep = 0;
    WizardHooks hooks;
    // The hooks test formats when they are called, not here, so the wizard also runs without it.
    hooks.DoSaveType = [this](int i) {
        if (formats)
            formats->DoSaveType(i);
    };
    hooks.changeFormat = [this](QWidget *page) {
        if (formats)
            formats->btnChangeFormat_Click(page);
    };
    hooks.conversionFormatCaption = [this] {
        return formats && formats->lblConversionFormat ? formats->lblConversionFormat->text() : QString();
    };
    hooks.imgTick = convertlook::tickPicture();
    hooks.imgCross = convertlook::crossPicture();
    int result = QDialog::Rejected;
    {
        // The block ends the guide's life before any ripping or converting starts; only its result
        // is carried out.
        frmGuide guide(queue, hooks, this);
        result = platform::execModal(&guide);
    }
    // Stop, Escape and the close button end the wizard without any work.
    if (result != QDialog::Accepted)
        return;
    // A CD source goes before the queue: rows already waiting do not start a conversion here.
    if (G.flgFromCD == 1) {
        DoCD();
        return;
    }
    if (queue->count() > 0 && batch)
        batch->btnStart_Click();
}

void frmDialog::btnWizard_Click()
{
    if (!refuseDuringConversion(tr("Wizard")))
        Wizard();
}

void frmDialog::mnuQuickGuide_Click()
{
    if (!refuseDuringConversion(tr("Guide")))
        Wizard();
}

void frmDialog::BtnSetup_Click()
{
    if (!refuseDuringConversion(tr("Setup")))
        popUp(mnuSetup);
}

void frmDialog::mnuSetupParams_Click()
{
    if (refuseDuringConversion(tr("Setup")))
        return;
    if (formats && formats->setupWindow())
        platform::execModal(formats->setupWindow());
    // Runs after the setup window has closed, so the MP3 format follows what was chosen there.
    SetMP3Format();
}

void frmDialog::mnuContenetsAndIndex_Click()
{
    QStringList searched;
    // helpPage also fills in the places it tried, which the message lists when no page was found.
    const QString path = platform::helpPage(HelpFile, &searched);
    if (path.isEmpty()) {
        Message(tr("Help"),
                tr("The help was not found. It was looked for as:\n%1\n\nInstall Wavelorn again (or build it with "
                   "run.sh) to put the help beside the program.")
                    .arg(searched.join(QLatin1Char('\n'))),
                0);
        return;
    }
    // Without a viewer of the desktop's, the program's own browser shows it.
    if (!platform::openWithDesktop(path))
        ShowHelpInBrowser(path);
}

void frmDialog::mnuAbout_Click()
{
    frmAbout *a = about();
    a->setSplash(false);
    platform::execModal(a);
}

void frmDialog::mnuExit_Click()
{
    if (mayCloseDuringBatch())
        close();
}

void frmDialog::cmdBatchConvert_Click()
{
    // Only 1 counts as on; any other value is switched to 1.
    if (G.flgBatch == 1) {
        setPicture(cmdBatchConvert, 32);
        G.flgBatch = 0;
    } else {
        setPicture(cmdBatchConvert, 34);
        G.flgBatch = 1;
    }
}
