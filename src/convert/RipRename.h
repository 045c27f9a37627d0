#pragma once
#include <QString>

// A ripped track's output takes the file name chosen for its track
// (G.RipFileNames) in the output folder, keeping its own extension from the last
// dot (".g726" too). The chosen name is one file-name part: a name with a
// separator or a control character, ".", ".." or empty gives no rename, and
// an existing file is never replaced. Returns the path the output has now.
QString renameRippedOutput(const QString &target, int track);

// The two halves of it, for a rename run aside: the name the output is to take
// (target itself when none), from the program-wide names and touching no file;
// and the rename, which touches no program-wide value.
QString rippedOutputName(const QString &target, int track);
QString moveRippedOutput(const QString &target, const QString &renamed);
