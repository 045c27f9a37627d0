#include "tageditor/PictureSlot.h"
#include "pictureviewer/PictureViewer.h"
#include <QCache>
#include <QCryptographicHash>
#include <QMouseEvent>
#include <QMutex>
#include <QPixmap>

namespace {
// Decoded pictures by their bytes and size: a file read again after each change
// shows the same pictures, and Update All writes one cover into every file. The
// reads of files decode theirs on a worker thread beforehand (prepare), so the
// window finds them here.
QMutex cacheLock;
QCache<QByteArray, QImage> &cache()
{
    static QCache<QByteArray, QImage> pictures(64);
    return pictures;
}

QByteArray cacheKey(const QByteArray &bytes, QSize size)
{
    QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    key += QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
    return key;
}

QImage decodeCached(const QByteArray &bytes, QSize size)
{
    const QByteArray key = cacheKey(bytes, size);
    {
        QMutexLocker lock(&cacheLock);
        if (const QImage *hit = cache().object(key))
            return *hit;
    }
    const QImage image = PictureViewer::decodeScaled(bytes, size);
    QMutexLocker lock(&cacheLock);
    cache().insert(key, new QImage(image));
    return image;
}
} // namespace

void PictureSlot::prepare(const QByteArray &bytes, QSize size)
{
    if (!bytes.isEmpty() && bytes.size() <= MaxBytes)
        decodeCached(bytes, size);
}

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
