#pragma once
#include <QByteArray>
#include <QImage>

// Windows metafiles as pictures: WMF (with or without its placeable header)
// through libwmf, EMF through libemf2svg; both become SVG, which Qt SVG draws
// onto white at the metafile's own size (at 96 pixels to the inch), scaled down
// to fit maxSide.
namespace metafile {

bool isWmf(const QByteArray &head);
bool isEmf(const QByteArray &head);
// A null image when the data is no metafile these libraries can draw.
QImage render(const QByteArray &data, int maxSide);

} // namespace metafile
