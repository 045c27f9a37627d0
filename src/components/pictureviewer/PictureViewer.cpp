#include "pictureviewer/PictureViewer.h"
#include "platform/FileWrite.h"
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace {
QImage readLimited(QImageReader &reader)
{
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > PictureViewer::MaxSide || size.height() > PictureViewer::MaxSide))
        reader.setScaledSize(size.scaled(PictureViewer::MaxSide, PictureViewer::MaxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (!image.isNull() && (image.width() > PictureViewer::MaxSide || image.height() > PictureViewer::MaxSide))
        image = image.scaled(PictureViewer::MaxSide, PictureViewer::MaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
} // namespace

PictureViewer::PictureViewer(QWidget *parent) : QWidget(parent) {}

QImage PictureViewer::decode(const QString &path)
{
    QImageReader reader(path);
    return readLimited(reader);
}

QImage PictureViewer::decodeData(const QByteArray &data)
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readLimited(reader);
}

QImage PictureViewer::decodeScaled(const QByteArray &data, QSize size)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (reader.format() == "jpeg" && full.isValid() && size.isValid()) {
        // JPEG decodes at 1/2, 1/4 or 1/8 of its size for little more than the cost
        // of the smaller picture; the caller stretches the rest of the way.
        for (int d : {8, 4, 2}) {
            if (full.width() / d >= size.width() * 9 / 10 && full.height() / d >= size.height() * 9 / 10) {
                reader.setQuality(49);   // below 50 Qt's reader scales in the decoder
                reader.setScaledSize(QSize(full.width() / d, full.height() / d));
                break;
            }
        }
    } else if (full.isValid() && (full.width() > MaxSide || full.height() > MaxSide)) {
        reader.setScaledSize(full.scaled(MaxSide, MaxSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (!image.isNull() && size.isValid() && (image.width() > 2 * size.width() || image.height() > 2 * size.height()))
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool PictureViewer::LoadImage(const QString &path)
{
    setImage(path.isEmpty() ? QImage() : decode(path));
    return hasImage();
}

bool PictureViewer::LoadImageData(const QByteArray &data)
{
    setImage(decodeData(data));
    return hasImage();
}

void PictureViewer::setImage(const QImage &image)
{
    m_image = image;
    update();
}

bool PictureViewer::SaveAsJpg(const QString &path)
{
    if (m_image.isNull() || path.isEmpty())
        return false;
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    QImageWriter writer(&jpeg, "jpeg");
    writer.setQuality(jpegQuality);
    bool encoded = false;
    // JPEG has no transparency: a transparent picture goes onto white.
    if (m_image.hasAlphaChannel()) {
        QImage flat(m_image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, m_image);
        p.end();
        encoded = writer.write(flat);
    } else {
        encoded = writer.write(m_image);
    }
    // Whole or not at all: another program may read the file at any moment.
    return encoded && platform::putFileInPlace(path + QStringLiteral(".jpg"), jpeg.data());
}

void PictureViewer::Resize(int newWidth, int newHeight)
{
    if (m_image.isNull() || newWidth <= 0 || newHeight <= 0)
        return;
    setImage(m_image.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void PictureViewer::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fit = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
    p.drawImage(target, m_image);
}
