#pragma once
#include <QByteArray>

// Windows metafiles to SVG through libwmf (WMF) and libemf2svg (EMF). The libraries
// trust what a file says, so these run only in the helper program wavelorn-metafile,
// never in the window's process. Empty when the data is no metafile they can draw.
namespace metafile {

// Little-endian fields of a metafile; 0 past the end of the data.
inline quint32 le32(const QByteArray &d, int at)
{
    if (at < 0 || d.size() < at + 4)
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(d.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
inline quint16 le16(const QByteArray &d, int at)
{
    if (at < 0 || d.size() < at + 2)
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(d.constData()) + at;
    return quint16(p[0] | p[1] << 8);
}

QByteArray wmfToSvg(const QByteArray &data);
QByteArray emfToSvg(const QByteArray &data);

} // namespace metafile
