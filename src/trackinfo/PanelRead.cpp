/*
 * Gathers what one file's tags and cover have to show, picking the reader by the type tagTypeOf
 * gives: the M4A reader, the ID3 class or the tag store. readPanel collects texts, attributes and
 * an already decoded cover into one PanelRead; putInHolder afterwards copies its common fields
 * into the program-wide holder. The picture helpers settle which cover is tried first and in what
 * form it is passed on. readPlayTags is a smaller read for playback that takes no pictures.
 */
#include "trackinfo/PanelRead.h"

#include "pictureviewer/PictureViewer.h"
#include "platform/Paths.h"
#include "tagattributes/FieldValues.h"
#include "tagattributes/TagHolder.h"

namespace {

const QString PictureName = QStringLiteral("WM/Picture");
const QString JpegMime = QStringLiteral("image/jpeg");
constexpr int CoverJpegQuality = 90;   // the cover box's own (PictureViewer::JpgQuality)

} // namespace

QString tagTypeOf(const QString &path)
{
    // The last three characters are taken without looking for a dot, so "song.flac" gives "LAC"
    // when the content check does not claim it as MP3.
    return TagStore::mpegByContent(path) ? QStringLiteral("MP3") : path.right(3).toUpper();
}

namespace {
bool isPicture(const TagAttribute &a)
{
    return a.stream == 0 && a.type == TagAttribute::Binary && a.name == PictureName;
}
} // namespace

QList<PanelPicture> picturesOf(const TagSnapshot &snap)
{
    QList<PanelPicture> out;
    for (const TagAttribute &a : snap.attributes)
        if (isPicture(a))
            out.append({a.bytes, a.mime, a.pictureType});
    return out;
}

QList<qsizetype> coverOrder(const QList<PanelPicture> &pictures)
{
    constexpr int FrontCover = 3;
    QList<qsizetype> order, rest;
    // Picture types 0, 3, 4, 3 give the order 1, 3, 0, 2.
    for (qsizetype i = 0; i < pictures.size(); ++i)
        (pictures[i].type == FrontCover ? order : rest).append(i);
    return order + rest;
}

QByteArray carriedJpeg(const QByteArray &data)
{
    // Decoding to 16 by 16 only tests that the JPEG can be read; the bytes returned are the stored
    // ones.
    if (TagStore::pictureMime(data, QString()) == JpegMime)
        return PictureViewer::decodeScaled(data, QSize(16, 16)).isNull() ? QByteArray() : data;
    const QImage image = PictureViewer::decodeData(data);
    return image.isNull() ? QByteArray() : PictureViewer::jpegData(image, CoverJpegQuality);
}

QByteArray coverJpegOf(const QList<PanelPicture> &pictures)
{
    // Stops at the first usable picture, so the ones after it are not decoded.
    for (const qsizetype i : coverOrder(pictures))
        if (const QByteArray jpeg = carriedJpeg(pictures[i].data); !jpeg.isEmpty())
            return jpeg;
    return {};
}

AttributeTake takeAttributes(const TagSnapshot &snap)
{
    AttributeTake r;
    for (const TagAttribute &a : snap.attributes) {
        if (a.stream != 0)
            continue;
        if (a.name == PictureName && a.type == TagAttribute::Binary)
            r.hasPicture = true;
        // A text value's event comes in quotes that the handlers strip again.
        if (a.name == QLatin1String("WM/TrackNumber") && a.type != TagAttribute::Binary && a.type != TagAttribute::Guid)
            r.trackNumbers << a.text;
        // The flag, not the text, marks the lyrics as found: an empty first value still counts and
        // a later one does not replace it.
        if (!r.lyricsFound && a.name == QLatin1String("WM/Lyrics") && a.type == TagAttribute::String) {
            r.lyricsFound = true;
            r.lyrics = a.text;
        }
    }
    return r;
}

namespace {


// The cover as the box shows it: decoded here, so the window never decodes
// a picture that came out of a file.
bool takeCover(PanelRead &r, const QByteArray &data, QSize box)
{
    // Nothing is put into r until this decode succeeds, so after false the caller can go on to the
    // next picture with r unchanged.
    const QImage shown = PictureViewer::decodeScaled(data, box);
    if (shown.isNull())
        return false;
    r.boxCover = shown;
    r.coverData = data;
    r.coverFull = TagStore::pictureMime(data, QString()) == JpegMime ? QImage() : PictureViewer::decodeData(data);
    return true;
}

} // namespace

std::shared_ptr<PanelRead> readPanel(const QString &path, QSize boxSize, bool pictures)
{
    auto r = std::make_shared<PanelRead>();
    r->path = path;
    r->type = tagTypeOf(path);
    const QString &type = r->type;
    // A failure gets a fresh result instead of r, which may already hold attributes or a cover.
    // The ID3 class passes its own reason; the other failures use the store's text.
    auto unread = [&r](const QString &why = TagStore::statusText(TagStore::ReadFailed)) {
        auto failed = std::make_shared<PanelRead>();
        failed->path = r->path;
        failed->type = r->type;
        failed->unread = why;
        return failed;
    };
    if (type == QLatin1String("MP4") || type == QLatin1String("M4A")) {
        r->m4a = readM4AMetadata(path);
        if (r->m4a.readFailed)
            return unread();
        const QByteArray &cover = r->m4a.cover;
        if (pictures && !cover.isEmpty()) {
            if (TagStore::pictureMime(cover, QString()) == JpegMime) {
                r->boxCover = PictureViewer::decodeScaled(cover, boxSize);
                r->coverData = cover;
            } else {
                r->coverFull = PictureViewer::decodeData(cover);
            }
        }
        // Attributes, pictures and tagRead keep their defaults for these types, so putInHolder
        // just clears the holder for them.
        return r;
    }
    int status = TagStore::Ok;
    // An MP3 read without pictures skips the store; status then stays Ok and the check below lets
    // it pass.
    const auto snap = pictures || type != QLatin1String("MP3") ? TagStore::read(path, &status) : nullptr;
    if (status == TagStore::ReadFailed)
        return unread();
    if (snap) {
        r->attributes = takeAttributes(*snap);
        // An MP3's texts come from the ID3 class below, so tagRead stays false for it.
        if (type != QLatin1String("MP3")) {
            r->tagRead = true;
            r->basics = snap->basics();
        }
        // Every type's pictures: ID3 frames, WMA attributes, FLAC picture blocks and
        // Ogg's picture fields alike.
        if (pictures && r->attributes.hasPicture)
            r->pictures = picturesOf(*snap);
    }
    // The front cover, else the first, unless it cannot be shown.
    for (const qsizetype i : coverOrder(r->pictures))
        if (takeCover(*r, r->pictures[i].data, boxSize))
            break;
    if (type == QLatin1String("MP3")) {
        r->id3 = std::make_shared<clsID3>();
        r->id3->setFileName(path);
        // Asked only once the file name is set. A failure here also drops the attributes and cover
        // gathered above.
        if (r->id3->ReadFailed())
            return unread(r->id3->ReadFailure());
    }
    return r;
}

void putInHolder(const PanelRead &r)
{
    TagHolder *h = TagHolder::instance();
    // Cleared before the test, so a file without a tag does not keep the fields of the one before.
    h->Clear();
    if (!r.tagRead)
        return;
    const TagBasics &b = r.basics;
    // Each field's values as the file holds them: a text read is one value.
    auto take = [&b](HolderText &field, TagBasics::Field f, const QString &text) {
        // The field's own list wins; without one, the single text is wrapped as a list.
        field.setValues(b.lists.value(f, FieldValues::one(text)));
    };
    take(h->HolderTitle, TagBasics::Title, b.title);
    take(h->HolderArtist, TagBasics::Artist, b.artist);
    take(h->HolderAlbum, TagBasics::Album, b.album);
    h->HolderComment = b.comment;
    take(h->HolderGenreText, TagBasics::Genre, b.genre);
    // A number too large for the holder's signed field becomes 0 instead of wrapping to a negative
    // one: track 32767 is kept, 40000 gives 0.
    h->HolderYear = b.year <= 0x7FFFFFFFu ? int32_t(b.year) : 0;
    h->HolderTrackNumber = b.track <= 0x7FFFu ? int16_t(b.track) : 0;
    // The genre's place in the holder's list, as the holder finds it.
    int16_t index = -1;
    // The first exact match among places 0 to 254 ends the search; an empty or unlisted genre
    // leaves -1.
    for (int i = 0; !b.genre.isEmpty() && i < 255 && index < 0; ++i)
        if (TagHolder::genreName(i) == b.genre)
            index = int16_t(i);
    h->HolderGenreIndex = index;
}

PlayTagsRead readPlayTags(const QString &path)
{
    PlayTagsRead t;
    const QString type = tagTypeOf(path);
    if (type == QLatin1String("MP4") || type == QLatin1String("M4A")) {
        const M4AMetadata m = readM4AMetadata(path);
        t = {true, m.title.isEmpty() ? platform::titleOf(path) : m.title, m.album, m.artist, true, m.lyrics};
    } else if (type == QLatin1String("MP3")) {
        clsID3 id3;
        id3.setFileName(path);
        t = {true, id3.Title().isEmpty() ? platform::titleOf(path) : id3.Title(), id3.Album(), id3.Artist(), false, {}};
    } else if (type == QLatin1String("WMA")) {
        // Set before the store is asked, so a WMA that yields no tag still counts as read, with
        // empty texts. Its title gets no fallback from the path, unlike the types above.
        t.read = true;
        if (const auto snap = TagStore::read(path)) {
            const TagBasics &b = snap->basics();
            t.title = b.title;
            t.album = b.album;
            t.artist = b.artist;
        }
    }
    return t;
}
