// MP4 files: their items through TagLib, their covers as the "covr" list.
#include "tagattributes/TagContainers.h"
#include "tagattributes/TagText.h"

#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <iterator>

using namespace TagLib;

namespace tagstore::mp4 {

QList<Pic> pictures(MP4::File &f)
{
    QList<Pic> out;
    if (f.tag() && f.tag()->contains("covr")) {
        for (const MP4::CoverArt &c : f.tag()->item("covr").toCoverArtList()) {
            const QByteArray d = qb(c.data());
            out.append({d, TagStore::pictureMime(d, QString()), QString(), 3});
        }
    }
    return out;
}

bool removePicture(MP4::File &f, int k)
{
    if (!f.tag() || !f.tag()->contains("covr"))
        return false;
    MP4::CoverArtList list = f.tag()->item("covr").toCoverArtList();
    if (k < 0 || k >= int(list.size()))
        return false;
    list.erase(std::next(list.begin(), k));
    if (list.isEmpty())
        f.tag()->removeItem("covr");
    else
        f.tag()->setItem("covr", MP4::Item(list));
    return true;
}

bool addPicture(MP4::File &f, const Pic &pic)
{
    if (!f.tag())
        return false;
    MP4::CoverArtList list;
    if (f.tag()->contains("covr"))
        list = f.tag()->item("covr").toCoverArtList();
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
    f.tag()->setItem("covr", MP4::Item(list));
    return true;
}

bool setKey(MP4::File &f, const String &key, const StringList &values)
{
    return f.tag() && setThroughScratch(f.tag(), key, values);
}

} // namespace tagstore::mp4
