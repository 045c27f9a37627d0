#pragma once
#include "core/Globals.h"

#include <QString>

// The player's files in the program folder: the equaliser (EQConfig.dat),
// the memorised speeds and pitches (SpeedPitch.rn), the scope settings
// (Scope.rn), the history (Last100.lst, Last100Def.lst) and the favourites
// (Favs.lst, FavsDef.lst). Numbers are written " 12 " / "-3 ", lines end in
// CR LF, text is UTF-8; lines are read with CR LF or LF, and a line that is
// not UTF-8 is taken as Latin-1. Files are written whole or not at all (a
// failed save leaves the old file). A file with a NUL byte or of more than a
// megabyte is none of ours: it is read as if it were not there.
namespace playerfiles {

inline constexpr const char *EQConfigFile = "EQConfig.dat";
inline constexpr const char *SpeedPitchFile = "SpeedPitch.rn";
inline constexpr const char *ScopeFile = "Scope.rn";
inline constexpr const char *Last100File = "Last100.lst";
inline constexpr const char *Last100DefFile = "Last100Def.lst";
inline constexpr const char *FavsFile = "Favs.lst";
inline constexpr const char *FavsDefFile = "FavsDef.lst";

QString path(const QString &folder, const char *name);

// EQConfig.dat: flgEQOn, EQPreset, then the Custom row (EQPresets row 16),
// each read only while the file has more. A Custom gain outside -15..15 is
// left as it was.
void readEQConfig(ProgramValues &v, const QString &folder);
bool writeEQConfig(const ProgramValues &v, const QString &folder);

// SpeedPitch.rn: path, speed text, pitch text for each memorised song. The
// entries read are appended to the lists (entries 1..SpeedPitchCount); a
// last group of fewer lines still makes an entry, its missing texts empty.
void readSpeedPitch(ProgramValues &v, const QString &folder);
bool writeSpeedPitch(const ProgramValues &v, const QString &folder);

// Scope.rn: line, peak and back colours, type, shape, background switch,
// preset, automatic change, width; each read only while the file has more.
void readScope(ProgramValues &v, const QString &folder);
bool writeScope(const ProgramValues &v, const QString &folder);

// What a list's loader found.
enum class ListFile { Missing, Unreadable, Read };

// Last100.lst and Last100Def.lst: at most 100 lines of paths (newest first)
// and their texts. Missing or unreadable Last100.lst: nothing changes.
ListFile readLast100(ProgramValues &v, const QString &folder);
bool writeLast100(const ProgramValues &v, const QString &folder);

// Favs.lst and FavsDef.lst: the favourites' paths (oldest first) and texts;
// the count is the number of paths, missing texts are empty and surplus
// texts are dropped. Missing or unreadable Favs.lst: nothing changes.
ListFile readFavs(ProgramValues &v, const QString &folder);
bool writeFavs(const ProgramValues &v, const QString &folder);

// A list's rows as the program holds them: each path with its text (the history's
// slots 0..Last100Count, the favourites' 1..FavCount).
struct ListRows {
    QStringList paths, texts;
    bool operator==(const ListRows &o) const { return paths == o.paths && texts == o.texts; }
};
ListRows last100Rows(const ProgramValues &v);
void setLast100Rows(ProgramValues &v, const ListRows &rows);
ListRows favRows(const ProgramValues &v);
void setFavRows(ProgramValues &v, const ListRows &rows);

// What a run changed of a list since it read it (read to now), made over the list
// as it stands on disk: the paths it removed go, the rows it added (paths neither
// read nor on disk) come in, at the front (the history, newest first) or at the
// end (the favourites), and every other row is the disk's, text and all. At most
// `most` rows.
ListRows withChanges(const ListRows &read, const ListRows &now, const ListRows &onDisk, bool atFront, int most);

// Reads a speed or pitch text ("12.4", "-3", "12,4"); false when it is empty
// or not a number.
bool readNumber(const QString &text, double &value);

} // namespace playerfiles
