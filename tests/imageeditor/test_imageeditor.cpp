// The cover image editor: its openings, the selection and Crop, Resize, Undo, the
// image buttons, Open, Save and the clipboard.
#include "EditorFixture.h"
#include "common/SlowFiles.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

using namespace picturefixtures;

// Two windows are opened on one fixture. open() replaces only the window, so what the test puts
// into IE, G and the clipboard in between is what the second window starts from. The first window
// shows the untouched state, the second the state after a capture.
TEST_F(Editor, OpensEmptyFromTheMainWindowAndOnTheCaptureAfterAScreenCapture)
{
    open();
    EXPECT_EQ(ed->windowTitle(), "Album Cover Image Editor");
    EXPECT_FALSE(ed->PV->hasImage());
    EXPECT_FALSE(ed->Panel->isVisible());
    EXPECT_FALSE(ed->Shape1->isVisible());
    EXPECT_EQ(ed->txtWidth->text(), "150");
    EXPECT_EQ(ed->txtHeight->text(), "150");
    EXPECT_FALSE(ed->chkAspect->isChecked());
    EXPECT_EQ(ed->lblSize->text(), "");
    EXPECT_EQ(ed->lblBox->text(), "");
    EXPECT_EQ(ed->PV->JpgQuality, 100);
    EXPECT_EQ(IE.ResizeWidth, 150);
    QStringList menus;
    for (QAction *a : {ed->mnuOpen, ed->mnuSave, ed->mnuQuit, ed->mnuPaste, ed->mnuCopy})
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"Open", "Save", "Quit", "Paste from Clip Board", "Copy to Clip Board"}));
    QStringList captions;
    for (QLabel *l : ed->buttonCaptions)
        captions << l->text();
    // The order counts as well as the wording, because captions are picked by index elsewhere:
    // counted from 0, entry 10 is "Rotate 90", which the image button test clicks as
    // buttonCaptions[10].
    EXPECT_EQ(captions, (QStringList{"Auto Colour Enhance", "Auto Contrast", "Illusion", "Bevel Edges",
                                     "Resize  (pixels)", "Sharpen", "Brighten", "Darken", "Contrast", "Crop",
                                     "Rotate 90", "Rotate 180", "Rotate 270", "Mirror", "Text", "Undo"}));
    ed->mnuQuit_Click();
    EXPECT_FALSE(ed->isVisible());

    // After a capture: the clipboard's picture with the help panel; sizes typed before
    // are still there; the size display waits for the first Crop, Resize, Undo or Open.
    IE.ResizeWidth = 321;
    // The clipboard and the flag must both be set before open(), as the picture is expected to be
    // there as soon as the window is up, with no further call.
    const QImage capture = pattern(320, 240);
    QApplication::clipboard()->setImage(capture);
    G.flgEditCapture = -1;
    open();
    EXPECT_TRUE(samePixels(picture(), capture));
    EXPECT_TRUE(ed->Panel->isVisible());
    EXPECT_EQ(ed->txtWidth->text(), "321");
    EXPECT_EQ(ed->lblSize->text(), "");
    EXPECT_EQ(IEFields.PicWidth, 0);
    shot(ed.get(), "imageeditor-capture.png");
    QTest::mouseClick(ed->cmdPanelOK, Qt::LeftButton);
    EXPECT_FALSE(ed->Panel->isVisible());
}

// All three drags span the same corners, (10, 20) and (110, 70), so one set of expected values
// serves every row: 110 - 10 = 100 wide and 70 - 20 = 50 high. Each row opens a new window and
// picture, because after a crop to 100 x 50 the corner (110, 70) would lie outside the picture.
TEST_F(Editor, CropKeepsTheDraggedRectangleWhicheverWayTheDragWent)
{
    const QImage src = pattern(300, 200);
    const struct {
        const char *name;
        QPoint from, to;
    } drags[] = {
        {"down and right", {10, 20}, {110, 70}},
        {"up and left", {110, 70}, {10, 20}},
        {"up and right", {10, 70}, {110, 20}},
    };
    for (const auto &c : drags) {
        SCOPED_TRACE(c.name);
        open();
        openPicture(src);
        // Press, move and release are sent one by one instead of through drag(), so that the state
        // between them can be checked: the frame and the flag appear with the press, the size text
        // comes with the move, and the release clears the text and the flag but leaves the frame.
        QTest::mousePress(ed->PV, Qt::LeftButton, Qt::NoModifier, at(c.from));
        EXPECT_TRUE(ed->Shape1->isVisible());
        EXPECT_EQ(IEFields.flgDragging, 1);
        QTest::mouseMove(ed->PV, at(c.to));
        EXPECT_EQ(ed->lblBox->text(), "H 50 W 100");
        // Shape1 is placed in the control's coordinates, so the picture's own offset is added. Its
        // top left is the smaller x and the smaller y of the two corners, wherever the drag began.
        EXPECT_EQ(ed->Shape1->geometry(), QRect(ed->PV->pictureRect().topLeft() + QPoint(10, 20), QSize(100, 50)));
        QTest::mouseRelease(ed->PV, Qt::LeftButton, Qt::NoModifier, at(c.to));
        EXPECT_EQ(ed->lblBox->text(), "");
        EXPECT_EQ(IEFields.flgDragging, 0);
        EXPECT_TRUE(ed->Shape1->isVisible());
        ed->cmdCrop_Click();
        // The far corner is not part of the cut: copy(10, 20, 100, 50) takes columns 10 to 109 and
        // rows 20 to 69, so column 110 and row 70 are left out.
        EXPECT_TRUE(samePixels(picture(), src.copy(10, 20, 100, 50)));
        EXPECT_EQ(ed->lblSize->text(), "H 50 W 100");
        EXPECT_EQ(IEFields.CropWidth, 100);
        EXPECT_EQ(IEFields.CropHeight, 50);
        EXPECT_FALSE(ed->Shape1->isVisible());
        EXPECT_EQ(ed->PV->Align(), PictureViewer::Center);
        // Crop leaves the stored size alone.
        EXPECT_EQ(IEFields.PicWidth, 300);
        EXPECT_TRUE(messages.isEmpty());
    }
}

// There are two kinds of refusal, told apart by the said column. With no usable area the user gets
// a message; a span of 1 pixel in one direction counts as none, as in the second row, where 21 -
// 20 = 1 although the width is 100. With a corner outside the 300 x 200 picture, such as x = -5 or
// y = 230, Crop does nothing and says nothing.
TEST_F(Editor, CropRefusesWithoutASelectionOrWithACornerOutsideThePicture)
{
    const QImage src = pattern(300, 200);
    const struct {
        const char *name;
        std::function<void(Editor &)> select;
        QStringList said;
    } cases[] = {
        {"no drag", [](Editor &) {}, {"Crop|Select an area"}},
        {"one pixel high", [](Editor &e) { e.drag({10, 20}, {110, 21}); }, {"Crop|Select an area"}},
        {"a click", [](Editor &e) { e.drag({10, 20}, {10, 20}); }, {"Crop|Select an area"}},
        {"starting left of the picture", [](Editor &e) { e.drag({-5, 20}, {50, 70}); }, {}},
        {"ending below the picture", [](Editor &e) { e.drag({10, 150}, {50, 230}); }, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row from fresh fields, so that nothing an earlier row left in them can
        // decide this one.
        IEFields = ImageEditorFields();
        messages.clear();
        open();
        openPicture(src);
        // Opening has already written "H 200 W 300" here. Emptying the label means that a text
        // found after the click was written by Crop.
        ed->lblSize->clear();
        c.select(*this);
        ed->cmdCrop_Click();
        EXPECT_EQ(messages, c.said);
        EXPECT_TRUE(samePixels(picture(), src));
        // A refused crop must not leave an undo step, or the next Undo would seem to do nothing.
        EXPECT_EQ(ed->PV->undoSteps(), 0);
        // "Select an area" still refreshes the size display.
        EXPECT_EQ(ed->lblSize->text(), c.said.isEmpty() ? "" : "H 200 W 300");
    }
}

// Losing the focus hides only the frame on screen. The corners Crop works from are kept apart from
// the visibility of Shape1, so a hidden selection is still a selection.
TEST_F(Editor, TheSelectionHidesWhenAnotherControlTakesTheFocusAndASecondCropUsesItAgain)
{
    open();
    const QImage src = pattern(300, 200);
    openPicture(src);
    drag({10, 20}, {110, 70});
    ed->txtWidth->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(ed->Shape1->isVisible());
    // The selection values stay: Crop still cuts the same rectangle.
    ed->cmdCrop_Click();
    EXPECT_TRUE(samePixels(picture(), src.copy(10, 20, 100, 50)));
    // A second Crop without a new drag uses the old corners on the new picture:
    // (110, 70) lies outside the 100 x 50 picture, so nothing happens.
    ed->cmdCrop_Click();
    EXPECT_EQ(picture().size(), QSize(100, 50));
}

// With the proportions kept, the larger typed number becomes the picture's longer side and the
// other side follows. For 400 x 300 with 120 and 200 typed, the width is 200 and the height 200 *
// 300 / 400 = 150. For 8 x 5 with 4 and 2 typed, the height is 4 * 5 / 8 = 2.5, which rounds to
// the even 2. A field that yields no positive number counts as 100, while one too large for 16
// bits leaves the stored size as it was.
TEST_F(Editor, ResizeReadsTheTypedSizesAndKeepsTheProportionsWhenAsked)
{
    const struct {
        const char *name;
        QSize picture;
        QString width, height;
        bool aspect;
        QSize result;
        int16_t storedW, storedH;
    } cases[] = {
        {"typed sizes", {400, 300}, "120", "200", false, {120, 200}, 120, 200},
        {"empty fields give 100", {400, 300}, "", "", false, {100, 100}, 100, 100},
        {"aspect, wide picture", {400, 300}, "120", "200", true, {200, 150}, 120, 200},
        {"aspect, tall picture", {300, 400}, "120", "200", true, {150, 200}, 120, 200},
        {"aspect, square picture", {50, 50}, "80", "30", true, {80, 80}, 80, 30},
        {"aspect, a half to even", {8, 5}, "4", "2", true, {4, 2}, 4, 2},
        {"blanks, decimals and trailing text", {400, 300}, "  99.5px", "1e2", false, {100, 100}, 100, 100},
        {"negative and zero count as nothing", {400, 300}, "-40", "0", false, {100, 100}, 100, 100},
        {"past 16 bits keeps the previous size", {400, 300}, "99999", "abc", false, {150, 100}, 150, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The last row depends on this reset: 99999 does not fit, so the stored width stays, and
        // the expected 150 is the default. Without the reset it would be the 100 left by the row
        // before.
        IE = ImageEditorValues();
        open();
        openPicture(gradient(c.picture.width(), c.picture.height()));
        // The sizes are typed after the window is open, because opening fills the fields from IE.
        ed->txtWidth->setText(c.width);
        ed->txtHeight->setText(c.height);
        ed->chkAspect->setChecked(c.aspect);
        ed->cmdResize_Click();
        EXPECT_EQ(picture().size(), c.result);
        // What is stored is the size as read from the fields, not the size the picture ends up
        // with: the wide picture row stores 120 x 200 although the picture becomes 200 x 150.
        EXPECT_EQ(IE.ResizeWidth, c.storedW);
        EXPECT_EQ(IE.ResizeHeight, c.storedH);
        EXPECT_EQ(ed->lblSize->text(), QString("H %1 W %2").arg(c.result.height()).arg(c.result.width()));
        // Resize does update the stored picture size, unlike Crop, which leaves it at the size of
        // the opened picture.
        EXPECT_EQ(IEFields.PicWidth, c.result.width());
        EXPECT_EQ(IEFields.PicHeight, c.result.height());
    }
    // On an empty picture the proportions cannot be worked out: nothing but the display.
    open();
    ed->chkAspect->setChecked(true);
    ed->cmdResize_Click();
    EXPECT_FALSE(ed->PV->hasImage());
    EXPECT_EQ(ed->lblSize->text(), "H 0 W 0");
}

// Each button is checked against the same operation run directly on a separate PictureViewer that
// starts from the same picture. The rows share one window and are never reset, so each works on
// the result of the one before, and the 12 changes pile up for the undo check at the end.
TEST_F(Editor, ImageButtonsRunTheirOperationWithItsFixedValuesAndSwapTheirFaces)
{
    const QImage src = gradient(90, 60);
    const struct {
        // A pointer to member, so that the table can be built before any window exists; it is
        // applied to the open editor inside the loop.
        PictureButton *frmImageEditor::*button;
        std::function<void(PictureViewer &)> same;
    } cases[] = {
        {&frmImageEditor::cmdAutoEnhance, [](PictureViewer &p) { p.AutoColorEnhance(); }},
        {&frmImageEditor::cmdAutoContrast, [](PictureViewer &p) { p.AutoContrast(); }},
        {&frmImageEditor::cmdIllusion, [](PictureViewer &p) { p.Illusion(5); }},
        {&frmImageEditor::cmdBevel, [](PictureViewer &p) { p.InnerBevel(4, 15); }},
        {&frmImageEditor::cmdSharpen, [](PictureViewer &p) { p.Sharp(12); }},
        {&frmImageEditor::cmdLighten, [](PictureViewer &p) { p.Brightness(110, 0); }},
        {&frmImageEditor::cmdDarken, [](PictureViewer &p) { p.Brightness(90, 0); }},
        {&frmImageEditor::Image1, [](PictureViewer &p) { p.Contrast(115, 0); }},
        {&frmImageEditor::cmdRotate90, [](PictureViewer &p) { p.Rotate90(); }},
        {&frmImageEditor::cmdRotate180, [](PictureViewer &p) { p.Rotate180(); }},
        {&frmImageEditor::cmdRotate270, [](PictureViewer &p) { p.Rotate270(); }},
        {&frmImageEditor::cmdMirror, [](PictureViewer &p) { p.Flip(false); }},
    };
    open();
    openPicture(src);
    for (const auto &c : cases) {
        PictureButton *b = ed.get()->*c.button;
        SCOPED_TRACE(b->toolTip().toStdString());
        // A text that none of the operations would write, so finding it unchanged afterwards shows
        // that the label was not touched.
        ed->lblSize->setText("before");
        const QImage before = picture();
        QTest::mousePress(b, Qt::LeftButton);
        // The cache key tells whether the button holds this very image and not merely one that
        // looks alike. The down face must show between press and release, hence the two separate
        // mouse events.
        EXPECT_EQ(b->picture().cacheKey(), ed->btnDown.cacheKey());
        QTest::mouseRelease(b, Qt::LeftButton);
        EXPECT_EQ(b->picture().cacheKey(), ed->btnUp.cacheKey());
        PictureViewer reference;
        reference.setImage(before);
        c.same(reference);
        EXPECT_TRUE(samePixels(picture(), reference.image()));
        // Effects and turns leave the size display and the stored size alone.
        EXPECT_EQ(ed->lblSize->text(), "before");
        // This holds even after Rotate 90, when the picture itself is 60 wide: the stored width is
        // still the 90 it had when opened.
        EXPECT_EQ(IEFields.PicWidth, 90);
    }
    // The caption answers as its button does.
    const QImage before = picture();
    // By now the three turns add up to 90 + 180 + 270 = 540 degrees, which is a half turn, so the
    // picture is 90 x 60 again and this click makes it 60 x 90.
    QTest::mouseClick(ed->buttonCaptions[10], Qt::LeftButton);
    EXPECT_EQ(picture().size(), before.size().transposed());
    // Undo goes back one change at a time and refreshes the sizes.
    ed->cmdUndo_Click();
    EXPECT_TRUE(samePixels(picture(), before));
    EXPECT_EQ(IEFields.PicWidth, before.width());
    EXPECT_EQ(ed->lblSize->text(), QString("H %1 W %2").arg(before.height()).arg(before.width()));
    // The caption's turn was undone above, which leaves one step for each row of the table.
    // Getting back to src needs exactly one step for each operation and a history that still holds
    // the first of the 13 changes.
    for (size_t i = 0; i < std::size(cases); ++i)
        ed->cmdUndo_Click();
    EXPECT_TRUE(samePixels(picture(), src));
}

TEST_F(Editor, OpenTakesAnyPictureFileAndKeepsThePictureWhenTheFileIsNone)
{
    open();
    const QImage src = pattern(64, 48);
    openPicture(src);
    ASSERT_EQ(fileDialogs.size(), 1);
    // The fixture joins caption, folder and filter with "|", so the two bars in a row mean that
    // the dialog is given an empty start folder.
    EXPECT_EQ(fileDialogs[0],
              "Open||All Picture Types (*.bmp *.dib *.gif *.png *.jpg *.jpe *.jpeg *.tif *.tiff *.wmf *.emf);;"
              "Bitmaps (*.bmp;*.dib);;GIF Images (*.gif);;PNG Images (*.png);;JPEG Images (*.jpg;*jpe;*.jpeg);;"
              "TIFF Images(*.tif,*.tiff);;Metafiles (*.wmf;*emf)");
    EXPECT_EQ(ed->lblSize->text(), "H 48 W 64");
    EXPECT_EQ(IEFields.PicWidth, 64);
    // A damaged file (its reason shown) and a cancelled dialog: the picture stays,
    // the sizes are read again.
    QFile bad(dir.file("bad.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray("\x89PNG\r\n\x1a\n garbage", 18));
    bad.close();
    chosen = {dir.file("bad.png")};
    // Emptied so that the size found after the refused file must have been written again by this
    // Open. Setting PicWidth to 0 before the cancelled dialog below serves the same purpose for
    // the stored size.
    ed->lblSize->clear();
    clickOpen();
    EXPECT_TRUE(samePixels(picture(), src));
    EXPECT_EQ(ed->lblSize->text(), "H 48 W 64");
    EXPECT_EQ(messages, QStringList{"Open|This picture could not be read: it holds no picture this program can "
                                    "read.\n" + dir.file("bad.png") + "\n\nIt was not opened."});
    chosen.clear();
    IEFields.PicWidth = 0;
    clickOpen();
    EXPECT_TRUE(samePixels(picture(), src));
    EXPECT_EQ(IEFields.PicWidth, 64);
    // Neither the picture that opened nor the two attempts that failed count as a change that Undo
    // could take back.
    EXPECT_EQ(ed->PV->undoSteps(), 0);

    // A JPEG cut after its headers is refused with a message, not shown grey.
    const QString whole = dir.file("whole.jpg"), cut = dir.file("cut.jpg");
    ASSERT_TRUE(pattern(40, 30).save(whole, "JPG"));
    QByteArray jpeg = [&] { QFile f(whole); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }();
    // FF DA marks the start of a JPEG's scan. This check also stops the test if the file could not
    // be read, since the lambda then returns an empty array and there would be no position to cut
    // at.
    ASSERT_TRUE(jpeg.contains(QByteArray("\xFF\xDA", 2)));
    QFile cutFile(cut);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    // Keeps everything before the marker and 40 bytes from it on. The headers with the picture's
    // size are therefore whole, and only the pixel data breaks off.
    cutFile.write(jpeg.left(jpeg.indexOf(QByteArray("\xFF\xDA", 2)) + 40));
    cutFile.close();
    messages.clear();
    chosen = {cut};
    clickOpen();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Open|This picture is incomplete"));
    EXPECT_TRUE(samePixels(picture(), src));
    chosen = {whole};
    clickOpen();
    // The count is still the one message from the cut file. The uncut file it was made from opens
    // without any, so the refusal came from the cut and not from the format.
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(ed->lblSize->text(), "H 30 W 40");
}

// A picture whose read waits (as on a share that does not answer): Open returns
// and the window goes on; another picture opens in its place, and the window's
// end gives the read up.
TEST_F(Editor, APictureThatNeverOpensLeavesTheWindowAnswering)
{
    open();
    const QString waiting = dir.file("waiting.png");
    ASSERT_TRUE(pattern(20, 10).save(waiting, "PNG"));
    platform::Worker::holdWork(true);
    chosen = {waiting};
    // Called directly and not through clickOpen(), which waits for the read to end and would run
    // into its deadline while the work is held.
    ed->mnuOpen_Click();
    EXPECT_TRUE(ed->opening());
    ASSERT_TRUE(slowfiles::loopGoesOn(ed.get()));
    EXPECT_TRUE(ed->opening());
    EXPECT_FALSE(ed->PV->hasImage());
    // The hold has to go before openPicture(), because that call waits for its own read to finish.
    platform::Worker::holdWork(false);
    openPicture(pattern(40, 30));
    EXPECT_EQ(ed->lblSize->text(), "H 30 W 40");
    ASSERT_TRUE(slowfiles::workersEnded());
    platform::Worker::holdWork(true);
    chosen = {waiting};
    ed->mnuOpen_Click();
    EXPECT_TRUE(ed->opening());
    ed->close();
    // The window is destroyed while its read is still held, and the work is released only
    // afterwards. The read therefore goes on with no editor left, and must end without touching it
    // or showing a message.
    ed.reset();
    platform::Worker::holdWork(false);
    ASSERT_TRUE(slowfiles::workersEnded());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(", ").toStdString();
}

// What is not a file (a named pipe nobody writes, named like a JPEG; a device; a
// folder) is refused at once with its reason: the picture shown stays, and no
// worker is left waiting on it.
TEST_F(Editor, OpenRefusesWhatIsNotAFileAtOnce)
{
    open();
    openPicture(pattern(40, 30));
    const QString pipe = dir.file("pipe.jpg"), folder = dir.file("folder.jpg");
    ASSERT_TRUE(slowfiles::makePipe(pipe));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Counted after the ordinary picture has been read and before the first refusal, so each path
    // is measured against the threads that were there without it.
    const int before = slowfiles::workerThreads();
    for (const QString &path : {pipe, QStringLiteral("/dev/zero"), folder}) {
        SCOPED_TRACE(path.toStdString());
        messages.clear();
        chosen = {path};
        // This wait is part of the check: reading a pipe without a writer would block, and
        // /dev/zero has no end, so an attempt to read either would not finish within the deadline.
        clickOpen();
        EXPECT_EQ(messages, QStringList{"Open|This picture could not be read: it is not a file.\n" + path +
                                        "\n\nIt was not opened."});
        EXPECT_TRUE(samePixels(picture(), pattern(40, 30)));
        EXPECT_EQ(ed->lblSize->text(), "H 30 W 40");
        EXPECT_TRUE(slowfiles::workerThreadsBackTo(before)) << slowfiles::workerThreads() - before << " left";
    }
}

// A picture on a share that stops answering: closing the editor gives its read
// up, and the read's thread ends.
TEST_F(Editor, ClosingTheEditorEndsTheReadOfAStalledPicture)
{
    open();
    const QString path = dir.file("cover.jpg");
    ASSERT_TRUE(pattern(40, 30).save(path, "JPG"));
    // First the check for a cut JPEG is tried by itself, without a window, to show that this read
    // can be given up. The rest of the test then goes through the editor.
    EXPECT_TRUE(slowfiles::aStalledReadEndsWhenGivenUp([path] { frmImageEditor::JpegCutShort(path); }));
    const int before = slowfiles::workerThreads();
    // Declared after the thread count and in scope until the last check, so the thread has to end
    // while this object still exists.
    slowfiles::StalledReads stall;
    chosen = {path};
    ed->mnuOpen_Click();
    // Waits until the read really hangs. Closing earlier could give it up before it had started,
    // which would prove nothing about a stalled one.
    ASSERT_TRUE(slowfiles::aReadStalls());
    ed->close();
    ed.reset();
    EXPECT_TRUE(slowfiles::workerThreadsBackTo(before)) << slowfiles::workerThreads() - before << " left";
}

TEST_F(Editor, SaveWritesAJpegUnderTheChosenNameAndAsksBeforeReplacingOne)
{
    const struct {
        const char *name;
        QString chosen, written;
    } names[] = {
        {"a bitmap's name", "front.bmp", "front.jpg"},
        {"no extension", "front", "front.jpg"},
        {"a four-letter extension stays", "front.jpeg", "front.jpeg.jpg"},
        {"a .jpg name", "back.jpg", "back.jpg"},
    };
    open();
    openPicture(gradient(64, 48));
    for (const auto &c : names) {
        SCOPED_TRACE(c.name);
        chosen = {dir.file(c.chosen)};
        messages.clear();
        ed->mnuSave_Click();
        EXPECT_TRUE(messages.isEmpty());
        ASSERT_TRUE(QFileInfo::exists(dir.file(c.written)));
        EXPECT_EQ(QImage(dir.file(c.written)).size(), QSize(64, 48));
        EXPECT_EQ(fileDialogs.last(), "Save As||JPG(*.jpg)");
        // The first two rows both write front.jpg. If it stayed, the second save would ask about
        // replacing it and the check for no messages would fail.
        QFile::remove(dir.file(c.written));
    }
    // An existing file: No keeps it, Yes replaces it.
    const QByteArray mark("old");
    const QString front = dir.file("front.jpg");
    QFile(front).remove();
    QFile f(front);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(mark);
    f.close();
    chosen = {front};
    messages.clear();
    answer = QMessageBox::No;
    ed->mnuSave_Click();
    EXPECT_EQ(messages, QStringList{"Save|File already exists, overwrite?"});
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), mark);
    f.close();
    answer = QMessageBox::Yes;
    ed->mnuSave_Click();
    // The old content was three letters that do not decode as a picture, so a size of 64 x 48 can
    // come only from the new file.
    EXPECT_EQ(QImage(front).size(), QSize(64, 48));
    // Cancelled: nothing. A folder that is a file: a message, for root too.
    chosen.clear();
    messages.clear();
    ed->mnuSave_Click();
    EXPECT_TRUE(messages.isEmpty());
    // front.jpg, just saved above, is a regular file, so no path can lead through it. Missing
    // permissions would not do here, as they do not stop root.
    chosen = {dir.file("front.jpg/inside")};
    ed->mnuSave_Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Save|The picture could not be saved as ")) << messages[0].toStdString();
}

TEST_F(Editor, ClipboardCopyFillsTheMainWindowsHolderAndPasteTakesAPicture)
{
    open();
    const QImage src = pattern(40, 30);
    openPicture(src);
    ed->mnuCopy_Click();
    EXPECT_TRUE(samePixels(imgCopy, src));
    EXPECT_EQ(G.flgPictureCopied, 1);
    EXPECT_TRUE(samePixels(QApplication::clipboard()->image(), src));
    // Copy with no picture: the clipboard is emptied and the holder with it.
    open();
    // The holder belongs to the fixture and not to the window, so it still has the first window's
    // picture at this point. Finding it null shows that Copy overwrote it instead of returning
    // early.
    ed->mnuCopy_Click();
    EXPECT_TRUE(imgCopy.isNull());
    EXPECT_EQ(G.flgPictureCopied, 1);
    // Paste: the clipboard's picture, with no size display.
    QApplication::clipboard()->setImage(src);
    ed->mnuPaste_Click();
    EXPECT_TRUE(samePixels(picture(), src));
    // As after a capture, a pasted picture leaves the label of the new window empty; only the
    // openings through the file dialog fill it.
    EXPECT_EQ(ed->lblSize->text(), "");
}

// Pictures for a look ($WAVELORN_SHOTS): a picture with a selection, and the help panel.
TEST_F(Editor, LooksFinished)
{
    // Without the variable shot() returns at once and no picture is saved, but the checks on the
    // label and the frame still run.
    open(QSize(760, 520));
    openPicture(gradient(420, 300));
    QTest::mousePress(ed->PV, Qt::LeftButton, Qt::NoModifier, at({60, 40}));
    QTest::mouseMove(ed->PV, at({300, 240}));
    // Taken before the release, while the frame and its size text are both on screen: 300 - 60 =
    // 240 wide and 240 - 40 = 200 high. The release empties the text.
    shot(ed.get(), "imageeditor-selection.png");
    QTest::mouseRelease(ed->PV, Qt::LeftButton, Qt::NoModifier, at({300, 240}));
    EXPECT_EQ(ed->lblBox->text(), "");
    ed->Panel->show();
    shot(ed.get(), "imageeditor-help.png");
    // Showing the help panel does not take the selection away, in contrast to moving the focus to
    // another control.
    EXPECT_TRUE(ed->Shape1->isVisible());
}
