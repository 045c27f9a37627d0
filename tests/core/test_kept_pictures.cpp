#include "core/ImageList.h"
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// One picture drawn in a colour, counting how often it is drawn.
struct Painter {
    QColor colour;
    int draws = 0;
    std::function<void(QPainter &, QSize)> draw()
    {
        return [this](QPainter &p, QSize size) {
            ++draws;
            p.fillRect(QRect(QPoint(), size), colour);
        };
    }
};

const QSize Size(21, 10); // odd: rows are not a power of two long

// A new start of the window: nothing in memory, the file read again.
QImage startAndShow(const QString &file, Painter &painter)
{
    QPixmapCache::clear();
    ImageList::useKept(file);
    return ImageList::keptPicture(QStringLiteral("plate"), Size, painter.draw()).toImage();
}

QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString &file, const QByteArray &data)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

TEST(KeptPictures, AStartShowsWhatTheLastOneDrewAndAChangedPictureIsKeptAnew)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Faces.dat");
    Painter red{Qt::red};
    EXPECT_EQ(startAndShow(file, red).pixelColor(20, 9), QColor(Qt::red));
    EXPECT_EQ(red.draws, 1);
    ImageList::checkKept();
    ASSERT_TRUE(QFile::exists(file));

    // The next start shows the kept picture without drawing it; once the window is up
    // the picture is drawn again, and as it now comes out blue (a new system font, say)
    // the file takes the new one.
    Painter blue{Qt::blue};
    EXPECT_EQ(startAndShow(file, blue).pixelColor(20, 9), QColor(Qt::red));
    EXPECT_EQ(blue.draws, 0);
    ImageList::checkKept();
    EXPECT_EQ(blue.draws, 1);
    // Asked for again in the same run, the picture is the new one.
    EXPECT_EQ(ImageList::keptPicture(QStringLiteral("plate"), Size, blue.draw()).toImage().pixelColor(0, 0),
              QColor(Qt::blue));
    EXPECT_EQ(startAndShow(file, blue).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(blue.draws, 1);

    // Nothing changed: the file is not written again.
    const auto inode = [&file] {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    ImageList::checkKept();
    EXPECT_EQ(inode(), before);

    // The program's faces come out of the file as they were drawn.
    QPixmapCache::clear();
    ImageList::useKept(file);
    const QImage drawn = ImageList::picture(29, QSize(120, 32)).toImage();
    ImageList::checkKept();
    QPixmapCache::clear();
    ImageList::useKept(file);
    EXPECT_EQ(ImageList::picture(29, QSize(120, 32)).toImage(), drawn);
    ImageList::checkKept();
}

TEST(KeptPictures, AFileThatIsDamagedOrFromElsewhereIsDrawnOverAndWrittenAgain)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Faces.dat");
    Painter red{Qt::red};
    startAndShow(file, red);
    ImageList::checkKept();
    const QByteArray good = contents(file);
    ASSERT_FALSE(good.isEmpty());
    QByteArray otherPlatform = good;
    const QByteArray platform = QGuiApplication::platformName().toUtf8();
    ASSERT_GE(otherPlatform.indexOf(platform), 0);
    otherPlatform[otherPlatform.indexOf(platform)] = 'X';
    QByteArray wide = good;
    // The width of the one picture (after its name) made huge.
    const int width = good.size() - Size.width() * Size.height() * 4 - 8;
    wide[width] = char(0x7f);
    // The same pixels as a picture 10 wide and 21 high: not the size its name says.
    QByteArray turned = good;
    turned.replace(width, 8, QByteArray::fromHex("0000000a00000015"));

    const struct {
        const char *what;
        QByteArray data;
    } cases[] = {
        {"empty", {}},
        {"cut in the middle of the pixels", good.left(good.size() - 7)},
        {"cut in the header", good.left(12)},
        {"another kind of file", QByteArray("WLKEPT2\n") + good.mid(8)},
        {"written for another platform", otherPlatform},
        {"a picture too wide", wide},
        {"a picture of another size than its name", turned},
        {"more after the last picture", good + "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put(file, c.data);
        Painter green{Qt::green};
        EXPECT_EQ(startAndShow(file, green).pixelColor(0, 0), QColor(Qt::green));
        EXPECT_EQ(green.draws, 1);
        ImageList::checkKept();
        Painter again{Qt::green};
        EXPECT_EQ(startAndShow(file, again).pixelColor(0, 0), QColor(Qt::green));
        EXPECT_EQ(again.draws, 0) << "the file was written whole again";
        ImageList::checkKept();
    }
}
