#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// Readers and writers of the three play-list formats the player knows:
// M3U (plain or extended with #EXTINF), PLS (FileN/TitleN/NumberOfEntries)
// and WPL (XML).
namespace playlist {

struct Entry {
    QString path;  // full path
    QString name;  // display name: the file name with its extension
    bool operator==(const Entry &o) const { return path == o.path && name == o.name; }
};

enum class Format { M3U = 0, PLS = 1, WPL = 2 };

// Lines longer than this are taken as garbage and passed over.
constexpr int MaxLineLength = 32768;

// The entry for a path: the display name follows the last separator.
Entry entryFor(const QString &path);

// Which format the bytes hold; the extension of the file decides between
// formats the content does not tell apart.
Format detect(const QByteArray &data, const QString &fileName);

// Parsers of in-memory data. baseDir resolves relative paths. Text is taken as
// UTF-8 when it is valid UTF-8, as Latin-1 otherwise. Lines that name no file
// are passed over.
QList<Entry> parseM3U(const QByteArray &data, const QString &baseDir);
QList<Entry> parsePLS(const QByteArray &data, const QString &baseDir);
QList<Entry> parseWPL(const QByteArray &data, const QString &baseDir);

// Reads a file of any of the three formats. Returns false (and leaves out
// untouched) when the file cannot be read or is not a play list.
bool read(const QString &path, QList<Entry> *out, QString *error = nullptr);

QByteArray toM3U(const QList<Entry> &entries);
QByteArray toPLS(const QList<Entry> &entries);
QByteArray toWPL(const QList<Entry> &entries, const QString &title);

// Writes the entries through a new file that replaces the old one only when whole
// (a link at path is replaced, not followed); error gets the system's reason.
bool write(const QString &path, const QList<Entry> &entries, Format format, QString *error = nullptr);

} // namespace playlist
