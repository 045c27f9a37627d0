#include "tagattributes/TagStore.h"
#include "tagattributes/CommentKeys.h"
#include "tagattributes/ContainerChecks.h"
#include "tagattributes/Id3Frames.h"
#include "tagattributes/TagFileParts.h"
#include "tagattributes/TagWriteGroup.h"
#include "tagattributes/TagText.h"
#include "platform/FileWrite.h"
#include "platform/WriteAll.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/infotag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <type_traits>

using namespace TagLib;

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

const char *const PictureName = "WM/Picture";

enum class Kind { None, Mpeg, Asf, Mp4, Flac, Ogg, Opus, Speex, Wav, Aiff, Ape, Mpc, WavPack, TrueAudio };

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
    if (ext == "MPC" || ext == "MP+" || ext == "MPP")
        return Kind::Mpc;
    if (ext == "WV")
        return Kind::WavPack;
    if (ext == "TTA")
        return Kind::TrueAudio;
    return Kind::None;
}

bool asfHeaderFits(IOStream &s);

// The file over a stream, of the type its name gives (Ogg files by content).
std::unique_ptr<File> openFile(Kind kind, IOStream *s)
{
    auto valid = [](File *f) { return f && f->isValid() ? std::unique_ptr<File>(f) : (delete f, nullptr); };
    const auto style = AudioProperties::Fast;
    switch (kind) {
    case Kind::Mpeg: return valid(new MPEG::File(s, ID3v2::FrameFactory::instance(), false, style));
    case Kind::Asf: return asfHeaderFits(*s) ? valid(new ASF::File(s, false, style)) : nullptr;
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
    case Kind::Ape: return valid(new APE::File(s, false, style));
    case Kind::Mpc: return valid(new MPC::File(s, false, style));
    case Kind::WavPack: return valid(new WavPack::File(s, false, style));
    case Kind::TrueAudio: return valid(new TrueAudio::File(s, false, style));
    case Kind::None: break;
    }
    return nullptr;
}

// --- a look at an ASF header before TagLib reads it ----------------------------

quint16 le16(const QByteArray &b, qint64 at) { return quint16(uchar(b[at])) | quint16(uchar(b[at + 1])) << 8; }
quint64 le64(const QByteArray &b, qint64 at)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | uchar(b[at + i]);
    return v;
}

// The GUIDs as they stand in the file (little-endian fields).
const QByteArray AsfHeader = QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c");
const QByteArray AsfExtendedContent = QByteArray::fromHex("40a4d0d207e3d21197f000a0c95ea850");
const QByteArray AsfHeaderExtension = QByteArray::fromHex("b503bf5f2ea9cf118ee300c00c205365");
const QByteArray AsfMetadata = QByteArray::fromHex("eacbf8c5af5b77488467aa8c44fa4cca");
const QByteArray AsfMetadataLibrary = QByteArray::fromHex("941c23449894d149a1411d134e457054");

// The objects in [begin, end) of the header: false when one claims more room
// than it has, or a list of attributes more entries than its bytes can hold.
// TagLib reads such counts entry by entry to the end, which a damaged file
// turns into seconds of work.
bool asfObjectsFit(const QByteArray &h, qint64 begin, qint64 end, quint32 count, int depth)
{
    qint64 pos = begin;
    for (quint32 i = 0; i < count && pos < end; ++i) {
        if (pos + 24 > end)
            return false;
        const QByteArray guid = h.mid(pos, 16);
        const quint64 size = le64(h, pos + 16);
        if (size < 24 || size > quint64(end - pos))
            return false;
        const qint64 body = pos + 24, bodyEnd = pos + qint64(size);
        if (guid == AsfExtendedContent) {
            // Each descriptor takes at least 6 bytes.
            if (bodyEnd - body < 2 || qint64(le16(h, body)) * 6 > bodyEnd - body - 2)
                return false;
        } else if (guid == AsfMetadata || guid == AsfMetadataLibrary) {
            // Each record takes at least 12 bytes.
            if (bodyEnd - body < 2 || qint64(le16(h, body)) * 12 > bodyEnd - body - 2)
                return false;
        } else if (guid == AsfHeaderExtension && depth == 0) {
            // Reserved GUID and word, then a 32-bit size of the extension objects.
            if (bodyEnd - body < 22)
                return false;
            if (!asfObjectsFit(h, body + 22, bodyEnd, 0xFFFFFFFFu, depth + 1))
                return false;
        }
        pos = bodyEnd;
    }
    return true;
}

bool asfHeaderFits(IOStream &s)
{
    s.seek(0);
    const ByteVector head = s.readBlock(30);
    if (head.size() < 30)
        return false;
    const QByteArray h0(head.data(), int(head.size()));
    const quint64 size = le64(h0, 16);
    if (h0.left(16) != AsfHeader || size < 30 || size > quint64(s.length()) || size > (64u << 20))
        return false;
    s.seek(0);
    const ByteVector all = s.readBlock(static_cast<unsigned long>(size));
    s.seek(0);
    const QByteArray h(all.data(), int(all.size()));
    const quint32 count = quint32(uchar(h[24])) | quint32(uchar(h[25])) << 8 | quint32(uchar(h[26])) << 16 |
                          quint32(uchar(h[27])) << 24;
    return qint64(h.size()) == qint64(size) && asfObjectsFit(h, 30, h.size(), count, 0);
}

// Readers take an attribute's values from the extended content description
// first, then from the metadata objects inside the header extension; TagLib
// takes them in the order the objects stand, and writes the first value into
// the description and the others into the metadata library. With the
// description moved in front of the extension both agree (the header keeps its
// size): before TagLib reads, and after it writes.
void asfKeepOrder(ByteVector &file)
{
    if (file.size() < 30)
        return;
    const QByteArray head(file.data(), 30);
    const quint64 size = le64(head, 16);
    if (size > file.size())
        return;
    const QByteArray h(file.data(), int(size));
    const quint32 count = quint32(uchar(h[24])) | quint32(uchar(h[25])) << 8 | quint32(uchar(h[26])) << 16 |
                          quint32(uchar(h[27])) << 24;
    QList<QByteArray> objects;
    qint64 pos = 30;
    int description = -1, extension = -1;
    for (quint32 i = 0; i < count && pos + 24 <= h.size(); ++i) {
        const quint64 len = le64(h, pos + 16);
        if (len < 24 || len > quint64(h.size() - pos))
            return;
        const QByteArray guid = h.mid(pos, 16);
        if (guid == AsfExtendedContent)
            description = objects.size();
        else if (guid == AsfHeaderExtension)
            extension = objects.size();
        objects.append(h.mid(pos, int(len)));
        pos += qint64(len);
    }
    if (description < 0 || extension < 0 || description < extension)
        return;
    objects.move(description, extension);
    QByteArray body;
    for (const QByteArray &o : objects)
        body += o;
    memcpy(file.data() + 30, body.constData(), size_t(body.size()));
}

// TagLib writes each of the five content texts (title, author, copyright,
// description, rating) with its terminator, an empty one too; readers then list an
// empty copyright and rating the file never had. An empty text goes without one.
void asfDropEmptyContent(ByteVector &file)
{
    static const QByteArray ContentDescription = QByteArray::fromHex("3326b2758e66cf11a6d900aa0062ce6c");
    if (file.size() < 30)
        return;
    const quint64 size = le64(QByteArray(file.data(), 30), 16);
    if (size > file.size())
        return;
    const QByteArray h(file.data(), int(size));
    const quint32 count = quint32(uchar(h[24])) | quint32(uchar(h[25])) << 8 | quint32(uchar(h[26])) << 16 |
                          quint32(uchar(h[27])) << 24;
    qint64 pos = 30;
    for (quint32 i = 0; i < count && pos + 24 <= h.size(); ++i) {
        const quint64 len = le64(h, pos + 16);
        if (len < 24 || len > quint64(h.size() - pos))
            return;
        if (h.mid(pos, 16) != ContentDescription || len < 34) {
            pos += qint64(len);
            continue;
        }
        QByteArray lengths, texts;
        qint64 at = pos + 34;
        for (int k = 0; k < 5; ++k) {
            const quint16 n = le16(h, pos + 24 + 2 * k);
            if (at + n > pos + qint64(len))
                return;
            const QByteArray text = h.mid(at, n);
            at += n;
            const bool empty = text == QByteArray(2, '\0');
            const quint16 kept = empty ? 0 : n;
            lengths += char(kept & 0xFF);
            lengths += char(kept >> 8);
            if (!empty)
                texts += text;
        }
        const qint64 newLen = 34 + texts.size() + (pos + qint64(len) - at);
        if (newLen == qint64(len))
            return;
        QByteArray object = h.mid(pos, 16);
        for (int b = 0; b < 8; ++b)
            object += char((quint64(newLen) >> (8 * b)) & 0xFF);
        object += lengths + texts + h.mid(at, pos + qint64(len) - at);
        QByteArray head = h.left(pos) + object + h.mid(pos + qint64(len));
        const quint64 newSize = quint64(head.size());
        for (int b = 0; b < 8; ++b)
            head[16 + b] = char((newSize >> (8 * b)) & 0xFF);
        file = tb(head) + file.mid(static_cast<unsigned>(size));
        return;
    }
}

// --- pictures, by the tag each type keeps them in -------------------------------

ID3v2::Tag *id3v2Of(File &f, bool create)
{
    if (auto *m = dynamic_cast<MPEG::File *>(&f))
        return create || m->hasID3v2Tag() ? m->ID3v2Tag(create) : nullptr;
    if (auto *w = dynamic_cast<RIFF::WAV::File *>(&f))
        return create || w->hasID3v2Tag() ? w->ID3v2Tag() : nullptr;
    if (auto *a = dynamic_cast<RIFF::AIFF::File *>(&f))
        return create || a->hasID3v2Tag() ? a->tag() : nullptr;
    if (auto *t = dynamic_cast<TrueAudio::File *>(&f))
        return create || t->hasID3v2Tag() ? t->ID3v2Tag(create) : nullptr;
    return nullptr;
}

Ogg::XiphComment *xiphOf(File &f)
{
    if (dynamic_cast<FLAC::File *>(&f))
        return nullptr; // FLAC keeps its pictures in blocks of its own
    return dynamic_cast<Ogg::XiphComment *>(f.tag());
}

// The picture frames of a tag; an "APIC" that TagLib could not parse is not one.
QList<ID3v2::AttachedPictureFrame *> apicFrames(ID3v2::Tag *t)
{
    QList<ID3v2::AttachedPictureFrame *> out;
    for (ID3v2::Frame *frame : t->frameList("APIC"))
        if (auto *p = dynamic_cast<ID3v2::AttachedPictureFrame *>(frame))
            out.append(p);
    return out;
}

struct Pic {
    QByteArray data;
    QString mime, description;
    int type = 0;
};

QList<Pic> picturesOf(File &f)
{
    QList<Pic> out;
    if (ID3v2::Tag *t = id3v2Of(f, false)) {
        for (ID3v2::AttachedPictureFrame *p : apicFrames(t))
            out.append({qb(p->picture()), qs(p->mimeType()), qs(p->description()), int(p->type())});
    } else if (auto *fl = dynamic_cast<FLAC::File *>(&f)) {
        for (FLAC::Picture *p : fl->pictureList())
            out.append({qb(p->data()), qs(p->mimeType()), qs(p->description()), int(p->type())});
    } else if (Ogg::XiphComment *x = xiphOf(f)) {
        for (FLAC::Picture *p : x->pictureList())
            out.append({qb(p->data()), qs(p->mimeType()), qs(p->description()), int(p->type())});
    } else if (auto *m = dynamic_cast<MP4::File *>(&f)) {
        if (m->tag() && m->tag()->contains("covr")) {
            for (const MP4::CoverArt &c : m->tag()->item("covr").toCoverArtList()) {
                const QByteArray d = qb(c.data());
                out.append({d, TagStore::pictureMime(d, QString()), QString(), 3});
            }
        }
    }
    return out;
}

bool removePictureOf(File &f, int k)
{
    if (ID3v2::Tag *t = id3v2Of(f, false)) {
        const QList<ID3v2::AttachedPictureFrame *> list = apicFrames(t);
        if (k < 0 || k >= list.size())
            return false;
        t->removeFrame(list[k]);
        return true;
    }
    // The picture is taken out of the list before it goes: a copy of the tag's own list
    // still held while the tag deletes the picture would delete it (and the others) again.
    auto pictureAt = [k](const List<FLAC::Picture *> &list) {
        return k >= 0 && k < int(list.size()) ? list[unsigned(k)] : nullptr;
    };
    if (auto *fl = dynamic_cast<FLAC::File *>(&f)) {
        FLAC::Picture *p = pictureAt(fl->pictureList());
        if (!p)
            return false;
        fl->removePicture(p);
        return true;
    }
    if (Ogg::XiphComment *x = xiphOf(f)) {
        FLAC::Picture *p = pictureAt(x->pictureList());
        if (!p)
            return false;
        x->removePicture(p);
        return true;
    }
    if (auto *m = dynamic_cast<MP4::File *>(&f)) {
        if (!m->tag() || !m->tag()->contains("covr"))
            return false;
        MP4::CoverArtList list = m->tag()->item("covr").toCoverArtList();
        if (k < 0 || k >= int(list.size()))
            return false;
        list.erase(std::next(list.begin(), k));
        if (list.isEmpty())
            m->tag()->removeItem("covr");
        else
            m->tag()->setItem("covr", MP4::Item(list));
        return true;
    }
    return false;
}

String::Type textEncodingFor(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return String::UTF16;
    return String::Latin1;
}

bool addPictureTo(File &f, const Pic &pic)
{
    if (auto *a = dynamic_cast<ASF::File *>(&f)) {
        ASF::Picture p;
        p.setMimeType(ts(pic.mime));
        p.setDescription(ts(pic.description));
        p.setType(ASF::Picture::Type(pic.type));
        p.setPicture(tb(pic.data));
        a->tag()->addAttribute(PictureName, ASF::Attribute(p));
        return true;
    }
    if (ID3v2::Tag *t = id3v2Of(f, true)) {
        auto *p = new ID3v2::AttachedPictureFrame;
        p->setTextEncoding(textEncodingFor(pic.description));
        p->setMimeType(ts(pic.mime));
        p->setDescription(ts(pic.description));
        p->setType(ID3v2::AttachedPictureFrame::Type(pic.type));
        p->setPicture(tb(pic.data));
        t->addFrame(p);
        return true;
    }
    auto flacPicture = [&pic] {
        auto *p = new FLAC::Picture;
        p->setMimeType(ts(pic.mime));
        p->setDescription(ts(pic.description));
        p->setType(FLAC::Picture::Type(pic.type));
        p->setData(tb(pic.data));
        return p;
    };
    if (auto *fl = dynamic_cast<FLAC::File *>(&f)) {
        fl->addPicture(flacPicture());
        return true;
    }
    if (Ogg::XiphComment *x = xiphOf(f)) {
        x->addPicture(flacPicture());
        return true;
    }
    if (auto *m = dynamic_cast<MP4::File *>(&f)) {
        if (!m->tag())
            return false;
        MP4::CoverArtList list;
        if (m->tag()->contains("covr"))
            list = m->tag()->item("covr").toCoverArtList();
        MP4::CoverArt::Format format = MP4::CoverArt::Unknown;
        if (pic.mime == "image/jpeg")
            format = MP4::CoverArt::JPEG;
        else if (pic.mime == "image/png")
            format = MP4::CoverArt::PNG;
        else if (pic.mime == "image/bmp")
            format = MP4::CoverArt::BMP;
        else if (pic.mime == "image/gif")
            format = MP4::CoverArt::GIF;
        list.append(MP4::CoverArt(format, tb(pic.data)));
        m->tag()->setItem("covr", MP4::Item(list));
        return true;
    }
    return false;
}

// Gives one property key exactly these values (none removes it) in the file's
// own tag, through the tag's field or item API: every other field and item
// keeps what it holds. False when the tag cannot hold the key.
template <class T> bool setThroughScratch(T *tag, const String &key, const StringList &values)
{
    // TagLib's key-to-item naming, on a tag of the same kind holding only this key.
    T scratch;
    PropertyMap one;
    one.insert(key, values.isEmpty() ? StringList(String("-")) : values);
    if (!scratch.setProperties(one).isEmpty())
        return false;
    if constexpr (std::is_same_v<T, MP4::Tag>) {
        for (const auto &item : scratch.itemMap()) {
            if (values.isEmpty())
                tag->removeItem(item.first);
            else
                tag->setItem(item.first, item.second);
        }
    } else {
        for (const auto &item : scratch.itemListMap()) {
            if (values.isEmpty())
                tag->removeItem(item.first);
            else
                tag->setItem(item.first, item.second);
        }
    }
    return true;
}

bool setKey(File &f, const String &key, const StringList &values)
{
    Ogg::XiphComment *x = nullptr;
    if (auto *fl = dynamic_cast<FLAC::File *>(&f))
        x = fl->xiphComment(true);
    else
        x = dynamic_cast<Ogg::XiphComment *>(f.tag());
    if (x) {
        x->removeFields(key);
        for (const String &v : values)
            x->addField(key, v, false);
        return true;
    }
    if (auto *m = dynamic_cast<MP4::File *>(&f))
        return m->tag() && setThroughScratch(m->tag(), key, values);
    APE::Tag *ape = nullptr;
    if (auto *a = dynamic_cast<APE::File *>(&f))
        ape = a->APETag(true);
    else if (auto *c = dynamic_cast<MPC::File *>(&f))
        ape = c->APETag(true);
    else if (auto *w = dynamic_cast<WavPack::File *>(&f))
        ape = w->APETag(true);
    if (ape)
        return setThroughScratch(ape, key, values);
    // Other tags (TrueAudio's ID3v2): the whole property list.
    PropertyMap props = f.properties();
    if (values.isEmpty())
        props.erase(key);
    else
        props.replace(key, values);
    return !f.setProperties(props).contains(key);
}

// --- the attribute list ---------------------------------------------------------

// Where an attribute of the list lives in the file.
struct Slot {
    enum Where { Content, Asf, Prop, Picture, Frame, FramePicture, Info } where;
    QString key;     // content field, ASF name, property key or RIFF INFO field
    int pos = 0;     // position among the values of that name (or among the pictures)
    int frame = -1;  // Frame, FramePicture: the ID3v2 frame
};

struct Listing {
    QList<TagAttribute> attrs;
    QList<Slot> places;
};

const char *const ContentFields[] = {"Title", "Author", "Copyright", "Description", "Rating"};

String contentField(ASF::Tag *t, const QString &name)
{
    if (name == "Title")
        return t->title();
    if (name == "Author")
        return t->artist();
    if (name == "Copyright")
        return t->copyright();
    if (name == "Description")
        return t->comment();
    return t->rating();
}

void setContentField(ASF::Tag *t, const QString &name, const String &value)
{
    if (name == "Title")
        t->setTitle(value);
    else if (name == "Author")
        t->setArtist(value);
    else if (name == "Copyright")
        t->setCopyright(value);
    else if (name == "Description")
        t->setComment(value);
    else
        t->setRating(value);
}

bool isContentField(const QString &name)
{
    for (const char *c : ContentFields)
        if (name == QLatin1String(c))
            return true;
    return false;
}

TagAttribute fromAsf(const QString &name, const ASF::Attribute &a)
{
    TagAttribute t;
    t.name = name;
    t.stream = a.stream();
    t.language = a.language();
    switch (a.type()) {
    case ASF::Attribute::UnicodeType:
        t.type = TagAttribute::String;
        t.text = qs(a.toString());
        break;
    case ASF::Attribute::BoolType:
        t.type = TagAttribute::Bool;
        t.text = a.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case ASF::Attribute::DWordType:
        t.type = TagAttribute::DWord;
        t.text = QString::number(a.toUInt());
        break;
    case ASF::Attribute::QWordType:
        t.type = TagAttribute::QWord;
        t.text = QString::number(a.toULongLong());
        break;
    case ASF::Attribute::WordType:
        t.type = TagAttribute::Word;
        t.text = QString::number(a.toUShort());
        break;
    case ASF::Attribute::GuidType:
        t.type = TagAttribute::Guid;
        t.bytes = qb(a.toByteVector());
        t.text = QString::fromLatin1(t.bytes.toHex());
        break;
    case ASF::Attribute::BytesType: {
        t.type = TagAttribute::Binary;
        const ASF::Picture pic = a.toPicture();
        if (name == QLatin1String(PictureName) && pic.isValid()) {
            t.picture = true;
            t.bytes = qb(pic.picture());
            t.mime = qs(pic.mimeType());
            t.description = qs(pic.description());
            t.pictureType = int(pic.type());
        } else {
            t.bytes = qb(a.toByteVector());
        }
        break;
    }
    }
    return t;
}

void listFile(File &f, Listing &out)
{
    if (auto *a = dynamic_cast<ASF::File *>(&f)) {
        ASF::Tag *t = a->tag();
        for (const char *c : ContentFields) {
            const String v = contentField(t, QLatin1String(c));
            if (v.isEmpty())
                continue;
            TagAttribute attr;
            attr.name = QLatin1String(c);
            attr.text = qs(v);
            out.attrs.append(attr);
            out.places.append({Slot::Content, attr.name, 0});
        }
        for (const auto &entry : t->attributeListMap()) {
            const QString name = qs(entry.first);
            int pos = 0;
            for (const ASF::Attribute &attr : entry.second) {
                out.attrs.append(fromAsf(name, attr));
                out.places.append({Slot::Asf, name, pos++});
            }
        }
        return;
    }
    const PropertyMap props = f.properties();
    for (const auto &entry : props) {
        const QString key = qs(entry.first);
        QString name = TagStore::wmNameOf(key);
        if (name.isEmpty())
            name = key;
        int pos = 0;
        for (const String &v : entry.second) {
            TagAttribute attr;
            attr.name = name;
            attr.text = qs(v);
            out.attrs.append(attr);
            out.places.append({Slot::Prop, key, pos++});
        }
    }
    int pos = 0;
    for (const Pic &p : picturesOf(f)) {
        TagAttribute attr;
        attr.name = QLatin1String(PictureName);
        attr.type = TagAttribute::Binary;
        attr.picture = true;
        attr.bytes = p.data;
        attr.mime = p.mime;
        attr.description = p.description;
        attr.pictureType = p.type;
        out.attrs.append(attr);
        out.places.append({Slot::Picture, QString(), pos++});
    }
}

// The common fields of the file's main tag; a WAV file's RIFF INFO fills what
// its ID3v2 tag lacks.
TagBasics basicsOf(File &f)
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
    fill(f.tag());
    if (auto *w = dynamic_cast<RIFF::WAV::File *>(&f))
        fill(w->InfoTag());
    return b;
}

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
    }
}

// True when the file's fields already hold every value the write would set.
bool holdsBasics(const TagBasics &have, const TagBasics &b)
{
    const unsigned f = b.fields;
    return (!(f & TagBasics::Title) || have.title == b.title) && (!(f & TagBasics::Artist) || have.artist == b.artist) &&
           (!(f & TagBasics::Album) || have.album == b.album) &&
           (!(f & TagBasics::Comment) || have.comment == b.comment) &&
           (!(f & TagBasics::Genre) || have.genre == b.genre) && (!(f & TagBasics::Year) || have.year == b.year) &&
           (!(f & TagBasics::Track) || have.track == b.track);
}

// An ASF attribute of the given type from a value text; false for types that
// cannot be given as text.
bool asfAttribute(int type, const QString &value, ASF::Attribute &out)
{
    bool ok = true;
    switch (type) {
    case TagAttribute::String: out = ASF::Attribute(ts(value)); break;
    case TagAttribute::DWord: out = ASF::Attribute(value.trimmed().toUInt(&ok)); break;
    case TagAttribute::QWord: out = ASF::Attribute((unsigned long long)value.trimmed().toULongLong(&ok)); break;
    case TagAttribute::Word: out = ASF::Attribute((unsigned short)value.trimmed().toUShort(&ok)); break;
    case TagAttribute::Bool: out = ASF::Attribute(value.trimmed() != "0" && !value.trimmed().isEmpty()); break;
    default: return false;
    }
    return ok;
}

bool validType(int type)
{
    return type == TagAttribute::String || type == TagAttribute::DWord || type == TagAttribute::QWord ||
           type == TagAttribute::Word || type == TagAttribute::Bool;
}

// --- ID3v2.2 -------------------------------------------------------------------

// Frame names of ID3v2.3 and the ID3v2.2 names they had.
constexpr std::pair<const char *, const char *> V22Names[] = {
    {"RBUF", "BUF"}, {"PCNT", "CNT"}, {"COMM", "COM"}, {"AENC", "CRA"}, {"ETCO", "ETC"}, {"EQUA", "EQU"},
    {"GEOB", "GEO"}, {"IPLS", "IPL"}, {"MCDI", "MCI"}, {"MLLT", "MLL"}, {"APIC", "PIC"}, {"POPM", "POP"},
    {"RVRB", "REV"}, {"RVAD", "RVA"}, {"SYLT", "SLT"}, {"SYTC", "STC"}, {"TALB", "TAL"}, {"TBPM", "TBP"},
    {"TCOM", "TCM"}, {"TCON", "TCO"}, {"TCOP", "TCR"}, {"TDAT", "TDA"}, {"TDLY", "TDY"}, {"TENC", "TEN"},
    {"TFLT", "TFT"}, {"TIME", "TIM"}, {"TKEY", "TKE"}, {"TLAN", "TLA"}, {"TLEN", "TLE"}, {"TMED", "TMT"},
    {"TOPE", "TOA"}, {"TOFN", "TOF"}, {"TOLY", "TOL"}, {"TORY", "TOR"}, {"TOAL", "TOT"}, {"TPE1", "TP1"},
    {"TPE2", "TP2"}, {"TPE3", "TP3"}, {"TPE4", "TP4"}, {"TPOS", "TPA"}, {"TPUB", "TPB"}, {"TSRC", "TRC"},
    {"TRDA", "TRD"}, {"TRCK", "TRK"}, {"TSIZ", "TSI"}, {"TSSE", "TSS"}, {"TIT1", "TT1"}, {"TIT2", "TT2"},
    {"TIT3", "TT3"}, {"TEXT", "TXT"}, {"TXXX", "TXX"}, {"TYER", "TYE"}, {"UFID", "UFI"}, {"USLT", "ULT"},
    {"WOAF", "WAF"}, {"WOAR", "WAR"}, {"WOAS", "WAS"}, {"WCOM", "WCM"}, {"WCOP", "WCP"}, {"WPUB", "WPB"},
    {"WXXX", "WXX"},
    // iTunes' own: compilation flag, sort orders, grouping, movement.
    {"TCMP", "TCP"}, {"TSO2", "TS2"}, {"TSOA", "TSA"}, {"TSOC", "TSC"}, {"TSOP", "TSP"}, {"TSOT", "TST"},
    {"GRP1", "GP1"}, {"MVNM", "MVN"}, {"MVIN", "MVI"},
};

// A 2.2 frame with no 2.3 name rides through a 2.3 tag under this prefix (a name 2.3
// leaves to private use), byte for byte, and gets its own name back.
const char KeptV22Prefix = 'Z';

const char *v22NameOf(const ByteVector &v23)
{
    for (const auto &n : V22Names)
        if (v23 == n.first)
            return n.second;
    return nullptr;
}

quint32 syncsafe(const char *p)
{
    return (quint32(uchar(p[0]) & 0x7F) << 21) | (quint32(uchar(p[1]) & 0x7F) << 14) |
           (quint32(uchar(p[2]) & 0x7F) << 7) | (quint32(uchar(p[3]) & 0x7F));
}

// Rewrites the ID3v2.3 tag at the start of data as ID3v2.2: three-letter frame
// names, three-byte sizes, no frame flags; the 2.2 frames the 2.3 tag carried get
// their names back, frames that 2.2 has no name for go. TagLib only writes 2.3 and 2.4. False when data does not start with a 2.3 tag.
bool downgradeToV22(ByteVector &data)
{
    if (data.size() < 10 || !data.startsWith("ID3") || uchar(data[3]) != 3)
        return false;
    const quint32 tagSize = syncsafe(data.data() + 6);
    if (10 + tagSize > data.size())
        return false;
    ByteVector frames;
    quint32 pos = 10;
    while (pos + 10 <= 10 + tagSize && data[pos] != 0) {
        const ByteVector id = data.mid(pos, 4);
        const quint32 size = data.toUInt(pos + 4, true);
        const uchar format = uchar(data[pos + 9]);
        if (size > 10 + tagSize - pos - 10)
            break;
        ByteVector body = data.mid(pos + 10, size);
        pos += 10 + size;
        const char *v22 = v22NameOf(id);
        const ByteVector kept = id.mid(1);
        if (!v22 && id[0] == KeptV22Prefix)
            v22 = kept.data();
        if (!v22 || (format & 0xE0))   // compressed, encrypted or grouped
            continue;
        if (id == "APIC") {
            // Encoding, MIME text, ... becomes encoding, three-letter image format, ...
            const int end = body.find(ByteVector(1, '\0'), 1);
            if (end < 0)
                continue;
            const String mime = String(body.mid(1, unsigned(end) - 1), String::Latin1).upper();
            ByteVector fmt = mime.find("PNG") >= 0 ? ByteVector("PNG") : mime.find("GIF") >= 0 ? ByteVector("GIF")
                             : mime.find("BMP") >= 0 ? ByteVector("BMP") : ByteVector("JPG");
            body = ByteVector(1, body[0]) + fmt + body.mid(unsigned(end) + 1);
        }
        if (body.size() > 0xFFFFFF)
            continue;
        frames.append(ByteVector(v22, 3));
        frames.append(ByteVector::fromUInt(body.size(), true).mid(1, 3));
        frames.append(body);
    }
    // Keep the padding the 2.3 tag had, so that the audio stays where it was when it fits.
    const quint32 padding = frames.size() + 10 <= 10 + tagSize ? tagSize - frames.size() : 1024;
    const quint32 newSize = frames.size() + padding;
    ByteVector header("ID3");
    header.append(char(2));
    header.append(char(0));
    header.append(char(0));
    for (int shift = 21; shift >= 0; shift -= 7)
        header.append(char((newSize >> shift) & 0x7F));
    data = header + frames + ByteVector(padding, '\0') + data.mid(10 + tagSize);
    return true;
}

// Rewrites an ID3v2.2 tag at the start of data as ID3v2.3, so that TagLib reads
// every frame by its own name (TagLib reads the 2.2 "TOA", the original artist,
// as the original album). A frame with no 2.3 name is carried as it is, under the
// kept-frame prefix. False, and data as it was, when data does not start with a
// plain 2.2 tag.
bool upgradeFromV22(ByteVector &data)
{
    if (data.size() < 10 || !data.startsWith("ID3") || uchar(data[3]) != 2 || (uchar(data[5]) & 0xC0))
        return false;
    const quint32 tagSize = syncsafe(data.data() + 6);
    if (10 + quint64(tagSize) > data.size())
        return false;
    ByteVector frames;
    quint32 pos = 10;
    while (pos + 6 <= 10 + tagSize && data[pos] != 0) {
        const ByteVector id = data.mid(pos, 3);
        const quint32 size = (quint32(uchar(data[pos + 3])) << 16) | (quint32(uchar(data[pos + 4])) << 8) |
                             quint32(uchar(data[pos + 5]));
        if (size > 10 + tagSize - pos - 6)
            break;
        ByteVector body = data.mid(pos + 6, size);
        pos += 6 + size;
        const char *v23 = nullptr;
        for (const auto &n : V22Names)
            if (id == n.second)
                v23 = n.first;
        const ByteVector kept = ByteVector(1, KeptV22Prefix) + id;
        if (!v23 && std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
            v23 = kept.data();
        if (!v23)
            continue;
        if (id == "PIC") {
            // Encoding, three-letter image format, ... becomes encoding, MIME text, ...
            if (body.size() < 5)
                continue;
            const QByteArray format = QByteArray(body.data() + 1, 3).toLower();
            const QByteArray mime = format == "jpg" ? QByteArray("image/jpeg") : "image/" + format;
            body = ByteVector(1, body[0]) + ByteVector(mime.constData(), unsigned(mime.size())) + ByteVector(1, '\0') +
                   body.mid(4);
        }
        frames.append(ByteVector(v23, 4));
        frames.append(ByteVector::fromUInt(body.size(), true));
        frames.append(ByteVector(2, '\0'));
        frames.append(body);
    }
    const quint32 newSize = frames.size() + 1024;
    ByteVector header("ID3");
    header.append(char(3));
    header.append(char(0));
    header.append(char(0));
    for (int shift = 21; shift >= 0; shift -= 7)
        header.append(char((newSize >> shift) & 0x7F));
    data = header + frames + ByteVector(1024, '\0') + data.mid(10 + tagSize);
    return true;
}

// True when the file at the stream's start holds an ID3v2.2 tag.
bool startsWithV22(IOStream &s)
{
    s.seek(0);
    const ByteVector head = s.readBlock(4);
    s.seek(0);
    return head.size() == 4 && head.startsWith("ID3") && uchar(head[3]) == 2;
}

int mpegRevision(File &f)
{
    auto *m = dynamic_cast<MPEG::File *>(&f);
    if (m && m->hasID3v2Tag())
        return int(m->ID3v2Tag()->header()->majorVersion());
    if (ID3v2::Tag *t = id3v2Of(f, false))
        return int(t->header()->majorVersion());
    return 3;
}

bool saveFile(File &f, int revision)
{
    const ID3v2::Version version = revision == 4 ? ID3v2::v4 : ID3v2::v3;
    if (auto *m = dynamic_cast<MPEG::File *>(&f)) {
        int tags = MPEG::File::ID3v2;
        if (m->hasID3v1Tag())
            tags |= MPEG::File::ID3v1;
        if (m->hasAPETag())
            tags |= MPEG::File::APE;
        return m->save(tags, File::StripNone, version, File::DoNotDuplicate);
    }
    if (auto *w = dynamic_cast<RIFF::WAV::File *>(&f))
        return w->save(RIFF::WAV::File::AllTags, File::StripNone, version);
    if (auto *a = dynamic_cast<RIFF::AIFF::File *>(&f))
        return a->save(version);
    return f.save();
}

// --- the cache of the last file read ------------------------------------------

struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{}, ctime{};
    bool operator==(const FileStamp &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

bool stampOf(const struct stat &st, FileStamp &out)
{
    if (!S_ISREG(st.st_mode))
        return false;
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    out.size = st.st_size;
    out.mtime = st.st_mtim;
    out.ctime = st.st_ctim;
    return true;
}

bool stampOf(const QByteArray &encoded, FileStamp &out)
{
    struct stat st;
    if (::stat(encoded.constData(), &st) != 0)
        return false;
    // A new file of this one waiting in a group is put in place first: what is
    // read is the file as the last write left it.
    if (TagWriteGroup *group = TagWriteGroup::current(); group && group->waiting()) {
        group->settle(st.st_dev, st.st_ino);
        if (::stat(encoded.constData(), &st) != 0)
            return false;
    }
    return stampOf(st, out);
}

// An MP3, WAV or AIFF file's tags as a read found them: its parts and the ID3v2
// tag parsed from them, so that the edit that follows a read needs neither.
struct LoadedTags {
    tagparts::Parts parts;
    id3::Tag tag;
    bool v22 = false;
    bool usable = false;   // what loadParts would accept (TagLib opens it); an MPEG file is looked at when edited
};

QMutex cacheLock;
QByteArray cachedPath;
FileStamp cachedStamp;
std::shared_ptr<const TagSnapshot> cachedSnapshot;
std::shared_ptr<const LoadedTags> cachedTags;   // with cachedSnapshot, for those types

void forgetCache()
{
    QMutexLocker lock(&cacheLock);
    cachedPath.clear();
    cachedSnapshot.reset();
    cachedTags.reset();
}

// --- the open batch ----------------------------------------------------------

struct Batch {
    QString given;            // the path as the caller named it
    QString path;             // canonical
    bool loaded = false;      // bytes hold the file
    bool changed = false;
    ByteVector bytes;         // the file as the batch's calls left it
    bool inParts = false;     // an MP3, WAV or AIFF file: parts holds it, bytes nothing
    tagparts::Parts parts;
    id3::Tag tag;             // inParts: the ID3v2 tag of parts, parsed (a call edits it, not the bytes)
    bool v22 = false;
    bool tagOk = false;       // the tag of parts parses
    bool tagStale = false;    // tag holds calls its part of parts does not have yet
    std::shared_ptr<tagparts::SharedFd> file;   // inParts: the file as loaded, for reads after a commit
    std::shared_ptr<const Listing> listing;       // inParts: the attributes of tag, until the next change
    FileStamp stamp;          // the file on disk when it was loaded
    std::shared_ptr<const TagSnapshot> snapshot;   // a read of bytes, until the next change
};

QMutex batchLock;
std::unique_ptr<Batch> openBatch;

// Checks a path for a read or an edit: the canonical path, or a status.
int checkPath(const QString &path, QString &real, bool forWriting)
{
    if (path.isEmpty())
        return TagStore::NotFound;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return TagStore::NotFound;
    if (!S_ISREG(st.st_mode))
        return TagStore::NotAFile;
    real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return TagStore::NotFound;
    if (kindOf(real) == Kind::None)
        return TagStore::Unsupported;
    if (forWriting && ::access(QFile::encodeName(real).constData(), W_OK) != 0)
        return TagStore::ReadOnly;
    return TagStore::Ok;
}

int readWhole(const QString &real, ByteVector &bytes)
{
    QFile in(real);
    if (!in.open(QIODevice::ReadOnly))
        return TagStore::CannotOpen;
    const qint64 size = in.size();
    if (size < 0 || size > qint64(0x7FFFFFFF))
        return TagStore::Unsupported;
    bytes = ByteVector(unsigned(size), '\0');
    if (in.read(bytes.data(), size) != size)
        return TagStore::CannotOpen;
    return TagStore::Ok;
}

// The open batch when it is on this canonical path (batchLock held).
Batch *batchOn(const QString &real)
{
    return openBatch && openBatch->path == real ? openBatch.get() : nullptr;
}

// The open batch when path names its file, by the name it was opened with or
// by the canonical path (batchLock held).
Batch *batchFor(const QString &path)
{
    if (!openBatch || path.isEmpty())
        return nullptr;
    if (path == openBatch->given)
        return openBatch.get();
    return batchOn(QFileInfo(path).canonicalFilePath());
}

// True, with its canonical path, when the open batch was opened with this very
// name and has loaded its file: its first call checked the path, and its commit
// checks the file again.
bool checkedInBatch(const QString &path, QString &real)
{
    QMutexLocker lock(&batchLock);
    if (!openBatch || !openBatch->loaded || path != openBatch->given)
        return false;
    real = openBatch->path;
    return true;
}

int loadParts(const QString &real, Kind kind, tagparts::Parts &parts);
bool id3Of(const tagparts::Parts &parts, id3::Tag &tag, bool &v22);
std::optional<tagparts::Family> familyOf(Kind kind);
bool hasAudioFrame(const QByteArray &encoded, tagparts::Parts parts);

// The parts of a file and its ID3v2 tag, from the last read when that read
// this very file as it stands, else from the disk.
int loadTags(Batch &b, Kind kind)
{
    {
        std::shared_ptr<const LoadedTags> cached;
        {
            QMutexLocker lock(&cacheLock);
            if (cachedTags && cachedStamp == b.stamp)
                cached = cachedTags;
        }
        if (cached && (kind == Kind::Mpeg ? hasAudioFrame(QFile::encodeName(b.path), cached->parts) : cached->usable)) {
            b.parts = cached->parts;
            b.tag = cached->tag;
            b.v22 = cached->v22;
            b.tagOk = true;
            return TagStore::Ok;
        }
    }
    if (const int status = loadParts(b.path, kind, b.parts))
        return status;
    b.tagOk = id3Of(b.parts, b.tag, b.v22);
    return TagStore::Ok;
}

int loadBatch(Batch &b)
{
    if (b.loaded)
        return TagStore::Ok;
    if (!stampOf(QFile::encodeName(b.path), b.stamp))
        return TagStore::NotFound;
    const Kind kind = kindOf(b.path);
    b.inParts = familyOf(kind).has_value();
    const int status = b.inParts ? loadTags(b, kind) : readWhole(b.path, b.bytes);
    if (b.inParts)
        b.file = std::make_shared<tagparts::SharedFd>(::open(QFile::encodeName(b.path).constData(), O_RDONLY | O_CLOEXEC));
    if (kind == Kind::Asf)
        asfKeepOrder(b.bytes);
    if (status == TagStore::Ok)
        b.loaded = true;
    return status;
}

// Puts bytes in the place of the file: a new hidden file beside it with the old
// one's rights, owner and times, renamed over it.
int replaceFile(const QString &real, const ByteVector &bytes)
{
    forgetCache();
    return tagparts::replaceWith(QFile::encodeName(real),
                                 [&bytes](int fd) { return platform::writeAll(fd, bytes.data(), bytes.size()); });
}

// --- MP3, WAV and AIFF: the ID3v2 tag edited frame by frame -------------------

std::optional<tagparts::Family> familyOf(Kind kind)
{
    switch (kind) {
    case Kind::Mpeg: return tagparts::Family::Mpeg;
    case Kind::Wav: return tagparts::Family::Wav;
    case Kind::Aiff: return tagparts::Family::Aiff;
    default: return std::nullopt;
    }
}

// Whether TagLib finds an MPEG audio frame in the file the parts make. It looks
// after the ID3v2 tag whatever the tag holds, so an empty tag stands in for it
// and nothing of the tag is parsed.
bool hasAudioFrame(const QByteArray &encoded, tagparts::Parts parts)
{
    const int at = parts.find(tagparts::Part::Id3);
    if (at >= 0)
        parts.parts[at].bytes = QByteArray("ID3\x03\0\0\0\0\0\0", 10);
    tagparts::PartsStream stream(encoded, parts);
    MPEG::File f(&stream, ID3v2::FrameFactory::instance(), false, AudioProperties::Fast);
    return f.firstFrameOffset() >= 0;
}

// The parts of a file; an MPEG file needs one audio frame to be one.
int loadParts(const QString &real, Kind kind, tagparts::Parts &parts)
{
    const QByteArray encoded = QFile::encodeName(real);
    if (const int status = tagparts::load(encoded, *familyOf(kind), parts))
        return status;
    if (kind == Kind::Mpeg)   // TagLib takes any bytes for an MPEG file
        return hasAudioFrame(encoded, parts) ? int(TagStore::Ok) : int(TagStore::CannotOpen);
    tagparts::PartsStream stream(encoded, parts);
    return openFile(kind, &stream) ? int(TagStore::Ok) : int(TagStore::CannotOpen);
}

// The ID3v2 tag of the parts (an empty 2.3 one when there is none); a 2.2 tag
// is read as 2.3 (v22 then says so).
bool id3Of(const tagparts::Parts &parts, id3::Tag &tag, bool &v22)
{
    v22 = false;
    tag = id3::Tag();
    const int i = parts.find(tagparts::Part::Id3);
    if (i < 0 || parts.parts[i].bytes.isEmpty())
        return true;
    ByteVector bytes = tb(parts.parts[i].bytes);
    if (bytes.size() > 3 && bytes.startsWith("ID3") && uchar(bytes[3]) == 2) {
        if (!upgradeFromV22(bytes))
            return false;
        v22 = true;
    }
    return tag.parse(qb(bytes));
}

// RIFF INFO fields and the property keys they stand for.
constexpr std::pair<const char *, const char *> InfoNames[] = {
    {"INAM", "TITLE"}, {"IART", "ARTIST"},   {"IPRD", "ALBUM"},        {"ICMT", "COMMENT"}, {"IGNR", "GENRE"},
    {"ICRD", "DATE"},  {"IPRT", "TRACKNUMBER"}, {"ICOP", "COPYRIGHT"}, {"ISFT", "ENCODEDBY"},
};

void listId3(const id3::Tag &tag, Listing &out)
{
    struct Item {
        TagAttribute attr;
        Slot slot;
    };
    QList<Item> items;
    for (int i = 0; i < tag.frames.size(); ++i) {
        const QList<id3::Entry> &entries = tag.frames[i].entries;
        for (int k = 0; k < entries.size(); ++k) {
            const id3::Entry &e = entries[k];
            int pos = 0;   // among this frame's values of the key
            for (int j = 0; j < k; ++j)
                pos += entries[j].key == e.key;
            Item item;
            item.attr.name = TagStore::wmNameOf(e.key);
            if (item.attr.name.isEmpty())
                item.attr.name = e.key;
            item.attr.text = e.text;
            item.slot = {Slot::Frame, e.key, pos, i};
            items.append(item);
        }
    }
    // The text fields by name, each name's values in frame order.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item &a, const Item &b) { return a.slot.key < b.slot.key; });
    for (const Item &item : items) {
        out.attrs.append(item.attr);
        out.places.append(item.slot);
    }
    int pos = 0;
    for (int i : tag.pictureFrames()) {
        const id3::RawFrame &p = tag.frames[i];
        TagAttribute attr;
        attr.name = QLatin1String(PictureName);
        attr.type = TagAttribute::Binary;
        attr.picture = true;
        attr.bytes = p.pictureData;
        attr.mime = p.pictureMime;
        attr.description = p.pictureDescription;
        attr.pictureType = p.pictureType;
        out.attrs.append(attr);
        out.places.append({Slot::FramePicture, QString(), pos++, i});
    }
}

void listInfo(RIFF::Info::Tag &info, Listing &out)
{
    for (const auto &field : info.fieldListMap()) {
        const QByteArray id = qb(field.first);
        QString key = QString::fromLatin1(id);
        for (const auto &n : InfoNames)
            if (id == n.first)
                key = QLatin1String(n.second);
        TagAttribute attr;
        attr.name = TagStore::wmNameOf(key);
        if (attr.name.isEmpty())
            attr.name = key;
        attr.text = qs(field.second);
        out.attrs.append(attr);
        out.places.append({Slot::Info, QString::fromLatin1(id), 0});
    }
}

struct V1Tag : ID3v1::Tag {
    explicit V1Tag(const QByteArray &bytes) { parse(tb(bytes)); }
};

// An edit of an MP3, WAV or AIFF file's tag.
struct Id3Edit {
    id3::Tag &tag;
    Listing &listing;
    std::unique_ptr<RIFF::Info::Tag> info;   // a WAV file's INFO list, when it has one
    bool infoChanged = false;
    bool basics = false;                     // a write of the common fields: INFO gets them too
    QSet<QString> touched;                   // the keys set: the common ones go into ID3v1 and INFO
};

// The common fields of the ID3v2 tag as ID3v1 or RIFF INFO holds them.
void mirror(const Id3Edit &e, Tag &to)
{
    auto has = [&e](const char *key) { return e.touched.contains(QLatin1String(key)); };
    if (has("TITLE"))
        to.setTitle(ts(e.tag.first("TITLE")));
    if (has("ARTIST"))
        to.setArtist(ts(e.tag.first("ARTIST")));
    if (has("ALBUM"))
        to.setAlbum(ts(e.tag.first("ALBUM")));
    if (has("COMMENT"))
        to.setComment(ts(e.tag.first("COMMENT")));
    if (has("GENRE"))
        to.setGenre(ts(e.tag.first("GENRE")));
    if (has("DATE"))
        to.setYear(e.tag.first("DATE").left(4).toUInt());
    if (has("TRACKNUMBER"))
        to.setTrack(e.tag.first("TRACKNUMBER").section('/', 0, 0).toUInt());
}

// The attributes of the parts: their ID3v2 tag, or a WAV file's INFO list when
// it has no ID3v2 tag.
void listParts(const tagparts::Parts &parts, const id3::Tag &tag, Listing &out)
{
    const int infoAt = parts.find(tagparts::Part::Info);
    if (parts.find(tagparts::Part::Id3) >= 0 || infoAt < 0) {
        listId3(tag, out);
    } else {
        RIFF::Info::Tag info(tb("INFO" + parts.parts[infoAt].bytes));
        listInfo(info, out);
    }
}

// The listing of a batch's tag, made once for each state of it (a call and the
// read after it list the same tag).
const Listing &batchListing(Batch &b)
{
    if (!b.listing) {
        auto listing = std::make_shared<Listing>();
        listParts(b.parts, b.tag, *listing);
        b.listing = std::move(listing);
    }
    return *b.listing;
}

// Puts the tag into the parts' ID3v2 part: padded to the room the part had when
// it fits, else with room for the next edit; in the file's own 2.2 when it had one.
void renderId3(tagparts::Parts &parts, const id3::Tag &tag, bool v22)
{
    const int at = parts.find(tagparts::Part::Id3);
    if (at < 0)
        return;
    tagparts::Part &p = parts.parts[at];
    ByteVector bytes = tb(tag.render(p.room, parts.family == tagparts::Family::Mpeg || p.room ? 2048 : 0));
    if (v22)
        downgradeToV22(bytes);
    p.bytes = qb(bytes);
}

int editId3(const QString &real, Kind kind, const std::function<int(Id3Edit &)> &change)
{
    using tagparts::Part;
    QMutexLocker batchLocker(&batchLock);
    Batch *batch = batchOn(real);
    if (!batch)
        batchLocker.unlock();
    tagparts::Parts parts;
    id3::Tag tag;
    bool v22 = false;
    if (batch) {
        // The batch keeps the tag parsed: a call edits it and renders it once.
        if (const int status = loadBatch(*batch))
            return status;
        if (!batch->tagOk)
            return TagStore::CannotOpen;
        parts = batch->parts;
        tag = batch->tag;
        v22 = batch->v22;
    } else {
        if (const int status = loadParts(real, kind, parts))
            return status;
        if (!id3Of(parts, tag, v22))
            return TagStore::CannotOpen;
    }
    Listing listing;
    Id3Edit edit{tag, listing, nullptr, false, false, {}};
    const int infoAt = parts.find(Part::Info);
    if (infoAt >= 0)
        edit.info = std::make_unique<RIFF::Info::Tag>(tb("INFO" + parts.parts[infoAt].bytes));
    int id3At = parts.find(Part::Id3);
    if (batch)
        listing = batchListing(*batch);
    else if (id3At >= 0 || !edit.info)
        listId3(tag, listing);
    else
        listInfo(*edit.info, listing);

    if (const int status = change(edit))
        return status;

    // A new chunk goes at the end: after bytes that are not chunks no reader would find it.
    const bool noNewChunk = parts.family != tagparts::Family::Mpeg && parts.cutShort;
    if (id3At < 0 && !tag.frames.isEmpty()) {
        if (noNewChunk)
            return TagStore::Unsupported;
        id3At = parts.addId3(false);
    }
    // A batch renders its tag once, when the file is written or read whole (a 2.2
    // tag at once: what it becomes written back is what the next call meets).
    const bool later = batch && !v22;
    if (!later)
        renderId3(parts, tag, v22);
    if (const int v1 = parts.find(Part::V1); v1 >= 0 && !edit.touched.isEmpty()) {
        V1Tag old(parts.parts[v1].bytes);
        mirror(edit, old);
        parts.parts[v1].bytes = qb(old.render());
    }
    if (parts.family == tagparts::Family::Wav && (edit.info || edit.basics) && (edit.infoChanged || !edit.touched.isEmpty())) {
        // Most WAV readers know only the INFO list.
        if (!edit.info)
            edit.info = std::make_unique<RIFF::Info::Tag>();
        mirror(edit, *edit.info);
        if (infoAt < 0 && noNewChunk)
            return TagStore::Unsupported;
        const int at = infoAt >= 0 ? infoAt : parts.addInfo();
        parts.parts[at].bytes = qb(edit.info->render()).mid(4);
    }

    if (batch) {
        batch->parts = parts;
        // A 2.2 tag is what its 2.3 form became once written back.
        if (v22)
            batch->tagOk = id3Of(parts, batch->tag, batch->v22);
        else
            batch->tag = std::move(tag);
        batch->tagStale = later;
        batch->listing.reset();
        batch->changed = true;
        batch->snapshot.reset();
        return TagStore::Ok;
    }
    forgetCache();
    const int status = tagparts::write(QFile::encodeName(real), parts);
    forgetCache();
    return status;
}


// The parts as TagLib's reading of the common fields needs them: an MP3 file's
// ID3v2 tag with its text and comment frames only, so that TagLib parses no
// pictures and the like (a 2.2 tag, and other types, whole). A stale tag is
// rendered first.
tagparts::Parts basicsParts(const tagparts::Parts &parts, const id3::Tag &tag, bool v22, bool stale)
{
    tagparts::Parts out = parts;
    const int at = out.find(tagparts::Part::Id3);
    if (v22 || out.family != tagparts::Family::Mpeg || at < 0) {
        if (stale)
            renderId3(out, tag, v22);
        return out;
    }
    id3::Tag texts;
    texts.version = tag.version;
    for (const id3::RawFrame &f : tag.frames)
        if (f.id.startsWith('T') || f.id == "COMM")
            texts.frames.append(f);
    out.parts[at].bytes = texts.render(0, 0);
    return out;
}

// TagLib's reading of the common fields of parts, when it is asked for: through
// a descriptor of the file as it was when the parts were made (a later write
// leaves that file where it was, in place or renamed over).
std::function<TagBasics()> basicsMaker(const QByteArray &encoded, const tagparts::Parts &parts, const id3::Tag &tag,
                                       bool v22, bool stale, Kind kind, std::shared_ptr<tagparts::SharedFd> fd)
{
    return [fd = std::move(fd), encoded, parts, tag, v22, stale, kind] {
        tagparts::PartsStream stream(encoded, basicsParts(parts, tag, v22, stale), fd ? fd->fd : -1);
        std::unique_ptr<File> f = openFile(kind, &stream);
        return f ? basicsOf(*f) : TagBasics();
    };
}

// TagLib's reading of the common fields of an MPEG file as it is now.
TagBasics mpegBasicsNow(const QByteArray &encoded)
{
    tagparts::Parts parts;
    id3::Tag tag;
    bool v22 = false;
    if (tagparts::load(encoded, tagparts::Family::Mpeg, parts) != TagStore::Ok || !id3Of(parts, tag, v22))
        return {};
    tagparts::PartsStream stream(encoded, basicsParts(parts, tag, v22, false));
    std::unique_ptr<File> f = openFile(Kind::Mpeg, &stream);
    return f ? basicsOf(*f) : TagBasics();
}

// A read of a file's parts from the disk; loaded keeps them and their tag.
std::shared_ptr<TagSnapshot> partsSnapshot(const QString &real, Kind kind, LoadedTags &loaded, const FileStamp &stamp)
{
    const tagparts::Parts &parts = loaded.parts;
    if (!id3Of(parts, loaded.tag, loaded.v22))
        return nullptr;
    auto snap = std::make_shared<TagSnapshot>();
    Listing listing;
    listParts(parts, loaded.tag, listing);
    snap->attributes = std::move(listing.attrs);
    const QByteArray encoded = QFile::encodeName(real);
    if (kind == Kind::Mpeg) {
        // TagLib takes any bytes for an MPEG file: its reading waits until asked for
        // (at once, mostly), on the file as read when it is still that file.
        snap->setBasicsMaker([encoded, parts, tag = loaded.tag, v22 = loaded.v22, stamp] {
            auto fd = std::make_shared<tagparts::SharedFd>(::open(encoded.constData(), O_RDONLY | O_CLOEXEC));
            struct stat st;
            FileStamp now;
            if (fd->fd < 0 || ::fstat(fd->fd, &st) != 0 || !stampOf(st, now) || !(now == stamp))
                return mpegBasicsNow(encoded);
            return basicsMaker(encoded, parts, tag, v22, false, Kind::Mpeg, fd)();
        });
        return snap;
    }
    tagparts::PartsStream stream(encoded, parts);
    std::unique_ptr<File> f = openFile(kind, &stream);
    if (!f)
        return nullptr;
    loaded.usable = true;
    snap->setBasics(basicsOf(*f));
    return snap;
}

// A read of a batch's parts: the attributes at once, the common fields (TagLib's
// reading of the tag) only when asked for.
std::shared_ptr<TagSnapshot> batchSnapshot(Batch &b)
{
    if (!b.tagOk)
        return nullptr;
    auto snap = std::make_shared<TagSnapshot>();
    snap->attributes = batchListing(b).attrs;
    snap->setBasicsMaker(
        basicsMaker(QFile::encodeName(b.path), b.parts, b.tag, b.v22, b.tagStale, kindOf(b.path), b.file));
    return snap;
}

// Runs an edit on the whole file in memory and puts the result in its place
// (or, inside a batch on the file, keeps it in the batch).
int editFile(const QString &path, const std::function<int(File &, Listing &)> &change,
             const std::function<int(Id3Edit &)> &id3Change)
{
    QString real;
    if (!checkedInBatch(path, real))
        if (const int status = checkPath(path, real, true))
            return status;
    const Kind kind = kindOf(real);
    if (familyOf(kind))
        return editId3(real, kind, id3Change);

    QMutexLocker batchLocker(&batchLock);
    Batch *batch = batchOn(real);
    if (!batch)
        batchLocker.unlock();
    ByteVector bytes;
    if (batch) {
        if (const int status = loadBatch(*batch))
            return status;
        bytes = batch->bytes;
    } else if (const int status = readWhole(real, bytes)) {
        return status;
    }

    const bool v22 = kind == Kind::Mpeg && upgradeFromV22(bytes);
    if (kind == Kind::Asf)
        asfKeepOrder(bytes);
    const bool vorbis = kind == Kind::Flac || kind == Kind::Ogg || kind == Kind::Opus || kind == Kind::Speex;
    const QList<QByteArray> commentNames = vorbis ? commentkeys::names(bytes.data(), bytes.size()) : QList<QByteArray>();
    ByteVectorStream stream(bytes);
    bytes.clear();
    int revision = 3;
    {
        std::unique_ptr<File> f = openFile(kind, &stream);
        if (!f)
            return TagStore::CannotOpen;
        // TagLib takes any bytes for an MPEG file; without one audio frame it is
        // not one, and gets no tag put in front of it.
        if (kind == Kind::Mpeg && static_cast<MPEG::File &>(*f).firstFrameOffset() < 0)
            return TagStore::CannotOpen;
        revision = v22 ? 2 : mpegRevision(*f);
        Listing listing;
        listFile(*f, listing);
        const int status = change(*f, listing);
        if (status != TagStore::Ok)
            return status;
        if (!saveFile(*f, revision))
            return TagStore::CannotWrite;
    }
    ByteVector *out = stream.data();
    if (kind == Kind::Asf) {
        asfKeepOrder(*out);
        asfDropEmptyContent(*out);
    }
    commentkeys::restore(out->data(), out->size(), commentNames);
    if (kind == Kind::Mpeg && revision == 2)
        downgradeToV22(*out);

    if (batch) {
        batch->bytes = *out;
        batch->changed = true;
        batch->snapshot.reset();
        return TagStore::Ok;
    }
    return replaceFile(real, *out);
}

// A parse of the file, its tag listed. An ID3v2.2 tag is read as 2.3.
std::shared_ptr<TagSnapshot> snapshotOf(Kind kind, IOStream *stream)
{
    if (kind == Kind::Mpeg && startsWithV22(*stream) && stream->length() <= 0x7FFFFFFF) {
        ByteVector bytes = stream->readBlock(static_cast<unsigned long>(stream->length()));
        if (upgradeFromV22(bytes)) {
            ByteVectorStream upgraded(bytes);
            bytes.clear();
            return snapshotOf(kind, &upgraded);
        }
        stream->seek(0);
    }
    std::unique_ptr<File> f = openFile(kind, stream);
    if (!f)
        return nullptr;
    auto snap = std::make_shared<TagSnapshot>();
    Listing listing;
    listFile(*f, listing);
    snap->attributes = std::move(listing.attrs);
    snap->setBasics(basicsOf(*f));
    return snap;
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

void TagStore::forget() { forgetCache(); }

std::shared_ptr<const TagSnapshot> TagStore::read(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    {
        QMutexLocker lock(&batchLock);
        if (openBatch && openBatch->loaded) {
            if (Batch *b = batchFor(path)) {
                if (!b->snapshot && b->inParts) {
                    b->snapshot = batchSnapshot(*b);
                } else if (!b->snapshot) {
                    ByteVectorStream stream(b->bytes);
                    b->snapshot = snapshotOf(kindOf(b->path), &stream);
                }
                return b->snapshot;
            }
        }
    }
    const QByteArray encoded = QFile::encodeName(path);
    FileStamp stamp;
    if (!stampOf(encoded, stamp))
        return nullptr;
    {
        QMutexLocker lock(&cacheLock);
        if (cachedSnapshot && cachedPath == encoded && cachedStamp == stamp)
            return cachedSnapshot;
    }
    const Kind kind = kindOf(path);
    if (kind == Kind::None)
        return nullptr;
    std::shared_ptr<const TagSnapshot> snap;
    std::shared_ptr<LoadedTags> loaded;
    if (const auto family = familyOf(kind)) {
        // Only the tags are read, whatever the size of the audio.
        loaded = std::make_shared<LoadedTags>();
        if (tagparts::load(encoded, *family, loaded->parts) == Ok)
            snap = partsSnapshot(path, kind, *loaded, stamp);
    } else if (kind == Kind::Asf) {
        // The header in memory, in the order readers take it; the rest from disk.
        FileStream file(encoded.constData(), true);
        if (!file.isOpen() || !asfHeaderFits(file))
            return nullptr;
        const ByteVector head = file.readBlock(30);
        const unsigned long size = static_cast<unsigned long>(le64(qb(head), 16));
        file.seek(0);
        ByteVector header = file.readBlock(size);
        asfKeepOrder(header);
        tagparts::Parts parts;
        parts.parts.append({tagparts::Part::Bytes, qb(header), 0, 0, {}, 0});
        parts.parts.append({tagparts::Part::Range, {}, qint64(size), qint64(file.length()) - qint64(size), {}, 0});
        tagparts::PartsStream stream(encoded, parts);
        snap = snapshotOf(kind, &stream);
    } else {
        FileStream stream(encoded.constData(), true);
        if (!stream.isOpen())
            return nullptr;
        snap = snapshotOf(kind, &stream);
    }
    if (!snap)
        return nullptr;
    QMutexLocker lock(&cacheLock);
    cachedPath = encoded;
    cachedStamp = stamp;
    cachedSnapshot = snap;
    cachedTags = std::move(loaded);
    return snap;
}

int TagStore::readStatus(const QString &path)
{
    QString real;
    if (const int status = checkPath(path, real, false))
        return status;
    return read(real) ? int(Ok) : int(CannotOpen);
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
    }
    return QStringLiteral("error %1").arg(status);
}

int TagStore::setAttribute(const QString &path, int stream, const QString &name, int type, const QString &value,
                           int language)
{
    if (name.isEmpty() || !validType(type))
        return BadArgument;
    return editFile(path, [&](File &f, Listing &) {
        if (auto *a = dynamic_cast<ASF::File *>(&f)) {
            if (isContentField(name) && stream == 0) {
                setContentField(a->tag(), name, ts(value));
                return int(Ok);
            }
            ASF::Attribute attr;
            if (!asfAttribute(type, value, attr))
                return int(BadArgument);
            attr.setStream(stream);
            attr.setLanguage(language);
            ASF::AttributeList kept;
            const String key = ts(name);
            if (a->tag()->contains(key))
                for (const ASF::Attribute &old : a->tag()->attribute(key))
                    if (old.stream() != stream)
                        kept.append(old);
            kept.append(attr);
            a->tag()->setAttribute(key, kept);
            return int(Ok);
        }
        if (stream != 0)
            return int(BadArgument);
        QString key = propertyKeyOf(name);
        if (key.isEmpty())
            key = name.toUpper();
        return setKey(f, ts(key), StringList(ts(type == TagAttribute::String ? value : value.trimmed())))
                   ? int(Ok)
                   : int(Unsupported);
    }, [&](Id3Edit &e) {
        if (stream != 0)
            return int(BadArgument);
        QString key = propertyKeyOf(name);
        if (key.isEmpty())
            key = name.toUpper();
        const id3::Edit done = e.tag.setValues(key, {type == TagAttribute::String ? value : value.trimmed()});
        if (done != id3::Edit::Done)
            return int(done == id3::Edit::NotStored ? BadArgument : Unsupported);
        e.touched.insert(key);
        return int(Ok);
    });
}

namespace {
// Gives the attribute at index a new value (type and text), or removes it.
int replaceAt(const QString &path, int index, const std::optional<std::pair<int, QString>> &newValue, int language)
{
    return editFile(path, [&](File &f, Listing &listing) {
        if (index < 0 || index >= listing.places.size())
            return int(TagStore::NoSuchIndex);
        const Slot &s = listing.places[index];
        switch (s.where) {
        case Slot::Content:
            setContentField(static_cast<ASF::File &>(f).tag(), s.key, newValue ? ts(newValue->second) : String());
            return int(TagStore::Ok);
        case Slot::Asf: {
            ASF::Tag *t = static_cast<ASF::File &>(f).tag();
            const String key = ts(s.key);
            ASF::AttributeList list = t->attribute(key);
            if (s.pos >= int(list.size()))
                return int(TagStore::NoSuchIndex);
            if (newValue) {
                ASF::Attribute attr;
                if (!asfAttribute(newValue->first, newValue->second, attr))
                    return int(TagStore::BadArgument);
                attr.setStream(list[unsigned(s.pos)].stream());
                attr.setLanguage(language);
                list[unsigned(s.pos)] = attr;
            } else {
                list.erase(std::next(list.begin(), s.pos));
            }
            if (list.isEmpty())
                t->removeItem(key);
            else
                t->setAttribute(key, list);
            return int(TagStore::Ok);
        }
        case Slot::Prop: {
            const String key = ts(s.key);
            StringList values = f.properties()[key];
            if (s.pos >= int(values.size()))
                return int(TagStore::NoSuchIndex);
            if (newValue)
                values[unsigned(s.pos)] = ts(newValue->second);
            else
                values.erase(std::next(values.begin(), s.pos));
            return setKey(f, key, values) ? int(TagStore::Ok) : int(TagStore::Unsupported);
        }
        case Slot::Picture:
            if (newValue)
                return int(TagStore::BadArgument);
            return removePictureOf(f, s.pos) ? int(TagStore::Ok) : int(TagStore::NoSuchIndex);
        default: break;
        }
        return int(TagStore::BadArgument);
    }, [&](Id3Edit &e) {
        if (index < 0 || index >= e.listing.places.size())
            return int(TagStore::NoSuchIndex);
        const Slot &s = e.listing.places[index];
        // An empty text removes the value.
        const bool remove = !newValue || newValue->second.isEmpty();
        switch (s.where) {
        case Slot::Frame:
            switch (e.tag.modifyEntry(s.frame, s.key, s.pos, remove ? std::nullopt : std::optional(newValue->second))) {
            case id3::Edit::NoFrame: return int(TagStore::NoSuchIndex);
            case id3::Edit::NotStored: return int(TagStore::BadArgument);
            case id3::Edit::Done: break;
            }
            e.touched.insert(s.key);
            return int(TagStore::Ok);
        case Slot::FramePicture:
            if (newValue)
                return int(TagStore::BadArgument);
            e.tag.frames.removeAt(s.frame);
            return int(TagStore::Ok);
        case Slot::Info:
            if (remove)
                e.info->removeField(tb(s.key.toLatin1()));
            else
                e.info->setFieldText(tb(s.key.toLatin1()), ts(newValue->second));
            e.infoChanged = true;
            return int(TagStore::Ok);
        default: break;
        }
        return int(TagStore::BadArgument);
    });
}
} // namespace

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
    if (data.isEmpty() || pictureType < 0 || pictureType > 20)
        return BadArgument;
    const Pic pic{data, pictureMime(data, mime), description, pictureType};
    return editFile(
        path, [&](File &f, Listing &) { return addPictureTo(f, pic) ? int(Ok) : int(Unsupported); },
        [&](Id3Edit &e) {
            e.tag.addPicture(pic.data, pic.mime, pic.description, pic.type);
            return int(Ok);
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
    return editFile(path, [&](File &f, Listing &) {
        // An MP3 file without an ID3v2 tag gets one; the other tags it has follow.
        id3v2Of(f, true);
        Tag *t = f.tag();
        if (!t)
            return int(Unsupported);
        setBasics(t, b);
        // Most WAV readers know only the RIFF INFO list.
        if (auto *w = dynamic_cast<RIFF::WAV::File *>(&f))
            setBasics(w->InfoTag(), b);
        return int(Ok);
    }, [&](Id3Edit &e) {
        e.basics = true;
        bool stored = true;
        auto set = [&](unsigned bit, const char *key, const QString &v) {
            if (!(b.fields & bit))
                return;
            stored = e.tag.setValues(QLatin1String(key), {v}) != id3::Edit::NotStored && stored;
            e.touched.insert(QLatin1String(key));
        };
        set(TagBasics::Title, "TITLE", b.title);
        set(TagBasics::Artist, "ARTIST", b.artist);
        set(TagBasics::Album, "ALBUM", b.album);
        set(TagBasics::Genre, "GENRE", b.genre);
        set(TagBasics::Year, "DATE", b.year ? QString::number(b.year) : QString());
        set(TagBasics::Track, "TRACKNUMBER", b.track ? QString::number(b.track) : QString());
        if (b.fields & TagBasics::Comment) {
            stored = e.tag.setComment(b.comment) != id3::Edit::NotStored && stored;
            e.touched.insert(QStringLiteral("COMMENT"));
        }
        return int(stored ? Ok : BadArgument);
    });
}

// --- batches -------------------------------------------------------------------

TagBatch::TagBatch(const QString &path)
{
    QMutexLocker lock(&batchLock);
    if (openBatch)
        return;
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return;
    openBatch = std::make_unique<Batch>();
    openBatch->given = path;
    openBatch->path = real;
    m_owner = true;
}

TagBatch::~TagBatch() { abandon(); }

void TagBatch::abandon()
{
    if (!m_owner)
        return;
    QMutexLocker lock(&batchLock);
    openBatch.reset();
    m_owner = false;
}

bool TagBatch::changed() const
{
    QMutexLocker lock(&batchLock);
    return m_owner && openBatch && openBatch->changed;
}

int TagBatch::commit()
{
    if (!m_owner)
        return TagStore::Ok;
    std::unique_ptr<Batch> b;
    {
        QMutexLocker lock(&batchLock);
        b = std::move(openBatch);
        m_owner = false;
    }
    if (!b || !b->changed)
        return TagStore::Ok;
    QString real;
    if (const int status = checkPath(b->path, real, true))
        return status;
    FileStamp now;
    if (!stampOf(QFile::encodeName(real), now) || !(now == b->stamp))
        return TagStore::Changed;
    if (b->inParts) {
        if (b->tagStale)
            renderId3(b->parts, b->tag, b->v22);
        forgetCache();
        const int status = tagparts::write(QFile::encodeName(real), b->parts);
        forgetCache();
        return status;
    }
    return replaceFile(real, b->bytes);
}
