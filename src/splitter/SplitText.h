#pragma once
// Texts of the splitter: times, track numbers and the names of saved files.
#include <QString>
#include <cstdint>

namespace splittext {

// A time text hh:mm:ss.mmm read at its fixed places (1-2 hours, 4-5 minutes, 7-8
// seconds, 10-12 milliseconds); a field that is missing or not a number counts 0.
int32_t ToMillisec(const QString &text);

// The leading decimal number of a track text ("07" 7, "3/12" 3, "" 0); -1 when it
// lies outside 0..32767 (no track then).
int trackNumber(const QString &text);

// A title made into one part of a file name: "/" and "\" become "-", control
// characters go, and "." or ".." alone count as empty. Empty when nothing is left.
QString cleanTitle(const QString &title);

// folder/title.EXT, or empty when the cleaned title is empty or the path would not
// lie directly in folder.
QString exportPath(const QString &folder, const QString &title, const QString &extension);

// A Windows dialog filter ("Desc|*.a;*.b|...") as Qt's file dialog takes it, each
// pattern matching whatever the letter case ("*.mp3" becomes "*.[mM][pP]3"). The
// description is kept up to its own bracketed pattern list, if it has one.
QString caseFreeFilter(const QString &windowsFilter);

} // namespace splittext
