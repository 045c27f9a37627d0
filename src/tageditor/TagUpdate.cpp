#include "tageditor/TagUpdate.h"
#include "tageditor/TagNumbers.h"

#include "platform/OwnFiles.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"
#include "trackinfo/TextClean.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace id3update {

bool ReadFields::take(int index, const QString &name, const QString &type, const QString &value)
{
    // The attribute names, in the order of the current frame's fields.
    static const char *const names[] = {"Title",       "Author",          "WM/AlbumTitle",
                                        "WM/Year",     "WM/TrackNumber",  "Description",
                                        "WM/OriginalArtist", "WM/EncodedBy", "Copyright",
                                        "WM/Composer", "WM/Genre"};
    if (name == QLatin1String("WM/Picture")) {
        if (type != QLatin1String("BINARY"))
            return false;
        ++pictures;
        lastPicture = index;
        return true;
    }
    for (size_t i = 0; i < std::size(names); ++i) {
        if (name != QLatin1String(names[i]))
            continue;
        // A name's values come in the order readers take them (FieldValues). Several
        // comments are not one field's values (each has its language or
        // description): the first is the one players and the ID3v1 copy show.
        if (i == 5 && !values[i].isEmpty())
            return false;
        QString text = StripOuterChars(value);
        if (i == 4 && type != QLatin1String("STRING")) {
            const int comma = value.indexOf(QLatin1Char(','));
            text = comma >= 0 ? value.left(comma) : QString();
        }
        values[i].add(index, text);
        return false;
    }
    return false;
}

void ReadFields::finish()
{
    // Each field shows what the file holds of it whole; its Tag names the value
    // readers show (the track's is " " after a read without one).
    for (size_t i = 0; i < values.size(); ++i) {
        const FieldValues &v = values[i];
        texts[i] = v.whole();
        tags[i] = v.isEmpty() ? (i == 4 ? QStringLiteral(" ") : QString()) : QString::number(v.shownIndex());
    }
}

QString newPictureFile(const QString &folder, int n)
{
    return QDir(folder).filePath(QStringLiteral("TemPic%1.jpg").arg(n, 2, 10, QLatin1Char('0')));
}

QString reasonText(int status, int error) { return TagStore::statusText(status, error); }

QString reasonText(int status) { return reasonText(status, platform::lastWriteError()); }

TagUpdate::TagUpdate(NewFrame fresh, Skips skips, QString folder, ReadFields read)
    : m_new(std::move(fresh)), m_skips(skips), m_folder(std::move(folder)), m_read(std::move(read))
{
}

TagUpdate::~TagUpdate() = default;

TagAttributes &TagUpdate::tags()
{
    if (!m_tags) {
        m_tags = std::make_unique<TagAttributes>();
        QObject::connect(m_tags.get(), &TagAttributes::ReadTags, m_tags.get(),
                         [this](int index, const QString &name, int, int, const QString &type, const QString &value) {
                             m_read.take(index, name, type, value);
                         },
                         Qt::DirectConnection);
    }
    return *m_tags;
}

void TagUpdate::readIndexes(const QString &path)
{
    m_read = ReadFields();
    if (const auto read = TagStore::read(path))
        tags().ReadAttributes(*read, 0);   // WMA files too: reading never changes a file
    m_read.finish();
}

int TagUpdate::writeField(const QString &path, size_t field, const QString &name, const QString &text)
{
    const FieldValues &had = m_read.values[field];
    // The values the text stands for, the same in every file it goes to: those
    // of the file it was copied from while it still shows them, else the text as
    // typed. They replace every value the field had; a typed text the field
    // shows already leaves it as it is. The comment and the numbers are one
    // text each.
    const FieldValues &copied = m_new.copied[field];
    const bool fromCopy = !copied.isEmpty() && text == copied.whole();
    if (fromCopy ? copied.values() == had.values() : text == m_read.texts[field])
        return -1;
    const bool oneText = field == 3 || field == 4 || field == 5;
    const QStringList values = copied.valuesOf(text, FieldValues::several(name));
    if (!oneText && (had.count() > 1 || values.size() > 1))
        return tags().SetAttributeValues(path, 0, name, 1, values, 0);
    bool isIndex = false;
    const int index = m_read.tags[field].toInt(&isIndex);
    if (field == 4 && !isIndex)
        return TagStore::Ok;   // a file without a track number gets it from the holder
    if (had.isEmpty() || !isIndex)
        return tags().SetAttribute(path, 0, name, 1, text, 0);
    // An emptied field goes: no empty attribute stays behind.
    if (text.isEmpty())
        return tags().DeleteAttribute(path, 0, index);
    return tags().ModifyAttribute(path, 0, index, 1, text, 0);
}

int TagUpdate::updateTitle(const QString &path, const QString &title)
{
    platform::clearWriteError();
    return qMax(int(TagStore::Ok), writeField(path, 0, QStringLiteral("Title"), title));
}

int TagUpdate::addPicture(const QString &path, const QString &picture)
{
    return tags().AddPictureAttribute(path, 0, QStringLiteral("WM/Picture"), picture, QStringLiteral("image\\jpg"),
                                      QStringLiteral("Cover Comment."), 0);
}

int TagUpdate::deletePicture(const QString &path, int index) { return tags().DeleteAttribute(path, 0, index); }

QString TagUpdate::updateFile(const QString &path, Fields which)
{
    const bool pictures = m_skips.covers != 1;

    // The calls are held in memory and written once: all of them, or none.
    platform::clearWriteError();
    TagBatch batch(path);
    auto failed = [&](const QString &why) {
        batch.abandon();
        return why;
    };

    if (pictures) {
        const QString why = updatePictures(path);
        if (!why.isEmpty())
            return failed(why);
    }

    // Positions in the read's fields.
    enum : size_t { Artist = 1, Album = 2, Year = 3, Track = 4, Comment = 5, OrigArtist = 6, EncodedBy = 7,
                    Copyright = 8, Composer = 9, Genre = 10 };
    struct Field {
        int16_t skip;
        size_t field;
        QString value;
        const char *name;
    };
    const Skips &s = m_skips;
    const Field fields[] = {
        {s.year, Year, m_new.year, "WM/Year"},
        {s.track, Track, m_new.track, "WM/TrackNumber"},
        {s.album, Album, m_new.album, "WM/AlbumTitle"},
        {s.artist, Artist, m_new.artist, "Author"},
        {s.comment, Comment, m_new.comment, "Description"},
        {s.genre, Genre, m_new.genre, "WM/Genre"},
        {s.origArtist, OrigArtist, m_new.origArtist, "WM/OriginalArtist"},
        {s.encodedBy, EncodedBy, m_new.encodedBy, "WM/EncodedBy"},
        {s.copyright, Copyright, m_new.copyright, "Copyright"},
        {s.composer, Composer, m_new.composer, "WM/Composer"},
    };
    for (const Field &f : fields) {
        // A field the user left alone stays as the file has it.
        if (f.skip == 1 || (which == Fields::Given && !m_new.given[f.field]))
            continue;
        // The field as the read that the previous field ended with left it.
        const int status = writeField(path, f.field, QLatin1String(f.name), f.value);
        if (status < 0)
            continue;   // unchanged: the file keeps what it has
        if (status != TagStore::Ok)
            return failed(reasonText(status));
        readIndexes(path);
        if (f.field != Track)
            continue;
        // The track number as the holder writes it as well: only it, whatever the
        // holder read last. A number outside 0..32767 writes none. The holder
        // belongs to the window's thread: it takes the number once the step is done.
        TagBasics track;
        track.fields = 0;
        trackWritten = true;
        heldTrack.reset();
        if (const auto number = tagnumbers::wholeNumber(f.value, 0, 32767)) {
            track.fields = TagBasics::Track;
            track.track = *number > 0 ? unsigned(*number) : 0u;
            heldTrack = int16_t(*number);
        }
        if (TagStore::writeBasics(path, track) != TagStore::Ok) {
            const int why = TagStore::readStatus(path);
            return failed(reasonText(why != TagStore::Ok ? why : int(TagStore::CannotWrite)));
        }
    }
    const int status = batch.commit();
    return status == TagStore::Ok ? QString() : reasonText(status);
}

QString TagUpdate::updatePictures(const QString &path)
{
    constexpr int FrontCover = 3;
    // Every picture to add must be at hand before the first call.
    for (int n = 1; n <= 6; ++n)
        if (!m_new.pictures[size_t(n)].isEmpty() && !QFileInfo(newPictureFile(m_folder, n)).isFile())
            return QStringLiteral("new picture %1 has no file: copy the covers again").arg(n);
    // The file's pictures, in their order. A New picture the file holds already
    // (same bytes, kind and description) is not written again; one it lacks takes
    // the place of a picture the New frame does not show (below). No other
    // picture is removed: deleting one is the Delete Image button's.
    struct Held {
        const TagAttribute *attribute;
        bool kept = false, replaced = false;
    };
    const auto snapshot = TagStore::read(path);
    QList<Held> held;
    if (snapshot)
        for (const TagAttribute &a : snapshot->attributes)
            if (a.picture)
                held.append({&a});
    QList<int> missing;   // New slots the file lacks
    for (int n = 1; n <= 6; ++n) {
        const QByteArray &bytes = m_new.pictures[size_t(n)];
        if (bytes.isEmpty())
            continue;
        const PictureSlot::Details &d = m_new.details[size_t(n)];
        const auto same = std::find_if(held.begin(), held.end(), [&](const Held &h) {
            return !h.kept && h.attribute->bytes == bytes && h.attribute->pictureType == d.pictureType &&
                   h.attribute->description == d.description;
        });
        if (same != held.end())
            same->kept = true;
        else
            missing << n;
    }
    // Where each missing one goes: in the place of a picture of its kind and
    // description; a front cover in the place of the front cover the file shows
    // (readers show the first one, whatever its description), or in front of the
    // file's pictures; any other after them.
    struct Placing {
        int slot, held;   // held: a position among the file's pictures, -1 none
    };
    QList<Placing> placings;
    for (int n : missing) {
        const PictureSlot::Details &d = m_new.details[size_t(n)];
        auto free = [&](int k) { return !held[k].kept && !held[k].replaced; };
        int k = 0;
        while (k < held.size() && !(free(k) && held[k].attribute->pictureType == d.pictureType &&
                                    held[k].attribute->description == d.description))
            ++k;
        if (k == held.size() && d.pictureType == FrontCover)
            for (k = 0; k < held.size() && !(free(k) && held[k].attribute->pictureType == FrontCover);)
                ++k;
        if (k < held.size())
            held[k].replaced = true;
        placings.append({n, k < held.size() ? k : -1});
    }
    for (const Placing &p : placings) {
        const PictureSlot::Details &d = m_new.details[size_t(p.slot)];
        const QString mime = d.mime.isEmpty() ? QStringLiteral("image\\jpg") : d.mime;
        // The attribute index of a picture by its position, from the latest read.
        const auto now = TagStore::read(path);
        auto indexOf = [&now](int k) {
            for (int i = 0, seen = 0; now && i < now->attributes.size(); ++i)
                if (now->attributes[i].picture && seen++ == k)
                    return i;
            return -1;
        };
        const int at = p.held >= 0 ? indexOf(p.held) : d.pictureType == FrontCover ? indexOf(0) : -1;
        if (p.held >= 0 && at < 0)
            return TagStore::statusText(TagStore::NoSuchIndex);
        const QString file = newPictureFile(m_folder, p.slot);
        const int status = at < 0 ? tags().AddPictureAttribute(path, 0, QStringLiteral("WM/Picture"), file, mime,
                                                               d.description, d.pictureType)
                                  : tags().PutPictureAttribute(path, 0, at, p.held >= 0, file, mime, d.description,
                                                               d.pictureType);
        if (status)
            return TagStore::statusText(status);
        readIndexes(path);
    }
    return {};
}

} // namespace id3update
