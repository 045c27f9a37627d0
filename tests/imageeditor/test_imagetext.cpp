// Text on pictures: the "Add Text" dialog and its settings, the drawing and the
// placement that follows the mouse.
#include "EditorFixture.h"
#include "imageeditor/frmImageText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTextEdit>

using namespace picturefixtures;

namespace {

// What the editor draws for the settings in IE at picture pixel (x, y), on a copy.
QImage drawnAt(const QImage &picture, int x, int y)
{
    PictureViewer pv;
    pv.setImage(picture);
    pv.TextColor = IE.ImageTextColour.value_or(0);
    pv.TextFont = IE.ImageTextFont;
    pv.TextSize = IE.ImageTextSize;
    pv.TextBold = IE.ImageTextBold == 1;
    switch (IE.ImageTextStyle) {
    case 0: pv.DrawText(int16_t(x), int16_t(y), IE.ImageText); break;
    case 1: pv.DrawShadowText(x, y, IE.ImageText, IE.ImageShadowColour.value_or(0)); break;
    default: pv.DrawWaterMarkText(x, y, IE.ImageText); break;
    }
    return pv.image();
}

// A script step: types the text into the dialog and presses Done.
std::function<int(QDialog *)> typeAndDone(const QString &text)
{
    return [text](QDialog *d) {
        auto *t = qobject_cast<frmImageText *>(d);
        if (!t)
            return int(QDialog::Rejected);
        t->RT->setPlainText(text);
        t->cmdDone_Click();
        return int(QDialog::Accepted);
    };
}

} // namespace

TEST_F(Editor, TheTextDialogStartsWithItsDefaultsAndEveryChoiceStandsAtOnce)
{
    frmImageText first;
    EXPECT_EQ(first.windowTitle(), "Add Text");
    EXPECT_EQ(first.RT->toPlainText(), "");
    // "Arial", or the family put in its place where Arial is not installed.
    EXPECT_EQ(first.cboFontName->currentText(), frmImageText::defaultFamily());
    EXPECT_EQ(IE.ImageTextFont, frmImageText::defaultFamily());
    EXPECT_EQ(first.CboFontSize->currentText(), "28");
    EXPECT_EQ(IE.ImageTextSize, 28);
    EXPECT_FALSE(first.chkBold->isChecked());
    EXPECT_EQ(first.cboTextStyle->currentText(), "Standard Text");
    EXPECT_EQ(first.lblColour->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_FALSE(IE.ImageTextColour.has_value());
    QStringList sizes;
    for (int i = 0; i < first.CboFontSize->count(); ++i)
        sizes << first.CboFontSize->itemText(i);
    EXPECT_EQ(sizes, frmImageText::sizeList());
    shot(&first, "imagetext.png");

    // Choices go into the settings at once, even when the dialog is then closed by its box.
    first.CboFontSize->setCurrentText("36");
    first.chkBold->setChecked(true);
    first.cboTextStyle->setCurrentIndex(2);
    first.RT->setPlainText("not kept");
    colours = {QColor(10, 20, 30)};
    first.Command2_Click();
    first.close();
    EXPECT_EQ(IE.ImageTextSize, 36);
    EXPECT_EQ(IE.ImageTextBold, 1);
    EXPECT_EQ(IE.ImageTextStyle, 2);
    EXPECT_EQ(IE.ImageTextColour, std::optional<int32_t>(10 | 20 << 8 | 30 << 16));
    EXPECT_EQ(IE.ImageText, "");
    EXPECT_EQ(first.RT->currentCharFormat().foreground().color(), QColor(10, 20, 30));

    // The next opening shows them; a cancelled colour dialog changes nothing.
    IE.ImageText = "Kept";
    frmImageText second;
    EXPECT_EQ(second.RT->toPlainText(), "Kept");
    EXPECT_EQ(second.CboFontSize->currentText(), "36");
    EXPECT_TRUE(second.chkBold->isChecked());
    EXPECT_EQ(second.cboTextStyle->currentIndex(), 2);
    colours = {QColor(), QColor()};
    second.Command2_Click();
    second.cmdShadowColour_Click();
    EXPECT_EQ(IE.ImageTextColour, std::optional<int32_t>(10 | 20 << 8 | 30 << 16));
    EXPECT_FALSE(IE.ImageShadowColour.has_value());
    colours = {QColor(0, 0, 255)};
    second.cmdShadowColour_Click();
    EXPECT_EQ(IE.ImageShadowColour, std::optional<int32_t>(0xFF0000));
    EXPECT_EQ(second.lblColour->palette().color(QPalette::Window), QColor(0, 0, 255));
    // A font the list lacks cannot be shown and stays as it was.
    IE.ImageTextFont = "No Such Font 12345";
    frmImageText third;
    EXPECT_EQ(IE.ImageTextFont, "No Such Font 12345");
    EXPECT_EQ(third.cboFontName->currentIndex(), -1);
}

TEST_F(Editor, TheTextButtonDrawsAtTheCornerAndTheTextFollowsTheMouseUntilAClick)
{
    // The example of the text origin: a 600 x 400 picture area, a 200 x 100 picture;
    // a click at 4500, 3000 twips puts the text at picture pixel (100, 50).
    open(QSize(600, 400));
    const QImage white = solid(200, 100, Qt::white);
    openPicture(white);
    modal = {typeAndDone("Hi")};
    ed->cmdText_Click();
    EXPECT_EQ(IE.ImageText, "Hi");
    EXPECT_EQ(ed->PV->TextFont, frmImageText::defaultFamily());
    EXPECT_EQ(ed->PV->TextSize, 28);
    EXPECT_FALSE(ed->PV->TextBold);
    EXPECT_EQ(ed->PV->TextColor, 0);
    EXPECT_EQ(IEFields.flgPlaceText, 1);
    EXPECT_TRUE(samePixels(picture(), drawnAt(white, 1, 1)));

    for (QPoint p : {QPoint(250, 180), QPoint(320, 230), QPoint(280, 190)}) {
        QTest::mouseMove(ed->PV, p);
        EXPECT_TRUE(samePixels(picture(), drawnAt(white, p.x() - 200, p.y() - 150)));
    }
    EXPECT_FALSE(ed->Shape1->isVisible());
    QTest::mouseClick(ed->PV, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    EXPECT_EQ(IEFields.flgPlaceText, 0);
    EXPECT_TRUE(samePixels(picture(), drawnAt(white, 100, 50)));
    EXPECT_FALSE(ed->Shape1->isVisible());   // the placing click starts no selection
    // Moving on changes nothing; one Undo takes the text away.
    QTest::mouseMove(ed->PV, QPoint(100, 100));
    EXPECT_TRUE(samePixels(picture(), drawnAt(white, 100, 50)));
    ed->cmdUndo_Click();
    EXPECT_TRUE(samePixels(picture(), white));
    // The next mouse-down selects again.
    QTest::mousePress(ed->PV, Qt::LeftButton, Qt::NoModifier, QPoint(250, 160));
    EXPECT_TRUE(ed->Shape1->isVisible());
}

TEST_F(Editor, AfterACaptureTheTextLandsAtThePointerAndAnOldPlacementEnds)
{
    // The stored size is from an earlier opening; the placement uses the pasted picture's.
    IEFields.PicWidth = 40;
    IEFields.PicHeight = 30;
    IEFields.flgPlaceText = 1;   // left from that opening
    const QImage capture = gradient(200, 100);
    QApplication::clipboard()->setImage(capture);
    G.flgEditCapture = -1;
    open(QSize(600, 400));
    EXPECT_EQ(IEFields.flgPlaceText, 0);
    QTest::mousePress(ed->PV, Qt::LeftButton, Qt::NoModifier, QPoint(250, 170));
    EXPECT_TRUE(samePixels(picture(), capture));   // a selection, not a text
    QTest::mouseRelease(ed->PV, Qt::LeftButton, Qt::NoModifier, QPoint(250, 170));

    const struct {
        int style;
        QString text;
    } styles[] = {{0, "Standard"}, {1, "Shadow"}, {2, "Water"}};
    for (const auto &c : styles) {
        SCOPED_TRACE(c.style);
        IE.ImageTextStyle = int16_t(c.style);
        IE.ImageShadowColour = 0x00FF00;
        modal = {[&](QDialog *d) {
            auto *t = static_cast<frmImageText *>(d);
            t->RT->setPlainText(c.text);
            t->cmdDone_Click();
            return int(QDialog::Accepted);
        }};
        ed->cmdText_Click();
        QTest::mouseMove(ed->PV, QPoint(260, 160));
        QTest::mouseClick(ed->PV, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
        EXPECT_TRUE(samePixels(picture(), drawnAt(capture, 100, 50)));
        ed->cmdUndo_Click();
        EXPECT_TRUE(samePixels(picture(), capture));
    }
}

TEST_F(Editor, AnotherChangeDuringThePlacementEndsItInsteadOfBeingTakenBack)
{
    open(QSize(600, 400));
    const QImage src = gradient(200, 100);
    openPicture(src);
    modal = {typeAndDone("Text")};
    ed->cmdText_Click();
    const QImage withText = picture();
    ed->cmdRotate180_Click();
    const QImage turned = picture();
    QTest::mouseMove(ed->PV, QPoint(300, 200));
    EXPECT_TRUE(samePixels(picture(), turned));
    EXPECT_EQ(IEFields.flgPlaceText, 0);
    ed->cmdUndo_Click();
    EXPECT_TRUE(samePixels(picture(), withText));
    // The dialog closed by its box: the previous text is drawn all the same.
    modal = {[](QDialog *) { return int(QDialog::Rejected); }};
    ed->cmdText_Click();
    EXPECT_EQ(IEFields.flgPlaceText, 1);
    EXPECT_TRUE(samePixels(picture(), drawnAt(withText, 1, 1)));
}
