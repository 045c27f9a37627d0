#include "tags/GenreTable.h"
#include <QStringList>
#include <array>

namespace {

constexpr std::array<const char *, 148> kGenres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk",
    "Grunge", "Hip-Hop", "Jazz", "Metal", "New Age", "Oldies",
    "Other", "Pop", "R&B", "Rap", "Reggae", "Rock",
    "Techno", "Industrial", "Alternative", "Ska", "Death Metal", "Pranks",
    "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk",
    "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House",
    "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass",
    "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret",
    "New Wave", "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
    "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing",
    "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass",
    "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock",
    "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humor", "Speech",
    "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass",
    "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango",
    "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle",
    "Duet", "Punk Rock", "Drum Solo", "A Cappella", "Euro-House", "Dance Hall",
    "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie",
    "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop",
};

// Normalised names, in the order ToGenreID tries them: -2, -1, 0..147, 255.
struct NormalisedTable {
    QStringList names;
    QList<int> ids;
    NormalisedTable()
    {
        auto add = [this](int id) { ids.append(id); names.append(NormaliseGenreText(GenreName(id))); };
        add(-2);
        add(-1);
        for (int i = 0; i < 148; ++i) add(i);
        add(255);
    }
};

} // namespace

QString GenreName(int genreID)
{
    if (genreID >= 0 && genreID < int(kGenres.size()))
        return QString::fromLatin1(kGenres[size_t(genreID)]);
    switch (genreID) {
    case 255: return QStringLiteral("Unknown");
    case -1: return QStringLiteral("Remix");
    case -2: return QStringLiteral("Cover");
    default: return {};
    }
}

QString NormaliseGenreText(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char('/'));
    t.remove(QLatin1String(" and "), Qt::CaseSensitive);
    t.remove(QLatin1Char('&'));
    t.remove(QLatin1Char('-'));
    t.remove(QLatin1Char('+'));
    t.remove(QLatin1Char(' '));
    return t.toLower();
}

int ToGenreID(const QString &genre)
{
    if (genre.trimmed().isEmpty())
        return 255;
    static const NormalisedTable table;
    const qsizetype i = table.names.indexOf(NormaliseGenreText(genre));
    return i >= 0 ? table.ids.at(i) : 12;
}
