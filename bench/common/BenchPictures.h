#pragma once
// A small JPEG cover for the benchmarks that put pictures in tags: coloured and
// numbered by index, so that each file's picture differs.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>

namespace bench {

inline QByteArray jpegOf(const QImage &img)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 85);
    return out;
}

inline QByteArray numberedJpeg(int i, int side)
{
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(i % 360, 160, 200));
    QPainter p(&img);
    p.drawText(img.rect(), Qt::AlignCenter, QString::number(i));
    p.end();
    return jpegOf(img);
}

// A numbered cover like a photo (a gradient with grain), so that its JPEG has a
// usual size for its side (about 20 kB at 300 pixels).
inline QByteArray photoJpeg(quint32 seed, int side)
{
    QImage img(side, side, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    const int hue = int(seed % 360);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const QColor c = QColor::fromHsv(hue, 60 + 150 * x / side, 80 + 150 * y / side);
            const int grain = int(random.bounded(24)) - 12;
            line[x] = qRgb(std::clamp(c.red() + grain, 0, 255), std::clamp(c.green() + grain, 0, 255),
                           std::clamp(c.blue() + grain, 0, 255));
        }
    }
    QPainter p(&img);
    p.setFont(QFont("Sans", side / 8));
    p.drawText(img.rect(), Qt::AlignCenter, QString::number(seed));
    p.end();
    return jpegOf(img);
}

} // namespace bench
