/*
 * Holds the fixed table of genre names, copies it to the shared G.GenreNames and translates
 * between names and numbers. InitGenre has to run first, because GetGenreNumber and GenreNameAt
 * read the global list, while TagEditorGenres builds its result straight from the table.
 */
#include "trackinfo/GenreList.h"
#include "core/Globals.h"
#include "tagattributes/TagHolder.h"
#include <QStringList>

namespace {
// The order matters: a name's position is its genre number, and HyphenNames refers to entries 25,
// 51 and 53 by position.
const char *const Names[126] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro -Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel",
    "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic", "Darkwave", "Techno -Industrial", "Electronic", "Pop -Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock",
    "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde",
    "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour2", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony",
    "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House",
    "Dance Hall",
};
// Must equal the table's size, as it bounds the loops over Names and serves as the number for "not
// found".
constexpr int NameCount = 126;
} // namespace

void InitGenre()
{
    for (int i = 0; i < int(G.GenreNames.size()); ++i)
        G.GenreNames[size_t(i)] = i < NameCount ? QString::fromLatin1(Names[i]) : QString();
    TagHolder::setGenreList(QStringList(G.GenreNames.begin(), G.GenreNames.end()));
}

namespace {
// The tag editor's spelling of the three names the main list writes with a blank.
constexpr std::pair<int, const char *> HyphenNames[] = {{25, "Euro-Techno"}, {51, "Techno-Industrial"}, {53, "Pop-Folk"}};
} // namespace

QStringList TagEditorGenres()
{
    QStringList names;
    names.reserve(NameCount);
    for (int i = 0; i < NameCount; ++i)
        names << QString::fromLatin1(Names[i]);
    // Overwrites by position, so the list must already be filled.
    for (const auto &[at, name] : HyphenNames)
        names[at] = QString::fromLatin1(name);
    return names;
}

int16_t GetGenreNumber(const QString &genre)
{
    // Without this the last loop would return 0, since every name contains the empty text.
    if (genre.isEmpty())
        return NameCount;
    // Whole names go before partial ones; otherwise "Rock" would stop at "Classic Rock", number 1,
    // instead of reaching 17.
    for (int i = 0; i < NameCount; ++i)
        if (G.GenreNames[size_t(i)].compare(genre, Qt::CaseInsensitive) == 0)
            return int16_t(i);
    for (const auto &[at, name] : HyphenNames)
        if (genre.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return int16_t(at);
    // The lowest number wins: "Hop" gives 7 for "Hip-Hop" although "Trip-Hop" contains it too,
    // while "hop" matches nothing and gives 126.
    for (int i = 0; i < NameCount; ++i)
        if (G.GenreNames[size_t(i)].contains(genre, Qt::CaseSensitive))
            return int16_t(i);
    return NameCount;
}

QString GenreNameAt(int number)
{
    // The lower bound matters as well, because a negative number would turn into a huge index in
    // the cast.
    return number >= 0 && number < int(G.GenreNames.size()) ? G.GenreNames[size_t(number)] : QString();
}
