/*
 * Gives the settings their defaults, reads the settings files over them and brings the window's
 * pictures, labels and format choice into line; saving goes the other way. The order matters,
 * since later steps test values that earlier reads brought in. SavedOutputFolder is the folder
 * that lasts: saving copies it back over OutputFolder before writing.
 */
#include "convert/OutputFormats.h"
#include "convert/frmSetup.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "main/frmDialog.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "widgets/PictureButton.h"
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>

// LoadConfig / SaveConfig: the settings files and what of them shows on the window.

void frmDialog::LoadConfig()
{
    const QString app = G.AppPath;
    const QString media = platform::mediaFolder();

    // The defaults must be set before the readers below, or they would wipe out what was read.
    G.flgSkipIDForm = 1;
    G.OutputFormat = 3;
    G.flgAddPhoto = 1;
    G.flgM4APhoto = 1;
    G.Volume = 50;
    G.flgLyricsOn = 1;
    G.LyricsSize = 8;
    G.BigLyricsSize = 12;
    G.flgLyricsBold = 1;
    G.flgBigLyricsBold = 0;
    G.flgCheckUpdates = 1;
    G.flgAutoScroll = 1;
    if (formats && formats->chMP3) {
        formats->chMP3->setChecked(true);
        formats->UpdateSaveLable();
    }
    G.OutputFolder = media;
    G.LastInputFolder = media;
    G.FileTypeFilter.fill(1);

    settings::readAACConfig(G, app);
    settings::readConfig(G, app);

    setPicture(btnBold[1], G.flgAutoScroll != 0 ? 61 : 62);
    setPicture(btnBold[0], G.flgLyricsBold == 1 ? 54 : 53);
    if (G.flgLyricsOn != 0) {
        lblarr[15]->setText(tr("Lyrics On"));
        setPicture(cmdLyrics, 34);
    } else {
        lblarr[15]->setText(tr("Lyrics Off"));
        setPicture(cmdLyrics, 32);
    }
    lblarr[15]->adjustSize();

    G.SavedOutputFolder = G.OutputFolder;
    if (G.flgMirror == 1 && formats) {
        // Switched off and on again: the mode is drawn, the folder kept.
        formats->DoSaveType(1);
        formats->DoSaveType(1);
    }
    // flgSameFolder is tested only after this read, and the folder was copied to SavedOutputFolder
    // before either mode was drawn.
    settings::readMConfig(G, app);
    if (G.flgSameFolder == 1 && formats) {
        formats->DoSaveType(0);
        formats->DoSaveType(0);
    }
    // Sizes from 1 to 49 become 150. Zero and 50 upwards stay as read.
    if (G.CoverPicSize > 0 && G.CoverPicSize < 50)
        G.CoverPicSize = 150;
    if (formats)
        formats->SetFormat(G.OutputFormat);
    if (G.OutputFolder.isEmpty()) {
        G.OutputFolder = media;
        G.SavedOutputFolder = G.OutputFolder;
    }
    UpdateSaveLable();
    if (G.LastInputFolder.isEmpty())
        G.LastInputFolder = media;
    // This comes after the output folder has been settled, because that folder is the fallback
    // here.
    if (!QFileInfo::exists(G.DefaultAudioFolder) || G.DefaultAudioFolder.isEmpty())
        G.DefaultAudioFolder = G.OutputFolder;
    settings::readMoreInfo(G, app);
}

void frmDialog::SaveConfig()
{
    const QString app = G.AppPath.isEmpty() ? platform::appPath() : G.AppPath;
    G.OutputFolder = G.SavedOutputFolder;
    settings::writeAACConfig(G, app);
    const Qt::WindowStates state = windowState();
    // Minimized is tested first, so a window both minimized and maximized is stored as 1, not 2.
    G.LastWindowState = state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0;
    settings::writeConfig(G, app);
    SetMP3Format();
    settings::writeMConfig(G, app);
    settings::writeMoreInfo(G, app);
}

void frmDialog::IsVista()
{
    // 1 stands for yes and 2 for no; either one ends the matter. A missing log counts as no
    // without asking.
    if (G.VistaAnswer > 0)
        return;
    QFile log(WindowsUpdateLog);
    if (!log.exists()) {
        G.VistaAnswer = 2;
        return;
    }
    if (!log.open(QIODevice::ReadOnly))
        return; // unreadable: ask again next time, never hold up the start
    // A log can be large; read it a line at a time and give up past a sane size.
    constexpr qint64 MaxLog = 64 << 20;
    // The cap is 64 MiB, checked before each read, and a line over 1 MiB arrives in pieces. If
    // nothing matches, no answer is stored and the next call searches again.
    while (!log.atEnd() && log.pos() < MaxLog) {
        const QByteArray line = log.readLine(1 << 20);
        if (!settings::logMentionsVista(line))
            continue;
        const auto answer = platform::messageBox(this, QMessageBox::Question, tr("Vista Check"), tr("Running Vista?"),
                                                 QMessageBox::Yes | QMessageBox::No);
        G.VistaAnswer = answer == QMessageBox::Yes ? 1 : 2;
        break;
    }
}

void frmDialog::SetMP3Format()
{
    if (formats)
        formats->SetMP3Format();
}

void frmDialog::UpdateSaveLable()
{
    if (formats)
        formats->UpdateSaveLable();
}
