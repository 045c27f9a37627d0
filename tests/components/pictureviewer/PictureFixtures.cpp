/*
 * Makes pictures in memory, as images and as the bytes of WMF, EMF and PNG files, and measures
 * images against one another or by their own levels. The metafile builders write their records
 * first, because the headers put in front carry the total length; their numbers go low byte first.
 * The PNG builders wrap their data in chunks whose numbers go high byte first. Nothing is kept
 * between calls, so the same arguments give the same picture.
 */
#include "PictureFixtures.h"
#include <QColor>
#include <QtEndian>
#include <cmath>
#include <zlib.h>

namespace picturefixtures {
namespace {

void put16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
// The low word goes first: 0x000000FF becomes FF 00 00 00, which a metafile reads as full red.
void put32(QByteArray &b, quint32 v)
{
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}

// The size counts 16-bit words, its own two and the function's one included: four parameters make
// 7. WMF wants parameters last to first, y before x, and they are written as given.
QByteArray wmfRecord(quint16 function, std::initializer_list<qint16> params)
{
    QByteArray r;
    put32(r, quint32(3 + params.size()));
    put16(r, function);
    for (qint16 p : params)
        put16(r, quint16(p));
    return r;
}

// The length counts the data alone, while the checksum covers type and data: 13 bytes of data make
// a chunk of 25.
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray c;
    char len[4];
    qToBigEndian<quint32>(quint32(data.size()), len);
    c.append(len, 4);
    const QByteArray body = QByteArray(type) + data;
    c.append(body);
    char crc[4];
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))), crc);
    c.append(crc, 4);
    return c;
}

} // namespace

// Each pixel takes one step of a generator that wraps at 32 bits, so the order of the loops is
// part of the picture. The colour leaves out the lowest byte, whose bits repeat soonest.
QImage pattern(int width, int height, quint32 seed)
{
    QImage img(width, height, QImage::Format_RGB32);
    quint32 s = seed * 2654435761u + 12345u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            img.setPixel(x, y, qRgb(int(s >> 24), int((s >> 16) & 0xFF), int((s >> 8) & 0xFF)));
        }
    return img;
}

QImage gradient(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A divisor of at least 1 keeps a picture one pixel wide or high from dividing zero by
            // zero. Red runs from 60 to 160, green from 70 to 150, and blue stays within 40 to
            // 140.
            const double u = double(x) / std::max(1, width - 1), v = double(y) / std::max(1, height - 1);
            img.setPixel(x, y, qRgb(int(60 + 100 * u), int(70 + 80 * v), int(90 + 50 * std::sin(6.28 * u * v))));
        }
    return img;
}

QImage solid(int width, int height, QColor colour)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

QByteArray redRectWmf(bool placeable)
{
    QByteArray records;
    records += wmfRecord(0x020B, {0, 0});       // window origin y, x
    records += wmfRecord(0x020C, {100, 200});   // window extent height, width
    // A solid red brush: style, colour (two words), hatch.
    put32(records, 7);
    put16(records, 0x02FC);
    put16(records, 0);
    put32(records, 0x000000FF);
    put16(records, 0);
    records += wmfRecord(0x012D, {0});                // select it
    records += wmfRecord(0x041B, {80, 150, 20, 50});  // rectangle: bottom, right, top, left
    records += wmfRecord(0x0000, {});                 // end
    QByteArray header;
    put16(header, 1);
    put16(header, 9);
    put16(header, 0x0300);
    // In words: 18 bytes of header and 62 of records make 40. The 7 below is the longest record's
    // size and must grow with it.
    put32(header, quint32((18 + records.size()) / 2));
    put16(header, 1);
    put32(header, 7);
    put16(header, 0);
    if (!placeable)
        return header + records;
    QByteArray p;
    put32(p, 0x9AC6CDD7);
    put16(p, 0);
    for (qint16 v : {0, 0, 200, 100})
        put16(p, quint16(v));
    put16(p, 96);   // units to the inch
    put32(p, 0);
    // The checksum is the XOR of the ten words before it, so those must be complete by now.
    quint16 sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= quint16(uchar(p[i]) | uchar(p[i + 1]) << 8);
    put16(p, sum);
    return p + header + records;
}

QByteArray redRectEmf()
{
    QByteArray records;
    for (quint32 v : {39u, 24u, 1u, 0u, 0x000000FFu, 0u})   // brush 1: solid red
        put32(records, v);
    for (quint32 v : {37u, 12u, 1u})                         // select it
        put32(records, v);
    for (quint32 v : {43u, 24u, 50u, 20u, 150u, 80u})       // rectangle
        put32(records, v);
    for (quint32 v : {14u, 20u, 0u, 16u, 20u})               // end
        put32(records, v);
    QByteArray h;
    for (quint32 v : {1u, 88u, 0u, 0u, 199u, 99u, 0u, 0u, 5291u, 2645u, 0x464D4520u, 0x10000u})
        put32(h, v);
    // 88 + 80 = 168 bytes. The 5 records include this header, and the 2 handles include the
    // reserved number 0 beside brush 1.
    put32(h, quint32(88 + records.size()));
    put32(h, 5);
    put16(h, 2);
    put16(h, 0);
    for (quint32 v : {0u, 0u, 0u, 1024u, 768u, 271u, 203u})
        put32(h, v);
    return h + records;
}

// The pixel data is 4096 zero bytes whatever size is declared: at a width of 1000 a row takes
// 4001, so only one whole row is there.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = 8;   // bit depth
    ihdr[9] = 6;   // RGBA
    // The first rows of the picture, compressed as the format wants, then the end.
    const QByteArray rows(4096, '\0');
    QByteArray packed(8192, '\0');
    uLongf packedSize = uLongf(packed.size());
    compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(rows.constData()),
             uLong(rows.size()));
    packed.resize(qsizetype(packedSize));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", packed) +
           pngChunk("IEND", {});
}

QByteArray greyPngOfZeros(quint32 width, quint32 height)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = 8;   // bit depth, grey
    // Every row: filter byte 0, then black pixels. Zeros shrink a thousandfold.
    const QByteArray rows(qsizetype(height) * (width + 1), '\0');
    // Room for the worst case, so that one call can take the whole picture.
    QByteArray packed(qsizetype(compressBound(uLong(rows.size()))), '\0');
    uLongf packedSize = uLongf(packed.size());
    compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(rows.constData()),
              uLong(rows.size()), 9);
    packed.resize(qsizetype(packedSize));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", packed) +
           pngChunk("IEND", {});
}

// Alpha counts too; an image without it compares as opaque.
bool samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    for (int r = 0; r < x.height(); ++r)
        if (memcmp(x.constScanLine(r), y.constScanLine(r), size_t(x.width()) * 4) != 0)
            return false;
    return true;
}

// Gives -1 for different sizes, which a check against an upper limit alone would let through.
// Alpha is ignored.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

double meanLevel(const QImage &image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            sum += qRed(p) + qGreen(p) + qBlue(p);
        }
    return sum / (3.0 * image.width() * image.height());
}

// The standard deviation of all channel values around one common mean, so colour alone counts as
// spread: plain grey gives 0, plain red (mean 85) about 120.
double levelSpread(const QImage &image)
{
    const double mean = meanLevel(image);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            for (int v : {qRed(p), qGreen(p), qBlue(p)})
                sum += (v - mean) * (v - mean);
        }
    return std::sqrt(sum / (3.0 * image.width() * image.height()));
}

} // namespace picturefixtures
