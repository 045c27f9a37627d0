/*
 * Decodes pictures under size limits into 32-bit images, shows them in a Qt widget, edits them and
 * turns them into JPEG. Loading replaces m_image through setImage, which clears the history, while
 * opening by name, pasting and the edits go through change, which first pushes the old picture for
 * Undo. An edit builds a new image from m_image and leaves the member alone until change accepts
 * it. The pixel effects read scan lines as QRgb, so they depend on normalised having run on
 * whatever reached m_image. A null image stands for failure all the way from the decoders to the
 * bool results.
 */
#include "pictureviewer/PictureViewer.h"
#include "pictureviewer/Metafile.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/Worker.h"
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Checked in decode before the file is read, because a metafile has to be in memory whole before
// it can be rendered.
constexpr qint64 MaxMetafileBytes = 64LL * 1024 * 1024;

bool tooLarge(QSize size)
{
    // The product is taken in 64 bits: 100000 x 100000 would overflow an int and could pass as
    // small. Exactly MaxPixels, such as 8192 x 8192, is still accepted.
    return qint64(size.width()) * size.height() > PictureViewer::MaxPixels;
}

// Every picture is kept as 32-bit pixels, with alpha only when it has some, so
// that the effects work on one layout.
QImage normalised(QImage image)
{
    // Null comes back for a refused picture as well as for a null one, so callers have one failure
    // to test: change returns false on it, setImage empties the control.
    if (image.isNull() || tooLarge(image.size()))
        return {};
    // Both formats can be read as one QRgb per pixel. ARGB32 is not premultiplied, so the channel
    // tables see the true colours of half-transparent pixels.
    const QImage::Format want = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (image.format() != want)
        image = image.convertToFormat(want);
    return image;
}

// A few hundred bytes of PNG may claim 8000 x 8000 pixels: every format but JPEG
// decodes the whole picture before it is scaled down, which holds the window for
// seconds. Past this many pixels such a picture is refused.
constexpr qint64 MaxDecodePixels = 32LL * 1024 * 1024;

// Reads only the header's claim, before any pixel is decoded: 8000 x 8000 is 64,000,000, above
// 33,554,432, and is refused unless it is a JPEG. A size the reader cannot tell in advance passes
// here and is judged after decoding.
bool tooCostly(QImageReader &reader, QSize size)
{
    return size.isValid() && qint64(size.width()) * size.height() > MaxDecodePixels && reader.format() != "jpeg";
}

QImage readLimited(QImageReader &reader)
{
    reader.setAutoTransform(true);
    // The size must be asked, and the scaled size set, before read. It is the size before the
    // orientation is applied, which does no harm because the limit is the same for both sides. An
    // 8192 x 2048 picture comes out as 4096 x 1024.
    const QSize size = reader.size();
    if (tooCostly(reader, size))
        return {};
    if (size.isValid() && (size.width() > PictureViewer::MaxSide || size.height() > PictureViewer::MaxSide))
        reader.setScaledSize(size.scaled(PictureViewer::MaxSide, PictureViewer::MaxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Catches pictures whose size was not known beforehand, since no scaled size was set for them.
    if (!image.isNull() && (image.width() > PictureViewer::MaxSide || image.height() > PictureViewer::MaxSide))
        image = image.scaled(PictureViewer::MaxSide, PictureViewer::MaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return normalised(image);
}

QImage decodeBytes(const QByteArray &data)
{
    // Metafiles are recognised by their first bytes and rendered apart; anything else is left to
    // Qt's reader.
    if (metafile::isWmf(data) || metafile::isEmf(data))
        return normalised(metafile::render(data, PictureViewer::MaxSide));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readLimited(reader);
}

// Limits are compared before the cast, so a value far outside the int range is not converted.
// Between them the value rounds to the nearest, halves up: 127.5 gives 128.
inline int clamp255(double v) { return v <= 0 ? 0 : v >= 255 ? 255 : int(v + 0.5); }
inline int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Applies a table per channel (red, green, blue) to every pixel.
void mapChannels(QImage &image, const std::array<std::array<uchar, 256>, 3> &lut)
{
    // Needs a 32-bit image. scanLine detaches shared pixels, so writing here does not reach
    // another QImage that shares them.
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(lut[0][qRed(p)], lut[1][qGreen(p)], lut[2][qBlue(p)], qAlpha(p));
        }
    }
}

// The values below which lie the lowest and above which lie the highest 0.5 %.
std::pair<int, int> histogramEnds(const std::array<qint64, 256> &hist, qint64 total)
{
    // With 1000 pixels the cut is 5. If values 0, 1 and 2 hold 3, 2 and 4 pixels, the sums 3 and 5
    // pass but 9 does not, so lo stops at 2. Below 200 pixels the cut is 0 and the ends are the
    // lowest and highest values present.
    const qint64 cut = total / 200;
    int lo = 0, hi = 255;
    for (qint64 sum = 0; lo < 255 && (sum += hist[lo]) <= cut;)
        ++lo;
    // Walks down from 255 in the same way. Each side leaves out at most 0.5 %, so for a picture
    // with pixels lo cannot pass hi; the two are equal when nearly everything has one value.
    for (qint64 sum = 0; hi > 0 && (sum += hist[hi]) <= cut;)
        --hi;
    return {lo, hi};
}

std::array<uchar, 256> stretchTable(int lo, int hi)
{
    // For lo 50 and hi 200, 125 becomes 75 * 255 / 150 = 127.5, stored as 128; values below 50 go
    // to 0 and above 200 to 255. When hi equals lo the table maps each value to itself, which
    // avoids dividing by zero on a flat channel.
    std::array<uchar, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[v] = uchar(hi > lo ? clamp255((v - lo) * 255.0 / (hi - lo)) : v);
    return t;
}

// The colour of a Windows colour value, 0x00BBGGRR.
QColor windowsColor(int32_t v)
{
    // The masks drop the top byte. 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

int vbButton(Qt::MouseButtons b)
{
    // The bits add up, so left and right held together give 3.
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

int vbShift(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

} // namespace

PictureViewer::PictureViewer(QWidget *parent) : QWidget(parent)
{
    // Focus comes by clicking, not by the Tab key. Mouse tracking delivers moves with no button
    // held, which keeps m_mouse current for the position getters.
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
}

// --- decoding -----------------------------------------------------------------------------

QImage PictureViewer::decode(const QString &path)
{
    // Opened by hand: on a worker, the open of a named pipe gives up once the
    // worker is cancelled; only a regular file is read, and a read that never
    // answers ends then too.
    platform::FileReadDevice f(platform::openRegularFile(path));
    if (!f.isOpen())
        return {};
    // peek leaves the read position at the start, so readAll or the image reader below still gets
    // the whole file.
    const QByteArray head = f.peek(64);
    if (metafile::isWmf(head) || metafile::isEmf(head)) {
        if (f.size() > MaxMetafileBytes)
            return {};
        return normalised(metafile::render(f.readAll(), MaxSide));
    }
    QImageReader reader(&f);
    return readLimited(reader);
}

QImage PictureViewer::decodeData(const QByteArray &data)
{
    return decodeBytes(data);
}

// Unlike the other decoders this one neither looks for metafiles nor calls normalised, so the
// result keeps the format the reader produced.
QImage PictureViewer::decodeScaled(const QByteArray &data, QSize size)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (tooCostly(reader, full))
        return {};
    // A JPEG with both sizes valid takes this branch even when no divisor fits; it is then decoded
    // in full and may still be shrunk after the read.
    if (reader.format() == "jpeg" && full.isValid() && size.isValid()) {
        // JPEG decodes at 1/2, 1/4 or 1/8 of its size for little more than the cost
        // of the smaller picture; the caller stretches the rest of the way.
        for (int d : {8, 4, 2}) {
            // The strongest reduction is tried first, and up to a tenth too small is accepted. A
            // 4000 x 3000 picture wanted at 550 x 412 needs at least 495 x 370, so 1/8 (500 x 375)
            // will do. Wanted at 600 x 450 it needs 540 x 405, so 1/4 (1000 x 750) is taken.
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
    // Up to twice the wanted size is returned as decoded, leaving the last step to the caller.
    // Beyond that on either side the picture is brought to exactly the wanted size, without regard
    // to its proportions.
    if (!image.isNull() && size.isValid() && (image.width() > 2 * size.width() || image.height() > 2 * size.height()))
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// --- loading and saving ----------------------------------------------------------------------

bool PictureViewer::LoadImage(const QString &path)
{
    // A failed decode gives a null image, which setImage accepts, so the old picture goes and the
    // name is cleared with it.
    setImage(decode(path));
    m_fileName = hasImage() ? path : QString();
    return hasImage();
}

bool PictureViewer::LoadImageData(const QByteArray &data)
{
    setImage(decodeData(data));
    return hasImage();
}

bool PictureViewer::setFileName(const QString &path) { return setFileName(path, decode(path)); }

bool PictureViewer::setFileName(const QString &path, const QImage &decoded)
{
    // change refuses a null picture before touching anything, so the name moves on only together
    // with the picture.
    if (!change(decoded))
        return false;
    m_fileName = path;
    return true;
}

void PictureViewer::setImage(const QImage &image)
{
    // A null or oversized image is not rejected here: it empties the control, and the history and
    // revision change all the same.
    m_image = normalised(image);
    m_history.clear();
    ++m_revision;
    update();
}

bool PictureViewer::SaveAsJpg(const QString &path)
{
    // The suffix is added even to a name that has one: "cover.jpg" is saved as "cover.jpg.jpg". An
    // empty path is refused, or the file would be called just ".jpg".
    return !path.isEmpty() && SaveJpgAs(path + QStringLiteral(".jpg"));
}

QByteArray PictureViewer::jpegData(const QImage &image, int quality)
{
    if (image.isNull())
        return {};
    QImage out = image;
    // JPEG has no transparency: a transparent picture goes onto white.
    if (out.hasAlphaChannel()) {
        // The painter is ended before flat is assigned, because copying an image that is still
        // being painted on makes a deep copy instead of sharing the pixels.
        QImage flat(out.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, out);
        p.end();
        out = flat;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Qt reads a quality of -1 as the writer's default; the clamp turns negative values into 0,
    // the lowest quality, instead.
    writer.setQuality(std::clamp(quality, 0, 100));
    if (!writer.write(out))
        return {};
    buffer.close();
    return bytes;
}

bool PictureViewer::SaveJpgAs(const QString &path)
{
    if (m_image.isNull() || path.isEmpty())
        return false;
    // Encoding is finished in memory first, so a failure there ends before the file is touched.
    const QByteArray bytes = jpegData(m_image, JpgQuality);
    if (bytes.isEmpty())
        return false;
    // Whole or not at all, and a link at the name is replaced, not written through:
    // cover files go to shared places another program may read at any moment.
    return platform::putFileInPlace(path, bytes);
}

// --- clipboard ----------------------------------------------------------------------------------

bool PictureViewer::PasteFromClipboard()
{
    QClipboard *clip = QGuiApplication::clipboard();
    const QMimeData *mime = clip ? clip->mimeData() : nullptr;
    if (!mime || !mime->hasImage())
        return false;
    // Clipboard data that does not convert to a picture becomes a null image, which change
    // refuses.
    return change(qvariant_cast<QImage>(mime->imageData()));
}

bool PictureViewer::CopyToClipboard()
{
    QClipboard *clip = QGuiApplication::clipboard();
    if (!clip || m_image.isNull())
        return false;
    clip->setImage(m_image);
    return true;
}

// --- showing ----------------------------------------------------------------------------------------

void PictureViewer::setAlign(int align)
{
    // pictureRect splits this value into a row and a column, so it has to stay within 0 to 9: -1
    // becomes LeftTop, 12 becomes Fit.
    m_align = std::clamp(align, int(LeftTop), int(Fit));
    update();
}

QRect PictureViewer::pictureRect() const
{
    if (m_image.isNull())
        return {};
    if (m_align == Fit) {
        // Small pictures are enlarged as well. A 400 x 200 picture in a 300 x 300 control is drawn
        // 300 x 150 at (0, 75).
        const QSize fit = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        return QRect(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
    }
    // Centred places take half the spare room to the nearest pixel, a half to the even
    // one, the same rounding the windows use to find the picture under the pointer.
    auto place = [](int spare, int where) {
        // With the default rounding mode a spare of 5 gives 2 and a spare of 7 gives 4. For a
        // picture larger than the control the spare is negative, so the centred place starts
        // outside and both sides are cut off.
        return where == 0 ? 0 : where == 2 ? spare : int(std::nearbyint(spare / 2.0));
    };
    // The remainder is the column and the quotient the row: RightCenter is 5, so 5 % 3 = 2 puts it
    // at the right and 5 / 3 = 1 in the middle row.
    const int x = place(width() - m_image.width(), m_align % 3);
    const int y = place(height() - m_image.height(), m_align / 3);
    return QRect(QPoint(x, y), m_image.size());
}

double PictureViewer::GetCurrentImageXpos() const
{
    const QRect r = pictureRect();
    // Guards the division below when there is no picture or the drawn rectangle has no area.
    if (r.isEmpty())
        return 0;
    // Undoes the scaling of Fit: a picture 400 wide drawn 200 wide from x = 50, with the mouse at
    // 100, gives 50 * 400 / 200 = 100. At its own size the factor is 1.
    return (m_mouse.x() - r.x()) * m_image.width() / r.width();
}

double PictureViewer::GetCurrentImageYpos() const
{
    const QRect r = pictureRect();
    if (r.isEmpty())
        return 0;
    return (m_mouse.y() - r.y()) * m_image.height() / r.height();
}

void PictureViewer::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    // Only Fit changes the size of the picture; in the other places pixels are drawn one to one.
    if (m_align == Fit)
        p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureRect(), m_image);
}

void PictureViewer::emitMouse(QMouseEvent *e, int kind)
{
    // Stored before the signal goes out, so a slot that asks for the mouse or picture position
    // gets the one of this event.
    m_mouse = e->position();
    const double x = m_mouse.x() * 15, y = m_mouse.y() * 15;
    const int shift = vbShift(e->modifiers());
    // A press or a release reports its own button; a move the buttons held.
    const int button = vbButton(kind == 1 ? e->buttons() : Qt::MouseButtons(e->button()));
    // The event's own button is none during a move, and the held buttons no longer include one
    // just released, which is why the two cases read different fields.
    if (kind == 0)
        emit MouseDown(button, shift, x, y);
    else if (kind == 1)
        emit MouseMove(button, shift, x, y);
    else
        emit MouseUp(button, shift, x, y);
}

void PictureViewer::mousePressEvent(QMouseEvent *e)
{
    // Focus is taken before MouseDown is emitted, so the control left behind hears of its loss
    // first.
    setFocus(Qt::MouseFocusReason);
    emitMouse(e, 0);
}

void PictureViewer::mouseMoveEvent(QMouseEvent *e) { emitMouse(e, 1); }
void PictureViewer::mouseReleaseEvent(QMouseEvent *e) { emitMouse(e, 2); }

void PictureViewer::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    // A menu or another window taking the focus for a while is no move to another control.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        emit FocusLost();
}

// --- editing ----------------------------------------------------------------------------------------

bool PictureViewer::change(const QImage &next)
{
    // Checked before the history is touched, so a refused picture costs no undo step.
    const QImage img = normalised(next);
    if (img.isNull())
        return false;
    // An empty control is not recorded: the first picture put into it cannot be undone back to
    // nothing.
    if (!m_image.isNull()) {
        // QImage shares its pixels, so this keeps the old picture without copying it.
        m_history.push_back(m_image);
        qint64 bytes = 0;
        for (const QImage &i : m_history)
            bytes += i.sizeInBytes();
        // The oldest go first. Two pictures of 256 MB make exactly 512 MB and both stay; a third
        // pushes one out. The newest entry is kept in any case, and the current picture is not
        // counted.
        while (m_history.size() > 1 && (int(m_history.size()) > MaxUndo || bytes > MaxUndoBytes)) {
            bytes -= m_history.front().sizeInBytes();
            m_history.pop_front();
        }
    }
    m_image = img;
    ++m_revision;
    update();
    return true;
}

bool PictureViewer::Undo()
{
    if (m_history.empty())
        return false;
    // The picture undone is dropped, so there is no redo. The revision still goes up, so a number
    // seen earlier does not come back for a different picture.
    m_image = m_history.back();
    m_history.pop_back();
    ++m_revision;
    update();
    return true;
}

bool PictureViewer::Crop(int left, int top, int width, int height)
{
    if (m_image.isNull() || width <= 0 || height <= 0)
        return false;
    // On a 100 x 100 picture, Crop(-10, -10, 50, 50) keeps the 40 x 40 pixels from the top left
    // corner; a rectangle wholly outside fails.
    const QRect r = QRect(left, top, width, height).intersected(m_image.rect());
    if (r.isEmpty())
        return false;
    return change(m_image.copy(r));
}

bool PictureViewer::Resize(int newWidth, int newHeight)
{
    // The size is tested before scaling allocates anything. Only the pixel count is limited here,
    // not MaxSide, so 10000 x 5000 is allowed.
    if (m_image.isNull() || newWidth <= 0 || newHeight <= 0 || tooLarge(QSize(newWidth, newHeight)))
        return false;
    // The present size is still a successful change and takes an undo step.
    if (newWidth == m_image.width() && newHeight == m_image.height())
        return change(m_image.copy());
    return change(m_image.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

bool PictureViewer::Rotate90()
{
    return !m_image.isNull() && change(m_image.transformed(QTransform().rotate(90)));
}

bool PictureViewer::Rotate180()
{
    // Mirroring both ways moves pixel (x, y) to (w - 1 - x, h - 1 - y), which is a half turn.
    return !m_image.isNull() && change(m_image.mirrored(true, true));
}

bool PictureViewer::Rotate270()
{
    return !m_image.isNull() && change(m_image.transformed(QTransform().rotate(270)));
}

bool PictureViewer::Flip(bool vertically)
{
    // mirrored takes the horizontal flag first, hence the negated argument.
    return !m_image.isNull() && change(m_image.mirrored(!vertically, vertically));
}

bool PictureViewer::AutoColorEnhance()
{
    if (m_image.isNull())
        return false;
    std::array<std::array<qint64, 256>, 3> hist{};
    for (int y = 0; y < m_image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(m_image.constScanLine(y));
        for (int x = 0; x < m_image.width(); ++x) {
            ++hist[0][qRed(line[x])];
            ++hist[1][qGreen(line[x])];
            ++hist[2][qBlue(line[x])];
        }
    }
    const qint64 total = qint64(m_image.width()) * m_image.height();
    std::array<std::array<uchar, 256>, 3> lut{};
    for (int c = 0; c < 3; ++c) {
        // Each channel gets its own ends, so a channel squeezed into 20 to 180 is spread out while
        // one already reaching 0 and 255 stays as it is.
        const auto [lo, hi] = histogramEnds(hist[c], total);
        lut[c] = stretchTable(lo, hi);
    }
    // The tables are applied to a deep copy; m_image must stay intact, as change stores it for
    // Undo.
    QImage next = m_image.copy();
    mapChannels(next, lut);
    return change(next);
}

bool PictureViewer::AutoContrast()
{
    if (m_image.isNull())
        return false;
    std::array<qint64, 256> hist{};
    for (int y = 0; y < m_image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(m_image.constScanLine(y));
        for (int x = 0; x < m_image.width(); ++x)
            ++hist[qGray(line[x])];
    }
    // The ends come from grey values, so single channels may lie outside them and clip: with lo at
    // 40, a red of 10 in a brighter pixel becomes 0.
    const auto [lo, hi] = histogramEnds(hist, qint64(m_image.width()) * m_image.height());
    const auto t = stretchTable(lo, hi);
    QImage next = m_image.copy();
    mapChannels(next, {t, t, t});
    return change(next);
}

bool PictureViewer::Illusion(int16_t value)
{
    if (m_image.isNull())
        return false;
    // Negative values count as 0. The zoom is then 1, each pixel is averaged with itself and the
    // picture looks the same, though an undo step is taken.
    const double zoom = 1.0 + std::max<int>(value, 0) * 0.04;
    const int w = m_image.width(), h = m_image.height();
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    QImage next(m_image.size(), m_image.format());
    if (next.isNull())
        return false;
    for (int y = 0; y < h; ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(m_image.constScanLine(y));
        // Looks backwards from the output to the source. At zoom 2 on a 101 pixel side the centre
        // is 50, so position 90 takes the ghost from 50 + 40 / 2 = 70.
        const int gy = std::clamp(int(std::lround(cy + (y - cy) / zoom)), 0, h - 1);
        const auto *ghostLine = reinterpret_cast<const QRgb *>(m_image.constScanLine(gy));
        auto *out = reinterpret_cast<QRgb *>(next.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int gx = std::clamp(int(std::lround(cx + (x - cx) / zoom)), 0, w - 1);
            const QRgb a = src[x], b = ghostLine[gx];
            // Adding 1 before halving rounds the average up; the alpha comes from the unzoomed
            // pixel.
            out[x] = qRgba((qRed(a) + qRed(b) + 1) / 2, (qGreen(a) + qGreen(b) + 1) / 2,
                           (qBlue(a) + qBlue(b) + 1) / 2, qAlpha(a));
        }
    }
    return change(next);
}

bool PictureViewer::InnerBevel(int16_t width, int16_t smooth)
{
    if (m_image.isNull() || width <= 0)
        return false;
    const int w = m_image.width(), h = m_image.height();
    const double strength = smooth * 4.0;
    QImage next = m_image.copy();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(next.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The nearest edge decides: top and left light, bottom and right dark.
            const int d[4] = {y, x, h - 1 - y, w - 1 - x};
            // On a tie min_element takes the first, so the order top, left, bottom, right settles
            // the corners: top right and bottom left come out light.
            const int side = int(std::min_element(d, d + 4) - d);
            if (d[side] >= width)
                continue;
            // With width 4 and smooth 10 the strength is 40: the border pixel changes by 40, the
            // next ones by 30, 20 and 10, and the fifth is left alone. A negative smooth swaps
            // light and dark.
            const double amount = strength * (width - d[side]) / width * (side < 2 ? 1 : -1);
            const QRgb p = line[x];
            line[x] = qRgba(clamp255(qRed(p) + amount), clamp255(qGreen(p) + amount), clamp255(qBlue(p) + amount),
                            qAlpha(p));
        }
    }
    return change(next);
}

bool PictureViewer::Sharp(int16_t value)
{
    if (m_image.isNull())
        return false;
    const int w = m_image.width(), h = m_image.height();
    // In 1/1024ths, so the inner loop stays in integers.
    const int amount = int(std::lround(value / 20.0 * 1024));
    // The result needs an image of its own: writing in place would feed sharpened pixels into the
    // sums of their neighbours.
    QImage next(m_image.size(), m_image.format());
    if (next.isNull())
        return false;
    for (int y = 0; y < h; ++y) {
        const QRgb *rows[3];
        // Rows beyond the top or bottom repeat the border row, and xs does the same for columns,
        // so there are nine samples for each pixel.
        for (int k = 0; k < 3; ++k)
            rows[k] = reinterpret_cast<const QRgb *>(m_image.constScanLine(std::clamp(y + k - 1, 0, h - 1)));
        auto *out = reinterpret_cast<QRgb *>(next.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int xs[3] = {std::max(x - 1, 0), x, std::min(x + 1, w - 1)};
            int sum[3] = {0, 0, 0};
            for (const QRgb *row : rows)
                for (int xi : xs) {
                    sum[0] += qRed(row[xi]);
                    sum[1] += qGreen(row[xi]);
                    sum[2] += qBlue(row[xi]);
                }
            const QRgb p = rows[1][x];
            const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
            int r[3];
            // c * 9 - sum is nine times the distance from the mean, which keeps fractions out.
            // With value 20 the amount is 1024: a centre of 100 among eight 91s has the sum 828,
            // so 72 * 1024 / 9 = 8192, then (8192 + 512) / 1024 = 8, giving 108.
            for (int k = 0; k < 3; ++k)
                r[k] = clamp255(c[k] + ((c[k] * 9 - sum[k]) * amount / 9 + (1 << 9)) / 1024);
            out[x] = qRgba(r[0], r[1], r[2], qAlpha(p));
        }
    }
    return change(next);
}

bool PictureViewer::Brightness(int16_t value, int16_t type)
{
    if (m_image.isNull())
        return false;
    std::array<uchar, 256> t{};
    // At value 120 a channel of 100 becomes 120 by scaling, or 100 + 51 = 151 with type 1. Any
    // type other than 1 scales.
    for (int v = 0; v < 256; ++v)
        t[v] = uchar(type == 1 ? clamp255(v + (value - 100) * 255.0 / 100) : clamp255(v * value / 100.0));
    QImage next = m_image.copy();
    mapChannels(next, {t, t, t});
    return change(next);
}

bool PictureViewer::Contrast(int16_t value, int16_t type)
{
    if (m_image.isNull())
        return false;
    double pivot[3] = {128, 128, 128};
    // Any type but 1 replaces the mid-grey pivots with the channel means, transparent pixels
    // included.
    if (type != 1) {
        double sum[3] = {0, 0, 0};
        for (int y = 0; y < m_image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(m_image.constScanLine(y));
            for (int x = 0; x < m_image.width(); ++x) {
                sum[0] += qRed(line[x]);
                sum[1] += qGreen(line[x]);
                sum[2] += qBlue(line[x]);
            }
        }
        const double n = double(m_image.width()) * m_image.height();
        for (int c = 0; c < 3; ++c)
            pivot[c] = sum[c] / n;
    }
    std::array<std::array<uchar, 256>, 3> lut{};
    // With a pivot of 100 and value 150, 120 becomes 100 + 20 * 1.5 = 130. Value 0 flattens the
    // channel to its pivot.
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            lut[c][v] = uchar(clamp255(pivot[c] + (v - pivot[c]) * value / 100.0));
    QImage next = m_image.copy();
    mapChannels(next, lut);
    return change(next);
}

// --- text ------------------------------------------------------------------------------------------------

QColor PictureViewer::fromWindowsColor(int32_t value) { return windowsColor(value); }

int32_t PictureViewer::toWindowsColor(const QColor &color)
{
    // The reverse of windowsColor, without the alpha: pure blue gives 0xFF0000.
    return int32_t(color.red() | (color.green() << 8) | (color.blue() << 16));
}

bool PictureViewer::drawTextStyled(int x, int y, const QString &text, int style, int32_t shadowColor)
{
    if (m_image.isNull())
        return false;
    // An empty TextFont means the application's default family. The 12 points set at the start
    // come to 16 pixels; the lower bound of 1 is there because Qt does not accept a pixel size of
    // 0 or less.
    QFont font(TextFont.isEmpty() ? QFont().family() : TextFont);
    // Points at 96 pixels to the inch, whatever the screen: the picture is in pixels.
    font.setPixelSize(std::max(1, int(std::lround(TextSize * 96.0 / 72.0))));
    font.setBold(TextBold);
    QImage next = m_image.copy();
    QPainter p(&next);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    // drawText clips to its rectangle, so the rectangle reaches far past the picture and only the
    // picture's edge cuts the text. The lower bound of 1 keeps it valid when x or y lies beyond
    // the picture.
    const QRect room(x, y, std::max(1, next.width() - x) + 100000, std::max(1, next.height() - y) + 100000);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
    const QColor colour = windowsColor(TextColor);
    if (style == 1) {
        // The offset grows with the letters: 1 pixel at 16 pixels, 8 at 96. The shadow is drawn
        // first so that the text covers it.
        const int off = std::max(1, font.pixelSize() / 12);
        p.setPen(windowsColor(shadowColor));
        p.drawText(room.translated(off, off), flags, text);
        p.setPen(colour);
        p.drawText(room, flags, text);
    } else if (style == 2) {
        // Embossed glass: a dark edge below right, a light one above left, and a pale
        // see-through face.
        p.setOpacity(0.35);
        // TextColor plays no part in this style. The white pen set for the light edge stays in use
        // for the face.
        p.setPen(Qt::black);
        p.drawText(room.translated(1, 1), flags, text);
        p.setPen(Qt::white);
        p.drawText(room.translated(-1, -1), flags, text);
        p.setOpacity(0.3);
        p.drawText(room, flags, text);
    } else {
        p.setPen(colour);
        p.drawText(room, flags, text);
    }
    // The painter must let go of the image before change takes it; until then each copy of it
    // would be a deep one.
    p.end();
    return change(next);
}

bool PictureViewer::DrawText(int16_t x, int16_t y, const QString &text)
{
    return drawTextStyled(x, y, text, 0, 0);
}

bool PictureViewer::DrawShadowText(int32_t x, int32_t y, const QString &text, int32_t shadowColor)
{
    return drawTextStyled(x, y, text, 1, shadowColor);
}

bool PictureViewer::DrawWaterMarkText(int32_t x, int32_t y, const QString &text)
{
    return drawTextStyled(x, y, text, 2, 0);
}
