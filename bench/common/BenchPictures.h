#pragma once
// A small JPEG cover for the benchmarks that put pictures in tags: coloured and
// numbered by index, so that each file's picture differs.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

namespace bench {

inline QByteArray numberedJpeg(int i, int side)
{
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(i % 360, 160, 200));
    QPainter p(&img);
    p.drawText(img.rect(), Qt::AlignCenter, QString::number(i));
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 85);
    return out;
}

} // namespace bench
