// The picture control: loading every kind of picture and refusing bad ones, the
// edits pixel by pixel, undo, JPEG files, the clipboard, the mouse and the text.
#include "common/Deadlines.h"
#include "PictureFixtures.h"
#include "common/SlowFiles.h"
#include "common/TestDirs.h"
#include "pictureviewer/PictureViewer.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace picturefixtures;

namespace {

// WriteOnly without Append empties an existing file first, so the bad-picture test can reuse one
// path for case after case with no bytes left over from a longer one. Zero bytes count as success,
// since write then returns 0 and the size is 0 too.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Encodes in memory, so that callers can write the bytes to a file, cut them short or hand them
// over as data. Quality 100 costs PNG and BMP no pixels, but JPEG stays lossy even there, so JPEG
// results are not compared pixel for pixel.
QByteArray encoded(const QImage &img, const char *format)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, format);
    w.setQuality(100);
    w.write(img);
    return bytes;
}

// A picture written by Python's PIL in the given format (an independent writer).
QString pilPicture(const TestDir &dir, const QString &name, const QString &format, int w, int h)
{
    const QString path = dir.file(name);
    int code = -1;
    // The script paints the picture blue and puts a red block 10 wide and 5 high in the top left
    // corner, so the pixel (3, 2) that the load test looks at is red. Path and format go in
    // through one arg call with two values, so a percent sign followed by a digit in the path is
    // not taken for a place to fill.
    runTool(pilPython(),
            {"-c",
             QString("from PIL import Image\n"
                     "im = Image.new('RGB', (%1, %2), (0, 0, 255))\n"
                     "for x in range(10):\n"
                     "    for y in range(5):\n"
                     "        im.putpixel((x, y), (255, 0, 0))\n"
                     "im.save(r'%3', '%4')\n")
                 .arg(w)
                 .arg(h)
                 .arg(path, format)},
            &code);
    // An empty string stands for a failed tool. Callers must test for it before they use the path,
    // as the load test does with its two assertions.
    return code == 0 ? path : QString();
}

} // namespace

// Writes one picture per kind into a scratch folder, then runs one loop over a table of what is
// expected of each. Qt, the metafile fixtures and PIL supply the files.
TEST(PictureViewer, LoadsEveryKindOfPicture)
{
    TestDir dir;
    const QImage src = pattern(40, 30);
    ASSERT_TRUE(writeFile(dir.file("p.png"), encoded(src, "png")));
    ASSERT_TRUE(writeFile(dir.file("p.bmp"), encoded(src, "bmp")));
    // JPEG gets the smooth gradient instead of the noise, and its row in the table asks for the
    // size alone.
    ASSERT_TRUE(writeFile(dir.file("p.jpg"), encoded(gradient(40, 30), "jpeg")));
    // A PNG named .jpg: the content decides.
    ASSERT_TRUE(writeFile(dir.file("png-named.jpg"), encoded(src, "png")));
    ASSERT_TRUE(writeFile(dir.file("a.wmf"), redRectWmf(true)));
    ASSERT_TRUE(writeFile(dir.file("b.wmf"), redRectWmf(false)));
    ASSERT_TRUE(writeFile(dir.file("c.emf"), redRectEmf()));
    const QString tif = pilPicture(dir, "p.tif", "TIFF", 40, 30);
    const QString gif = pilPicture(dir, "p.gif", "GIF", 40, 30);
    ASSERT_FALSE(tif.isEmpty());
    ASSERT_FALSE(gif.isEmpty());

    // An invalid size means that no exact size is expected. The exact flag is false for the TIFF
    // and the GIF because PIL drew a different picture there, not src; they are checked by their
    // red pixel instead.
    const struct {
        QString file;
        QSize size;
        bool exact;   // lossless: every pixel as made
        QPoint red;   // a pixel expected red, (-1, -1) for none
    } cases[] = {
        {"p.png", {40, 30}, true, {-1, -1}},
        {"p.bmp", {40, 30}, true, {-1, -1}},
        {"p.jpg", {40, 30}, false, {-1, -1}},
        {"png-named.jpg", {40, 30}, true, {-1, -1}},
        {"p.tif", {40, 30}, false, {3, 2}},
        {"p.gif", {40, 30}, false, {3, 2}},
        {"a.wmf", {200, 100}, false, {100, 50}},
        {"b.wmf", {}, false, {-1, -1}},   // no frame: the size of what is drawn
        {"c.emf", {199, 99}, false, {100, 50}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        PictureViewer pv;
        ASSERT_TRUE(pv.setFileName(dir.file(c.file)));
        EXPECT_EQ(pv.FileName(), dir.file(c.file));
        const QImage img = pv.image();
        // A default QSize is -1 x -1 and so not valid. That row, the WMF without a placeable
        // header, must merely come out wider than 20 pixels.
        if (c.size.isValid()) {
            EXPECT_EQ(img.size(), c.size);
        } else {
            EXPECT_GT(img.width(), 20);
        }
        if (c.exact) {
            EXPECT_TRUE(samePixels(img, src));
        }
        if (c.red.x() >= 0) {
            // The limits leave room for a palette or for the drawing of a metafile. The metafiles
            // are read at (100, 50), the middle of a rectangle that runs from (50, 20) to (150,
            // 80), well away from its edges.
            const QRgb p = img.pixel(c.red);
            EXPECT_GT(qRed(p), 200);
            EXPECT_LT(qGreen(p), 60);
            EXPECT_LT(qBlue(p), 60);
        }
        // Pixel (25, 10) lies left of x = 50 and above y = 20, so it shows the background inside
        // the frame. A picture cropped to the rectangle or scaled to fill the frame would be red
        // there.
        if (c.file == "a.wmf" || c.file == "c.emf") {
            // The rectangle on white inside its frame.
            EXPECT_EQ(img.pixel(25, 10), qRgb(255, 255, 255));
        }
        // The plain loader takes the same pictures.
        PictureViewer other;
        EXPECT_TRUE(other.LoadImage(dir.file(c.file)));
        EXPECT_TRUE(samePixels(other.image(), img));
    }
}

// Holds two different promises side by side: setFileName must leave the viewer as it was when a
// picture is bad, while LoadImage and LoadImageData must report failure, and LoadImage must leave
// no picture behind.
TEST(PictureViewer, RefusesBadPicturesAndKeepsTheShownOne)
{
    TestDir dir;
    // A PNG starts with 8 signature bytes, then 4 of length, 4 of type and 4 of width. Cut at 20
    // bytes, it therefore has its width but not its height.
    const QByteArray png = encoded(pattern(64, 48), "png");
    const QByteArray jpeg = encoded(gradient(64, 48), "jpeg");
    // The table mixes cut files with files that promise too much. 30000 x 30000 pixels at four
    // bytes each would take 3.6 GB, and 8000 x 8000 would take 256 MB although the file is small.
    // The WMF cut at 40 bytes keeps its 22-byte placeable header and the 18-byte standard one,
    // with no drawing record after them.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"garbage", QByteArray(5000, '\x5a')},
        {"png cut in its header", png.left(20)},
        {"jpeg cut in its header", jpeg.left(40)},
        {"png declaring 30000 x 30000", pngDeclaring(30000, 30000)},
        {"png declaring 0 x 0", pngDeclaring(0, 0)},
        {"png of 8000 x 8000 black pixels in 64 KB", greyPngOfZeros(8000, 8000)},
        {"wmf cut after its header", redRectWmf(true).left(40)},
        {"emf cut after its header", redRectEmf().left(90)},
        {"emf header only, claiming a huge file", redRectEmf().left(88)},
        {"metafile signature then garbage", QByteArray::fromHex("d7cdc69a") + QByteArray(300, '\xff')},
    };
    const QImage shown = pattern(30, 20, 7);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file("bad.pic");
        ASSERT_TRUE(writeFile(path, c.bytes));
        PictureViewer pv;
        pv.setImage(shown);
        // Read after setImage, so that the comparison covers the failed load alone.
        const quint64 revision = pv.revision();
        // setFileName has to be tried before LoadImage, because LoadImage empties the viewer and
        // would leave no shown picture to compare with.
        EXPECT_FALSE(pv.setFileName(path));
        EXPECT_TRUE(samePixels(pv.image(), shown));
        EXPECT_EQ(pv.revision(), revision);
        EXPECT_EQ(pv.undoSteps(), 0);
        // The plain loader empties the picture instead.
        EXPECT_FALSE(pv.LoadImage(path));
        EXPECT_FALSE(pv.hasImage());
        EXPECT_FALSE(pv.LoadImageData(c.bytes));
    }
    // A file that does not exist and an empty name take the same road as bad content: refused,
    // with the shown picture kept.
    PictureViewer pv;
    pv.setImage(shown);
    EXPECT_FALSE(pv.setFileName(dir.file("missing.png")));
    EXPECT_FALSE(pv.setFileName(QString()));
    EXPECT_TRUE(samePixels(pv.image(), shown));
}

// Compares each output pixel with the source pixel that the table's own formula names, so the
// expected result does not come from another image routine.
TEST(PictureViewer, RotationsAndMirrorsMoveEveryPixelWhereItBelongs)
{
    // The sides differ, so a rotation that forgets to swap width and height fails at the size
    // check, and both are odd, so there is a middle row and column as well.
    const QImage src = pattern(7, 5);
    const int W = src.width(), H = src.height();
    const struct {
        const char *name;
        std::function<bool(PictureViewer &)> op;
        QSize size;
        // For rotate 90 with W = 7 and H = 5, output (0, 0) comes from (0, 4), the bottom left
        // corner, which makes it a clockwise turn. For rotate 270 it comes from (6, 0), the top
        // right corner.
        std::function<QPoint(int, int)> from;   // where output pixel (x, y) comes from
    } cases[] = {
        {"rotate 90", [](PictureViewer &p) { return p.Rotate90(); }, {H, W}, [=](int x, int y) { return QPoint(y, H - 1 - x); }},
        {"rotate 180", [](PictureViewer &p) { return p.Rotate180(); }, {W, H}, [=](int x, int y) { return QPoint(W - 1 - x, H - 1 - y); }},
        {"rotate 270", [](PictureViewer &p) { return p.Rotate270(); }, {H, W}, [=](int x, int y) { return QPoint(W - 1 - y, x); }},
        {"mirror", [](PictureViewer &p) { return p.Flip(false); }, {W, H}, [=](int x, int y) { return QPoint(W - 1 - x, y); }},
        {"flip", [](PictureViewer &p) { return p.Flip(true); }, {W, H}, [=](int x, int y) { return QPoint(x, H - 1 - y); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PictureViewer pv;
        pv.setImage(src);
        ASSERT_TRUE(c.op(pv));
        const QImage out = pv.image();
        // Asserted before the pixel loop, because with swapped sides the formula would point
        // outside the source.
        ASSERT_EQ(out.size(), c.size);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                ASSERT_EQ(out.pixel(x, y), src.pixel(c.from(x, y))) << x << "," << y;
        EXPECT_TRUE(pv.Undo());
        EXPECT_TRUE(samePixels(pv.image(), src));
    }
    // Four quarter turns and two mirrors bring the picture back.
    PictureViewer pv;
    pv.setImage(src);
    for (int i = 0; i < 4; ++i)
        pv.Rotate90();
    pv.Flip(false);
    pv.Flip(false);
    EXPECT_TRUE(samePixels(pv.image(), src));
}

// Crops twice in a row, then tries refused rectangles, then resizes, all with one viewer that
// setImage puts back to a known state in between.
TEST(PictureViewer, CropKeepsExactlyTheRectangleAndResizeGivesTheSizeAsked)
{
    const QImage src = pattern(300, 200);
    PictureViewer pv;
    pv.setImage(src);
    ASSERT_TRUE(pv.Crop(10, 20, 100, 50));
    EXPECT_TRUE(samePixels(pv.image(), src.copy(10, 20, 100, 50)));
    // A rectangle running past the picture keeps the part inside.
    ASSERT_TRUE(pv.Crop(90, 40, 50, 50));
    // The second crop counts from the corner of the picture already cropped. Its left edge is 10 +
    // 90 = 100 and its top 20 + 40 = 60 in the source, and of the 50 x 50 asked for just 100 - 90
    // = 10 columns and 50 - 40 = 10 rows exist.
    EXPECT_TRUE(samePixels(pv.image(), src.copy(100, 60, 10, 10)));

    const struct {
        const char *name;
        int l, t, w, h;
    } refused[] = {{"zero width", 0, 0, 0, 5}, {"negative height", 0, 0, 5, -3}, {"outside", 500, 500, 10, 10},
                   {"left of the picture", -20, 0, 10, 10}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        // Besides restoring the picture, setImage is expected to drop the history: the two crops
        // above left steps behind, yet undoSteps must be 0 after the refused crop.
        pv.setImage(src);
        EXPECT_FALSE(pv.Crop(c.l, c.t, c.w, c.h));
        EXPECT_TRUE(samePixels(pv.image(), src));
        EXPECT_EQ(pv.undoSteps(), 0);
    }

    pv.setImage(src);
    // 300 x 200 becomes a square here and a wide strip next, so the proportions of the source must
    // not be kept.
    ASSERT_TRUE(pv.Resize(150, 150));
    EXPECT_EQ(pv.image().size(), QSize(150, 150));
    ASSERT_TRUE(pv.Resize(601, 37));
    EXPECT_EQ(pv.image().size(), QSize(601, 37));
    // Too large for memory, zero and negative sizes: refused, picture as it was.
    const QImage before = pv.image();
    // At four bytes a pixel 30000 x 30000 needs 3.6 GB and 32767 x 32767 about 4.3 GB, more than a
    // signed 32-bit byte count can hold.
    for (QSize s : {QSize(30000, 30000), QSize(32767, 32767), QSize(0, 10), QSize(10, -1)}) {
        EXPECT_FALSE(pv.Resize(s.width(), s.height())) << s.width() << "x" << s.height();
        EXPECT_TRUE(samePixels(pv.image(), before));
    }
    // With no picture at all, edits and Undo must report failure instead of working on an empty
    // image.
    PictureViewer empty;
    EXPECT_FALSE(empty.Resize(10, 10));
    EXPECT_FALSE(empty.Crop(0, 0, 1, 1));
    EXPECT_FALSE(empty.Rotate90());
    EXPECT_FALSE(empty.Undo());
}

// Each row pairs a source with one effect and a check of the outcome. The loop below adds what
// holds for the whole table: same size, one undo step, and an undo that gives back the source
// exactly.
TEST(PictureViewer, EffectsChangeThePictureAsDescribedAndUndoRestoresEveryPixel)
{
    const QImage smooth = gradient(120, 90);
    // Measured once on the source. The brightness and contrast checks derive their expected values
    // from these two numbers, and their lambdas refer to them by reference.
    const double mean = meanLevel(smooth), spread = levelSpread(smooth);
    // A dull picture with a blue cast: levels 100..150 in red and green, 140..200 in blue.
    QImage dull(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            dull.setPixel(x, y, qRgb(100 + (x * 50) / 63, 100 + (y * 50) / 63, 140 + ((x + y) * 60) / 126));
    const QImage grey = solid(40, 40, QColor(128, 128, 128));

    const struct {
        const char *name;
        QImage src;
        std::function<bool(PictureViewer &)> op;
        // With mode 0 a brightness of 110 multiplies the levels by 1.1, with mode 1 it adds 10
        // percent of 255, which is 25.5. The tolerance of 0.6 covers rounding to whole levels.
        std::function<void(const QImage &)> check;
    } cases[] = {
        {"brighten", smooth, [](PictureViewer &p) { return p.Brightness(110, 0); },
         [&](const QImage &o) { EXPECT_NEAR(meanLevel(o), mean * 1.1, 0.6); }},
        {"darken", smooth, [](PictureViewer &p) { return p.Brightness(90, 0); },
         [&](const QImage &o) { EXPECT_NEAR(meanLevel(o), mean * 0.9, 0.6); }},
        {"brightness added", smooth, [](PictureViewer &p) { return p.Brightness(110, 1); },
         [&](const QImage &o) { EXPECT_NEAR(meanLevel(o), mean + 25.5, 0.6); }},
        {"contrast about the mean", smooth, [](PictureViewer &p) { return p.Contrast(115, 0); },
         [&](const QImage &o) {
             // Contrast about the mean moves levels away from it in proportion, so the mean stays
             // put while the standard deviation grows by the same factor of 1.15.
             EXPECT_NEAR(meanLevel(o), mean, 0.6);
             EXPECT_NEAR(levelSpread(o), spread * 1.15, 0.6);
         }},
        {"contrast about mid-grey", grey, [](PictureViewer &p) { return p.Contrast(150, 1); },
         [&](const QImage &o) { EXPECT_EQ(o.pixel(5, 5), qRgb(128, 128, 128)); }},
        {"auto contrast", dull, [](PictureViewer &p) { return p.AutoContrast(); },
         [&](const QImage &o) {
             EXPECT_GT(levelSpread(o), levelSpread(dull) * 2);
             // One stretch for all channels: the blue cast stays.
             EXPECT_GT(qBlue(o.pixel(32, 32)), qRed(o.pixel(32, 32)));
         }},
        {"auto colour", dull, [](PictureViewer &p) { return p.AutoColorEnhance(); },
         [&](const QImage &o) {
             // Each channel on its own: the blue cast goes, every channel spans 0..255.
             EXPECT_LE(qRed(o.pixel(0, 0)), 2);
             // In the dull picture (0, 0) holds the lowest level of red and blue and (63, 63) the
             // highest, so these two corners show whether a channel was stretched to its full
             // range.
             EXPECT_GE(qRed(o.pixel(63, 63)), 253);
             EXPECT_LE(qBlue(o.pixel(0, 0)), 2);
             EXPECT_GE(qBlue(o.pixel(63, 63)), 253);
         }},
        {"sharpen a flat picture", grey, [](PictureViewer &p) { return p.Sharp(12); },
         [&](const QImage &o) { EXPECT_TRUE(samePixels(o, grey)); }},
        {"sharpen an edge", [] {
             // Columns 0 to 9 are 100 and columns 10 to 19 are 160. The check reads columns 9 and
             // 10, which touch the edge, and columns 2 and 17, each seven columns away from it.
             QImage img = solid(20, 20, QColor(100, 100, 100));
             for (int y = 0; y < 20; ++y)
                 for (int x = 10; x < 20; ++x)
                     img.setPixel(x, y, qRgb(160, 160, 160));
             return img;
         }(),
         [](PictureViewer &p) { return p.Sharp(12); },
         [&](const QImage &o) {
             // Overshoot on both sides of the edge, flat parts untouched.
             EXPECT_LT(qRed(o.pixel(9, 10)), 100);
             EXPECT_GT(qRed(o.pixel(10, 10)), 160);
             EXPECT_EQ(qRed(o.pixel(2, 10)), 100);
             EXPECT_EQ(qRed(o.pixel(17, 10)), 160);
         }},
        {"bevel", grey, [](PictureViewer &p) { return p.InnerBevel(4, 15); },
         [&](const QImage &o) {
             // The change is 4 x 15 = 60 levels, so 128 becomes 188 on the lit sides and 68 on the
             // dark ones. The pixels are taken halfway along the sides, away from the corners
             // where two bevels meet.
             EXPECT_EQ(qRed(o.pixel(0, 20)), 128 + 60);   // left edge lightened by smooth x 4
             EXPECT_EQ(qRed(o.pixel(20, 0)), 128 + 60);   // top edge
             EXPECT_EQ(qRed(o.pixel(39, 20)), 128 - 60);  // right edge darkened
             EXPECT_EQ(qRed(o.pixel(20, 39)), 128 - 60);  // bottom edge
             EXPECT_EQ(o.pixel(20, 20), qRgb(128, 128, 128));
             // A bevel 4 wide covers columns 0 to 3, so column 4 is the first that must be
             // untouched.
             EXPECT_EQ(o.pixel(4, 20), qRgb(128, 128, 128));
         }},
        {"illusion of a flat picture", grey, [](PictureViewer &p) { return p.Illusion(5); },
         [&](const QImage &o) { EXPECT_TRUE(samePixels(o, grey)); }},
        {"illusion", smooth, [](PictureViewer &p) { return p.Illusion(5); },
         [&](const QImage &o) {
             EXPECT_FALSE(samePixels(o, smooth));
             EXPECT_EQ(o.pixel(60, 45), smooth.pixel(60, 45));   // the centre is its own ghost
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PictureViewer pv;
        pv.setImage(c.src);
        // Sharpening flat grey alters no pixel, yet it must still return true and count as one
        // step.
        ASSERT_TRUE(c.op(pv));
        EXPECT_EQ(pv.image().size(), c.src.size());
        c.check(pv.image());
        EXPECT_EQ(pv.undoSteps(), 1);
        ASSERT_TRUE(pv.Undo());
        EXPECT_TRUE(samePixels(pv.image(), c.src));
        // The one step has been taken back, so a second Undo has nothing left.
        EXPECT_FALSE(pv.Undo());
    }
}

// Makes five changes more than the history holds, keeping its own copy of each state, then walks
// back and compares.
TEST(PictureViewer, UndoGoesBackStepByStepAsFarAsItsHistoryReaches)
{
    const QImage src = pattern(50, 40);
    PictureViewer pv;
    pv.setImage(src);
    // states[0] is the source and states[k] the picture after k changes, so the list ends with
    // MaxUndo + 6 entries.
    std::vector<QImage> states{src};
    for (int i = 0; i < PictureViewer::MaxUndo + 5; ++i) {
        // Brightness and rotation take turns, so both an edit that keeps the size and one that
        // swaps the sides go through the history.
        ASSERT_TRUE(i % 2 ? pv.Rotate90() : pv.Brightness(105, 0));
        states.push_back(pv.image());
    }
    EXPECT_EQ(pv.undoSteps(), PictureViewer::MaxUndo);
    for (int i = 0; i < PictureViewer::MaxUndo; ++i) {
        ASSERT_TRUE(pv.Undo());
        // The last entry is the current picture, hence the 2: the first Undo must give the one
        // before it. The last pass has i = MaxUndo - 1 and lands on states[5], as the five oldest
        // states have dropped out of reach.
        EXPECT_TRUE(samePixels(pv.image(), states[states.size() - 2 - size_t(i)])) << i;
    }
    EXPECT_FALSE(pv.Undo());
    // A failed change adds no step.
    PictureViewer one;
    one.setImage(src);
    one.Crop(1000, 1000, 5, 5);
    one.Resize(-1, 5);
    EXPECT_EQ(one.undoSteps(), 0);
}

// Checks the saved file with PIL, a reader that shares nothing with the control, and then compares
// two qualities and a transparent source.
TEST(PictureViewer, SavesJpegFilesWithTheExtensionAddedAndCloseToTheSource)
{
    TestDir dir;
    PictureViewer pv;
    // Saving without a picture must fail and must not leave an empty file behind.
    EXPECT_FALSE(pv.SaveAsJpg(dir.file("nothing")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("nothing.jpg")));
    const QImage src = gradient(160, 120);
    pv.setImage(src);
    pv.JpgQuality = 100;
    ASSERT_TRUE(pv.SaveAsJpg(dir.file("cover")));
    ASSERT_TRUE(QFileInfo::exists(dir.file("cover.jpg")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("cover")));
    // Read back by PIL: the size and pixels close to the source.
    ASSERT_TRUE(writeFile(dir.file("src.png"), encoded(src, "png")));
    int code = -1;
    // PIL takes the absolute difference of the two pictures, averages it per channel and then over
    // the three channels. It prints four words, such as JPEG 160 120 and the mean difference in
    // levels.
    const QByteArray out = runTool(
        pilPython(),
        {"-c", "import sys\nfrom PIL import Image, ImageChops, ImageStat\n"
               "a = Image.open(sys.argv[1]); b = Image.open(sys.argv[2]).convert('RGB')\n"
               "print(a.format, a.size[0], a.size[1], sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3)\n",
         dir.file("cover.jpg"), dir.file("src.png")},
        &code);
    ASSERT_EQ(code, 0) << out.toStdString();
    const QList<QByteArray> f = out.trimmed().split(' ');
    // Asserted because the lines below index up to f[3].
    ASSERT_EQ(f.size(), 4);
    EXPECT_EQ(f[0], "JPEG");
    EXPECT_EQ(f[1], "160");
    EXPECT_EQ(f[2], "120");
    EXPECT_LT(f[3].toDouble(), 1.5);

    // A lower quality gives a smaller file; a transparent picture goes onto white.
    pv.JpgQuality = 30;
    ASSERT_TRUE(pv.SaveAsJpg(dir.file("small")));
    EXPECT_LT(QFileInfo(dir.file("small.jpg")).size(), QFileInfo(dir.file("cover.jpg")).size());
    QImage clear(8, 8, QImage::Format_ARGB32);
    // Qt::transparent is black with alpha 0. Dropping the alpha alone would give a black JPEG, so
    // the check for a level above 250 proves the white ground, with some room for JPEG rounding.
    clear.fill(Qt::transparent);
    pv.setImage(clear);
    ASSERT_TRUE(pv.SaveAsJpg(dir.file("clear")));
    EXPECT_GT(qRed(QImage(dir.file("clear.jpg")).pixel(4, 4)), 250);
}

// Makes the write fail partway through a file-size limit and then looks at the folder: the old
// bytes must still be there under the old name.
TEST(PictureViewer, AFailedSaveLeavesTheOldFileWhole)
{
    TestDir dir;
    PictureViewer pv;
    pv.setImage(pattern(400, 300));   // noise: a JPEG of well over 64 KB
    pv.JpgQuality = 100;
    const QByteArray old("the old picture");
    ASSERT_TRUE(writeFile(dir.file("cover.jpg"), old));
    {
        // The inner block ends the limit before the test goes on to read and write files of its
        // own.
        FileSizeLimit limit(64 * 1024);
        EXPECT_FALSE(pv.SaveAsJpg(dir.file("cover")));
    }
    QFile f(dir.file("cover.jpg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    // This listing has to come before the file named plain is written, since it expects cover.jpg
    // alone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"cover.jpg"});
    // A folder that is a regular file, real for root too.
    ASSERT_TRUE(writeFile(dir.file("plain"), "x"));
    EXPECT_FALSE(pv.SaveAsJpg(dir.file("plain/cover")));
}

// Two viewers share the application's one clipboard: a copies and b pastes, so the picture has to
// travel through the clipboard itself.
TEST(PictureViewer, CopiesToAndPastesFromTheClipboard)
{
    QClipboard *clip = QApplication::clipboard();
    const QImage src = pattern(33, 21);
    PictureViewer a, b;
    EXPECT_FALSE(a.CopyToClipboard());
    a.setImage(src);
    ASSERT_TRUE(a.CopyToClipboard());
    ASSERT_TRUE(b.PasteFromClipboard());
    EXPECT_TRUE(samePixels(b.image(), src));
    EXPECT_EQ(b.undoSteps(), 0);   // nothing before it to go back to
    // A second paste over a picture can be taken back.
    a.Rotate90();
    // Rotating changes a alone; the clipboard still holds the upright picture until this second
    // copy. The paste then shows 21 x 33 in place of 33 x 21.
    a.CopyToClipboard();
    ASSERT_TRUE(b.PasteFromClipboard());
    EXPECT_EQ(b.image().size(), QSize(21, 33));
    ASSERT_TRUE(b.Undo());
    EXPECT_TRUE(samePixels(b.image(), src));
    // Text on the clipboard is no picture.
    clip->setText("words");
    EXPECT_FALSE(b.PasteFromClipboard());
    EXPECT_TRUE(samePixels(b.image(), src));
    // An empty clipboard is tried separately from one that holds text; both must leave the picture
    // in b alone.
    clip->clear();
    EXPECT_FALSE(b.PasteFromClipboard());
}

// Places a 200 x 100 picture in a 600 x 400 control so that the expected positions can be worked
// out by hand.
TEST(PictureViewer, MouseEventsCarryTwipsAndFindThePicturePixel)
{
    QWidget host;
    host.resize(700, 500);
    PictureViewer pv(&host);
    pv.setGeometry(0, 0, 600, 400);
    auto *other = new QLineEdit(&host);
    other->setGeometry(0, 450, 100, 20);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, kHangMs));
    pv.setImage(pattern(200, 100));
    pv.setAlign(PictureViewer::Center);
    // Centred, the picture starts at (600 - 200) / 2 = 200 across and (400 - 100) / 2 = 150 down.
    // The pixel positions below are counted from this corner.
    EXPECT_EQ(pv.pictureRect(), QRect(200, 150, 200, 100));

    QSignalSpy down(&pv, &PictureViewer::MouseDown), move(&pv, &PictureViewer::MouseMove),
        up(&pv, &PictureViewer::MouseUp), lost(&pv, &PictureViewer::FocusLost);
    QTest::mousePress(&pv, Qt::LeftButton, Qt::ShiftModifier, QPoint(300, 200));
    ASSERT_EQ(down.size(), 1);
    EXPECT_EQ(down[0][0].toInt(), 1);
    EXPECT_EQ(down[0][1].toInt(), 1);
    // A twip is a fifteenth of a pixel at 96 dots per inch, so the press at (300, 200) is reported
    // as 300 x 15 = 4500 and 200 x 15 = 3000, while GetMouseXpos stays in pixels.
    EXPECT_EQ(down[0][2].toDouble(), 4500.0);
    EXPECT_EQ(down[0][3].toDouble(), 3000.0);
    EXPECT_EQ(pv.GetMouseXpos(), 300.0);
    // 300 - 200 = 100 and 200 - 150 = 50. Positions outside the picture are not clamped, so the
    // move to (150, 120) gives -50 and -30.
    EXPECT_EQ(pv.GetCurrentImageXpos(), 100.0);
    EXPECT_EQ(pv.GetCurrentImageYpos(), 50.0);
    QTest::mouseMove(&pv, QPoint(150, 120));
    // At least one, since more than one move event may arrive for a single simulated move.
    ASSERT_GE(move.size(), 1);
    EXPECT_EQ(pv.GetCurrentImageXpos(), -50.0);   // left of the picture
    EXPECT_EQ(pv.GetCurrentImageYpos(), -30.0);
    QTest::mouseRelease(&pv, Qt::RightButton, Qt::NoModifier, QPoint(150, 120));
    ASSERT_EQ(up.size(), 1);
    EXPECT_EQ(up[0][0].toInt(), 2);

    // The other places of the grid and the fitted picture.
    pv.setAlign(PictureViewer::LeftTop);
    EXPECT_EQ(pv.pictureRect(), QRect(0, 0, 200, 100));
    pv.setAlign(PictureViewer::RightBottom);
    EXPECT_EQ(pv.pictureRect(), QRect(400, 300, 200, 100));
    pv.setAlign(PictureViewer::Fit);
    // The scale is the smaller of 600 / 200 = 3 and 400 / 100 = 4, which gives 600 x 300 and
    // leaves (400 - 300) / 2 = 50 above.
    EXPECT_EQ(pv.pictureRect(), QRect(0, 50, 600, 300));

    // Focus moving to another control counts; none is reported without a move.
    EXPECT_EQ(lost.size(), 0);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(lost.size(), 1);
}

// Draws on white and counts pixels instead of comparing with a stored picture, so the result does
// not hang on the exact shapes of a font.
TEST(PictureViewer, DrawsTextInThreeStylesAsOneUndoStepEach)
{
    const QImage white = solid(200, 100, Qt::white);
    // QRect's bottom and right are the last row and column inside it, hence the comparisons with
    // <=. The rectangle must lie within the image.
    auto darkPixels = [](const QImage &img, QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(img.pixel(x, y)) < 128;
        return n;
    };
    // Counts exact matches alone; the blended pixels at the edge of a letter are left out, which
    // is why the expected numbers are low.
    auto colouredPixels = [](const QImage &img, QColor c) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += QColor(img.pixel(x, y)) == c;
        return n;
    };
    PictureViewer pv;
    pv.setImage(white);
    pv.TextSize = 20;
    pv.TextColor = 0;   // black
    ASSERT_TRUE(pv.DrawText(40, 30, "Hi"));
    const QImage standard = pv.image();
    // The text starts at its corner: ink right and below (40, 30), none above or left.
    EXPECT_GT(darkPixels(standard, QRect(40, 30, 60, 40)), 20);
    // The two empty areas end at row 28 and column 38, leaving one row and one column before the
    // corner (40, 30) for a smoothed edge.
    EXPECT_EQ(darkPixels(standard, QRect(0, 0, 200, 29)), 0);
    EXPECT_EQ(darkPixels(standard, QRect(0, 0, 39, 100)), 0);
    ASSERT_TRUE(pv.Undo());
    EXPECT_TRUE(samePixels(pv.image(), white));

    pv.TextColor = 0x0000FF;   // red, as Windows writes it
    // Windows keeps red in the lowest byte and blue in the third, so 0xFF0000 is blue here, the
    // reverse of the usual web order.
    ASSERT_TRUE(pv.DrawShadowText(40, 30, "Hi", 0xFF0000));   // blue shadow
    EXPECT_GT(colouredPixels(pv.image(), Qt::red), 10);
    EXPECT_GT(colouredPixels(pv.image(), Qt::blue), 3);
    ASSERT_TRUE(pv.Undo());

    // A water mark lets the picture show through: nothing near black on white.
    pv.TextBold = true;
    ASSERT_TRUE(pv.DrawWaterMarkText(40, 30, "Hi"));
    EXPECT_FALSE(samePixels(pv.image(), white));
    EXPECT_EQ(darkPixels(pv.image(), pv.image().rect()), 0);
    ASSERT_TRUE(pv.Undo());
    EXPECT_TRUE(samePixels(pv.image(), white));
    EXPECT_EQ(pv.undoSteps(), 0);

    PictureViewer empty;
    EXPECT_FALSE(empty.DrawText(1, 1, "x"));
    // The three bytes differ, so a lost or doubled channel shows. A round trip would still pass if
    // neither function swapped red and blue, which is why the next line pins the order with a
    // known colour.
    EXPECT_EQ(PictureViewer::toWindowsColor(PictureViewer::fromWindowsColor(0x123456)), 0x123456);
    EXPECT_EQ(PictureViewer::fromWindowsColor(0x0000FF), QColor(Qt::red));
}

// A picture on a share that stops answering: the decode's read ends once its
// worker is given up, and its thread with it.
TEST(PictureViewer, AStalledDecodeEndsWhenGivenUp)
{
    TestDir dir;
    const QString path = dir.file("cover.png");
    ASSERT_TRUE(pattern(16, 12).save(path, "PNG"));
    // The path is captured by value, so the read has its own copy and does not lean on this
    // function's local variable.
    EXPECT_TRUE(slowfiles::aStalledReadEndsWhenGivenUp([path] { PictureViewer::decode(path); }));
    // The same file decodes normally afterwards, which shows that the stall came from the slowed
    // read and not from the picture.
    EXPECT_EQ(PictureViewer::decode(path).size(), QSize(16, 12));
}
