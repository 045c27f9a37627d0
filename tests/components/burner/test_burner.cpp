#include "burner/AudioBurner.h"
#include "burner/DataBurner.h"
#include "common/TestDirs.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "main/frmDialog.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Wait.h"
#include "widgets/PictureButton.h"
#include <QComboBox>
#include <QFile>
#include <gtest/gtest.h>

// Two image-file drives stand in for burners; libburn checks and lists them.
TEST(Burners, ImageDrivesFillTheDriveList)
{
    TestDir dir, app, media;
    const QString a = dir.file("a.iso"), b = dir.file("b.iso");
    qputenv("WAVELORN_BURNER_DRIVES", QString("stdio:%1;stdio:%2").arg(a, b).toLocal8Bit());
    qputenv("WAVELORN_NO_INIT_DELAY", "1");

    AudioBurner audio;
    ASSERT_TRUE(audio.InitBurner());
    ASSERT_EQ(audio.Drives().size(), 2);
    EXPECT_EQ(audio.Drives()[0].DriveLetter, a);
    EXPECT_EQ(audio.Drives()[1].DriveLetter, b);
    EXPECT_FALSE(audio.Drives()[0].DriveName.isEmpty());
    audio.setDriveIndex(1);
    ASSERT_NE(audio.currentDrive(), nullptr);
    EXPECT_EQ(audio.currentDrive()->address, "stdio:" + b);
    audio.setDriveIndex(5);
    EXPECT_EQ(audio.currentDrive(), nullptr);
    DataBurner data;
    data.InitBurner();
    EXPECT_EQ(data.Drives().size(), 2);

    // Start-up lists them and keeps the burn button.
    G = ProgramValues();
    platform::setAppPath(app.path());
    platform::setMediaFolder(media.path());
    QFile(app.file("Config.dat")).open(QIODevice::WriteOnly);
    platform::setModalHandler([](QDialog *) { return 0; });
    {
        frmDialog w;
        w.WindowsUpdateLog = app.file("none");
        w.Form_Load();
        EXPECT_EQ(w.cboCDDrive->count(), 2);
        EXPECT_EQ(w.cboCDDrive->itemText(0).left(a.size()), a);
        EXPECT_TRUE(w.cmdBurnCD->isVisibleTo(&w));
        w.Form_Load(); // the abort path's re-start does not list them twice
        EXPECT_EQ(w.cboCDDrive->count(), 2);
    }
    platform::setModalHandler({});
}

// Without named drives the burners' scan runs on a worker once the window is up: the
// window does not wait for it, and the list, the burn button and the drive the settings
// chose come when it ends. The scan reads the environment when it runs, so drives named
// after the start-up stand in for the machine's own.
TEST(Burners, TheScanListsTheDrivesAfterTheWindowIsUp)
{
    TestDir dir, app, media;
    const QString a = dir.file("a.iso"), b = dir.file("b.iso");
    qunsetenv("WAVELORN_BURNER_DRIVES");
    qputenv("WAVELORN_NO_INIT_DELAY", "1");
    G = ProgramValues();
    platform::setAppPath(app.path());
    platform::setMediaFolder(media.path());
    ProgramValues saved;
    saved.OutputFolder = saved.DefaultAudioFolder = media.path();
    saved.CDDriveIndex = 1;
    ASSERT_TRUE(settings::writeConfig(saved, app.path()));
    platform::setModalHandler([](QDialog *) { return 0; });
    {
        frmDialog w;
        w.WindowsUpdateLog = app.file("none");
        w.Form_Load();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.cboCDDrive->count(), 0);
        EXPECT_FALSE(w.cmdBurnCD->isVisibleTo(&w));
        EXPECT_EQ(G.CDDriveIndex, 1); // kept for the list to come

        qputenv("WAVELORN_BURNER_DRIVES", QString("stdio:%1;stdio:%2").arg(a, b).toLocal8Bit());
        platform::waitUntil([&] { return w.cboCDDrive->count() == 2; });
        EXPECT_TRUE(w.cmdBurnCD->isVisibleTo(&w));
        EXPECT_TRUE(w.AudioBurner1->initialised());
        EXPECT_EQ(w.DataBurner1->Drives().size(), 2);
        EXPECT_EQ(w.cboCDDrive->currentIndex(), 1);
        EXPECT_EQ(G.CDDriveIndex, 1);
        EXPECT_EQ(w.AudioBurner1->DriveIndex(), 1);
        EXPECT_EQ(w.DataBurner1->DriveIndex(), 1);
    }
    platform::setModalHandler({});
    qunsetenv("WAVELORN_BURNER_DRIVES");
}
