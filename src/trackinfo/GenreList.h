#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

// The main window's genre list (G.GenreNames): 126 names, numbers 0 to 125, with
// this program's own wording of some ("Euro -Techno", "Humour2" ...); 126 to 200
// stay empty.

// Fills G.GenreNames and hands the list to the tag holder. Running it again
// stores the same names.
void InitGenre();

// The number of a genre text: the name equal to it whatever the letter case (the
// tag editor's "Euro-Techno", "Techno-Industrial" and "Pop-Folk" too), else the
// first name that contains it (letter case counts), else 126, one past the last
// name. An empty text gives 126.
int16_t GetGenreNumber(const QString &genre);

// The tag editor's list (the splitter's and the tag fields dialog's too): the
// same 126 names, with "Euro-Techno", "Techno-Industrial" and "Pop-Folk" at 25,
// 51 and 53 written without a blank.
QStringList TagEditorGenres();

// The name at a number; empty outside 0 to 200 and for 126 to 200.
QString GenreNameAt(int number);
