#include "pictureviewer/PictureViewer.h"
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
    QImageWriter writer(path + QStringLiteral(".jpg"), "jpeg");
    writer.setQuality(jpegQuality);
    // JPEG has no transparency: a transparent picture goes onto white.
    if (m_image.hasAlphaChannel()) {
        QImage flat(m_image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, m_image);
        p.end();
        return writer.write(flat);
    }
    return writer.write(m_image);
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
