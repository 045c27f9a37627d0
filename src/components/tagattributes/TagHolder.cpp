/*
 * Carries a file's common tag fields from a read to a later write. A read empties the holder,
 * fills it from a snapshot and leaves the fields marked; a write gathers the marked fields into a
 * TagBasics, clears the marks and passes the result to TagStore. Assignment is what marks a field,
 * so the order of assigning and clearing marks matters. A text field also keeps the separate
 * values it was read with, valid only while its text equals them joined. The genre list is one
 * static shared by all holders.
 */
#include "tagattributes/TagHolder.h"
#include "tagattributes/FieldValues.h"
#include "tagattributes/TagStore.h"
#include "tagattributes/TagText.h"
#include <taglib/id3v1genres.h>

namespace {
QStringList &genreList()
{
    static QStringList names;
    return names;
}
} // namespace

void HolderText::setValues(const QStringList &values)
{
    *this = FieldValues::join(values);
    // Must follow the assignment, which empties m_values.
    m_values = values;
}

QStringList HolderText::values() const
{
    // Compared at each call, so an in-place QString edit that left m_values alone also counts as
    // typed text.
    return !m_values.isEmpty() && *this == FieldValues::join(m_values) ? m_values : QStringList();
}

void HolderText::setShown(const QString &text)
{
    // The copy matters: setValues() empties m_values before storing its argument, so passing
    // m_values itself would lose the values.
    if (const QStringList kept = values(); !kept.isEmpty() && text == *this)
        setValues(kept);
    else
        *this = text;
}

TagHolder *TagHolder::instance()
{
    static TagHolder *holder = new TagHolder;
    return holder;
}

std::unique_ptr<TagHolder> TagHolder::apart() { return std::unique_ptr<TagHolder>(new TagHolder); }

void TagHolder::setGenreList(const QStringList &names) { genreList() = names; }

QString TagHolder::genreName(int index)
{
    const QStringList &names = genreList();
    if (names.isEmpty())
        return index >= 0 && index < 256 ? qs(TagLib::ID3v1::genre(index)) : QString();
    return index >= 0 && index < names.size() ? names[index] : QString();
}

void TagHolder::clearMarks()
{
    for (HolderText *t : {&HolderTitle, &HolderArtist, &HolderAlbum, &HolderComment, &HolderGenreText})
        t->m_marked = false;
    HolderGenreIndex.m_marked = HolderTrackNumber.m_marked = HolderYear.m_marked = false;
}

bool TagHolder::anyMarked() const
{
    return HolderTitle.m_marked || HolderArtist.m_marked || HolderAlbum.m_marked || HolderComment.m_marked ||
           HolderGenreText.m_marked || HolderGenreIndex.m_marked || HolderTrackNumber.m_marked || HolderYear.m_marked;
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
    // Must come last, since each clear() and assignment above sets a mark.
    clearMarks();
}

bool TagHolder::ReadTagFile(const QString &path)
{
    return takeRead(TagStore::read(path).get());
}

bool TagHolder::takeRead(const TagSnapshot *snap)
{
    Clear();
    if (!snap)
        return false;
    const TagBasics &b = snap->basics();
    // Each text is what windows show of the field (FieldValues): every value the
    // file reports under its name (the comment: the first), else what TagLib's
    // common fields make of the tag. Written to another file, the field gives it
    // the same values, each as it was read.
    auto valuesOf = [&snap](const char *name) {
        FieldValues values;
        for (int i = 0; i < snap->attributes.size(); ++i)
            if (snap->attributes[i].name == QLatin1String(name) && snap->attributes[i].type == TagAttribute::String)
                values.add(i, snap->attributes[i].text);
        return values;
    };
    auto take = [&](HolderText &field, const char *name, const QString &common) {
        const FieldValues values = valuesOf(name);
        // Runs even when the file has no such value: the empty field is still marked, and a later
        // write removes it from the target.
        field.setValues(values.isEmpty() ? FieldValues::one(common) : values.values());
    };
    take(HolderTitle, "Title", b.title);
    take(HolderArtist, "Author", b.artist);
    take(HolderAlbum, "WM/AlbumTitle", b.album);
    const FieldValues comments = valuesOf("Description");
    HolderComment = comments.isEmpty() ? b.comment : comments.shown();
    take(HolderGenreText, "WM/Genre", b.genre);
    HolderYear = b.year <= 0x7FFFFFFFu ? int32_t(b.year) : 0;
    // A track of 40000 does not fit int16_t and becomes 0, the same as no track.
    HolderTrackNumber = b.track <= 0x7FFFu ? int16_t(b.track) : 0;
    int16_t index = -1;
    if (!b.genre.isEmpty()) {
        const QStringList &names = genreList();
        if (names.isEmpty()) {
            const int i = TagLib::ID3v1::genreIndex(ts(b.genre));
            // TagLib gives 255 for a name it does not know, which becomes -1 here.
            index = i >= 0 && i < 255 ? int16_t(i) : int16_t(-1);
        } else {
            index = int16_t(names.indexOf(b.genre));
        }
    }
    HolderGenreIndex = index;
    return true;
}

TagBasics TagHolder::takeMarked()
{
    TagBasics b;
    b.fields = 0;
    auto take = [&b](const HolderText &field, QString &to, TagBasics::Field bit) {
        if (field.m_marked) {
            to = field;
            b.fields |= bit;
            if (const QStringList read = field.values(); !read.isEmpty())
                b.lists[bit] = read;
        }
    };
    take(HolderTitle, b.title, TagBasics::Title);
    take(HolderArtist, b.artist, TagBasics::Artist);
    take(HolderAlbum, b.album, TagBasics::Album);
    take(HolderComment, b.comment, TagBasics::Comment);
    // The text wins over the index: with text "Rock", setting only the index still writes "Rock".
    // Empty the text to write by index.
    if (HolderGenreText.m_marked || HolderGenreIndex.m_marked) {
        b.genre = !HolderGenreText.isEmpty() ? QString(HolderGenreText) : genreName(HolderGenreIndex);
        b.fields |= TagBasics::Genre;
        if (const QStringList read = HolderGenreText.values(); !read.isEmpty())
            b.lists[TagBasics::Genre] = read;
    }
    if (HolderYear.m_marked) {
        // Without the test, a year of -1 would turn into 4294967295.
        b.year = HolderYear > 0 ? unsigned(int32_t(HolderYear)) : 0;
        b.fields |= TagBasics::Year;
    }
    if (HolderTrackNumber.m_marked) {
        b.track = HolderTrackNumber > 0 ? unsigned(int16_t(HolderTrackNumber)) : 0;
        b.fields |= TagBasics::Track;
    }
    clearMarks();
    return b;
}

bool TagHolder::WriteTagFile(const QString &path)
{
    // Taken before the path check, so an empty path still clears the marks. A failed write does
    // not bring them back; a retry needs the fields set again.
    const TagBasics b = takeMarked();
    if (path.isEmpty())
        return false;
    return TagStore::writeBasics(path, b) == TagStore::Ok;
}
