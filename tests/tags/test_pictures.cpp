// Attached-picture entries, image detection and the image wrapper.
#include "TagFixtures.h"
#include "tags/APicDecoder.h"
#include "tags/GDIPlusCandy.h"
#include "tags/MultiFrameData.h"
#include "tags/modHimetrics.h"
#include "tags/modImageType.h"
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using fx::bytes;

namespace {

// The picture is encoded in memory, so the tests need no image files.
QByteArray encode(int w, int h, const char *format)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return out;
}

QByteArray jfif() { return encode(40, 30, "JPG"); }
// Changes the fourth byte, the marker after FF D8 FF, from JFIF's E0 to Exif's E1. The rest stays
// JFIF data, which is enough to test detection by marker.
QByteArray exifJpeg() { QByteArray j = jfif(); j[3] = char(0xE1); return j; }

// Builds an entry without the text encoding byte that an APIC frame starts with. For "image/jpeg",
// 10 bytes long, the zero is at 10, the type at 11 and, with no description, the image at 13.
QByteArray mimeEntry(const QByteArray &mime, int type, const QByteArray &desc, const QByteArray &data)
{
    return mime + bytes({0, type}) + desc + bytes({0}) + data;
}

} // namespace

TEST(Pictures, DecodeImage)
{
    struct Case { QByteArray entry; quint8 revision; bool ok; QString mime; int type; };
    // Type 1 is kept only for a PNG of 32 by 32. The 48 by 48 PNG and the JPEG both come out as
    // type 2.
    const QByteArray png32 = encode(32, 32, "PNG"), png48 = encode(48, 48, "PNG"), jpg32 = encode(32, 32, "JPG");
    // Revision 2 entries start with a three-letter format and no zero after it. A type of 25 is
    // out of range and becomes 0. With "tail" appended the JPEG no longer ends in its end marker,
    // so its type is not detected, yet the picture still decodes.
    const Case cases[] = {
        {mimeEntry("image/jpeg", 3, {}, jfif()), 3, true, "image/jpeg", 3},
        {mimeEntry("image/png", 3, {}, jfif()), 3, true, "image/jpeg", 3},        // the bytes tell
        {mimeEntry("image/png", 3, {}, exifJpeg()), 4, true, "image/jpeg", 3},    // Exif: the bytes tell
        {mimeEntry("image/png", 3, {}, jfif() + "tail"), 4, true, "image/png", 3}, // undetected: stays
        {mimeEntry("image/jpeg", 3, "desc", jfif()), 3, true, "image/jpeg", 3},   // described: still a picture
        {QByteArray("JPG") + bytes({4}) + "back" + bytes({0}) + jfif(), 2, true, "JPG", 4},
        {mimeEntry("image/jpeg", 25, {}, jfif()), 3, true, "image/jpeg", 0},
        {mimeEntry("image/png", 1, {}, png32), 3, true, "image/png", 1},
        {QByteArray("PNG") + bytes({1, 0}) + png32, 2, true, "PNG", 1},
        {mimeEntry("image/png", 1, {}, png48), 3, true, "image/png", 2},
        {mimeEntry("image/jpeg", 1, {}, jpg32), 3, true, "image/jpeg", 2},
        {mimeEntry("-->", 3, {}, "http://x/y.jpg"), 3, false, "", 0},
        {QByteArray("image/jpeg"), 3, false, "", 0},
        {mimeEntry("image/jpeg", 3, {}, "not an image"), 3, false, "", 0},
    };
    APicDecoder dec;
    for (const Case &c : cases) {
        MultiFrameData list;
        list.Add(c.entry, true);
        // The outputs start with junk so that a failed decode is seen to clear them: the mime type
        // and data become empty and the type 0.
        QString mime = "junk";
        int type = -1;
        QImage pic;
        QByteArray data = "junk";
        EXPECT_EQ(dec.DecodeImage(list, 1, mime, type, pic, c.revision, data), c.ok) << c.entry.left(20).toHex().constData();
        EXPECT_EQ(mime, c.mime);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(pic.isNull(), !c.ok);
        if (c.ok) EXPECT_TRUE(c.entry.endsWith(data));
        else EXPECT_TRUE(data.isEmpty());
    }
}

TEST(Pictures, InsertImageData)
{
    APicDecoder dec;
    MultiFrameData list;
    list.Add("first", true);
    list.Add("second", true);
    // Entries count from 1, so index 3 in a list of two is one past the end and appends. An index
    // already in use replaces that entry.
    dec.InsertImageData(list, 3, "image/jpeg", 3, jfif(), 3);
    EXPECT_EQ(list.Count(), 3);
    dec.InsertImageData(list, 1, "image/png", 3, jfif(), 3);
    // The call said image/png, but the entry carries the type found in the bytes. The three bytes
    // are the end of the mime type, the picture type and the end of an empty description.
    EXPECT_EQ(list.Item(1), QByteArray("image/jpeg") + bytes({0, 3, 0}) + jfif());
    dec.InsertImageData(list, 2, "JPG", 4, jfif(), 2);
    EXPECT_EQ(list.Item(2), QByteArray("JPG") + bytes({4, 0}) + jfif());
    // Data that is no image must leave the list alone: neither the count nor the old entry
    // changes.
    dec.InsertImageData(list, 2, "image/jpeg", 3, "no image", 3);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(2), QByteArray("JPG") + bytes({4, 0}) + jfif());
    dec.InsertImageData(list, 4, "image/png", 1, encode(48, 48, "PNG"), 3);
    // "image/png" takes bytes 0 to 8 and its zero byte 9, so the picture type is at 10. The 48 by
    // 48 icon was stored as 2, not as the 1 asked for.
    EXPECT_EQ(list.Item(4).at(10), 2);

    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(Qt::blue);
    dec.InsertImage(list, 5, "image/png", 1, img, 3);
    QString mime;
    int type = 0;
    QImage pic;
    QByteArray data;
    // Goes the whole way round, from image to entry and back. At 32 by 32 in PNG, type 1 survives
    // both directions.
    ASSERT_TRUE(dec.DecodeImage(list, 5, mime, type, pic, 3, data));
    EXPECT_EQ(mime, "image/png");
    EXPECT_EQ(type, 1);
    EXPECT_EQ(pic.size(), QSize(32, 32));
}

TEST(Pictures, ImageTypes)
{
    // The GIF is only a header, filler and an ending, so detection has to work from the first and
    // last bytes without decoding.
    const QByteArray bmp = encode(4, 4, "BMP"), gif = QByteArray("GIF89a") + QByteArray(10, 'x') + bytes({0, 0x3B});
    const QByteArray png = encode(4, 4, "PNG");
    struct Case { QByteArray data; const char *v2, *v3; };
    // Start and end must both fit: GIF89a without the final 3B is unsupported, and so is a JPEG
    // whose fourth byte is DB. In revision 2, BMP and GIF answer PNG. The last literal gives its
    // length, 8, because it contains a zero byte.
    const Case cases[] = {
        {bmp.endsWith('\0') ? bmp : bmp + bytes({0}), "PNG", "image/bmp"}, {gif, "PNG", "image/gif"},
        {jfif(), "JPG", "image/jpeg"}, {png, "PNG", "image/png"},
        {QByteArray("BM12"), "[unsupported image type]", "[unsupported image type]"},
        {QByteArray("GIF89a") + bytes({0, 0}), "[unsupported image type]", "[unsupported image type]"},
        {exifJpeg(), "JPG", "image/jpeg"}, {{}, "[unsupported image type]", "[unsupported image type]"},
        {QByteArray("\xFF\xD8\xFF\xDB\x00\x43\xFF\xD9", 8), "[unsupported image type]", "[unsupported image type]"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DetectPictureType(c.data, 2), c.v2);
        EXPECT_EQ(DetectPictureType(c.data, 3), c.v3);
    }
    // The index belongs to a revision's own list of names: image/png is 3 in revision 3 and -1 in
    // revision 2, which knows only the short names.
    EXPECT_EQ(PictureTypeIndex("PNG", 2), 1);
    EXPECT_EQ(PictureTypeIndex("image/png", 3), 3);
    EXPECT_EQ(PictureTypeIndex("image/png", 2), -1);
    EXPECT_EQ(PictureTypeIndex("image/tiff", 3), -1);
    EXPECT_EQ(PictureFormatAsMime("GIF", 2), "");
    EXPECT_EQ(PictureFormatAsMime("JPG", 2), "image/jpeg");
    EXPECT_EQ(PictureFormatAsMime("image/gif", 4), "image/gif");
    EXPECT_EQ(PictureTypeName(7, 3), "[unsupported image type]");
    // An inch is 2540 himetric units. At 96 dots per inch, 847 gives 32.01 and 846 gives 31.97;
    // the fraction is dropped, so the results are 32 and 31.
    EXPECT_EQ(HimetricToPixelsX(847), 32);
    EXPECT_EQ(HimetricToPixelsY(846), 31);
}

TEST(Pictures, ImageWrapper)
{
    GDIPlusCandy candy;
    EXPECT_TRUE(candy.SuccessfullyInitialized());
    // Empty and unreadable data both give a null image, so callers can test isNull() for either.
    EXPECT_TRUE(candy.DataToImage({}).isNull());
    EXPECT_TRUE(candy.DataToImage("garbage").isNull());
    const QImage img = candy.DataToImage(encode(8, 6, "PNG"));
    EXPECT_EQ(img.size(), QSize(8, 6));
    // The mime type is matched without regard to case. An unknown or empty one gives empty data,
    // as the last two checks show.
    const QByteArray png = candy.ImageToData(img, "IMAGE/PNG");
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_TRUE(candy.ImageToData(img, "image/jpeg").startsWith("\xFF\xD8"));
    EXPECT_TRUE(candy.ImageToData(img, "image/x-none").isEmpty());
    EXPECT_TRUE(candy.ImageToData(img, "").isEmpty());
}
