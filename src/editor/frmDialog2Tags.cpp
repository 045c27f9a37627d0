// The tags and cover of the edited file: read from the source at Open, carried
// in the tag strings (G.Tag...) and the tag holder, written into what a save makes.
#include "core/Globals.h"
#include "editor/EditorValues.h"
#include "editor/frmDialog2.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "tagattributes/TagStore.h"
#include "tagattributes/FieldValues.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagHolder.h"
#include "tageditor/frmAACID.h"
#include "tags/clsID3.h"
#include "trackinfo/CarriedTags.h"
#include "trackinfo/GenreList.h"
#include "trackinfo/M4AMetadata.h"
#include "trackinfo/PanelRead.h"
#include "trackinfo/TextClean.h"
#include "waveeditor/WaveDocument.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <tuple>

namespace {

// GenreNames must hold at least 201 entries, 0 to 200. A number outside that, such as -1, gives an
// empty name.
QString genreAt(int number) { return number >= 0 && number <= 200 ? G.GenreNames[size_t(number)] : QString(); }

// A number carried as text: none is empty, never "0".
QString numberText(qint64 n) { return n > 0 ? QString::number(n) : QString(); }

} // namespace

// Empties the holder, the cover path, the track total and the source's pictures. The G.Tag strings
// are not touched here.
void frmDialog2::ClearID()
{
    // Every field: a track number or genre left here would go into the next save.
    TagHolder *h = TagHolder::instance();
    h->HolderAlbum.clear();
    h->HolderArtist.clear();
    h->HolderComment.clear();
    h->HolderTitle.clear();
    h->HolderYear = 0;
    // None is -1, because 0 is a valid place in the genre list.
    h->HolderGenreIndex = int16_t(-1);
    h->HolderGenreText.clear();
    h->HolderTrackNumber = int16_t(0);
    ED.EdCoverFile.clear();
    m_trackTotal.clear();
    m_sourcePictures.clear();
}

// Takes a copy of the carried tags that restoreTags can put back. The values are matched to the
// members of KeptTags by position, and many have the same type, so a swapped pair would compile
// and mix up the tags. A new carried field has to go in here, in restoreTags and in ClearID.
frmDialog2::KeptTags frmDialog2::keepTags() const
{
    const TagHolder *h = TagHolder::instance();
    return {G.TagTitle,  G.TagArtist, G.TagAlbum,       G.TagComment,       G.TagYear,
            G.TagGenre,  G.TagTrack,  h->HolderTitle,   h->HolderArtist,    h->HolderAlbum,
            h->HolderComment, h->HolderGenreText, h->HolderGenreIndex, h->HolderTrackNumber, h->HolderYear,
            ED.EdCoverFile, m_trackTotal, m_sourcePictures};
}

// Puts back each field that keepTags reads, in the G.Tag strings as well as in the holder, since
// the saves draw on both.
void frmDialog2::restoreTags(const KeptTags &k)
{
    G.TagTitle = k.tagTitle;
    G.TagArtist = k.tagArtist;
    G.TagAlbum = k.tagAlbum;
    G.TagComment = k.tagComment;
    G.TagYear = k.tagYear;
    G.TagGenre = k.tagGenre;
    G.TagTrack = k.tagTrack;
    TagHolder *h = TagHolder::instance();
    h->HolderTitle = k.title;
    h->HolderArtist = k.artist;
    h->HolderAlbum = k.album;
    h->HolderComment = k.comment;
    h->HolderGenreText = k.genreText;
    h->HolderGenreIndex = k.genreIndex;
    h->HolderTrackNumber = k.track;
    h->HolderYear = k.year;
    ED.EdCoverFile = k.cover;
    m_trackTotal = k.trackTotal;
    m_sourcePictures = k.pictures;
}

void frmDialog2::ClearInfo()
{
    // The info texts are numbered from 1, not 0.
    for (int i = 1; i <= 15; ++i)
        NCTWavPlayer1->setInfoText(i, QString());
    ClearID();
}

void frmDialog2::GetIDV2(const QString &path)
{
    clsID3 id3;
    id3.setFileName(path);
    takeID3(id3);
}

void frmDialog2::takeID3(const clsID3 &id3)
{
    // The holder too: "ID3 TAG Info" shows its genre, and the M4A and MP4 saves
    // write it. It keeps the values as the file holds them for the saves.
    TagHolder *h = TagHolder::instance();
    // The holder is filled first and the strings are then read from it. SaveIDV2 later compares
    // the two, and a string equal to the holder's text means the user has not changed it.
    h->HolderTitle.setValues(id3.Values(&clsID3::Title));
    h->HolderArtist.setValues(id3.Values(&clsID3::Artist));
    h->HolderAlbum.setValues(id3.Values(&clsID3::Album));
    G.TagAlbum = h->HolderAlbum;
    G.TagArtist = h->HolderArtist;
    G.TagTitle = h->HolderTitle;
    // The genre as text goes first; the numeric one is looked up if the text is empty. A number
    // off the list, such as 255, leaves the genre empty.
    G.TagGenre = id3.Genre();
    if (G.TagGenre.isEmpty())
        G.TagGenre = genreAt(id3.GenreID());
    G.TagComment = id3.Comments();
    G.TagYear = id3.Year();
    G.TagTrack = id3.TrackNumber();

    h->HolderComment = G.TagComment;
    if (!id3.Genre().isEmpty())
        h->HolderGenreText.setValues(id3.Values(&clsID3::Genre));
    else
        h->HolderGenreText = G.TagGenre;
    // The number counts only if the list's name for it is exactly this text. Otherwise the index
    // is -1 and the genre lives on as text alone.
    const int genre = G.TagGenre.isEmpty() ? -1 : GetGenreNumber(G.TagGenre);
    h->HolderGenreIndex = int16_t(genre >= 0 && genreAt(genre) == G.TagGenre ? genre : -1);
    h->HolderYear = int32_t(LeadingNumber(G.TagYear, 9999));
    h->HolderTrackNumber = int16_t(LeadingNumber(G.TagTrack, 32767));
}

void frmDialog2::GetM4AID3(const QString &path)
{
    // The MP4 atoms as a tree, wherever they lie in the file.
    takeM4A(path, readM4AMetadata(path));
}

// Fills the holder and the G.Tag strings from metadata already read, so takeOpenTags can use it
// without reading the file again.
void frmDialog2::takeM4A(const QString &path, const M4AMetadata &m)
{
    // The file's genre number wins; without one the first genre name is looked up, and a result of
    // 126 or more is taken as not found.
    int genre = m.genreNumber;
    if (genre < 0 && !m.genres.isEmpty()) {
        const int n = GetGenreNumber(m.genres.first());
        genre = n < 126 ? n : -1;
    }
    // One genre goes by the list's name for it; several stay the file's own, each whole.
    const QStringList genres = m.genres.size() < 2 && genre >= 0 ? FieldValues::one(genreAt(genre)) : m.genres;
    TagHolder *h = TagHolder::instance();
    // Bounded before the cast: a track of 40000 becomes 32767 rather than wrapping to a negative
    // number.
    h->HolderTrackNumber = int16_t(qBound(0, m.track, 32767));
    h->HolderAlbum.setValues(m.albums);
    h->HolderArtist.setValues(m.artists);
    h->HolderGenreIndex = int16_t(genre);
    h->HolderGenreText.setValues(genres);
    h->HolderComment = m.comment;
    // The check for empty guards the [0]. A year that does not begin with a digit leaves
    // HolderYear as it was, though G.TagYear below still takes the text.
    if (!m.year.trimmed().isEmpty() && m.year.trimmed()[0].isDigit())
        h->HolderYear = int32_t(LeadingNumber(m.year, 9999));
    // A file without a title gets one made from its path, in the holder alone; G.TagTitle stays
    // empty.
    if (!m.title.isEmpty())
        h->HolderTitle.setValues(m.titles);
    else
        h->HolderTitle = platform::titleOf(path);

    G.TagTrack = numberText(m.track);
    G.TagAlbum = m.album;
    G.TagArtist = m.artist;
    // Read back from the holder, so a single genre known to the list appears under the list's
    // name.
    G.TagGenre = h->HolderGenreText;
    G.TagComment = m.comment;
    G.TagYear = m.year;
    G.TagTitle = m.title;
}

void frmDialog2::GetCover() { ED.EdCoverFile = coverIn(ED.EdSourceFolder); }

// GIF files come before JPG files, and within a kind the first one the directory yields is taken,
// as the listing is unsorted. The file name is appended directly, so folder must end with a
// separator.
QString frmDialog2::coverIn(const QString &folder)
{
    // An empty path would make QDir look in the current directory.
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    for (const char *pattern : {"*.gif", "*.jpg"}) {
        const QStringList found = dir.entryList({QLatin1String(pattern)}, QDir::Files, QDir::Unsorted);
        if (!found.isEmpty())
            return folder + found.first();
    }
    return {};
}

void frmDialog2::takeOpenTags(const PanelRead &r, const QString &cover)
{
    // What the readers of an Open take from the file, by its type.
    if (r.type == QLatin1String("MP4") || r.type == QLatin1String("M4A")) {
        takeM4A(r.path, r.m4a);
    } else if (r.type == QLatin1String("WAV") || r.type == QLatin1String("WMA")) {
        // putInHolder must come first, because the strings below are copied from the holder. A
        // year or track of 0 becomes an empty string.
        putInHolder(r);
        const TagHolder *h = TagHolder::instance();
        G.TagAlbum = h->HolderAlbum;
        G.TagArtist = h->HolderArtist;
        G.TagGenre = !h->HolderGenreText.isEmpty() ? QString(h->HolderGenreText) : genreAt(h->HolderGenreIndex);
        G.TagComment = h->HolderComment;
        G.TagYear = h->HolderYear > 0 ? QString::number(int(h->HolderYear)) : QString();
        G.TagTitle = h->HolderTitle;
        G.TagTrack = h->HolderTrackNumber > 0 ? QString::number(int(h->HolderTrackNumber)) : QString();
    }
    if (r.type == QLatin1String("MP3") && r.id3)
        takeID3(*r.id3);
    // The count of tracks beside the number, where the file holds one.
    m_trackTotal.clear();
    // The total comes from the MP4 metadata, from the ID3 tag if there is one, or from the first
    // track number with a slash: "3/12" gives "12".
    if (r.type == QLatin1String("MP4") || r.type == QLatin1String("M4A")) {
        if (r.m4a.trackTotal > 0)
            m_trackTotal = QString::number(r.m4a.trackTotal);
    } else if (r.id3) {
        m_trackTotal = r.id3->TracksTotal();
    } else {
        for (const QString &number : r.attributes.trackNumbers)
            if (number.contains(QLatin1Char('/'))) {
                m_trackTotal = number.section(QLatin1Char('/'), 1).trimmed();
                break;
            }
    }
    ED.EdCoverFile = cover;
}

// Writes the tags into the part file before finishSave commits it. The plain texts are set first,
// then the loop replaces those that the user left alone with the separate values of the source.
bool frmDialog2::SaveIDV2(const QString &path)
{
    clsID3 id3;
    id3.setFileName(path);
    id3.setTitle(G.TagTitle);
    id3.setArtist(G.TagArtist);
    id3.setAlbum(G.TagAlbum);
    // A text that still shows the values the source held gives them as they are.
    const TagHolder *h = TagHolder::instance();
    // The getter tells setValues which field is meant. If the source held two artists and
    // G.TagArtist still shows their joined text, both go in as separate values; an edited text
    // goes in as one.
    const std::tuple<const QString &(clsID3::*)() const, const HolderText *, const QString *> held[] = {
        {&clsID3::Title, &h->HolderTitle, &G.TagTitle},
        {&clsID3::Artist, &h->HolderArtist, &G.TagArtist},
        {&clsID3::Album, &h->HolderAlbum, &G.TagAlbum},
        {&clsID3::Genre, &h->HolderGenreText, &G.TagGenre}};
    id3.setGenre(G.TagGenre);
    for (const auto &[field, holder, text] : held)
        if (const QStringList read = holder->values(); !read.isEmpty() && *holder == *text)
            id3.setValues(field, read);
    id3.setTrackNumber(G.TagTrack);
    id3.setTracksTotal(m_trackTotal);
    id3.setYear(G.TagYear);
    id3.setComments(G.TagComment);
    if (!id3.UpdateID3Tags())
        return false;
    // The class writes a missing genre as genre 255, which readers show as "Unknown".
    return (!G.TagGenre.trimmed().isEmpty() || RemoveGenre(path)) && addSourcePictures(path);
}

// Stops at the first picture that fails. The earlier ones are then already in the file, but
// finishSave does not commit it. With no pictures it succeeds.
bool frmDialog2::addSourcePictures(const QString &path) const
{
    for (const TagAttribute &p : m_sourcePictures)
        if (TagStore::addPicture(path, 0, p.bytes, p.mime, p.description, p.pictureType) != TagStore::Ok)
            return false;
    return true;
}

// Returns false only when the file could not be written, with the reason in why. True with an
// empty path means there is no picture to pass on.
bool frmDialog2::sourceCoverFile(QString &path, QString &why) const
{
    path.clear();
    if (m_sourcePictures.isEmpty())
        return true;
    // The front cover where the file names one, else its first picture.
    const TagAttribute *cover = &m_sourcePictures.first();
    for (const TagAttribute &p : m_sourcePictures)
        if (p.pictureType == 3) {
            cover = &p;
            break;
        }
    // The name is fixed but for the extension, so a later save with the same picture type replaces
    // this file instead of adding another.
    const QString file = platform::joinPath(
        platform::privateFolder(),
        QStringLiteral("EdCover") + TagStore::pictureExtension(TagStore::pictureMime(cover->bytes, cover->mime)));
    // Stays 0 if the write fails without giving a code; EIO then stands in, so the message does
    // not describe a success.
    int e = 0;
    if (!platform::replaceFileWith(QFile::encodeName(file).toStdString(), cover->bytes.constData(),
                                   size_t(cover->bytes.size()), &e)) {
        why = QString::fromLocal8Bit(platform::errorText(e ? e : EIO).c_str());
        return false;
    }
    path = file;
    return true;
}

// Brings the carried texts into the holder, which then writes the file, so the holder has changed
// after this call.
bool frmDialog2::SaveWMATag(const QString &path)
{
    // The carried texts that still show what the source held give its values.
    TagHolder *h = TagHolder::instance();
    h->HolderAlbum.setShown(G.TagAlbum);
    h->HolderArtist.setShown(G.TagArtist);
    h->HolderTitle.setShown(G.TagTitle);
    h->HolderComment = G.TagComment;
    // The limit is tested before the number is used as an index. A text that is not the list's own
    // name gives -1, and HolderGenreText alone carries it.
    const int genre = GetGenreNumber(G.TagGenre);
    h->HolderGenreIndex = int16_t(genre < 126 && G.GenreNames[size_t(genre)] == G.TagGenre ? genre : -1);
    h->HolderGenreText.setShown(G.TagGenre);
    h->HolderTrackNumber = int16_t(LeadingNumber(G.TagTrack, 32767));
    h->HolderYear = int32_t(LeadingNumber(G.TagYear, 9999));
    bool ok = h->WriteTagFile(path);
    // HolderYear holds just a number, so the year's full text is written separately. The call
    // stands before "&& ok" so that it runs even if WriteTagFile failed, while that failure is
    // still reported.
    if (!G.TagYear.trimmed().isEmpty() && EdTags)
        ok = EdTags->SetAttribute(path, 0, QStringLiteral("WM/Year"), TagAttributes::STRING, G.TagYear, 0) == 0 && ok;
    return ok && addSourcePictures(path);
}

void frmDialog2::mnuID3_Click() { frmAACID::Ask(this); }
