#pragma once
#include <QByteArray>
#include <QString>

// Picture formats of attached-picture entries. Revision is the tag's major version:
// above 2 names are MIME types, 2 and below the three-letter format names (JPG, PNG).
// Format indexes: 0 BMP, 1 GIF, 2 JPEG, 3 PNG.
inline const QString &UnsupportedImageType()
{
    static const QString s = QStringLiteral("[unsupported image type]");
    return s;
}

QString PictureFormatAsMime(const QString &name, quint8 revision);
int PictureTypeIndex(const QString &name, quint8 revision);
QString PictureTypeName(int index, quint8 revision);
QString DetectPictureType(const QByteArray &data, quint8 revision);
