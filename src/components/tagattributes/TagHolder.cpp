#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"
#include <taglib/id3v1genres.h>

namespace {
QStringList &genreList()
{
    static QStringList names;
    return names;
}
} // namespace

TagHolder *TagHolder::instance()
{
    static TagHolder *holder = new TagHolder;
    return holder;
}

void TagHolder::setGenreList(const QStringList &names) { genreList() = names; }

QString TagHolder::genreName(int index)
{
    const QStringList &names = genreList();
    if (names.isEmpty())
        return index >= 0 && index < 256 ? QString::fromStdWString(TagLib::ID3v1::genre(index).toWString()) : QString();
    return index >= 0 && index < names.size() ? names[index] : QString();
}

void TagHolder::Clear()
{
    HolderTitle.clear();
    HolderArtist.clear();
    HolderAlbum.clear();
    HolderComment.clear();
    HolderGenreText.clear();
    HolderGenreIndex = -1;
    HolderTrackNumber = 0;
    HolderYear = 0;
}

bool TagHolder::ReadTagFile(const QString &path)
{
    Clear();
    const auto snap = TagStore::read(path);
    if (!snap)
        return false;
    const TagBasics &b = snap->basics;
    HolderTitle = b.title;
    HolderArtist = b.artist;
    HolderAlbum = b.album;
    HolderComment = b.comment;
    HolderGenreText = b.genre;
    HolderYear = b.year <= 0x7FFFFFFFu ? int32_t(b.year) : 0;
    HolderTrackNumber = b.track <= 0x7FFFu ? int16_t(b.track) : 0;
    if (!b.genre.isEmpty()) {
        const QStringList &names = genreList();
        if (names.isEmpty()) {
            const int i = TagLib::ID3v1::genreIndex(TagLib::String(b.genre.toStdWString()));
            HolderGenreIndex = i >= 0 && i < 255 ? int16_t(i) : int16_t(-1);
        } else {
            HolderGenreIndex = int16_t(names.indexOf(b.genre));
        }
    }
    return true;
}

bool TagHolder::WriteTagFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    TagBasics b;
    b.title = HolderTitle;
    b.artist = HolderArtist;
    b.album = HolderAlbum;
    b.comment = HolderComment;
    b.genre = !HolderGenreText.isEmpty() ? HolderGenreText : genreName(HolderGenreIndex);
    b.year = HolderYear > 0 ? unsigned(HolderYear) : 0;
    b.track = HolderTrackNumber > 0 ? unsigned(HolderTrackNumber) : 0;
    return TagStore::writeBasics(path, b) == TagStore::Ok;
}
