#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

// Encoded image bytes to pictures and back, on Qt's image classes. The picture object
// is a QImage (its size in pixels; see modHimetrics for HIMETRIC units).
class GDIPlusCandy {
public:
    // Qt's image codecs need no start-up; true whenever the object exists.
    bool SuccessfullyInitialized() const { return true; }
    // A null image when the bytes are empty or no image.
    QImage DataToImage(const QByteArray &data) const;
    // The picture encoded by the writer whose MIME type equals `mimeType` (letter case
    // ignored), quality 75; empty when there is no such writer or encoding fails.
    QByteArray ImageToData(const QImage &image, const QString &mimeType) const;
};
