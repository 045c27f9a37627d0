#include "tageditor/PictureSlot.h"
#include "pictureviewer/PictureViewer.h"
#include <QCache>
#include <QCryptographicHash>
#include <QMouseEvent>
#include <QPixmap>

namespace {
// Decoded pictures by their bytes and size: a file read again after each change
// shows the same pictures, and Update All writes one cover into every file.
QImage decodeCached(const QByteArray &bytes, QSize size)
{
    static QCache<QByteArray, QImage> cache(64);
    QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    key += QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
    if (const QImage *hit = cache.object(key))
        return *hit;
    const QImage image = PictureViewer::decodeScaled(bytes, size);
    cache.insert(key, new QImage(image));
    return image;
}
} // namespace

PictureSlot::PictureSlot(QWidget *parent) : QLabel(parent)
{
    setScaledContents(true);
    setFrameShape(QFrame::Box);
    setAlignment(Qt::AlignCenter);
}

bool PictureSlot::setPicture(const QByteArray &bytes)
{
    m_bytes = bytes.size() <= MaxBytes ? bytes : QByteArray();
    m_details = {};
    render();
    if (m_shown.isNull())
        m_bytes.clear();
    return filled();
}

void PictureSlot::copyFrom(const PictureSlot &other)
{
    m_bytes = other.m_bytes;
    m_details = other.m_details;
    render();
}

void PictureSlot::clearPicture()
{
    m_bytes.clear();
    m_details = {};
    render();
}

void PictureSlot::render()
{
    m_shown = m_bytes.isEmpty() ? QImage() : decodeCached(m_bytes, size());
    setPixmap(m_shown.isNull() ? QPixmap() : QPixmap::fromImage(m_shown));
}

void PictureSlot::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(e);
}

void PictureSlot::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    if (filled())
        render();
}
