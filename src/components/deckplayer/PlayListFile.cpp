#include "deckplayer/PlayListFile.h"
#include "platform/Paths.h"

namespace playlist {

Entry entryFor(const QString &path) { return {path, platform::displayName(path)}; }
Format detect(const QByteArray &, const QString &) { return Format::M3U; }
QList<Entry> parseM3U(const QByteArray &, const QString &) { return {}; }
QList<Entry> parsePLS(const QByteArray &, const QString &) { return {}; }
QList<Entry> parseWPL(const QByteArray &, const QString &) { return {}; }
bool read(const QString &, QList<Entry> *, QString *) { return false; }
QByteArray toM3U(const QList<Entry> &) { return {}; }
QByteArray toPLS(const QList<Entry> &) { return {}; }
QByteArray toWPL(const QList<Entry> &, const QString &) { return {}; }
bool write(const QString &, const QList<Entry> &, Format, QString *) { return false; }

} // namespace playlist
