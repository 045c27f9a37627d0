// Attached pictures: which frames are listed, stepping and removing, the picture-type
// rules, and what a save writes back into each frame.
#include "AdvTagsFixture.h"
#include "common/MediaFixtures.h"
#include "tags/APicDecoder.h"
#include "tags/MultiFrameData.h"
#include "tags/clsID3.h"
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

namespace {

// The smallest GIF: Qt reads it but writes no GIF.
const QByteArray kGif = fx::bytes({0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF,
                                   0xFF, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B});

// The picture frames of a file as the tag library reads them.
QList<QByteArray> frames(const QString &path)
{
    clsID3 t;
    t.setFileName(path);
    return t.AttachedPictures()->items();
}

} // namespace

struct Pictures : AdvTags {
    QByteArray jpeg = media::picture("JPG", Qt::darkCyan, 30, 20);
    QByteArray icon = media::picture("PNG", Qt::darkCyan, 32);
    QByteArray png40 = media::picture("PNG", Qt::darkCyan, 40);
    QString path;

    // Six frames: three decode (1, 5, 6), three stay as they are (a link, bytes that
    // are no picture, described or not).
    void SetUp() override
    {
        AdvTags::SetUp();
        path = file("pics.mp3", adv::mp3(3, adv::picFrame(3, "image/jpeg", 3, jpeg)
                                                + adv::picFrame(3, "-->", 3, "http://example/cover.jpg")
                                                + adv::picFrame(3, "image/png", 4, "no picture either", "back")
                                                + adv::picFrame(3, "image/png", 5, "not a picture at all")
                                                + adv::picFrame(3, "image/png", 1, icon)
                                                + adv::picFrame(3, "image/png", 1, png40)));
        open(music.path());
    }
};

TEST_F(Pictures, OnlyDecodableFramesAreListedAndTheFirstIsShown)
{
    EXPECT_EQ(w->ArtData, QList<QByteArray>({jpeg, icon, png40}));
    EXPECT_EQ(w->ArtFrameIndexes, QList<int>({1, 5, 6}));
    EXPECT_EQ(w->ArtPictureTypes, QList<int>({3, 1, 2}));   // type 1 only for a 32 x 32 PNG
    EXPECT_EQ(w->ArtMimeTypes, QStringList({"image/jpeg", "image/png", "image/png"}));
    EXPECT_EQ(w->ArtFrames->Count(), 6);
    EXPECT_EQ(w->countArt->text(), QStringLiteral("1/3"));
    EXPECT_EQ(frmMain::buttonKey(w->prevArt), QStringLiteral("previ"));
    EXPECT_EQ(frmMain::buttonKey(w->nextArt), QStringLiteral("next"));
    EXPECT_EQ(frmMain::buttonKey(w->delArt), QStringLiteral("del"));
    EXPECT_FALSE(w->imgArt->isHidden());
    EXPECT_TRUE(w->lblBrowse->isHidden());
    EXPECT_EQ(w->imgArt->toolTip(), QStringLiteral("Click here to browse... (this will change the current image)"));
    EXPECT_EQ(w->cmbImageType->currentText(), QStringLiteral("JPEG"));
    EXPECT_EQ(w->cmbPictureType->currentText(), QStringLiteral("Front Cover"));
    EXPECT_EQ(w->imgArt->width(), w->picArt->contentsRect().width());   // 30 x 20 fits the box's width
    EXPECT_LT(w->imgArt->height(), w->imgArt->width());

    // Stepping: "next" on 1 and 2, "add" on 3, then the add slot's empty box.
    w->ShowNextValue(w->Art);
    EXPECT_EQ(w->cmbPictureType->currentIndex(), 1);
    EXPECT_EQ(frmMain::buttonKey(w->nextArt), QStringLiteral("next"));
    w->ShowNextValue(w->Art);
    EXPECT_EQ(frmMain::buttonKey(w->nextArt), QStringLiteral("add"));
    EXPECT_EQ(w->ArtPictureTypes, QList<int>({3, 1, 2}));   // showing a picture changes none of its entries
    w->ShowNextValue(w->Art);
    EXPECT_EQ(w->countArt->text(), QStringLiteral("3/3"));
    EXPECT_TRUE(w->Art.add);
    EXPECT_TRUE(w->imgArt->isHidden());
    EXPECT_FALSE(w->lblBrowse->isHidden());
    EXPECT_FALSE(w->cmbImageType->isEnabled());
    EXPECT_EQ(frmMain::buttonKey(w->nextArt), QStringLiteral("addi"));
    w->ShowNextValue(w->Art);   // the empty box: nothing
    EXPECT_EQ(w->countArt->text(), QStringLiteral("3/3"));
}

TEST_F(Pictures, AFileWithoutPicturesShowsTheEmptyBox)
{
    file("none.mp3", adv::mp3(3, fx::text(3, "TIT2", "Bare")));
    w->LoadFolder(music.path());
    settle();
    click("none.mp3");
    EXPECT_EQ(w->countArt->text(), QStringLiteral("0/0"));
    EXPECT_TRUE(w->imgArt->isHidden());
    EXPECT_FALSE(w->lblBrowse->isHidden());
    EXPECT_FALSE(w->cmbImageType->isEnabled());
    EXPECT_FALSE(w->cmbPictureType->isEnabled());
    EXPECT_EQ(w->cmbImageType->currentText(), QStringLiteral("JPEG"));
    EXPECT_EQ(w->cmbPictureType->currentIndex(), 0);
    EXPECT_EQ(frmMain::buttonKey(w->nextArt), QStringLiteral("addi"));
    EXPECT_EQ(frmMain::buttonKey(w->delArt), QStringLiteral("deli"));
    EXPECT_EQ(w->picArt->toolTip(), QString());
    EXPECT_EQ(w->picArt->palette().color(QPalette::Window), QColor(171, 171, 171));
    w->ShowNextValue(w->Art);
    EXPECT_EQ(w->Art.index, 0);
}

TEST_F(Pictures, RemovingTheSecondOfThreeMovesTheThirdUp)
{
    w->ShowNextValue(w->Art);
    w->DeleteCurrentValue(w->Art);
    EXPECT_EQ(w->ArtData, QList<QByteArray>({jpeg, png40}));
    EXPECT_EQ(w->ArtFrameIndexes, QList<int>({1, 5}));
    EXPECT_EQ(w->ArtFrames->Count(), 5);
    EXPECT_EQ(w->countArt->text(), QStringLiteral("2/2"));
    EXPECT_EQ(frmMain::buttonKey(w->nextArt), QStringLiteral("add"));
    w->Command2_Click();
    settle();
    const QList<QByteArray> saved = frames(path);
    ASSERT_EQ(saved.size(), 5);
    EXPECT_TRUE(saved[4].endsWith(png40));
}

TEST_F(Pictures, TheFileIconTypeIsOnlyForA32By32Png)
{
    w->ShowNextValue(w->Art);   // the 32 x 32 PNG of type 1
    ASSERT_EQ(w->cmbPictureType->currentIndex(), 1);
    w->cmbImageType->setCurrentIndex(2);   // JPEG chosen
    w->cmbImageType_Click();
    EXPECT_EQ(w->ArtMimeTypes[1], QStringLiteral("image/jpeg"));
    EXPECT_EQ(w->ArtPictureTypes[1], 2);
    EXPECT_EQ(w->cmbPictureType->currentIndex(), 2);
    w->cmbImageType->setCurrentIndex(3);   // back to PNG: the icon type may be chosen again
    w->cmbImageType_Click();
    w->cmbPictureType->setCurrentIndex(1);
    w->cmbPictureType_Click();
    EXPECT_EQ(w->ArtPictureTypes[1], 1);

    w->ShowNextValue(w->Art);   // 40 x 40: the icon type turns into "Other File Icon"
    w->cmbPictureType->setCurrentIndex(1);
    w->cmbPictureType_Click();
    EXPECT_EQ(w->ArtPictureTypes[2], 2);
    EXPECT_EQ(w->cmbPictureType->currentIndex(), 2);
    w->cmbPictureType->setCurrentIndex(18);
    w->cmbPictureType_Click();
    EXPECT_EQ(w->ArtPictureTypes[2], 18);
    EXPECT_EQ(frmMain::PictureTypeNames().size(), 21);
}

TEST_F(Pictures, TheImageTypeListFollowsTheRevision)
{
    file("v22.mp3", adv::mp3(2, adv::picFrame(2, "PNG", 3, icon)));
    w->LoadFolder(music.path());
    settle();
    click("v22.mp3");
    EXPECT_EQ(w->cmbImageType->count(), 2);
    EXPECT_EQ(w->cmbImageType->itemText(0), QStringLiteral("JPEG"));
    EXPECT_EQ(w->cmbImageType->currentText(), QStringLiteral("PNG"));
    EXPECT_EQ(w->ArtMimeTypes, QStringList{"PNG"});
    click("pics.mp3");
    EXPECT_EQ(w->cmbImageType->count(), 4);
    EXPECT_EQ(w->cmbImageType->itemText(0), QStringLiteral("BMP"));
    EXPECT_EQ(w->cmbImageType->itemText(1), QStringLiteral("GIF"));
}

// A save keeps the frames it could not read at their places and each picture's bytes
// when its type did not change; a changed type is encoded, to PNG where no encoder
// writes the chosen type (GIF).
TEST_F(Pictures, SavingWritesEachPictureInItsChosenType)
{
    // Nothing changed: every frame stays, the 40 x 40 "icon" too (read as "Other File Icon").
    QList<QByteArray> before = frames(path);
    w->Command2_Click();
    settle();
    EXPECT_EQ(frames(path), before);

    w->ShowNextValue(w->Art);
    w->ShowNextValue(w->Art);   // the 40 x 40 PNG becomes a JPEG
    w->cmbImageType->setCurrentIndex(2);
    w->cmbImageType_Click();
    w->ShowPreviousValue(w->Art, false);
    w->ShowPreviousValue(w->Art, false);   // the JPEG is asked to be a GIF
    w->cmbImageType->setCurrentIndex(1);
    w->cmbImageType_Click();
    w->Command2_Click();
    settle();
    const QList<QByteArray> after = frames(path);
    ASSERT_EQ(after.size(), 6);
    for (int i : {1, 2, 3, 4})
        EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_TRUE(after[0].startsWith(QByteArray("image/png\0\3\0\x89PNG", 16)));
    EXPECT_TRUE(after[5].startsWith(QByteArray("image/jpeg\0\2\0\xFF\xD8", 15)));
    EXPECT_EQ(w->ArtMimeTypes, QStringList({"image/png", "image/png", "image/jpeg"}));   // read back

    // Added in the add slot, a GIF that stays GIF keeps its bytes.
    for (int i = 0; i < 3; ++i)
        w->ShowNextValue(w->Art);
    ASSERT_TRUE(w->Art.add);
    w->cmbPictureType->setCurrentIndex(3);
    w->SetCurrentPicture(QStringLiteral("image/gif"), QImage::fromData(kGif), kGif);
    EXPECT_EQ(w->countArt->text(), QStringLiteral("4/4"));
    EXPECT_EQ(w->ArtFrameIndexes.last(), 7);
    w->Command2_Click();
    settle();
    const QList<QByteArray> gif = frames(path);
    ASSERT_EQ(gif.size(), 7);
    EXPECT_EQ(gif[6], QByteArray("image/gif\0\3\0", 12) + kGif);
}

// A described picture is shown like any other; its description stays with it.
TEST_F(Pictures, DescribedPicturesAreShownAndKeepTheirDescription)
{
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : QString::fromUtf8("Rückseite")) utf16 += QByteArray(1, char(c.unicode() & 0xFF)) + char(c.unicode() >> 8);
    const QByteArray body = QByteArray(1, 1) + "image/jpeg" + '\0' + char(4) + utf16 + QByteArray(2, '\0') + jpeg;
    const QString described = file("described.mp3", adv::mp3(3, fx::frame(3, "APIC", body)));
    w->LoadFolder(music.path());
    settle();
    click("described.mp3");
    EXPECT_EQ(w->countArt->text(), QStringLiteral("1/1"));
    EXPECT_EQ(w->ArtData, QList<QByteArray>{jpeg});
    EXPECT_EQ(w->cmbPictureType->currentText(), QStringLiteral("Back Cover"));

    w->Command2_Click();   // unchanged: the frame as it was

    settle();
    EXPECT_TRUE(fx::readFile(described).contains(QByteArray("APIC") + fx::be32(quint32(body.size())) + QByteArray(2, '\0') + body));

    w->cmbPictureType->setCurrentIndex(3);   // now a front cover, still "Rückseite"
    w->cmbPictureType_Click();
    w->Command2_Click();
    settle();
    const QJsonObject view = media::mutagenView(described);
    const QJsonArray pictures = view["pictures"].toArray();
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0].toObject()["desc"].toString(), QString::fromUtf8("Rückseite"));
    EXPECT_EQ(pictures[0].toObject()["type"].toInt(), 3);
    EXPECT_EQ(pictures[0].toObject()["sha1"].toString(), QString::fromLatin1(fx::sha1(jpeg)));
}
