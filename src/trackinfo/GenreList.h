#pragma once
#include <QString>
#include <cstdint>

// The main window's genre list (G.GenreNames): 126 names, numbers 0 to 125, with
// this program's own wording of some ("Euro -Techno", "Humour2" ...); 126 to 200
// stay empty.

// Fills G.GenreNames and hands the list to the tag holder. Running it again
// stores the same names.
void InitGenre();

// The number of a genre text: the name equal to it, else the first name that
// contains it (letter case counts), else 126, one past the last name. An empty
// text gives 126.
int16_t GetGenreNumber(const QString &genre);

// The name at a number; empty outside 0 to 200 and for 126 to 200.
QString GenreNameAt(int number);
