#include "tags/GDIPlusCandy.h"
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

QImage GDIPlusCandy::DataToImage(const QByteArray &data) const
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

QByteArray GDIPlusCandy::ImageToData(const QImage &image, const QString &mimeType) const
{
    if (image.isNull() || mimeType.isEmpty())
        return {};
    QByteArray format;
    for (const QByteArray &m : QImageWriter::supportedMimeTypes()) {
        if (QString::fromLatin1(m).compare(mimeType, Qt::CaseInsensitive) == 0) {
            const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(m);
            if (!formats.isEmpty()) {
                format = formats.first();
                break;
            }
        }
    }
    if (format.isEmpty())
        return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(75);
    if (!writer.write(image))
        return {};
    return out;
}
