// The other types TagLib writes whole: APE tags (Monkey's Audio, Musepack,
// WavPack) and TrueAudio's ID3v2 tag.
#include "tagattributes/TagContainers.h"
#include "tagattributes/TagText.h"

#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/mpcfile.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavpackfile.h>

#include <iterator>

using namespace TagLib;

namespace tagstore::ape {

namespace {

ID3v2::Tag *id3v2Of(File &f, bool create)
{
    if (auto *t = dynamic_cast<TrueAudio::File *>(&f))
        return create || t->hasID3v2Tag() ? t->ID3v2Tag(create) : nullptr;
    return nullptr;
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

APE::Tag *apeOf(File &f, bool create = true)
{
    if (auto *a = dynamic_cast<APE::File *>(&f))
        return a->APETag(create);
    if (auto *c = dynamic_cast<MPC::File *>(&f))
        return c->APETag(create);
    if (auto *w = dynamic_cast<WavPack::File *>(&f))
        return w->APETag(create);
    return nullptr;
}

void appendPictures(ID3v2::Tag *t, QList<Pic> &out)
{
    for (ID3v2::AttachedPictureFrame *p : apicFrames(t))
        out.append({qb(p->picture()), qs(p->mimeType()), qs(p->description()), int(p->type())});
}

// The picture items of an APE tag ("Cover Art (Front)" ...: a file name, a zero
// byte, the picture). The tag keeps one picture of each kind and no order among
// its items: they come in the order of their kinds, the front cover before the
// back one.
QList<Pic> apeCovers(File &f)
{
    static const char *const kinds[] = {"Other", "Icon", "Other Icon", "Front", "Back", "Leaflet", "Media",
                                        "Lead Artist", "Artist", "Conductor", "Band", "Composer", "Lyricist",
                                        "Recording Location", "During Recording", "During Performance",
                                        "Video Capture", "Fish", "Illustration", "Band Logotype",
                                        "Publisher Logotype"};
    QList<Pic> out;
    const APE::Tag *tag = apeOf(f, false);
    if (!tag)
        return out;
    const APE::ItemListMap &items = tag->itemListMap();
    for (int kind = 0; kind < int(std::size(kinds)); ++kind) {
        const String key = String("COVER ART (") + String(kinds[kind]).upper() + String(")");
        const auto it = items.find(key);
        if (it == items.end() || it->second.type() != APE::Item::Binary)
            continue;
        const ByteVector value = it->second.binaryData();
        const int zero = value.find('\0');
        if (zero < 0 || unsigned(zero) + 1 >= value.size())
            continue;
        const QByteArray data = qb(value.mid(unsigned(zero) + 1));
        out.append({data, TagStore::pictureMime(data, QStringLiteral("image/jpeg")),
                    QString::fromUtf8(value.data(), zero), kind});
    }
    return out;
}

} // namespace

std::unique_ptr<ID3v2::Tag> leadingId3v2(File &f)
{
    if (!dynamic_cast<APE::File *>(&f))
        return nullptr;
    f.seek(0);
    const ByteVector head = f.readBlock(ID3v2::Header::size());
    if (head.size() < ID3v2::Header::size() || !head.startsWith("ID3"))
        return nullptr;
    auto tag = std::make_unique<ID3v2::Tag>(&f, 0);
    return tag->header()->majorVersion() >= 2 && !tag->isEmpty() ? std::move(tag) : nullptr;
}

bool list(File &f, Listing &out)
{
    const std::unique_ptr<ID3v2::Tag> id3 = leadingId3v2(f);
    if (!id3)
        return false;
    auto &a = static_cast<APE::File &>(f);
    // The file's own view is its APE tag, or ID3v1 when that is empty: edits by
    // index go there. ID3v2 values are shown, not edited through it.
    const APE::Tag *apeTag = a.APETag(false);
    const bool apeFirst = apeTag && !apeTag->isEmpty();
    const PropertyMap own = f.properties();
    QSet<QString> held;
    if (apeFirst) {
        listProperties(own, Slot::Prop, out);
        for (const auto &entry : own)
            held.insert(qs(entry.first));
    }
    const PropertyMap tagged = id3->properties();
    listProperties(tagged, Slot::V1, out, held);
    for (const auto &entry : tagged)
        held.insert(qs(entry.first));
    if (!apeFirst)
        listProperties(own, Slot::Prop, out, held);
    return true;
}

bool basics(File &f, const std::function<void(Tag *)> &fill)
{
    const std::unique_ptr<ID3v2::Tag> id3 = leadingId3v2(f);
    if (!id3)
        return false;
    auto &a = static_cast<APE::File &>(f);
    fill(a.APETag(false));
    fill(id3.get());
    fill(a.ID3v1Tag(false));
    return true;
}

bool pictures(File &f, QList<Pic> &out)
{
    if (ID3v2::Tag *t = id3v2Of(f, false)) {
        appendPictures(t, out);
        return true;
    }
    // An APE tag's pictures, then those of an ID3v2 tag at the file's start.
    const QList<Pic> covers = apeCovers(f);
    out += covers;
    if (const std::unique_ptr<ID3v2::Tag> id3 = leadingId3v2(f))
        appendPictures(id3.get(), out);
    return !covers.isEmpty();
}

std::optional<bool> removePicture(File &f, int k)
{
    ID3v2::Tag *t = id3v2Of(f, false);
    if (!t)
        return std::nullopt;
    const QList<ID3v2::AttachedPictureFrame *> list = apicFrames(t);
    if (k < 0 || k >= list.size())
        return false;
    t->removeFrame(list[k]);
    return true;
}

bool addPicture(File &f, const Pic &pic)
{
    ID3v2::Tag *t = id3v2Of(f, true);
    if (!t)
        return false;
    auto *p = new ID3v2::AttachedPictureFrame;
    p->setTextEncoding(textEncodingFor(pic.description));
    p->setMimeType(ts(pic.mime));
    p->setDescription(ts(pic.description));
    p->setType(ID3v2::AttachedPictureFrame::Type(pic.type));
    p->setPicture(tb(pic.data));
    t->addFrame(p);
    return true;
}

std::optional<bool> setKey(File &f, const String &key, const StringList &values)
{
    APE::Tag *tag = apeOf(f);
    if (!tag)
        return std::nullopt;
    return setThroughScratch(tag, key, values);
}

void makeId3v2(File &f) { id3v2Of(f, true); }

} // namespace tagstore::ape
