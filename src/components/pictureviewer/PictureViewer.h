#pragma once
#include <QImage>
#include <QString>
#include <QWidget>

// The picture control (PicCover, Pic2 ...): holds one picture, shows it scaled
// to fit, and turns it into JPEG files. Windows often keep it hidden and use it
// only to convert pictures.
class PictureViewer : public QWidget {
    Q_OBJECT
public:
    explicit PictureViewer(QWidget *parent = nullptr);

    // Pictures larger than this on either side are scaled down as they load, so
    // that a huge picture costs memory in proportion to what is shown and saved.
    static constexpr int MaxSide = 4096;

    // Loads a picture file of any type Qt reads. False (picture emptied) when
    // the file is missing or cannot be decoded.
    bool LoadImage(const QString &path);
    // Takes a picture from memory, with the same size limit.
    bool LoadImageData(const QByteArray &data);
    // Saves the picture as JPEG at path followed by ".jpg", at its own size, as a
    // whole (a new file renamed onto the name). False when there is no picture or
    // the file cannot be written; what stood at the name then stays.
    bool SaveAsJpg(const QString &path);
    // Scales the picture to exactly that size.
    void Resize(int newWidth, int newHeight);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    bool hasImage() const { return !m_image.isNull(); }

    // Decodes a picture with the size limit; a null image when it cannot.
    static QImage decode(const QString &path);
    static QImage decodeData(const QByteArray &data);
    // Decodes a picture for showing at about that size: a JPEG comes out at the
    // nearest smaller size its decoder can give cheaply (at least 9/10 of it),
    // a picture more than twice as large is scaled to it. Null when it cannot.
    static QImage decodeScaled(const QByteArray &data, QSize size);

    int jpegQuality = 90;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage m_image;
};
