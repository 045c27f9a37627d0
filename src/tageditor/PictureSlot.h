#pragma once
#include <QByteArray>
#include <QLabel>

// One picture place of the tag editor (a large cover or a thumbnail): the
// picture's bytes as the tag holds them, shown stretched over the place. A
// picture that cannot be decoded, or one too large to decode, leaves the place
// empty.
class PictureSlot : public QLabel {
    Q_OBJECT
public:
    explicit PictureSlot(QWidget *parent = nullptr);

    // Pictures larger than this are not decoded (their place stays empty).
    static constexpr qint64 MaxBytes = 16 << 20;

    // Decodes a picture for a place of this size ahead of setPicture, on any
    // thread: a read of a file does it on its worker.
    static void prepare(const QByteArray &bytes, QSize size);
    // Shows the picture in these bytes; false (place emptied) when they do not
    // decode.
    bool setPicture(const QByteArray &bytes);
    // What the tag says of the picture beside its bytes; kept with them on a copy.
    struct Details {
        QString mime, description;
        int pictureType = 0;
    };
    void setDetails(const Details &details) { m_details = details; }
    const Details &details() const { return m_details; }
    // Takes what another place shows, details included.
    void copyFrom(const PictureSlot &other);
    void clearPicture();
    // A picture is shown (the old "width above 0").
    bool filled() const { return !m_bytes.isEmpty(); }
    const QByteArray &bytes() const { return m_bytes; }
    // The picture as decoded for the place (null when empty).
    QImage shown() const { return m_shown; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void render();
    QByteArray m_bytes;
    Details m_details;
    QImage m_shown;
};
