// Vorbis comments: FLAC files (pictures in blocks of their own) and Ogg files
// (Vorbis, Opus, Speex, Ogg FLAC; pictures as comment fields).
#include "tagattributes/TagContainers.h"
#include "tagattributes/TagText.h"

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/xiphcomment.h>

using namespace TagLib;

namespace tagstore::vorbis {

namespace {

// An Ogg file's comment, which holds its pictures too; null for FLAC.
Ogg::XiphComment *oggComment(File &f)
{
    if (dynamic_cast<FLAC::File *>(&f))
        return nullptr;
    return dynamic_cast<Ogg::XiphComment *>(f.tag());
}

void append(const List<FLAC::Picture *> &list, QList<Pic> &out)
{
    for (FLAC::Picture *p : list)
        out.append({qb(p->data()), qs(p->mimeType()), qs(p->description()), int(p->type())});
}

} // namespace

bool pictures(File &f, QList<Pic> &out)
{
    if (auto *fl = dynamic_cast<FLAC::File *>(&f)) {
        append(fl->pictureList(), out);
        return true;
    }
    if (Ogg::XiphComment *x = oggComment(f)) {
        append(x->pictureList(), out);
        return true;
    }
    return false;
}

std::optional<bool> removePicture(File &f, int k)
{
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
    if (Ogg::XiphComment *x = oggComment(f)) {
        FLAC::Picture *p = pictureAt(x->pictureList());
        if (!p)
            return false;
        x->removePicture(p);
        return true;
    }
    return std::nullopt;
}

bool addPicture(File &f, const Pic &pic)
{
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
    if (Ogg::XiphComment *x = oggComment(f)) {
        x->addPicture(flacPicture());
        return true;
    }
    return false;
}

bool setKey(File &f, const String &key, const StringList &values)
{
    Ogg::XiphComment *x = nullptr;
    if (auto *fl = dynamic_cast<FLAC::File *>(&f))
        x = fl->xiphComment(true);
    else
        x = dynamic_cast<Ogg::XiphComment *>(f.tag());
    if (!x)
        return false;
    x->removeFields(key);
    for (const String &v : values)
        x->addField(key, v, false);
    return true;
}

} // namespace tagstore::vorbis
