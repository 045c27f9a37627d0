#include "tagattributes/TagHolder.h"
#include <QFile>
#include <taglib/fileref.h>
#include <taglib/id3v1genres.h>
#include <taglib/tag.h>

namespace {
QString qs(const TagLib::String &s) { return QString::fromStdString(s.to8Bit(true)); }
TagLib::String ts(const QString &s) { return TagLib::String(s.toStdString(), TagLib::String::UTF8); }

TagLib::FileName fileName(const QByteArray &encoded) { return encoded.constData(); }
} // namespace

TagHolder *TagHolder::instance()
{
    static TagHolder *holder = new TagHolder;
    return holder;
}

void TagHolder::Clear()
{
    HolderTitle.clear();
    HolderArtist.clear();
    HolderAlbum.clear();
    HolderComment.clear();
    HolderGenre.clear();
    HolderYear.clear();
    HolderTrack = 0;
    HolderGenreIndex = -1;
}

bool TagHolder::ReadTagFile(const QString &path)
{
    Clear();
    const QByteArray encoded = QFile::encodeName(path);
    TagLib::FileRef f(fileName(encoded), false);
    if (f.isNull() || !f.tag())
        return false;
    const TagLib::Tag *t = f.tag();
    HolderTitle = qs(t->title());
    HolderArtist = qs(t->artist());
    HolderAlbum = qs(t->album());
    HolderComment = qs(t->comment());
    HolderGenre = qs(t->genre());
    HolderYear = t->year() ? QString::number(t->year()) : QString();
    HolderTrack = int(t->track());
    HolderGenreIndex = TagLib::ID3v1::genreIndex(t->genre());
    if (HolderGenreIndex == 255)
        HolderGenreIndex = -1;
    return true;
}

bool TagHolder::WriteTagFile(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    TagLib::FileRef f(fileName(encoded), false);
    if (f.isNull() || !f.tag())
        return false;
    TagLib::Tag *t = f.tag();
    t->setTitle(ts(HolderTitle));
    t->setArtist(ts(HolderArtist));
    t->setAlbum(ts(HolderAlbum));
    t->setComment(ts(HolderComment));
    QString genre = HolderGenre;
    if (genre.isEmpty() && HolderGenreIndex >= 0)
        genre = qs(TagLib::ID3v1::genre(HolderGenreIndex));
    t->setGenre(ts(genre));
    t->setYear(HolderYear.toUInt());
    t->setTrack(unsigned(qMax(0, HolderTrack)));
    return f.save();
}
