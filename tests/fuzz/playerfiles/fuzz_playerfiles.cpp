// The player files' readers on arbitrary bytes: the same content as each of
// the seven files, read back into fresh values.
#include "player/PlayerFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

// Stores one input under seven names in a single folder, then has five readers load that folder
// into one ProgramValues; results are dropped, so only a crash, hang or sanitizer report fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const char *name : {playerfiles::EQConfigFile, playerfiles::SpeedPitchFile, playerfiles::ScopeFile,
                             playerfiles::Last100File, playerfiles::Last100DefFile, playerfiles::FavsFile,
                             playerfiles::FavsDefFile}) {
        QFile f(playerfiles::path(dir.path(), name));
        // WriteOnly alone truncates, so a short input keeps no tail of a longer earlier one; f
        // closes, and so flushes, at the end of each pass, before the readers start.
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(bytes);
    }
    ProgramValues v;
    playerfiles::readEQConfig(v, dir.path());
    playerfiles::readSpeedPitch(v, dir.path());
    playerfiles::readScope(v, dir.path());
    playerfiles::readLast100(v, dir.path());
    playerfiles::readFavs(v, dir.path());
    double n = 0;
    // Strings left in SpeedPitchSpeeds go through the number parser too.
    for (const QString &s : v.SpeedPitchSpeeds)
        playerfiles::readNumber(s, n);
    return 0;
}
