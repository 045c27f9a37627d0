// The attribute tag object's one face: the calls TagAttributes and TagHolder
// make, each handed to the module of the file's container (TagContainers.h).
#include "tagattributes/TagStore.h"
#include "tagattributes/ContainerChecks.h"
#include "tagattributes/TagContainers.h"
#include "tagattributes/TagText.h"
#include "platform/AudioLayout.h"
#include "platform/OpenRegular.h"
#include "platform/OwnFiles.h"
#include "platform/WriteAll.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <tuple>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <functional>
#include <optional>

using namespace TagLib;

namespace tagstore {

const char *const PictureName = "WM/Picture";

Kind kindOf(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toUpper();
    if (ext == "MP3" || ext == "MP2" || ext == "MP1" || ext == "MPA" || ext == "MPG" || ext == "MPEG")
        return Kind::Mpeg;
    if (ext == "WMA" || ext == "WMV" || ext == "ASF")
        return Kind::Asf;
    if (ext == "M4A" || ext == "MP4" || ext == "M4B" || ext == "M4P" || ext == "M4V" || ext == "3G2" || ext == "3GP")
        return Kind::Mp4;
    if (ext == "FLAC")
        return Kind::Flac;
    if (ext == "OGG" || ext == "OGA")
        return Kind::Ogg;
    if (ext == "OPUS")
        return Kind::Opus;
    if (ext == "SPX")
        return Kind::Speex;
    if (ext == "WAV")
        return Kind::Wav;
    if (ext == "AIF" || ext == "AIFF" || ext == "AIFC")
        return Kind::Aiff;
    if (ext == "APE")
        return Kind::Ape;
    if (ext == "TAK")
        return Kind::Tak;
    if (ext == "MPC" || ext == "MP+" || ext == "MPP")
        return Kind::Mpc;
    if (ext == "WV")
        return Kind::WavPack;
    if (ext == "TTA")
        return Kind::TrueAudio;
    return Kind::None;
}

// TagLib's readers of the files whose tags it writes at their end take the last 128
// bytes for an ID3v1 tag wherever they begin "TAG"; where the file's own framing says
// they are its audio (by chance, about one file in 16 million), a save would write its
// own tag over them.
bool audioReadsAsId3v1(Kind kind, const ByteVector &bytes)
{
    if (kind != Kind::Ape && kind != Kind::Tak && kind != Kind::Mpc && kind != Kind::WavPack && kind != Kind::TrueAudio)
        return false;
    const int64_t size = bytes.size();
    if (size < 131 || !bytes.containsAt("TAG", unsigned(size - 128)) || bytes.containsAt("APETAGEX", unsigned(size - 131)))
        return false;
    class Held : public platform::audio::Source {
    public:
        explicit Held(const ByteVector &b) : m_b(b) {}
        long long readAt(void *to, size_t n, int64_t at) override
        {
            const int64_t got = std::clamp<int64_t>(int64_t(m_b.size()) - at, 0, int64_t(n));
            memcpy(to, m_b.data() + at, size_t(got));
            return got;
        }
        const unsigned char *held(int64_t at, size_t n) override
        {
            return at >= 0 && at + int64_t(n) <= int64_t(m_b.size()) ? reinterpret_cast<const unsigned char *>(m_b.data()) + at
                                                                     : nullptr;
        }

    private:
        const ByteVector &m_b;
    } held(bytes);
    const platform::audio::Layout layout = platform::audio::find(-1, size, held);
    return layout.tail.empty() || layout.tail.back().kind != platform::audio::TailBlock::Id3v1;
}

// The file over a stream, of the type its name gives (Ogg files by content).
std::unique_ptr<File> openFile(Kind kind, IOStream *s)
{
    auto valid = [](File *f) { return f && f->isValid() ? std::unique_ptr<File>(f) : (delete f, nullptr); };
    const auto style = AudioProperties::Fast;
    switch (kind) {
    case Kind::Mpeg: return valid(new MPEG::File(s, ID3v2::FrameFactory::instance(), false, style));
    case Kind::Asf: return asf::headerFits(*s) ? valid(new ASF::File(s, false, style)) : nullptr;
    case Kind::Mp4: return containerchecks::mp4BoxesFit(*s) ? valid(new MP4::File(s, false, style)) : nullptr;
    case Kind::Flac: return valid(new FLAC::File(s, ID3v2::FrameFactory::instance(), false, style));
    case Kind::Ogg:
        if (auto f = valid(new Ogg::Vorbis::File(s, false, style)))
            return f;
        if (auto f = valid(new Ogg::Opus::File(s, false, style)))
            return f;
        if (auto f = valid(new Ogg::FLAC::File(s, false, style)))
            return f;
        return valid(new Ogg::Speex::File(s, false, style));
    case Kind::Opus: return valid(new Ogg::Opus::File(s, false, style));
    case Kind::Speex: return valid(new Ogg::Speex::File(s, false, style));
    case Kind::Wav: return containerchecks::chunksFit(*s, false) ? valid(new RIFF::WAV::File(s, false, style)) : nullptr;
    case Kind::Aiff: return containerchecks::chunksFit(*s, true) ? valid(new RIFF::AIFF::File(s, false, style)) : nullptr;
    // TAK keeps its tags as Monkey's Audio does (APEv2 and ID3v1 at the end); its
    // audio is never looked at here.
    case Kind::Ape:
    case Kind::Tak: return valid(new APE::File(s, false, style));
    case Kind::Mpc: return valid(new MPC::File(s, false, style));
    case Kind::WavPack: return valid(new WavPack::File(s, false, style));
    case Kind::TrueAudio: return valid(new TrueAudio::File(s, false, style));
    case Kind::None: break;
    }
    return nullptr;
}

std::optional<tagparts::Family> familyOf(Kind kind)
{
    switch (kind) {
    case Kind::Mpeg: return tagparts::Family::Mpeg;
    case Kind::Wav: return tagparts::Family::Wav;
    case Kind::Aiff: return tagparts::Family::Aiff;
    default: return std::nullopt;
    }
}

bool isVorbis(Kind kind) { return kind == Kind::Flac || kind == Kind::Ogg || kind == Kind::Opus || kind == Kind::Speex; }

TagAttribute textAttribute(const QString &name, const QString &text)
{
    TagAttribute attr;
    attr.name = name;
    attr.text = text;
    return attr;
}

void listProperties(const PropertyMap &props, Slot::Where where, Listing &out, const QSet<QString> &skip)
{
    for (const auto &entry : props) {
        const QString key = qs(entry.first);
        if (skip.contains(key))
            continue;
        QString name = TagStore::wmNameOf(key);
        if (name.isEmpty())
            name = key;
        int pos = 0;
        for (const String &v : entry.second)
            out.add(textAttribute(name, qs(v)), {where, key, pos++});
    }
}

TagAttribute pictureAttribute(const Pic &p)
{
    TagAttribute attr;
    attr.name = QLatin1String(PictureName);
    attr.type = TagAttribute::Binary;
    attr.picture = true;
    attr.bytes = p.data;
    attr.mime = p.mime;
    attr.description = p.description;
    attr.pictureType = p.type;
    return attr;
}

String::Type textEncodingFor(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return String::UTF16;
    return String::Latin1;
}

namespace {

// TagLib's key-to-item naming, on a tag of the same kind holding only this key.
template <class T, class Items> bool throughScratch(T *tag, const String &key, const StringList &values, Items items)
{
    T scratch;
    PropertyMap one;
    one.insert(key, values.isEmpty() ? StringList(String("-")) : values);
    if (!scratch.setProperties(one).isEmpty())
        return false;
    for (const auto &item : (scratch.*items)()) {
        if (values.isEmpty())
            tag->removeItem(item.first);
        else
            tag->setItem(item.first, item.second);
    }
    return true;
}

} // namespace

bool setThroughScratch(MP4::Tag *tag, const String &key, const StringList &values)
{
    return throughScratch(tag, key, values, &MP4::Tag::itemMap);
}

bool setThroughScratch(APE::Tag *tag, const String &key, const StringList &values)
{
    return throughScratch(tag, key, values, &APE::Tag::itemListMap);
}

} // namespace tagstore

using namespace tagstore;

namespace {

struct NamePair {
    const char *wm;
    const char *key;
};
// Windows Media attribute names and the TagLib property keys they stand for.
constexpr NamePair Names[] = {
    {"Title", "TITLE"},
    {"Author", "ARTIST"},
    {"WM/AlbumTitle", "ALBUM"},
    {"WM/AlbumArtist", "ALBUMARTIST"},
    {"WM/Genre", "GENRE"},
    {"WM/Year", "DATE"},
    {"WM/TrackNumber", "TRACKNUMBER"},
    {"Description", "COMMENT"},
    {"WM/Lyrics", "LYRICS"},
    {"WM/Composer", "COMPOSER"},
    {"WM/OriginalArtist", "ORIGINALARTIST"},
    {"WM/EncodedBy", "ENCODEDBY"},
    {"WM/Conductor", "CONDUCTOR"},
    {"WM/Publisher", "LABEL"},
    {"Copyright", "COPYRIGHT"},
    {"WM/Language", "LANGUAGE"},
    {"WM/ISRC", "ISRC"},
    {"WM/PartOfSet", "DISCNUMBER"},
    {"WM/BeatsPerMinute", "BPM"},
};

// --- the types TagLib reads and writes whole, by their container's module ------

// An edit of a file TagLib reads and writes whole.
struct FileEdit {
    explicit FileEdit(File &f) : file(f) {}
    File &file;
    std::optional<vorbis::Edit> comment;   // FLAC and Ogg files: their comment, read and written here

    // False when a FLAC or Ogg file's comment cannot be followed.
    bool load(Kind kind)
    {
        if (!isVorbis(kind))
            return true;
        comment.emplace();
        if (vorbis::load(file, *comment))
            return true;
        comment.reset();
        return false;
    }

    // The file's attributes, as a read numbers them (made when first asked for:
    // a call that names no index needs none).
    const Listing &listing()
    {
        if (m_listed)
            return m_listing;
        m_listed = true;
        if (comment) {
            vorbis::list(*comment, m_listing);
            return m_listing;
        }
        if (auto *a = dynamic_cast<ASF::File *>(&file)) {
            asf::list(*a, m_listing);
            return m_listing;
        }
        if (!ape::list(file, m_listing))
            listProperties(file.properties(), Slot::Prop, m_listing);
        QList<Pic> pictures;
        if (auto *m = dynamic_cast<MP4::File *>(&file))
            pictures = mp4::pictures(*m);
        else
            ape::pictures(file, pictures);
        int pos = 0;
        for (const Pic &p : pictures)
            m_listing.add(pictureAttribute(p), {Slot::Picture, QString(), pos++});
        return m_listing;
    }

    bool removePicture(int k)
    {
        if (comment)
            return vorbis::removePicture(*comment, k);
        if (auto *m = dynamic_cast<MP4::File *>(&file))
            return mp4::removePicture(*m, k);
        return ape::removePicture(file, k).value_or(false);
    }

    // A new picture at position at among the file's pictures (in the place of the
    // one there, with replace), or after them.
    bool addPicture(const Pic &pic, int at = -1, bool replace = false)
    {
        if (comment)
            return vorbis::addPicture(*comment, pic, at, replace);
        if (auto *a = dynamic_cast<ASF::File *>(&file))
            return asf::addPicture(*a, pic, at, replace);
        if (auto *m = dynamic_cast<MP4::File *>(&file))
            return mp4::addPicture(*m, pic, at, replace);
        return ape::addPicture(file, pic);
    }

    // Gives one property key exactly these values (none removes it) in the file's
    // own tag: every other field and item keeps what it holds. False when the tag
    // cannot hold the key.
    bool setKey(const QString &key, const QStringList &values)
    {
        if (comment) {
            vorbis::setKey(*comment, key, values);
            return true;
        }
        StringList list;
        for (const QString &v : values)
            list.append(ts(v));
        if (auto *m = dynamic_cast<MP4::File *>(&file))
            return mp4::setKey(*m, ts(key), list);
        if (const std::optional<bool> done = ape::setKey(file, ts(key), list))
            return *done;
        // Other tags (TrueAudio's ID3v2): the whole property list.
        PropertyMap props = file.properties();
        if (list.isEmpty())
            props.erase(ts(key));
        else
            props.replace(ts(key), list);
        return !file.setProperties(props).contains(ts(key));
    }

    // Changes (no value removes) the pos-th value of a property key.
    int modify(const QString &key, int pos, const std::optional<QString> &value)
    {
        if (comment)
            return vorbis::modify(*comment, key, pos, value) ? TagStore::Ok : TagStore::NoSuchIndex;
        QStringList values;
        for (const String &v : file.properties()[ts(key)])
            values.append(qs(v));
        if (pos < 0 || pos >= values.size())
            return TagStore::NoSuchIndex;
        if (value)
            values[pos] = *value;
        else
            values.removeAt(pos);
        return setKey(key, values) ? TagStore::Ok : TagStore::Unsupported;
    }

    int save() { return comment ? vorbis::save(file, *comment) : file.save() ? TagStore::Ok : TagStore::CannotWrite; }

private:
    Listing m_listing;
    bool m_listed = false;
};

void setBasics(Tag *t, const TagBasics &b)
{
    if (b.fields & TagBasics::Title)
        t->setTitle(ts(b.title));
    if (b.fields & TagBasics::Artist)
        t->setArtist(ts(b.artist));
    if (b.fields & TagBasics::Album)
        t->setAlbum(ts(b.album));
    if (b.fields & TagBasics::Comment)
        t->setComment(ts(b.comment));
    if (b.fields & TagBasics::Genre)
        t->setGenre(ts(b.genre));
    if (b.fields & TagBasics::Year)
        t->setYear(b.year);
    if (b.fields & TagBasics::Track)
        t->setTrack(b.track);
    // TagLib's ASF tag stores a 0 as the text "0"; a number of 0 means none.
    if (auto *asf = dynamic_cast<ASF::Tag *>(t)) {
        if ((b.fields & TagBasics::Year) && !b.year)
            asf->removeItem("WM/Year");
        if ((b.fields & TagBasics::Track) && !b.track)
            asf->removeItem("WM/TrackNumber");
        // Nor does an empty genre or album make an attribute of its own.
        if ((b.fields & TagBasics::Genre) && b.genre.isEmpty())
            asf->removeItem("WM/Genre");
        if ((b.fields & TagBasics::Album) && b.album.isEmpty())
            asf->removeItem("WM/AlbumTitle");
    }
}

// True when the file's fields already hold every value the write would set.
bool holdsBasics(const TagBasics &have, const TagBasics &b)
{
    const unsigned f = b.fields;
    // Text fields by their values: "A; B" as one value is not two values.
    auto same = [&](TagBasics::Field field) { return !(f & field) || have.values(field) == b.values(field); };
    return same(TagBasics::Title) && same(TagBasics::Artist) && same(TagBasics::Album) &&
           (!(f & TagBasics::Comment) || have.comment == b.comment) && same(TagBasics::Genre) &&
           (!(f & TagBasics::Year) || have.year == b.year) &&
           (!(f & TagBasics::Track) || have.track == b.track);
}


bool validType(int type)
{
    return type == TagAttribute::String || type == TagAttribute::DWord || type == TagAttribute::QWord ||
           type == TagAttribute::Word || type == TagAttribute::Bool;
}

} // namespace

// The common fields of the file's main tag; a WAV file's RIFF INFO fills what
// its ID3v2 tag lacks.
TagBasics tagstore::basicsOf(File &f)
{
    TagBasics b;
    auto fill = [&b](Tag *t) {
        if (!t)
            return;
        auto take = [](QString &field, const String &value) {
            if (field.isEmpty())
                field = qs(value);
        };
        take(b.title, t->title());
        take(b.artist, t->artist());
        take(b.album, t->album());
        take(b.comment, t->comment());
        take(b.genre, t->genre());
        if (!b.year)
            b.year = t->year();
        if (!b.track)
            b.track = t->track();
    };
    if (ape::basics(f, fill))
        return b;
    fill(f.tag());
    if (auto *w = dynamic_cast<RIFF::WAV::File *>(&f))
        fill(w->InfoTag());
    return b;
}

namespace {

// Runs an edit on the whole file in memory and puts the result in its place
// (or, inside a batch on the file, keeps it in the batch).
int editFile(const QString &path, const std::function<int(FileEdit &)> &change,
             const std::function<int(Id3Edit &)> &id3Change)
{
    QString real;
    if (!checkedInBatch(path, real))
        if (const int status = checkPath(path, real, true))
            return status;
    const Kind kind = kindOf(real);
    if (familyOf(kind))
        return id3file::edit(real, kind, id3Change);

    const BatchAccess access = BatchAccess::on(real);
    Batch *batch = access.batch();
    ByteVector bytes;
    if (batch) {
        if (const int status = loadBatch(*batch))
            return status;
        bytes = batch->bytes;
    } else if (const int status = readWhole(real, bytes)) {
        return status;
    }

    if (kind == Kind::Asf)
        asf::keepOrder(bytes);
    if (audioReadsAsId3v1(kind, bytes))
        return TagStore::UnsafeLayout;
    ByteVectorStream stream(bytes);
    bytes.clear();
    if (kind == Kind::Mp4)
        if (const int status = mp4::rewriteRefusal(stream))
            return status;
    {
        std::unique_ptr<File> f = openFile(kind, &stream);
        if (!f)
            return TagStore::CannotOpen;
        FileEdit edit(*f);
        if (!edit.load(kind))
            return TagStore::CannotOpen;
        if (const int status = change(edit))
            return status;
        if (const int status = edit.save())
            return status;
    }
    ByteVector *out = stream.data();
    if (kind == Kind::Asf) {
        asf::keepOrder(*out);
        asf::dropEmptyContent(*out);
    }
    // TagLib takes some damaged layouts in and writes them out as files it reads no
    // more: such a result is refused, the file left as it was.
    ByteVectorStream written(*out);
    if (!openFile(kind, &written))
        return TagStore::UnsafeLayout;

    if (batch) {
        batch->bytes = *out;
        batch->changed = true;
        batch->snapshot.reset();
        return TagStore::Ok;
    }
    return replaceFile(real, *out);
}

// A parse of the file, its tag listed.
std::shared_ptr<TagSnapshot> snapshotOf(Kind kind, IOStream *stream)
{
    std::unique_ptr<File> f = openFile(kind, stream);
    if (!f)
        return nullptr;
    FileEdit read(*f);
    if (!read.load(kind))
        return nullptr;
    auto snap = std::make_shared<TagSnapshot>();
    snap->attributes = read.listing().attrs;
    snap->setBasics(basicsOf(*f));
    return snap;
}

// Gives the attribute at index a new value (type and text), or removes it.
int replaceAt(const QString &path, int index, const std::optional<std::pair<int, QString>> &newValue, int language)
{
    return editFile(path, [&](FileEdit &e) {
        if (index < 0 || index >= e.listing().places.size())
            return int(TagStore::NoSuchIndex);
        const Slot &s = e.listing().places[index];
        switch (s.where) {
        case Slot::Content:
        case Slot::Asf:
            return asf::replace(static_cast<ASF::File &>(e.file), s, newValue, language);
        case Slot::Prop:
            return e.modify(s.key, s.pos, newValue ? std::optional(newValue->second) : std::nullopt);
        case Slot::Picture:
            if (newValue)
                return int(TagStore::BadArgument);
            return e.removePicture(s.pos) ? int(TagStore::Ok) : int(TagStore::NoSuchIndex);
        default: break;
        }
        return int(TagStore::BadArgument);
    }, [&](Id3Edit &e) {
        return id3file::replace(e, index, newValue ? std::optional(newValue->second) : std::nullopt);
    });
}

} // namespace

QString TagStore::propertyKeyOf(const QString &wmName)
{
    for (const NamePair &n : Names)
        if (wmName.compare(QLatin1String(n.wm), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(n.key);
    return {};
}

QString TagStore::wmNameOf(const QString &propertyKey)
{
    // Every listing of a tag names each of its values: one look-up each.
    static const QHash<QString, QString> byKey = [] {
        QHash<QString, QString> h;
        for (const NamePair &n : Names)
            h.insert(QString::fromLatin1(n.key), QString::fromLatin1(n.wm));
        return h;
    }();
    const auto it = byKey.constFind(propertyKey);
    if (it != byKey.constEnd())
        return *it;
    return byKey.value(propertyKey.toUpper());
}

QString TagStore::pictureMime(const QByteArray &d, const QString &fallback)
{
    if (d.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (d.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("image/png");
    if (d.startsWith("GIF87a") || d.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    if (d.startsWith("BM"))
        return QStringLiteral("image/bmp");
    // "image\jpg" and "image/jpg" of older writers mean JPEG.
    QString m = fallback.trimmed().toLower();
    m.replace('\\', '/');
    if (m == QLatin1String("image/jpg") || m == QLatin1String("jpg") || m == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    return m;
}

QString TagStore::pictureExtension(const QString &mime)
{
    QString m = mime.toLower();
    m.replace('\\', '/');
    if (m.contains("png"))
        return QStringLiteral(".png");
    if (m.contains("gif"))
        return QStringLiteral(".gif");
    if (m.contains("bmp"))
        return QStringLiteral(".bmp");
    if (m.contains("jp"))
        return QStringLiteral(".jpg");
    return QStringLiteral(".bin");
}


QString TagStore::statusText(int status)
{
    switch (status) {
    case Ok: return QStringLiteral("done");
    case CannotOpen: return QStringLiteral("its tag cannot be read");
    case CannotWrite: return QStringLiteral("the new file could not be written (is the disk full?)");
    case NoSuchIndex: return QStringLiteral("the tag has changed since it was read");
    case BadArgument: return QStringLiteral("the value cannot be stored");
    case Unsupported: return QStringLiteral("this type of file cannot hold it");
    case NotFound: return QStringLiteral("the file does not exist");
    case NotAFile: return QStringLiteral("it is not a file");
    case ReadOnly: return QStringLiteral("the file is read-only");
    case Changed: return QStringLiteral("another program changed the file meanwhile");
    case ReadFailed: return QStringLiteral("the file could not be read");
    case NoAudio: return QStringLiteral("it holds no ID3v2 tag and no MPEG audio");
    case TagPastEnd:
        return QStringLiteral("its ID3v2 tag says it runs past the end of the file, so where its audio starts is unknown");
    case FramesUnwalked:
        return QStringLiteral("its ID3v2 tag holds bytes that are neither a frame nor padding, which a write would lose");
    case UnsafeLayout:
        return QStringLiteral("its layout is one a rewrite would damage (a box past its end, a chunk-offset box with a "
                              "64-bit size or in the tag's place, fragments whose offsets would not move with the audio, "
                              "audio whose last bytes read as an ID3v1 tag)");
    }
    return QStringLiteral("error %1").arg(status);
}

QString TagStore::statusText(int status, int error)
{
    if (status != CannotWrite || error == 0)
        return statusText(status);
    return QStringLiteral("the new file could not be written: %1")
        .arg(QString::fromLocal8Bit(platform::errorText(error).c_str()));
}

QString TagStore::openFailureText(int error, const QString &why)
{
    if (!platform::openFailedToRead(error))
        return why;
    return why.isEmpty() ? statusText(ReadFailed) : QStringLiteral("%1: %2").arg(statusText(ReadFailed), why);
}

void TagStore::forget() { forgetCache(); }

std::shared_ptr<const TagSnapshot> TagStore::readWhole(const QString &path, int *status)
{
    auto snap = read(path, status);
    if (snap && (snap->basics(), snap->basicsFailed())) {
        // Its common fields are what a failed read left: no reading of the file.
        forgetCache();
        if (status)
            *status = ReadFailed;
        return nullptr;
    }
    return snap;
}

bool TagStore::mpegByContent(const QString &path)
{
    return kindOf(path) == Kind::None &&
           platform::audio::find(QFile::encodeName(path).toStdString()).framing == platform::audio::Framing::Mpeg;
}

std::shared_ptr<const TagSnapshot> TagStore::read(const QString &path, int *status)
{
    int none = Ok;
    int &why = status ? *status : none;
    why = CannotOpen;
    // Work given up gets no tag: an answer could be what its failed reads left.
    if (path.isEmpty() || platform::readCancelled())
        return nullptr;
    {
        const BatchAccess access = BatchAccess::loadedFor(path);
        if (Batch *b = access.batch()) {
            if (!b->snapshot && b->inParts) {
                b->snapshot = id3file::batchSnapshot(*b);
            } else if (!b->snapshot) {
                ByteVectorStream stream(b->bytes);
                b->snapshot = snapshotOf(kindOf(b->path), &stream);
            }
            if (b->snapshot)
                why = Ok;
            return b->snapshot;
        }
    }
    const QByteArray encoded = QFile::encodeName(path);
    FileStamp stamp;
    if (!stampOf(encoded, stamp)) {
        why = tagparts::openFailure();
        return nullptr;
    }
    if (auto kept = cachedSnapshotFor(encoded, stamp)) {
        why = Ok;
        return kept;
    }
    const Kind kind = kindOf(path) != Kind::None ? kindOf(path) : mpegByContent(path) ? Kind::Mpeg : Kind::None;
    if (kind == Kind::None)
        return nullptr;
    std::shared_ptr<const TagSnapshot> snap;
    std::shared_ptr<LoadedTags> loaded;
    if (const auto family = familyOf(kind)) {
        // Only the tags are read, whatever the size of the audio.
        loaded = std::make_shared<LoadedTags>();
        const int loadStatus = tagparts::load(encoded, *family, loaded->parts);
        if (loadStatus != Ok) {
            why = loadStatus;
            return nullptr;
        }
        snap = id3file::partsSnapshot(path, kind, *loaded, stamp, why);
    } else {
        // Read through readAt, which tells a read that failed (TagLib's own
        // stream takes one for the end of the file).
        bool tagUnwalked = false;
        std::unique_ptr<tagparts::PartsStream> file = tagparts::fileStream(encoded, &tagUnwalked);
        if (!file) {
            why = tagparts::openFailure();
            return nullptr;
        }
        // TrueAudio's tag is that ID3v2 tag: whatever TagLib made of it would not be the file's.
        if (tagUnwalked && kind == Kind::TrueAudio)
            return nullptr;
        if (kind == Kind::Asf) {
            // The header in memory, in the order readers take it; the rest from disk.
            if (!asf::headerFits(*file)) {
                if (file->failed())
                    why = ReadFailed;
                return nullptr;
            }
            const unsigned long size = static_cast<unsigned long>(asf::headerSize(file->readBlock(30)));
            file->seek(0);
            ByteVector header = file->readBlock(size);
            if (file->failed()) {
                why = ReadFailed;
                return nullptr;
            }
            asf::keepOrder(header);
            tagparts::Parts parts;
            parts.parts.append({tagparts::Part::Bytes, qb(header), 0, 0, {}, 0});
            parts.parts.append({tagparts::Part::Range, {}, qint64(size), qint64(file->length()) - qint64(size), {}, 0});
            file = std::make_unique<tagparts::PartsStream>(encoded, parts);
        }
        snap = snapshotOf(kind, file.get());
        if (file->failed()) {
            why = ReadFailed;
            return nullptr;
        }
    }
    // Work given up reads nothing whole: its snapshot is neither kept nor given.
    if (!snap || platform::readCancelled())
        return nullptr;
    why = Ok;
    keepRead(encoded, stamp, snap, std::move(loaded));
    return snap;
}

int TagStore::readStatus(const QString &path)
{
    QString real;
    if (const int status = checkPath(path, real, false))
        return status;
    int status = Ok;
    read(real, &status);
    return status;
}

int TagStore::setAttribute(const QString &path, int stream, const QString &name, int type, const QString &value,
                           int language)
{
    return setValues(path, stream, name, type, {value}, language);
}

int TagStore::setValues(const QString &path, int stream, const QString &name, int type, const QStringList &values,
                        int language)
{
    if (name.isEmpty() || !validType(type))
        return BadArgument;
    QStringList given = values;
    if (type != TagAttribute::String)
        for (QString &v : given)
            v = v.trimmed();
    return editFile(path, [&](FileEdit &e) {
        if (auto *a = dynamic_cast<ASF::File *>(&e.file))
            return asf::setValues(*a, stream, name, type, given, language);
        if (stream != 0)
            return int(BadArgument);
        QString key = propertyKeyOf(name);
        if (key.isEmpty())
            key = name.toUpper();
        return e.setKey(key, given) ? int(Ok) : int(Unsupported);
    }, [&](Id3Edit &e) { return id3file::setValues(e, stream, name, given); });
}

int TagStore::modifyAttribute(const QString &path, int index, int type, const QString &value, int language)
{
    if (!validType(type))
        return BadArgument;
    return replaceAt(path, index, std::make_pair(type, value), language);
}

int TagStore::deleteAttribute(const QString &path, int index)
{
    return replaceAt(path, index, std::nullopt, 0);
}

int TagStore::addPicture(const QString &path, int stream, const QByteArray &data, const QString &mime,
                         const QString &description, int pictureType)
{
    return putPicture(path, stream, -1, false, data, mime, description, pictureType);
}

int TagStore::putPicture(const QString &path, int stream, int index, bool replace, const QByteArray &data,
                         const QString &mime, const QString &description, int pictureType)
{
    if (data.isEmpty() || pictureType < 0 || pictureType > 20)
        return BadArgument;
    const Pic pic{data, pictureMime(data, mime), description, pictureType};
    // The picture at index: its position among the file's pictures.
    auto position = [index](const Listing &listing) {
        if (index < 0)
            return -1;
        if (index >= listing.places.size() || !listing.attrs[index].picture)
            return -2;
        return listing.places[index].pos;
    };
    return editFile(
        path,
        [&](FileEdit &e) {
            const int at = position(e.listing());
            if (at == -2)
                return int(NoSuchIndex);
            return e.addPicture(pic, at, replace) ? int(Ok) : int(Unsupported);
        },
        [&](Id3Edit &e) {
            const int at = position(e.listing);
            return at == -2 ? int(NoSuchIndex) : id3file::addPicture(e, pic, at, replace);
        });
}

int TagStore::writeBasics(const QString &path, const TagBasics &b)
{
    if (!b.fields) {
        QString real;
        return checkPath(path, real, false);
    }
    // A file that holds the values already is left alone, bytes and times.
    QString real;
    if (checkedInBatch(path, real) || checkPath(path, real, false) == Ok) {
        const auto snap = read(real);
        if (snap && holdsBasics(snap->basics(), b))
            return Ok;
    }
    return editFile(path, [&](FileEdit &e) {
        if (e.comment) {
            // The common fields as TagLib names them in a Vorbis comment.
            auto set = [&](unsigned bit, const char *key, const QString &v) {
                if (b.fields & bit)
                    vorbis::setKey(*e.comment, QLatin1String(key), v.isEmpty() ? QStringList() : QStringList{v});
            };
            // Each of a field's values a field of its own.
            auto setAll = [&](TagBasics::Field bit, const char *key) {
                if (b.fields & bit)
                    vorbis::setKey(*e.comment, QLatin1String(key), b.values(bit));
            };
            setAll(TagBasics::Title, "TITLE");
            setAll(TagBasics::Artist, "ARTIST");
            setAll(TagBasics::Album, "ALBUM");
            // The comment readers take: DESCRIPTION where the file has one.
            const bool description = !e.comment->comment.fieldsOf("DESCRIPTION").isEmpty();
            set(TagBasics::Comment, description ? "DESCRIPTION" : "COMMENT", b.comment);
            setAll(TagBasics::Genre, "GENRE");
            set(TagBasics::Year, "DATE", b.year ? QString::number(b.year) : QString());
            set(TagBasics::Year, "YEAR", {});
            set(TagBasics::Track, "TRACKNUMBER", b.track ? QString::number(b.track) : QString());
            set(TagBasics::Track, "TRACKNUM", {});
            return int(Ok);
        }
        // A TrueAudio file without an ID3v2 tag gets one.
        ape::makeId3v2(e.file);
        Tag *t = e.file.tag();
        if (!t)
            return int(Unsupported);
        // A field of several values gives the field each of them where the
        // container holds several: WMA as attributes of the name. One value
        // goes in through TagLib's common fields, as its text.
        TagBasics rest = b;
        const std::pair<TagBasics::Field, const char *> texts[] = {
            {TagBasics::Title, "Title"}, {TagBasics::Artist, "Author"},
            {TagBasics::Album, "WM/AlbumTitle"}, {TagBasics::Genre, "WM/Genre"}};
        for (const auto &[bit, name] : texts) {
            const QStringList values = b.values(bit);
            if (!(b.fields & bit) || values.size() < 2)
                continue;
            const QString wm = QLatin1String(name);
            const int status = dynamic_cast<ASF::File *>(&e.file)
                                   ? asf::setValues(static_cast<ASF::File &>(e.file), 0, wm,
                                                    TagAttribute::String, values, 0)
                                   : (e.setKey(propertyKeyOf(wm), values) ? int(Ok) : int(Unsupported));
            if (status == Ok)
                rest.fields &= ~bit;
        }
        setBasics(t, rest);
        return int(Ok);
    }, [&](Id3Edit &e) { return id3file::writeBasics(e, b); });
}
