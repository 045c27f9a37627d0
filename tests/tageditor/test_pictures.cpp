// The tag editor's pictures: add, delete, save the cover, copy to the New frame.
#include "TagEditorFixture.h"
#include <QImage>
#include <QJsonArray>
#include <sys/stat.h>

namespace {
QStringList pictureHashes(const QString &path)
{
    QStringList out;
    for (const QJsonValue &p : media::mutagenView(path)["pictures"].toArray())
        out << p.toObject()["sha1"].toString();
    return out;
}
QString hashOf(const QByteArray &b) { return QString::fromLatin1(fx::sha1(b)); }
} // namespace

TEST_F(TagEditor, AddingAPictureStoresTheChosenFileUnchanged)
{
    const QByteArray red = media::picture("JPG", Qt::red, 30), blue = media::picture("JPG", Qt::blue, 50);
    const QString jpeg = file("chosen.JPG");
    ASSERT_TRUE(fx::writeFile(jpeg, blue));
    media::Tags t;
    t.pictures = {red};
    for (const char *name : {"a.mp3", "a.wma"}) {
        SCOPED_TRACE(name);
        const QString path = QByteArray(name).endsWith("mp3") ? writeMp3(name, 3, t) : writeWma(name, t);
        selectFile(path);
        dialogs.clear();
        dialogAnswer = {jpeg};
        w->cmdAddImage->click();
        // The dialog opens in the audio file's folder and takes .JPG and .jpeg too.
        ASSERT_EQ(dialogs.size(), 1);
        const QStringList parts = dialogs[0].split('|');
        EXPECT_EQ(parts[1], QFileInfo(path).absolutePath());
        EXPECT_TRUE(parts[2].contains("*.jpg") && parts[2].contains("*.JPG") && parts[2].contains("*.jpeg"));
        EXPECT_EQ(pictureHashes(path), (QStringList{hashOf(red), hashOf(blue)}));
        EXPECT_EQ(w->nImageCount, 2);
        EXPECT_EQ(thumbs(), "110000");
        EXPECT_EQ(thumbs(true), "000000");   // an empty New frame stays empty
    }

    // A New frame that shows pictures follows the file's.
    w->cmdCopyCover->click();
    ASSERT_EQ(thumbs(true), "110000");
    w->cmdAddImage->click();
    EXPECT_EQ(thumbs(true), "111000");

    // Cancelled: nothing added, the file is not read again.
    const QString path = w->selectedPath();
    const QByteArray before = fx::readFile(path);
    w->txtTitle[0]->setText("not read again");
    dialogAnswer.clear();
    w->cmdAddImage->click();
    EXPECT_EQ(fx::readFile(path), before);
    EXPECT_EQ(w->txtTitle[0]->text(), "not read again");
    EXPECT_EQ(messages, QStringList());
}

TEST_F(TagEditor, SixPicturesAreTheMostANoRowAddsNone)
{
    media::Tags t;
    for (int i = 0; i < 6; ++i)
        t.pictures << media::picture("JPG", QColor(i * 40, 0, 0), 16);
    const QString path = writeMp3("six.mp3", 3, t);
    queue({path});
    w->cmdAddImage->click();
    w->cmdClearImage->click();
    select(0);
    w->cmdAddImage->click();
    EXPECT_EQ(messages, (QStringList{"Add Image|No file selected", "Delete Image|No file selected",
                                     "Add Image|Maximum 6 Images"}));
    EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(TagEditor, DeleteRemovesTheSelectedPictureOfTheLastReadOnly)
{
    const QList<QByteArray> pics{media::picture("JPG", Qt::red, 20), media::picture("JPG", Qt::green, 20),
                                 media::picture("JPG", Qt::blue, 20)};
    media::Tags t;
    t.pictures = pics;
    const QString path = writeMp3("a.mp3", 4, t);
    selectFile(path);
    emit w->images[2]->clicked();
    w->cmdClearImage->click();
    EXPECT_EQ(pictureHashes(path), (QStringList{hashOf(pics[0]), hashOf(pics[2])}));
    EXPECT_EQ(w->nImageCount, 2);
    EXPECT_EQ(w->nSelectedImage, 1);

    // An empty thumbnail, or a file without pictures, deletes nothing.
    const QByteArray before = fx::readFile(path);
    emit w->images[4]->clicked();
    w->cmdClearImage->click();
    EXPECT_EQ(fx::readFile(path), before);
    media::Tags plain = media::sample();
    const QString bare = writeMp3("bare.mp3", 3, plain);
    selectFile(bare);
    const QByteArray bareBefore = fx::readFile(bare);
    w->cmdClearImage->click();
    EXPECT_EQ(fx::readFile(bare), bareBefore);
    EXPECT_EQ(messages, QStringList());
}

TEST_F(TagEditor, SaveCoverWritesAJpegNameAndAsksBeforeReplacing)
{
    media::Tags t;
    t.pictures = {media::picture("PNG", Qt::green, 36)};
    selectFile(writeMp3("a.mp3", 3, t));
    TestDir out;
    G.OutputFolder = out.path();
    const struct {
        QString answer;
        QString written;
    } cases[] = {
        {out.file("cover"), out.file("cover.jpg")},
        {out.file("second.JPG"), out.file("second.jpg")},
        {out.file("third.png"), out.file("third.png.jpg")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        dialogAnswer = {c.answer};
        w->cmdSaveImage->click();
        const QImage saved(c.written, "JPG");
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(saved.size(), QSize(36, 36));
        EXPECT_TRUE(near(saved.pixelColor(18, 18), Qt::green));
    }
    EXPECT_EQ(dialogs.first().split('|')[1], out.path());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 3);

    // An existing file is replaced only when the user says so.
    ASSERT_TRUE(fx::writeFile(out.file("cover.jpg"), "mine"));
    dialogAnswer = {out.file("cover.jpg")};
    answer = QMessageBox::No;
    w->cmdSaveImage->click();
    EXPECT_EQ(fx::readFile(out.file("cover.jpg")), "mine");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("already exists"));
    answer = QMessageBox::Yes;
    w->cmdSaveImage->click();
    EXPECT_FALSE(QImage(out.file("cover.jpg"), "JPG").isNull());

    // Cancelled: nothing. No cover: a message and no dialog.
    dialogAnswer.clear();
    w->cmdSaveImage->click();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 3);
    selectFile(writeMp3("bare.mp3", 3, media::sample()));
    messages.clear();
    dialogs.clear();
    w->cmdSaveImage->click();
    EXPECT_EQ(messages, QStringList{"Save Image|There is no cover to save"});
    EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(TagEditor, CopyingCoversKeepsThePicturesAsTheyAre)
{
    media::Tags t;
    t.pictures = {media::picture("PNG", Qt::red, 40), media::picture("JPG", Qt::blue, 64)};
    selectFile(writeMp3("a.mp3", 3, t));

    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(w->workFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(w->workFolder().startsWith(priv.path()));

    // Whatever the cover size: the copy is the picture, its kind and description with it.
    for (int size : {150, 0}) {
        SCOPED_TRACE(size);
        G.CoverPicSize = size;
        w->cmdCopyCover->click();
        EXPECT_EQ(thumbs(true), "110000");
        EXPECT_TRUE(near(colourOf(w->imgCover[1]), Qt::red));
        for (int n : {1, 2}) {
            EXPECT_EQ(fx::readFile(w->newPictureFile(n)), t.pictures[n - 1]);
            EXPECT_EQ(w->Images2[size_t(n)]->details().pictureType, 3);
            EXPECT_EQ(w->Images2[size_t(n)]->details().description, "cover");
        }
    }
    // A copy from a file without pictures empties the New frame and its files.
    selectFile(writeMp3("bare.mp3", 3, media::sample()));
    w->cmdCopyCover->click();
    EXPECT_EQ(thumbs(true), "000000");
    EXPECT_FALSE(w->imgCover[1]->filled());
    EXPECT_FALSE(QFileInfo::exists(w->newPictureFile(1)));

    // The folder goes with the window.
    const QString folder = w->workFolder();
    w.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(TagEditor, UpdateFileAfterCopyAllTakesNoPictureAway)
{
    // Eight pictures of several kinds and descriptions, one large: six show, all stay.
    auto apic = [](const QByteArray &mime, int type, const QByteArray &desc, const QByteArray &data) {
        return fx::frame(3, "APIC", QByteArray(1, '\0') + mime + '\0' + char(type) + desc + '\0' + data);
    };
    QList<QByteArray> pictures;
    QByteArray frames;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::gray, Qt::black};
    for (int i = 0; i < 8; ++i) {
        pictures << media::picture(i % 2 ? "PNG" : "JPG", colours[i], i == 0 ? 900 : 24);
        frames += apic(i % 2 ? "image/png" : "image/jpeg", i + 3, "picture " + QByteArray::number(i), pictures.last());
    }
    const QString path = file("eight.mp3");
    ASSERT_TRUE(fx::writeFile(path, fx::tag(3, fx::text(3, "TIT2", "Eight") + frames, 64) + fx::mpegFrames(12)));
    const QJsonObject before = media::mutagenView(path);
    ASSERT_EQ(before["pictures"].toArray().size(), 8);

    selectFile(path);
    w->cmdCopyAll->click();
    EXPECT_EQ(thumbs(true), "111111");
    w->cmdUpdate->click();
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(media::mutagenView(path)["pictures"], before["pictures"]);

    // Into another file: its own picture stays, the copies keep bytes, kind and
    // description; the front cover goes in front, where readers look first.
    const QString other = file("other.mp3");
    ASSERT_TRUE(fx::writeFile(other, fx::tag(3, apic("image/jpeg", 4, "own", pictures[7]), 64) + fx::mpegFrames(12)));
    selectFile(other);
    w->cmdUpdate->click();
    const QJsonArray after = media::mutagenView(other)["pictures"].toArray();
    ASSERT_EQ(after.size(), 7);
    EXPECT_EQ(after[1].toObject()["desc"].toString(), "own");
    for (int i = 0; i < 6; ++i) {
        const QJsonObject p = after[i ? i + 1 : 0].toObject();
        EXPECT_EQ(p["type"].toInt(), i + 3);
        EXPECT_EQ(p["desc"].toString(), QStringLiteral("picture %1").arg(i));
        EXPECT_EQ(p["sha1"].toString(), hashOf(pictures[i]));
    }
}

// The window's scratch folder has no room for the picture files the tag library
// writes: the pictures are shown all the same, taken from the tag in memory.
TEST_F(TagEditor, PicturesShowWhenTheScratchFolderIsFull)
{
    SmallDisk disk;
    platform::setPrivateFolder(disk.path());
    open();
    disk.leaveFree(0);
    media::Tags t;
    t.pictures = {media::picture("PNG", Qt::red, 40), media::picture("JPG", Qt::blue, 64)};
    const QString path = writeMp3("a.mp3", 3, t);
    {
        const auto limit = disk.limit();
        selectFile(path);
    }
    EXPECT_EQ(thumbs(), "110000");
    EXPECT_EQ(w->images[1]->bytes(), t.pictures[0]);
    EXPECT_EQ(w->images[2]->bytes(), t.pictures[1]);
    EXPECT_TRUE(near(colourOf(w->imgCover[0]), Qt::red));
    EXPECT_TRUE(QDir(w->workFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
