/*
 * Translates picture format names between two tag generations and recognises the format of raw
 * picture bytes. Detection reduces the bytes to an index, which PictureTypeName turns into a name
 * for the revision, or into the unsupported text for -1.
 */
#include "tags/modImageType.h"

QString PictureFormatAsMime(const QString &name, quint8 revision)
{
    // Above 2 the name passes through unchecked.
    if (revision > 2)
        return name;
    if (name == QLatin1String("JPG")) return QStringLiteral("image/jpeg");
    if (name == QLatin1String("PNG")) return QStringLiteral("image/png");
    return {};
}

int PictureTypeIndex(const QString &name, quint8 revision)
{
    static const char *const mime[] = {"image/bmp", "image/gif", "image/jpeg", "image/png"};
    static const char *const fmt[] = {"JPG", "PNG"};
    if (revision > 2) {
        for (int i = 0; i < 4; ++i)
            if (name == QLatin1String(mime[i])) return i;
    } else {
        for (int i = 0; i < 2; ++i)
            if (name == QLatin1String(fmt[i])) return i;
    }
    return -1;
}

QString PictureTypeName(int index, quint8 revision)
{
    static const char *const mime[] = {"image/bmp", "image/gif", "image/jpeg", "image/png"};
    static const char *const fmt[] = {"PNG", "PNG", "JPG", "PNG"};
    if (index < 0 || index > 3)
        return UnsupportedImageType();
    return QString::fromLatin1(revision > 2 ? mime[index] : fmt[index]);
}

QString DetectPictureType(const QByteArray &d, quint8 revision)
{
    // The explicit lengths are needed because the literals hold zero bytes, which would otherwise
    // end the text early.
    static const QByteArray pngHead("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);
    static const QByteArray pngTail("\x00\x00\x00\x00IEND\xAE\x42\x60\x82", 12);
    int index = -1;
    // Start and end must both match. The PNG minimum of 28 bytes is the 16-byte head plus the
    // 12-byte tail, so the two cannot overlap.
    if (d.startsWith("BM") && d.endsWith('\0'))
        index = 0;
    else if ((d.startsWith("GIF89a") || d.startsWith("GIF87a")) && d.endsWith(QByteArray("\x00\x3B", 2)))
        index = 1;
    // Start of image and an application marker: JFIF (APP0), Exif (APP1) and the rest.
    else if (d.size() >= 6 && d.startsWith("\xFF\xD8\xFF") && (uchar(d[3]) & 0xF0) == 0xE0 && d.endsWith("\xFF\xD9"))
        index = 2;
    else if (d.size() >= 28 && d.startsWith(pngHead) && d.endsWith(pngTail))
        index = 3;
    return PictureTypeName(index, revision);
}
