/*
 * Runs the cover image editor window: a PictureViewer shows and changes the picture, and a side
 * panel holds the buttons that drive it. Mouse events from the viewer either stretch a selection,
 * which Crop later cuts out, or move a freshly drawn text, depending on IEFields.flgPlaceText.
 * Moving the text means undoing the last drawing and repeating it elsewhere; the viewer's revision
 * number tells whether that last change is still the text. Opening a file decodes it on a worker
 * and hands the outcome to opened(). IEFields is global, so the constructor resets the flags that
 * must not outlast a window.
 */
#include "imageeditor/frmImageEditor.h"
#include "core/Globals.h"
#include "imageeditor/ImageEditorLook.h"
#include "imageeditor/ImageEditorValues.h"
#include "imageeditor/frmImageText.h"
#include "pictureviewer/PictureViewer.h"
#include "platform/Dialogs.h"
#include "platform/FileRead.h"
#include "platform/Paths.h"
#include "platform/Twips.h"
#include "widgets/PictureButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <unistd.h>

namespace {

constexpr int PanelWidth = 2355 / platform::TwipsPerPixel;   // the button panel
constexpr int RowStep = 22;                                   // one image button and caption

// The dotted light-grey selection rectangle; it lets the mouse through to the picture.
class SelectionShape : public QWidget {
public:
    explicit SelectionShape(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QPen pen(QColor(192, 192, 192), 1, Qt::DotLine);
        p.setPen(pen);
        // With a one-pixel pen the drawn outline is one pixel wider and higher than its rectangle,
        // so a 50 x 40 shape draws 49 x 39 and its right and bottom edges stay visible.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// The number a text starts with, as the program has always read typed numbers:
// blanks skipped, a sign, digits with one decimal point and an exponent; 0 for none.
double leadingValue(const QString &text)
{
    // Text after the number is ignored: "150px" gives 150, " 1e3" gives 1000, ".5" gives 0.5 and
    // "abc" gives 0. The pattern is static so that it is built once.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

// Nearest whole number, a half to the even neighbour.
double roundEven(double v) { return std::nearbyint(v); }

// The value is limited before the cast, because casting a double outside the target's range is
// undefined: 40000 gives 32767.
int16_t toInt16(double v)
{
    return int16_t(std::clamp(roundEven(v), double(std::numeric_limits<int16_t>::min()),
                              double(std::numeric_limits<int16_t>::max())));
}

// A typed size for Resize: a value outside 16 bits keeps the previous one; below 1
// counts as nothing typed, which gives 100.
int16_t typedSize(const QString &text, int16_t previous)
{
    // With 150 before, "70000" stays 150, while "0.5" rounds to 0 and "-5" is below 1, so both
    // give 100.
    const double v = roundEven(leadingValue(text));
    int16_t size = previous;
    if (v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max())
        size = int16_t(v);
    return size < 1 ? int16_t(100) : size;
}

QString sizeText(int height, int width)
{
    return QStringLiteral("H %1 W %2").arg(height).arg(width);
}

} // namespace

QString frmImageEditor::openFilter()
{
    return QStringLiteral("All Picture Types|*.bmp;*.dib;") + QStringLiteral("*.gif;*.png;*.jpg;*.jpe;*.jpeg;") +
           QStringLiteral("*.tif;*.tiff;*.wmf;*.emf|") + QStringLiteral("Bitmaps (*.bmp;*.dib)|*.bmp;*.dib|") +
           QStringLiteral("GIF Images (*.gif)|*.gif|") + QStringLiteral("PNG Images (*.png)|*.png|") +
           QStringLiteral("JPEG Images (*.jpg;*jpe;*.jpeg)|*.jpg;*.jpe;*.jpeg|") +
           QStringLiteral("TIFF Images(*.tif,*.tiff)|*.tif;*.tiff|") +
           QStringLiteral("Metafiles (*.wmf;*emf)|*.wmf;*emf|");
}

// Builds the controls, restores the last typed sizes and, after a capture, pastes the picture.
// imgCopy may be null; otherwise mnuCopy_Click writes through the kept pointer, so the image must
// outlive the window.
frmImageEditor::frmImageEditor(QImage *imgCopy, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_imgCopy(imgCopy)
{
    setWindowTitle(tr("Album Cover Image Editor"));
    setObjectName(QStringLiteral("frmImageEditor"));
    // The window opens maximised, so this size applies once the user restores it.
    resize(10800 / platform::TwipsPerPixel, 8490 / platform::TwipsPerPixel);

    menuBar = new QMenuBar(this);
    mnuFile = menuBar->addMenu(tr("File"));
    mnuOpen = mnuFile->addAction(tr("Open"), this, &frmImageEditor::mnuOpen_Click);
    mnuSave = mnuFile->addAction(tr("Save"), this, &frmImageEditor::mnuSave_Click);
    mnuQuit = mnuFile->addAction(tr("Quit"), this, &frmImageEditor::mnuQuit_Click);
    mnuClipboard = menuBar->addMenu(tr("Clip Board"));
    mnuPaste = mnuClipboard->addAction(tr("Paste from Clip Board"), this, &frmImageEditor::mnuPaste_Click);
    mnuCopy = mnuClipboard->addAction(tr("Copy to Clip Board"), this, &frmImageEditor::mnuCopy_Click);

    PV = new PictureViewer(this);
    PV->setObjectName(QStringLiteral("PV"));
    PV->setAutoFillBackground(true);
    QPalette pal = PV->palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    PV->setPalette(pal);
    PV->setAlign(PictureViewer::Center);
    connect(PV, &PictureViewer::MouseDown, this, &frmImageEditor::PV_MouseDown);
    connect(PV, &PictureViewer::MouseMove, this, &frmImageEditor::PV_MouseMove);
    connect(PV, &PictureViewer::MouseUp, this, &frmImageEditor::PV_MouseUp);
    connect(PV, &PictureViewer::FocusLost, this, &frmImageEditor::PV_Validate);

    // As a child of PV the shape is placed in PV's own pixels, the unit the drag positions are
    // kept in.
    Shape1 = new SelectionShape(PV);
    Shape1->setGeometry(0, 0, 1, 1);
    Shape1->hide();

    Panel = new QFrame(PV);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFrameShape(QFrame::Panel);
    Panel->setFrameShadow(QFrame::Raised);
    Panel->setAutoFillBackground(true);
    {
        auto *box = new QVBoxLayout(Panel);
        box->setContentsMargins(16, 12, 16, 12);
        for (const QString &line : {tr("Use the mouse to select the Album Cover"), tr("Press Crop then Resize"),
                                    tr("Save the image and use the ID3 Tag editor to add it to an MP3 file."),
                                    tr("Or copy the image and paste it to the album cover on the player.")}) {
            auto *l = new QLabel(line, Panel);
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
            l->setAlignment(Qt::AlignHCenter);
            box->addWidget(l);
        }
        cmdPanelOK = new QPushButton(tr("OK"), Panel);
        cmdPanelOK->setMinimumWidth(80);
        box->addWidget(cmdPanelOK, 0, Qt::AlignHCenter);
        connect(cmdPanelOK, &QPushButton::clicked, this, &frmImageEditor::cmdPanelOK_Click);
    }
    // Fits the panel to its contents now, since resizeEvent centres it by its width.
    Panel->adjustSize();
    Panel->hide();

    PanelButtons = new QWidget(this);
    PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
    Image2 = new QLabel(PanelButtons);
    Image2->setScaledContents(true);
    Image2->setPixmap(imageeditorlook::panelBackground(QSize(PanelWidth, 600)));

    // Needed before the first addImageButton call, which takes the pictures and the button size
    // from them.
    btnUp = imageeditorlook::buttonUp();
    btnDown = imageeditorlook::buttonDown();

    // The index sets the row on the panel and the slot in both arrays, so a new button needs a
    // number of its own and room in the arrays.
    cmdAutoEnhance = addImageButton(0, tr("Auto Colour Enhance"), &frmImageEditor::cmdAutoEnhance_Click);
    cmdAutoContrast = addImageButton(1, tr("Auto Contrast"), &frmImageEditor::cmdAutoContrast_Click);
    cmdIllusion = addImageButton(2, tr("Illusion"), &frmImageEditor::cmdIllusion_Click);
    cmdBevel = addImageButton(3, tr("Bevel Edges"), &frmImageEditor::cmdBevel_Click);
    cmdResize = addImageButton(4, tr("Resize  (pixels)"), &frmImageEditor::cmdResize_Click);
    cmdSharpen = addImageButton(5, tr("Sharpen"), &frmImageEditor::cmdSharpen_Click);
    cmdLighten = addImageButton(6, tr("Brighten"), &frmImageEditor::cmdLighten_Click);
    cmdDarken = addImageButton(7, tr("Darken"), &frmImageEditor::cmdDarken_Click);
    Image1 = addImageButton(8, tr("Contrast"), &frmImageEditor::Image1_Click);
    cmdCrop = addImageButton(9, tr("Crop"), &frmImageEditor::cmdCrop_Click);
    cmdRotate90 = addImageButton(10, tr("Rotate 90"), &frmImageEditor::cmdRotate90_Click);
    cmdRotate180 = addImageButton(11, tr("Rotate 180"), &frmImageEditor::cmdRotate180_Click);
    cmdRotate270 = addImageButton(12, tr("Rotate 270"), &frmImageEditor::cmdRotate270_Click);
    cmdMirror = addImageButton(13, tr("Mirror"), &frmImageEditor::cmdMirror_Click);
    cmdText = addImageButton(14, tr("Text"), &frmImageEditor::cmdText_Click);
    cmdUndo = addImageButton(15, tr("Undo"), &frmImageEditor::cmdUndo_Click);

    // White writing on the dark panel, small enough for the longest caption.
    QPalette light = PanelButtons->palette();
    light.setColor(QPalette::WindowText, Qt::white);
    PanelButtons->setPalette(light);
    QFont small = PanelButtons->font();
    // The font is carried from caption to caption and can just shrink, by half a point at a time
    // until it reaches 7 or less. That is why it is applied in a second loop: captions set earlier
    // would otherwise keep a larger font.
    for (QLabel *l : buttonCaptions)
        while (small.pointSizeF() > 7 && QFontMetrics(small).horizontalAdvance(l->text()) > l->width())
            small.setPointSizeF(small.pointSizeF() - 0.5);
    for (QLabel *l : buttonCaptions)
        l->setFont(small);
    // Sixteen rows of 22 pixels from 10 end at 362; 6 more put the size boxes at 368.
    int y = 10 + 16 * RowStep + 6;
    auto *lblH = new QLabel(tr("H"), PanelButtons);
    lblH->setGeometry(10, y + 3, 12, 18);
    txtHeight = new QLineEdit(PanelButtons);
    txtHeight->setGeometry(24, y, 48, 22);
    auto *lblW = new QLabel(tr("W"), PanelButtons);
    lblW->setGeometry(80, y + 3, 14, 18);
    txtWidth = new QLineEdit(PanelButtons);
    txtWidth->setGeometry(96, y, 48, 22);
    y += 28;
    chkAspect = new QCheckBox(tr("Aspect Ratio"), PanelButtons);
    chkAspect->setGeometry(10, y, PanelWidth - 14, 22);
    y += 26;
    lblBox = new QLabel(PanelButtons);
    lblBox->setGeometry(10, y, PanelWidth - 14, 18);
    auto *lblSizeCaption = new QLabel(tr("Image pixel size:-"), PanelButtons);
    // resizeEvent finds this label by its name, as no member points to it.
    lblSizeCaption->setObjectName(QStringLiteral("lblSizeCaption"));
    lblSize = new QLabel(PanelButtons);

    // Load: the sizes last typed (150 the first time), Aspect Ratio unticked, JPEGs at
    // full quality; after a capture the captured screen and the help panel.
    if (IE.ResizeHeight == 0)
        IE.ResizeHeight = 150;
    if (IE.ResizeWidth == 0)
        IE.ResizeWidth = 150;
    txtWidth->setText(QString::number(IE.ResizeWidth));
    txtHeight->setText(QString::number(IE.ResizeHeight));
    chkAspect->setChecked(false);
    PV->JpgQuality = 100;
    // A placement left over from the last opening would take back and draw over the
    // new picture.
    IEFields.flgPlaceText = 0;
    // IEFields outlasts the window: a flag left at 1 would make the first mouse move stretch a
    // selection without a press.
    IEFields.flgDragging = 0;
    if (G.flgEditCapture != 0) {
        PV->PasteFromClipboard();
        Panel->show();
    }
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Makes one row: the picture button, its caption and the handler behind both. The caption has no
// click of its own; eventFilter passes its clicks to the button in the same array slot.
PictureButton *frmImageEditor::addImageButton(int index, const QString &caption, void (frmImageEditor::*handler)())
{
    const int y = 10 + index * RowStep;
    auto *b = new PictureButton(PanelButtons);
    b->setPictures(btnUp, btnDown);
    b->setGeometry(8, y, btnUp.width(), btnUp.height());
    b->setToolTip(caption.simplified());
    connect(b, &PictureButton::clicked, this, handler);
    auto *l = new QLabel(caption, PanelButtons);
    l->setGeometry(32, y, PanelWidth - 34, btnUp.height());
    l->setCursor(Qt::PointingHandCursor);
    // The caption answers the mouse as its button does.
    l->installEventFilter(this);
    imageButtons[size_t(index)] = b;
    buttonCaptions[size_t(index)] = l;
    return b;
}

// Makes a caption press and release its button. The watched label is matched by its position in
// buttonCaptions, and the same position in imageButtons gives the button. Handled events return
// true and go no further; other events take the base class's way.
bool frmImageEditor::eventFilter(QObject *watched, QEvent *e)
{
    for (size_t i = 0; i < buttonCaptions.size(); ++i) {
        if (watched != buttonCaptions[i])
            continue;
        if (e->type() == QEvent::MouseButtonPress) {
            imageButtons[i]->setPicture(btnDown);
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease) {
            imageButtons[i]->setPicture(btnUp);
            // Both sides are in the caption's own coordinates. A release outside it restores the
            // picture without a click, so a press can be given up by sliding away.
            if (buttonCaptions[i]->rect().contains(static_cast<QMouseEvent *>(e)->position().toPoint()))
                imageButtons[i]->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmImageEditor::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // The window has no layout manager, so its children are placed by hand here at each resize.
    const int menuHeight = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, width(), menuHeight);
    const int h = height() - menuHeight;
    PanelButtons->setGeometry(width() - PanelWidth, menuHeight, PanelWidth, h);
    Image2->setGeometry(0, 0, PanelWidth, h);
    // At the bottom, or under the other controls when the window is too low for both.
    const int bottom = std::max(h - 46, lblBox->geometry().bottom() + 6);
    // lblBox ends at 439, so for h = 700 the caption goes to 654, but for h = 450 it goes to 445
    // instead of 404.
    if (QWidget *caption = PanelButtons->findChild<QLabel *>(QStringLiteral("lblSizeCaption")))
        caption->setGeometry(10, bottom, PanelWidth - 14, 18);
    lblSize->setGeometry(10, bottom + 20, PanelWidth - 14, 18);
    PV->setGeometry(0, menuHeight, width() - PanelWidth, h);
    // Comes after PV's new geometry, because the centre is worked out from its width.
    Panel->move(PV->width() / 2 - Panel->width() / 2, 40);
}

int frmImageEditor::shapeWidth() const { return platform::pixelsToTwips(Shape1->width()); }
int frmImageEditor::shapeHeight() const { return platform::pixelsToTwips(Shape1->height()); }

void frmImageEditor::refreshSize()
{
    lblSize->setText(sizeText(PV->GetCurrentImageHeight(), PV->GetCurrentImageWidth()));
}

void frmImageEditor::readPictureSize()
{
    IEFields.PicHeight = PV->GetCurrentImageHeight();
    IEFields.PicWidth = PV->GetCurrentImageWidth();
}

// --- the effect buttons: fixed arguments, nothing else ---------------------------------------

void frmImageEditor::cmdAutoEnhance_Click() { PV->AutoColorEnhance(); }
void frmImageEditor::cmdAutoContrast_Click() { PV->AutoContrast(); }
void frmImageEditor::cmdIllusion_Click() { PV->Illusion(5); }
void frmImageEditor::cmdBevel_Click() { PV->InnerBevel(4, 15); }
void frmImageEditor::cmdSharpen_Click() { PV->Sharp(12); }
void frmImageEditor::cmdLighten_Click() { PV->Brightness(110, 0); }
void frmImageEditor::cmdDarken_Click() { PV->Brightness(90, 0); }
void frmImageEditor::Image1_Click() { PV->Contrast(115, 0); }
void frmImageEditor::cmdRotate90_Click() { PV->Rotate90(); }
void frmImageEditor::cmdRotate180_Click() { PV->Rotate180(); }
void frmImageEditor::cmdRotate270_Click() { PV->Rotate270(); }
void frmImageEditor::cmdMirror_Click() { PV->Flip(false); }

// --- crop, resize, undo ----------------------------------------------------------------------------

void frmImageEditor::cmdCrop_Click()
{
    auto &f = IEFields;
    // A click without a drag leaves the shape at 1 x 1, one pixel in twips here, and counts as no
    // selection.
    if (shapeHeight() <= platform::TwipsPerPixel) {
        platform::messageBox(this, QMessageBox::NoIcon, tr("Crop"), tr("Select an area"));
        refreshSize();
        return;
    }
    const int w = PV->GetCurrentImageWidth(), h = PV->GetCurrentImageHeight();
    if (shapeWidth() / platform::TwipsPerPixel > w || shapeHeight() / platform::TwipsPerPixel > h)
        return;
    const bool inside = f.SelStartX >= 0 && f.SelStartY >= 0 && f.SelEndX <= w && f.SelEndY <= h &&
                        f.SelStartX <= w && f.SelStartY <= h && f.SelEndX >= 0 && f.SelEndY >= 0;
    if (!inside)
        return;
    // The rectangle between the two corners, whichever way the drag went.
    f.CropWidth = int16_t(std::abs(f.SelEndX - f.SelStartX));
    f.CropHeight = int16_t(std::abs(f.SelEndY - f.SelStartY));
    // A drag from (120, 90) up to (20, 30) gives Crop(20, 30, 100, 60).
    PV->Crop(std::min(f.SelStartX, f.SelEndX), std::min(f.SelStartY, f.SelEndY), f.CropWidth, f.CropHeight);
    PV->setAlign(PictureViewer::Center);
    Shape1->hide();
    refreshSize();
}

void frmImageEditor::cmdResize_Click()
{
    IE.ResizeHeight = typedSize(txtHeight->text(), IE.ResizeHeight);
    IE.ResizeWidth = typedSize(txtWidth->text(), IE.ResizeWidth);
    const int w = IE.ResizeWidth, h = IE.ResizeHeight;
    const int W = PV->GetCurrentImageWidth(), H = PV->GetCurrentImageHeight();
    if (chkAspect->isChecked()) {
        // The longer side becomes the larger of the two typed sizes, the other keeps
        // the proportions; an empty picture has none to keep.
        const double m = std::max(w, h);
        if (W > 0 && H > 0) {
            // A 600 x 300 picture with 150 and 100 typed has m = 150: 600 / 150 = 4 and 300 / 4 =
            // 75, so it becomes 150 x 75. A square one takes the other branch and becomes m x m.
            if (W > H)
                PV->Resize(int(m), int(roundEven(H / (W / m))));
            else
                PV->Resize(int(roundEven(W / (H / m))), int(m));
        }
    } else {
        PV->Resize(w, h);
    }
    PV->setAlign(PictureViewer::Center);
    refreshSize();
    readPictureSize();
}

void frmImageEditor::cmdUndo_Click()
{
    PV->Undo();
    PV->setAlign(PictureViewer::Center);
    readPictureSize();
    refreshSize();
}

// --- text ------------------------------------------------------------------------------------------------

void frmImageEditor::drawImageText(int x, int y)
{
    const int32_t shadow = IE.ImageShadowColour.value_or(0);
    // Plain text takes its position limited to 16 bits, the other two styles as it is. A style
    // outside 0 to 2 draws nothing, which leaves PV's revision unchanged for the callers' test.
    switch (IE.ImageTextStyle) {
    case 0: PV->DrawText(toInt16(x), toInt16(y), IE.ImageText); break;
    case 1: PV->DrawShadowText(x, y, IE.ImageText, shadow); break;
    case 2: PV->DrawWaterMarkText(x, y, IE.ImageText); break;
    default: break;
    }
}

void frmImageEditor::cmdText_Click()
{
    {
        frmImageText dlg(this);
        platform::execModal(&dlg);
    }
    // placeText sets none of these, so colour, font, size and bold have to be set in PV here and
    // stay until the text is placed.
    PV->TextColor = IE.ImageTextColour.value_or(0);
    PV->TextFont = IE.ImageTextFont;
    PV->TextSize = IE.ImageTextSize;
    PV->TextBold = IE.ImageTextBold == 1;
    const quint64 before = PV->revision();
    drawImageText(1, 1);
    // 0 means that nothing was drawn; otherwise this names the change an Undo would take back.
    // placing() ends the placement at the next mouse event when it finds 0.
    m_textRevision = PV->revision() != before ? PV->revision() : 0;
    IEFields.flgPlaceText = 1;
}

// Tells whether the last change is still the movable text. It also clears the flag when that is no
// longer so, which lets the mouse handlers go on to the selection at once.
bool frmImageEditor::placing()
{
    if (IEFields.flgPlaceText != 1)
        return false;
    // Any other change since the text was drawn (Undo, an effect, a crop) ends the
    // placement: taking back the last change would then take back that change.
    if (m_textRevision == 0 || PV->revision() != m_textRevision) {
        IEFields.flgPlaceText = 0;
        return false;
    }
    return true;
}

// Moves the text by taking the last drawing back and drawing it at the pointer; x and y are twips
// in the control. Call it after placing() returned true, or Undo would take back some other
// change.
void frmImageEditor::placeText(double x, double y)
{
    // Where the centred picture starts in the control: its current size, so that the
    // text lands at the pointer also after a capture or a rotation.
    const double ox = roundEven((PV->width() - PV->GetCurrentImageWidth()) / 2.0);
    // A picture 300 high in a control 800 high starts at 250, so a pointer at control pixel 400
    // means picture row 150.
    const double oy = roundEven((PV->height() - PV->GetCurrentImageHeight()) / 2.0);
    PV->Undo();
    // Read after the Undo, so that the comparison below is about the new drawing alone.
    const quint64 before = PV->revision();
    drawImageText(int(roundEven(x / platform::TwipsPerPixel - ox)), int(roundEven(y / platform::TwipsPerPixel - oy)));
    // Without the new number the next placing() would see a foreign change and stop the move.
    m_textRevision = PV->revision() != before ? PV->revision() : 0;
}

// --- the mouse on the picture ----------------------------------------------------------------------------

void frmImageEditor::PV_MouseDown(int, int, double x, double y)
{
    auto &f = IEFields;
    if (placing()) {
        placeText(x, y);
        f.flgPlaceText = 0;
        return;
    }
    f.SelStartX = toInt16(PV->GetCurrentImageXpos());
    f.SelStartY = toInt16(PV->GetCurrentImageYpos());
    // A press without a move selects nothing, and the values of an earlier drag must not remain.
    f.SelEndX = f.SelStartX;
    f.SelEndY = f.SelStartY;
    f.DragMouseX = toInt16(PV->GetMouseXpos());
    f.DragMouseY = toInt16(PV->GetMouseYpos());
    Shape1->setGeometry(int(x / platform::TwipsPerPixel), int(y / platform::TwipsPerPixel), 1, 1);
    Shape1->show();
    Shape1->raise();
    // The shape was just raised above its siblings; this puts the help panel back on top.
    Panel->raise();
    f.flgDragging = 1;
}

void frmImageEditor::PV_MouseMove(int, int, double x, double y)
{
    auto &f = IEFields;
    if (placing()) {
        placeText(x, y);
        return;
    }
    if (f.flgDragging != 1)
        return;
    const int mx = toInt16(PV->GetMouseXpos()), my = toInt16(PV->GetMouseYpos());
    // Works for a drag in any direction: from (200, 150) to (120, 100) the shape starts at (120,
    // 100) and is 80 x 50.
    Shape1->setGeometry(QRect(QPoint(std::min<int>(f.DragMouseX, mx), std::min<int>(f.DragMouseY, my)),
                              QSize(std::abs(mx - f.DragMouseX), std::abs(my - f.DragMouseY))));
    f.SelEndX = toInt16(PV->GetCurrentImageXpos());
    f.SelEndY = toInt16(PV->GetCurrentImageYpos());
    lblBox->setText(sizeText(shapeHeight() / platform::TwipsPerPixel, shapeWidth() / platform::TwipsPerPixel));
}

void frmImageEditor::PV_MouseUp(int, int, double, double)
{
    // The shape and the stored corners stay, since Crop is pressed after the drag.
    IEFields.flgDragging = 0;
    lblBox->clear();
}

// Hiding keeps the shape's size, so cmdCrop_Click can still use the selection after PV lost the
// focus.
void frmImageEditor::PV_Validate() { Shape1->hide(); }

// --- menus ----------------------------------------------------------------------------------------------------

bool frmImageEditor::JpegCutShort(const QString &path)
{
    platform::FileReadDevice f(platform::openRegularFile(path));
    // Files that cannot be opened, do not begin with the JPEG start marker or exceed 64 MiB count
    // as not cut short and are left to the decoder.
    if (!f.isOpen() || f.peek(2) != QByteArray("\xFF\xD8", 2) || f.size() > (64 << 20))
        return false;
    const QByteArray data = f.readAll();
    // Entropy-coded data never holds FF D9 or FF DA, so a whole picture ends its last
    // scan with an end-of-image marker; a thumbnail's own markers come before that scan.
    const qsizetype lastScan = data.lastIndexOf(QByteArray("\xFF\xDA", 2));
    // With the last scan at 5000, an end marker at 90000 means whole; one at 3000 or none (-1)
    // means cut short. A file without a scan counts as cut short too.
    return lastScan < 0 || data.lastIndexOf(QByteArray("\xFF\xD9", 2)) < lastScan;
}

void frmImageEditor::mnuOpen_Click()
{
    const QStringList chosen = platform::fileDialog(this, platform::FileDialogKind::Open, tr("Open"),
                                                    IE.ImageOpenFolder, platform::qtFileFilter(openFilter()));
    if (chosen.isEmpty() || chosen.first().isEmpty()) {
        // The start folder stays what it was: the dialog only reads it.
        refreshSize();
        PV->setAlign(PictureViewer::Center);
        readPictureSize();
        return;
    }
    // The picture is read and decoded on a worker: a crafted picture or a named
    // pipe never holds the window. Another Open or the window's end gives it up.
    const QString path = chosen.first();
    // Shared by both functions below, so it lives until the last of them is gone.
    auto read = std::make_shared<OpenRead>();
    setCursor(Qt::WaitCursor);
    // The first function runs on the worker and touches just path and read, no widget. The second
    // gets the finished result and calls opened().
    m_open.start(
        this,
        [read, path](const platform::Worker &) {
            // Opened and closed at once, to get the reason into failure when the file cannot be
            // opened; JpegCutShort reports no reason.
            const int fd = platform::openRegularFile(path, &read->failure);
            if (fd < 0)
                return;
            ::close(fd);
            read->cutShort = JpegCutShort(path);
            if (!read->cutShort)
                read->picture = PictureViewer::decode(path);
            if (!read->cutShort && read->picture.isNull())
                read->failure = tr("it holds no picture this program can read");
        },
        [this, read, path] { opened(path, *read); });
}

void frmImageEditor::opened(const QString &path, const OpenRead &read)
{
    unsetCursor();
    if (!read.failure.isEmpty()) {
        // The picture shown stays; its sizes are read again, as after a cancelled dialog.
        platform::messageBox(this, QMessageBox::Warning, tr("Open"),
                             tr("This picture could not be read: %1.\n%2\n\nIt was not opened.").arg(read.failure, path));
    } else if (read.cutShort) {
        // The decoder would fill the missing part with grey and call it a picture.
        platform::messageBox(this, QMessageBox::Warning, tr("Open"),
                             tr("This picture is incomplete: the file ends before its image data "
                                "does.\n%1\n\nIt was not opened.")
                                 .arg(path));
        return;
    } else {
        PV->setFileName(path, read.picture);
    }
    refreshSize();
    PV->setAlign(PictureViewer::Center);
    readPictureSize();
}

void frmImageEditor::mnuSave_Click()
{
    const QStringList chosen = platform::fileDialog(this, platform::FileDialogKind::Save, tr("Save As"), QString(),
                                                    platform::qtFileFilter(QString::fromLatin1(SaveFilter)));
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    QString base = chosen.first();
    // A three-letter extension of any kind gives way to ".jpg".
    if (base.size() >= 4 && base.at(base.size() - 4) == QLatin1Char('.'))
        base.chop(4);
    // "cover.png" gives "cover.jpg"; "cover.jpeg" has four letters after the dot and gives
    // "cover.jpeg.jpg".
    const QString target = base + QStringLiteral(".jpg");
    // Asked here because the file written can differ from the name chosen in the dialog:
    // "cover.png" writes "cover.jpg".
    if (QFileInfo::exists(target) &&
        platform::messageBox(this, QMessageBox::Question, tr("Save"), tr("File already exists, overwrite?"),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!PV->SaveAsJpg(base))
        platform::messageBox(this, QMessageBox::Warning, tr("Save"),
                             PV->hasImage() ? tr("The picture could not be saved as %1.").arg(target)
                                            : tr("There is no picture to save."));
}

void frmImageEditor::mnuQuit_Click() { close(); }

void frmImageEditor::mnuPaste_Click() { PV->PasteFromClipboard(); }

void frmImageEditor::mnuCopy_Click()
{
    if (QClipboard *clip = QGuiApplication::clipboard())
        clip->clear();
    PV->CopyToClipboard();
    // The caller's image is read back from the clipboard, so this has to follow CopyToClipboard.
    if (m_imgCopy)
        if (QClipboard *clip = QGuiApplication::clipboard())
            *m_imgCopy = clip->image();
    G.flgPictureCopied = 1;
}

void frmImageEditor::cmdPanelOK_Click() { Panel->hide(); }
