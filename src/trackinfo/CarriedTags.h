#pragma once
// Pieces of the tag carry-over that the conversion batch and the audio editor share.
#include <QString>

struct M4AMetadata;

// The tag holder's fields from an M4A/MP4 file's atoms, every one of them set;
// returns the genre's name.
QString M4ATagsIntoHolder(const M4AMetadata &m, const QString &title);

// Removes the attribute of exactly that name from a WMA file's tag; nothing is
// written when it has none. False when one was there and could not be removed.
bool RemoveNamedAttribute(const QString &path, const QString &name);

// Removes an MP3 file's genre: the program's ID3 class writes a tag without one
// as genre 255, which other readers show as "Unknown". False on failure.
bool RemoveGenre(const QString &mp3);
