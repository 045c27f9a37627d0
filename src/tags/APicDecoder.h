#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

class MultiFrameData;

// Attached-picture entries: the frame body without its text-encoding byte, the
// description in UTF-8 (the tag writer encodes it as it does text frames).
//   revision > 2:  MIME type, NUL, picture type (1 byte), description, NUL, image bytes
//   revision <= 2: format (3 chars: JPG/PNG), picture type, description, NUL, image bytes
// Picture type 1 (32x32 file icon) stays only for a 32x32 PNG; otherwise it becomes 2.
// A stored type above 20 reads as 0.
class APicDecoder {
public:
    // Decodes entry `index`, described or not; false (outputs empty) for a link ("-->"),
    // bytes that are no image, or a missing entry.
    bool DecodeImage(const MultiFrameData &list, int index, QString &mimeType, int &pictureType,
                     QImage &pic, quint8 revision, QByteArray &origPicData) const;
    // Writes an entry built from encoded image bytes at `index` (past the end appends),
    // with the description given (UTF-8); the list stays unchanged when the bytes are
    // no image.
    void InsertImageData(MultiFrameData &list, int index, QString mimeType, int pictureType,
                         const QByteArray &data, quint8 revision, const QByteArray &description = {}) const;
    // Same from a picture, encoded by the MIME type (JPEG at quality 75), undescribed.
    void InsertImage(MultiFrameData &list, int index, const QString &mimeType, int pictureType,
                     const QImage &pic, quint8 revision) const;
    // An entry's description (UTF-8); empty when it has none.
    static QByteArray Description(const QByteArray &entry, quint8 revision);
};
