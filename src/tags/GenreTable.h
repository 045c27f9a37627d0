#pragma once
#include <QString>

// The tag library's genre table: ID3v1 numbers 0..147 plus 255 "Unknown",
// -1 "Remix" (RX) and -2 "Cover" (CR).
QString GenreName(int genreID);              // empty for any other number
int ToGenreID(const QString &genre);         // 255 for a blank text, 12 when nothing matches
QString NormaliseGenreText(const QString &text);
