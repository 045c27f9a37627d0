#include "pictureviewer/MetafileSvg.h"
#include <cstdlib>
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
#include <memory>

namespace metafile {
namespace {

// The metafile libraries trust the sizes a file gives: a record length or a largest
// record of gigabytes is allocated as it stands. Only a file whose records walk
// cleanly from its header to its end record goes to them.
bool wmfRecordsSound(const QByteArray &data)
{
    const int start = le32(data, 0) == 0x9AC6CDD7u ? 22 : 0;
    const qint64 maxRecord = le32(data, start + 12);
    const int headerWords = le16(data, start + 2);
    if (headerWords != 9 || maxRecord < 3 || maxRecord * 2 > data.size() - start)
        return false;
    for (qint64 at = start + 18; at + 6 <= data.size();) {
        const qint64 words = le32(data, int(at));
        if (words < 3 || words > maxRecord || at + words * 2 > data.size())
            return false;
        if (le16(data, int(at) + 4) == 0)   // the end record
            return true;
        at += words * 2;
    }
    return false;
}

bool emfRecordsSound(const QByteArray &data)
{
    if (le32(data, 48) > quint32(data.size()))
        return false;
    for (qint64 at = 0; at + 8 <= data.size();) {
        const quint32 type = le32(data, int(at)), size = le32(data, int(at) + 4);
        if (size < 8 || size % 4 != 0 || at + size > data.size() || type == 0 || type > 122)
            return false;
        if (type == 14)   // EMR_EOF
            return true;
        at += size;
    }
    return false;
}

} // namespace

QByteArray wmfToSvg(const QByteArray &data)
{
    if (!wmfRecordsSound(data))
        return {};
    wmfAPI *api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        return {};
    }
    std::unique_ptr<wmfAPI, decltype(&wmf_api_destroy)> guard(api, &wmf_api_destroy);
    // libwmf reads but does not write through the pointer it is given.
    QByteArray copy = data;
    if (wmf_mem_open(api, reinterpret_cast<unsigned char *>(copy.data()), long(copy.size())) != wmf_E_None)
        return {};
    wmfD_Rect bbox{};
    if (wmf_scan(api, 0, &bbox) != wmf_E_None)
        return {};
    // The scan gives what is drawn; a placeable metafile names its own frame (in units
    // of 1/inch), which the picture keeps, margins included. The scan's units are points.
    if (le32(data, 0) == 0x9AC6CDD7u) {
        const double inch = le16(data, 14);
        const auto coord = [&](int at) { return qint16(le16(data, at)) * 72.0 / inch; };
        if (inch > 0 && coord(10) > coord(6) && coord(12) > coord(8)) {
            bbox.TL.x = float(coord(6));
            bbox.TL.y = float(coord(8));
            bbox.BR.x = float(coord(10));
            bbox.BR.y = float(coord(12));
        }
    }
    unsigned int width = 0, height = 0;
    if (wmf_display_size(api, &width, &height, 96, 96) != wmf_E_None || width == 0 || height == 0)
        return {};
    wmf_svg_t *svg = WMF_SVG_GetData(api);
    svg->out = wmf_stream_create(api, nullptr);
    if (!svg->out)
        return {};
    static char description[] = "picture";
    svg->Description = description;
    svg->bbox = bbox;
    svg->width = width;
    svg->height = height;
    svg->flags |= WMF_SVG_INLINE_IMAGES;
    const bool played = wmf_play(api, 0, &bbox) == wmf_E_None;
    char *text = nullptr;
    unsigned long length = 0;
    wmf_stream_destroy(api, svg->out, &text, &length);
    // The memory stream's text comes from libwmf's own allocator, freed with the API.
    return played && text ? QByteArray(text, qsizetype(length)) : QByteArray();
}

QByteArray emfToSvg(const QByteArray &data)
{
    if (!emfRecordsSound(data))
        return {};
    generatorOptions options{};
    options.nameSpace = nullptr;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    char *text = nullptr;
    size_t length = 0;
    QByteArray copy = data;
    const int ok = emf2svg(copy.data(), size_t(copy.size()), &text, &length, &options);
    QByteArray out = ok && text ? QByteArray(text, qsizetype(length)) : QByteArray();
    std::free(text);
    return out;
}

} // namespace metafile
