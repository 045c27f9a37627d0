// The settings files' readers on arbitrary bytes: the same content as Config.dat,
// AACConfig.dat, MConfig.dat, MoreInfo.dat, AEConfig.dat (read by an audio editor made
// once), EQConfig.dat, SpeedPitch.rn and the browsers' favourites Favs.txt and
// Favs.wvn, each read back into the values the program keeps.
#include "core/Globals.h"
#include "core/Settings.h"
#include "editor/EditorValues.h"
#include "editor/frmDialog2.h"
#include "net/frmFavourites.h"
#include "platform/Paths.h"
#include "player/PlayerFiles.h"
#include "trackinfo/frmLyrics.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

// Fontconfig keeps a cache of its own for the life of the process (the editor's widgets).
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_settings_files";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("SDL_AUDIODRIVER", "dummy");
        qputenv("WAVELORN_NO_INIT_DELAY", "1");
        qputenv("WAVELORN_MIXER_DEVICE", "none");
        return new QApplication(argc, argv);
    }();
    (void)app;
    static QTemporaryDir dir;
    static frmDialog2 *editor = [] {
        G.AppPath = dir.path();
        platform::setAppPath(dir.path());
        return new frmDialog2([] { return nullptr; });
    }();

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const char *file : {settings::ConfigFile, settings::AACConfigFile, settings::MConfigFile,
                             settings::MoreInfoFile, "AEConfig.dat", playerfiles::EQConfigFile,
                             playerfiles::SpeedPitchFile, "Favs.txt", "Favs.wvn"}) {
        QFile f(platform::joinPath(dir.path(), QString::fromLatin1(file)));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 0;
    }
    ProgramValues v;
    settings::readConfig(v, dir.path());
    settings::readAACConfig(v, dir.path());
    settings::readMConfig(v, dir.path());
    settings::readMoreInfo(v, dir.path());
    playerfiles::readEQConfig(v, dir.path());
    playerfiles::readSpeedPitch(v, dir.path());
    ED = EditorValues();
    editor->LoadConfig();
    QStringList addresses, titles;
    frmFavourites::readFavourites(platform::joinPath(dir.path(), "Favs.txt"), addresses, titles);
    frmLyrics::readFavourites(platform::joinPath(dir.path(), "Favs.wvn"), addresses);
    return 0;
}
