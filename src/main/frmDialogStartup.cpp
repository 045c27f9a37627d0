#include "burner/AudioBurner.h"
#include "burner/DataBurner.h"
#include "convert/ConversionBatch.h"
#include "convert/OutputFormats.h"
#include "convert/frmSetup.h"
#include "converter/AudioConvert.h"
#include "deckplayer/DeckPlayer.h"
#include "core/Globals.h"
#include "core/ImageList.h"
#include "core/Settings.h"
#include "main/FirstPaint.h"
#include "main/frmAbout.h"
#include "main/frmDialog.h"
#include "editor/frmDialog2.h"
#include "core/frmMessage.h"
#include "platform/Dialogs.h"
#include "platform/FfmpegLibraries.h"
#include "platform/Paths.h"
#include "platform/Wait.h"
#include "player/Equaliser.h"
#include "player/Player.h"
#include "player/Scope.h"
#include "player/frmEQ.h"
#include "queue/ConversionQueue.h"
#include "queue/frmSetDir.h"
#include "queue/frmStartup.h"
#include "soundplayer/CompletionSound.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagHolder.h"
#include "trackinfo/TrackInfo.h"
#include "widgets/PictureButton.h"
#include "widgets/ScopeSurface.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QThread>
#include <QSpinBox>
#include <QTimer>

// Start-up (Form_Load) and shutdown (Form_QueryUnload) of the main window.
//
// Each step stands on its own: a component that is missing or refuses a value
// leaves that step without effect and the sequence goes on.

namespace {

// The first-start wait may be skipped by the benchmark and the tests.
bool initDelaySkipped() { return qEnvironmentVariableIntValue("WAVELORN_NO_INIT_DELAY") == 1; }

} // namespace

void frmDialog::deleteFiles(const QString &folder, const QString &pattern)
{
    // A link planted at a work folder's name is never followed into another folder.
    QDir dir(folder);
    if (!platform::isOwnFolder(folder))
        return;
    // "*.WAV" as the old file system matched it: any case.
    const QStringList names = dir.entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &n : names)
        QFile::remove(dir.filePath(n));
}

void frmDialog::createConverter()
{
    // The old object goes when the new one is in place; its events no longer
    // reach anyone.
    if (AudioConvert1) {
        AudioConvert1->disconnect(this);
        AudioConvert1->deleteLater();
    }
    AudioConvert1 = new AudioConverter(this);
    if (formats)
        formats->setConverter(AudioConvert1);
    if (batch)
        batch->attachConverter(AudioConvert1);
}

void frmDialog::listBurners()
{
    // Drives named in the environment (image files) are quick to look at: listed in line.
    if (burner::drivesNamed()) {
        AudioBurner1->InitBurner();
        DataBurner1->InitBurner();
        addDrivesToList();
        m_burnersListed = true;
        return;
    }
    // A real scan opens the burning libraries and waits on every drive: it runs on a
    // worker once the window is up, and the list and the burn button come when it ends.
    cmdBurnCD->hide();
    QTimer::singleShot(0, this, [this] {
        struct Found {
            QList<BurnerDrive> drives;
            bool ready = false;
        };
        auto found = std::make_shared<Found>();
        m_burnerScan.start(
            this,
            [found](const platform::Worker &) {
                found->drives = burner::scanDrives();
                found->ready = burner::libraryReady();
            },
            [this, found] {
                const int chosen = G.CDDriveIndex; // as the settings left it
                AudioBurner1->takeDrives(found->drives, found->ready);
                DataBurner1->takeDrives(found->drives, found->ready);
                addDrivesToList();
                m_burnersListed = true;
                setBurnerDrive(chosen);
            });
    });
}

void frmDialog::addDrivesToList()
{
    int counted = 0;
    for (const BurnerDrive &d : AudioBurner1->Drives()) {
        cboCDDrive->addItem(d.DriveLetter + ' ' + d.DriveName);
        if (!d.DriveLetter.isEmpty() || !d.DriveName.isEmpty())
            ++counted;
    }
    cmdBurnCD->setVisible(counted > 0);
}

void frmDialog::Form_Load()
{
    const bool again = m_startedOnce; // the abort path's re-start
    G.AppPath = platform::appPath(); // every file below lives relative to it

    // Scope and splitter defaults.
    G.ScopePreset = 1;
    G.ScopePresets = 17;
    G.ScopeWidth = 2;
    G.ScopeAutoChange = 1;
    G.ExportRate = 44100;
    G.ExportChannels = 2;
    G.ExportBits = 16;
    G.ExportType = "MP3";
    G.flgContinueOnError = 1;
    if (!again) {
        if (const auto before = std::exchange(m_beforeLists, {}))
            before();
        LoadLast100();
        LoadFavs();
        m_loaded.lists = true;
    }
    G.IgnoreIndex = 2;

    // The splash is up before the first start's wait, so the screen is never
    // left blank while the recorder gets ready.
    if (G.flgLoaded == 0) {
        frmAbout *splash = about();
        splash->setSplash(true);
        splash->PB->setValue(0);
        // The main window is not up yet: the splash goes to the middle of the screen.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            splash->move(screen->availableGeometry().center() - splash->rect().center());
        splash->show();
        splash->repaint();
    }

    // The sound recorder, with a wait at the first start so that it is ready
    // before anything uses it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    recorderInit();
    flgInitDelayDone = 0;
    tmrInitDelay->start();
    if (G.flgRecorderReady == 0) {
        if (initDelaySkipped())
            flgInitDelayDone = 1;
        platform::waitUntil([this] { return flgInitDelayDone == 1; });
        G.flgRecorderReady = 1;
    }
    // An end signal heard during the wait has closed everything.
    if (m_closed) {
        QApplication::restoreOverrideCursor();
        return;
    }
    // The CD database's first contact starts once the window is up: a socket and a
    // host look-up are nothing the window needs to appear.
    QTimer::singleShot(0, this, [this] { recorderCDDBConnect(); });
    QApplication::restoreOverrideCursor();

    // Window size by the screen width, at the first start only: the re-start after
    // a failed row must not undo the size the user has given the window.
    if (!again) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const StartSize s = startSizeForScreen(screen ? screen->geometry().width() : 1024);
        setOuterSizeTwips(s.width, s.height);
    }

    // Attribute tags and burners.
    if (cTags)
        cTags->deleteLater();
    cTags = new TagAttributes(this);
    trackInfo->attachTags(cTags);
    CDCapacity = 732954624.0;
    G.CDCapacity = CDCapacity;
    if (!again)
        listBurners();
    G.CDDriveIndex = 0;
    cboCDDrive->setCurrentIndex(G.CDDriveIndex);

    G.FreqIndex = 6;
    G.ChannelsIndex = 2;
    G.flgBatch = 1;
    G.flgContinuous = 0;
    Amp3dj1->InitPlayers(4, winId(), 0, 0, 0, 0);
    if (formats)
        formats->FillcboFormats();

    G.CoverPicSize = 150;
    G.flgAddPhoto = 0;
    G.RipFolderMode = 1;
    G.RipNameParts[0] = 1;
    G.RipNameParts[1] = 1;
    G.RipNameParts[2] = 0;
    G.RipNameParts[3] = 0;
    G.flgDirectRipping = 0;
    G.RipMP3Bitrate = 128;
    G.RipMP3MaxVBR = 128;
    G.RipMP3VBR = 1;
    G.RipMP3VBRQuality = 0;
    G.RipWMAFormat = 28;
    G.flgRipOGGQuality = 1;
    G.RipOGGMode = 50;
    G.RipOGGBitrate = 128;
    G.RipOGGQuality = 50;
    G.RipAPELevel = 0;
    G.flgExtraEnable = 0;
    G.TagEditorExtension = ".mp3";
    G.FadeInValue = 2;
    G.FadeOutValue = 2;
    G.AmpValue = 24;
    G.NormValue = 100;
    InitGenre();
    G.ConvAACQuality = 100;
    G.ConvAACChannels = 2;
    G.ConvAACFreq = 44100;
    G.ConvAACBitrate = 128;
    G.ConvAACBits = 16;
    G.flgTime = 1;
    G.flgDate = 1;
    G.SetupFlag = 1;
    G.flgDoneSound = 1;
    G.G726Bits = 4;
    G.ProgressScale = 29;
    G.MP2Bitrate = 320;

    // The splash, only at the first start.
    frmAbout *splash = about();
    splash->setSplash(true);
    splash->PB->setValue(1);
    if (G.flgLoaded == 0) {
        splash->show();
        splash->repaint();
    }

    // The converter object.
    createConverter();
    TagHolder::instance()->HolderOption = true;
    AudioConvert1->setBatchMode(true);
    G.Frequency = 44100;
    G.Channels = 2;
    G.MP2Bitrate = 320;
    AudioConvert1->SetBlockInterval(500);
    // The converter's server starts once the window is painted (a conversion asked for
    // sooner starts it itself): a second process loading at once slows the start-up.
    // At the re-start after a failed row the window is up already.
    if (again)
        QTimer::singleShot(0, AudioConvert1, [c = AudioConvert1] { c->PrepareConverter(); });
    else
        onFirstPaint(this, [c = AudioConvert1] {
            if (c)
                c->PrepareConverter();
        });
    AudioConvert1->SetConverterOption(2);
    G.Frequency = 44100;
    G.Channels = 2;
    G.G726Bits = 4;
    AudioConvert1->MP3Settings()->EncoderChannelMode = 2;
    AudioConvert1->SetOggFormat(44100, 2, 128, 0, 0, -1);
    AudioConvert1->SetWMAFormat(44100, 128, 2);
    // The restart after a failed row: the new converter gets what the settings
    // windows show, as the formats sent with the rate do.
    if (again && formats)
        formats->sendWindowChoices();
    splash->PB->setValue(3);
    G.G726Bits = 4;
    G.G723Bits = 3;
    G.ConvertStartPercent = 0;
    G.ConvertEndPercent = 100;
    G.flgBack = 1;
    G.flgConvert = 0;
    splash->PB->setValue(5);
    splash->PB->setValue(6);

    // Folders.
    G.AppPath = platform::appPath();
    const QString media = platform::mediaFolder();
    if (!QFileInfo(media).isDir())
        QDir().mkpath(media);
    G.OutputFolder = media;
    G.LastInputFolder = G.OutputFolder;
    G.DefaultAudioFolder = G.OutputFolder;
    HelpFile = QStringLiteral("help/index.html");

    EQDefault();
    LoadConfig();
    m_loaded.config = true;
    SetVolume();
    viewEvent->clear();
    G.ConvertEndPercent = 100;
    if (G.LastWindowState == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
    setBurnerDrive(G.CDDriveIndex);
    if (formats) {
        formats->SetOthersFormats();
        // The settings window is made when first opened; shown before a restart of this
        // window, it shows the values set again above.
        if (frmSetup *setup = formats->setupWindowIfMade())
            setup->Load();
    }
    if (G.WindowHeight == 0)
        G.WindowHeight = int16_t(qBound(0.0, outerHeightTwips(), 32767.0));
    Amp3dj1->setPositionUnit(4);
    Amp3dj1->ConfigurePlayer(0, 1, 90);
    Amp3dj1->ConfigurePlayer(1, 2, 90);
    // Ripped tracks left behind by an interrupted CD job.
    deleteFiles(platform::joinPath(G.AppPath, "Temp"), "*.WAV");

    // Splash away, window up: at the first start in the middle of the screen, placed by
    // the program so that the windows centred on it (the folder chooser asked for below
    // when the output folder has gone) know where it is before the window manager says.
    splash->hide();
    splash->setSplash(false);
    if (!again && !(windowState() & Qt::WindowMaximized)) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    show();
    repaint();
    // Drawn again once the window is painted: a face that differs from the kept one
    // is kept anew for the next start.
    onFirstPaint(this, [] { ImageList::checkKept(); });
    MMControl->Notify = false;
    MMControl->Wait = false;
    MMControl->Shareable = false;
    // The stored rate and channels are in force from here on, whether or not the
    // settings window is ever opened.
    G.Frequency = frequencyFromIndex(G.FreqIndex);
    G.Channels = channelsFromIndex(G.ChannelsIndex);
    if (formats)
        formats->SetOthersFormats();

    // First start: no Config.dat yet.
    if (!QFileInfo::exists(platform::joinPath(G.AppPath, settings::ConfigFile)) && G.flgLoaded == 0)
        firstRunQuestions();
    if (m_closed)   // ended while a question was up
        return;
    G.flgLoaded = -1;
    SetMP3Format();
    // In same-folder mode the output folder is the selected row's folder (the mode's
    // redraw in LoadConfig refreshes the row): it is no choice of the user's to keep.
    if (G.flgSameFolder != 1)
        G.SavedOutputFolder = G.OutputFolder;
    // Two clicks leave each flag as loaded and give its toggle the matching picture.
    cmdBatchConvert_Click();
    cmdBatchConvert_Click();
    cmdContinuousPlay_Click();
    cmdContinuousPlay_Click();
    IsVista();
    if (G.VistaAnswer == 1)
        hideDataCDItems(true);
    recorderDriveCount();
    QTimer::singleShot(0, this, [this] { recorderCDDBConnect(); });

    // Scope windows of both decks.
    Amp3dj1->Spectrum->CreateForPlayer(0, BtnSpectrum[0]->winId());
    Amp3dj1->Spectrum->CreateForPlayer(1, BtnSpectrum[1]->winId());
    Amp3dj1->ShowSpectrum(0, false);
    Amp3dj1->Spectrum->SpectrumStyle(0, 6);
    Amp3dj1->ShowSpectrum(1, false);
    Amp3dj1->Spectrum->SpectrumStyle(1, 6);
    Amp3dj1->Oscilloscope->CreateForPlayer(0, BtnSpectrum[0]->winId());
    Amp3dj1->Oscilloscope->CreateForPlayer(1, BtnSpectrum[1]->winId());
    Amp3dj1->Oscilloscope->LineWidth(0, 1);
    Amp3dj1->Oscilloscope->LineWidth(1, 1);
    player->scope->startValues();
    if (!again) {
        LoadScope();
        m_loaded.scope = true;
    }
    mnuCreateCDOf->setText(tr("Create CD of ") + G.FormatName + tr(" files"));
    if (!again) {
        LoadEQ();
        m_loaded.eq = true;
        // The equaliser window, made when first opened, shows the state then.
        player->equaliser->SwitchAsLoaded();
    }
    Amp3dj1->AutoFader->FaderEnabled(true);
    setPicture(cmdAutoFade, G.flgAutoFade != 0 ? 34 : 32);
    setPicture(cmdContinuousPlay, G.flgContinuous == 1 ? 34 : 32);
    if (!again) {
        G.SpeedPitchFiles = QStringList{QString()};
        G.SpeedPitchSpeeds = QStringList{QString()};
        G.SpeedPitchPitches = QStringList{QString()};
        LoadSpeedPitch();
        m_loaded.speedPitch = true;
    }

    // A stored output folder that has gone: ask for another. In same-folder mode the
    // folder in hand is the selected row's (which a failed row may lack): the one to
    // look at is the folder the user chose.
    if (!QFileInfo(G.flgSameFolder == 1 ? G.SavedOutputFolder : G.OutputFolder).isDir()) {
        G.flgAudioFolderDlg = 0;
        if (formats)
            formats->cmdSetOutputDir_Click();
        if (m_closed)   // ended while the folder chooser was up
            return;
        UpdateSaveLable();
    }
    if (!QFileInfo(G.DefaultAudioFolder).isDir())
        G.DefaultAudioFolder = G.OutputFolder;
    SetMP3Format();

    if (!again) {
        m_loaded.queue = true;
        handleCommandLine();
    }
    // The re-start after an aborted batch does not arm it again.
    if (G.flgCheckUpdates == 1 && !m_updateTimerArmed) {
        m_updateTimerArmed = true;
        G.flgVersionPending = 1;
        tmrUpdates->start();
    }
    // The WMA format's text, and whether WMA can be chosen at all, ask FFmpeg, whose
    // libraries open in the background once the window is up.
    const auto showWMAFormat = [this] {
        // A close before the libraries were open has let the converter go.
        if (!formats || !AudioConvert1)
            return;
        const QString wma = AudioConvert1->WMAFormatText();
        if (frmSetup *setup = formats->setupWindowIfMade()) {
            setup->txtWMAFormatString->setText(wma);
            setup->txtWMAProfile->setEnabled(!wma.isEmpty());
        }
        // No WMA encoding here: WMA cannot be chosen.
        if (wma.isEmpty() && formats->chWMA) {
            formats->chWMA->setChecked(false);
            formats->chWMA->setEnabled(false);
        }
    };
    if (again) {
        showWMAFormat();
    } else {
        QTimer::singleShot(300, this, [this, showWMAFormat] {
            QThread *loader = QThread::create(platform::ffmpeg::preload);
            connect(loader, &QThread::finished, this, showWMAFormat);
            connect(loader, &QThread::finished, loader, &QObject::deleteLater);
            loader->start(QThread::LowPriority);
        });
    }
    m_startedOnce = true;
}

void frmDialog::firstRunQuestions()
{
    // An end signal while a question is up closes everything: no question follows,
    // and the answer it cut short counts for nothing.
    Message(tr("Update"), tr("Check for updates at startup?"), 1);
    if (m_closed)
        return;
    G.flgCheckUpdates = G.flgMessageNo == 0 ? 1 : 0;
    // The folder on a line of its own: a question run on after a path reads as part of it.
    Message(tr("Default Folder"), tr("Default audio folder is ") + G.DefaultAudioFolder + tr("\nChange?"), 1);
    if (m_closed)
        return;
    if (G.flgMessageNo == 0) {
        G.flgAudioFolderDlg = 1;
        {
            frmSetDir chooser(this);
            platform::execModal(&chooser);
        }
        G.flgAudioFolderDlg = 0;
        if (m_closed)
            return;
        G.OutputFolder = G.DefaultAudioFolder;
        G.SavedOutputFolder = G.OutputFolder;
    }
    G.flgStartGuide = 0;
    {
        frmStartup offer(this);
        platform::execModal(&offer);
    }
    if (G.flgStartGuide == 1 && !m_closed)
        Wizard();
}

void frmDialog::handleCommandLine()
{
    if (m_arguments.isEmpty()) {
        queue->LoadPlayList(ConversionQueue::defaultPlayListPath());
        return;
    }
    // A shell passes each path without quotes; only real quotes are taken off.
    const int first = queue->count();
    for (QString path : m_arguments) {
        if (path.size() >= 2 && path.startsWith('"') && path.endsWith('"'))
            path = path.mid(1, path.size() - 2);
        // The row keeps the whole path: mirror folders and the source folder are taken from it.
        if (!path.isEmpty() && QFileInfo(path).isRelative())
            path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
        if (!path.isEmpty())
            queue->AddOne(path, platform::displayName(path));
    }
    if (queue->count() == first)
        return;
    // The first path is the current row and is played.
    queue->selectItem(first);
    queue->rowClicked();
    btnPlay_Click();
}

void frmDialog::hideDataCDItems(bool hide)
{
    for (QAction *a : {mnuCreateCDOtherFormats, mnuDataCDSelectedFormat, mnuCreateCDOf, mnuCreateCDAll})
        a->setVisible(!hide);
}

void frmDialog::Form_QueryUnload()
{
    if (m_closed)
        return;
    m_closed = true;
    const QString app = G.AppPath.isEmpty() ? platform::appPath() : G.AppPath;

    QFile::remove(platform::joinPath(app, "Temp.wav"));
    frmDialog2::removeScratchFiles();
    deleteFiles(platform::joinPath(app, "TempCD"), "*.WAV");

    // The saved queue: two or more rows are written, none deletes the file,
    // exactly one leaves it as it was. The user's rows, also where a rip has them
    // aside and is using the queue as its work list.
    const int rows = int(queue->usersPaths().size());
    if (m_loaded.queue && rows > 1)
        queue->SaveDefaultPlayList();
    if (m_loaded.queue && rows == 0)
        QFile::remove(platform::joinPath(app, "PL.m3u"));

    if (m_loaded.eq)
        SaveEQ();
    if (m_loaded.speedPitch)
        SaveSpeedPitch();
    if (m_loaded.lists) {
        SaveLast100();
        SaveFavs();
    }
    if (m_loaded.scope)
        SaveScope();
    flgInitDelayDone = 1;
    if (m_about)
        m_about->hide();
    MMControl->Command("Close");
    // The other windows are closed by their owners; the settings window here.
    if (frmSetup *setup = formats ? formats->setupWindowIfMade() : nullptr)
        setup->hide();
    closeAdvancedTagEditor();

    if (formats) {
        const int ticked = formats->tickedFormatNumber();
        if (ticked >= 1 && ticked <= 19)
            G.OutputFormat = int16_t(ticked);
    }
    if (G.flgConverting != 0)
        G.flgStepDone = 1;
    if (m_loaded.config)
        SaveConfig();
    if (AudioConvert1) {
        AudioConvert1->disconnect(this);
        delete AudioConvert1.data();
    }
}
