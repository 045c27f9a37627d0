/*
 * Builds the text dialog, fills it from the remembered settings in IE and turns each control
 * change into a format merged over the preview text. The constructor connects the handlers before
 * it restores the settings, so a font, size or style put back runs the same code as a user's pick.
 * The text goes into RT first, because the later merges work on what the document holds. Each
 * handler that alters the preview selects all of it, then merges one property, so the others keep
 * their values.
 */
#include "imageeditor/frmImageText.h"
#include "imageeditor/ImageEditorValues.h"
#include "pictureviewer/PictureViewer.h"
#include "platform/Dialogs.h"
#include "platform/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

// Showing a remembered value can write to IE before the user touches anything. With no font chosen
// and a size of 0, the lists are set to defaultFamily() and 28, and their handlers store both (the
// family only if the list has it). Closing the dialog does not take that back.
frmImageText::frmImageText(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(tr("Add Text"));
    setObjectName(QStringLiteral("frmImageText"));

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto label = [this, top](const QString &text) {
        auto *l = new QLabel(text, this);
        top->addWidget(l);
        return l;
    };
    label(tr("Font"));
    cboFontName = new QComboBox(this);
    cboFontName->setMinimumWidth(170);
    cboFontName->setMaxVisibleItems(20);
    top->addWidget(cboFontName);
    label(tr("Size"));
    CboFontSize = new QComboBox(this);
    CboFontSize->addItems(sizeList());
    // A list filled from empty selects its first entry, so this clears it. It happens before the
    // connection below, and no handler sees the passing "8".
    CboFontSize->setCurrentIndex(-1);
    top->addWidget(CboFontSize);
    chkBold = new QCheckBox(tr("Bold"), this);
    top->addWidget(chkBold);
    Command2 = new QPushButton(tr("Text Colour"), this);
    top->addWidget(Command2);
    label(tr("Style"));
    cboTextStyle = new QComboBox(this);
    top->addWidget(cboTextStyle);
    cmdShadowColour = new QPushButton(tr("Shadow Colour"), this);
    top->addWidget(cmdShadowColour);
    lblColour = new QLabel(this);
    lblColour->setFixedSize(18, 18);
    lblColour->setFrameShape(QFrame::Box);
    lblColour->setAutoFillBackground(true);
    top->addWidget(lblColour);

    RT = new QTextEdit(this);
    // Pasted text arrives without its own formatting, so the look comes from the dialog's controls
    // alone.
    RT->setAcceptRichText(false);
    cmdDone = new QPushButton(tr("Done"), this);
    cmdDone->setMinimumWidth(90);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cmdDone);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(10, 10, 10, 10);
    box->addLayout(top);
    box->addWidget(RT, 1);
    box->addLayout(bottom);

    // Clearing a list reports index -1 as a change too; without the test the handler would store
    // an empty family name.
    connect(cboFontName, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            cboFontName_Click();
    });
    connect(CboFontSize, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            CboFontSize_Click();
    });
    connect(cboTextStyle, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            cboTextStyle_Click();
    });
    connect(chkBold, &QCheckBox::toggled, this, &frmImageText::chkBold_Click);
    connect(Command2, &QPushButton::clicked, this, &frmImageText::Command2_Click);
    connect(cmdShadowColour, &QPushButton::clicked, this, &frmImageText::cmdShadowColour_Click);
    connect(cmdDone, &QPushButton::clicked, this, &frmImageText::cmdDone_Click);

    // Load, in the order the dialog has always filled itself.
    RT->setPlainText(IE.ImageText);
    QStringList families = QFontDatabase::families();
    families.removeDuplicates();
    families.sort(Qt::CaseInsensitive);
    {
        // Filling a list chooses nothing.
        const QSignalBlocker quiet(cboFontName);
        cboFontName->addItems(families);
        cboFontName->setCurrentIndex(-1);
    }
    const QString font = IE.ImageTextFont.isEmpty() ? defaultFamily() : IE.ImageTextFont;
    QFont preview = RT->font();
    preview.setFamily(font);
    // A size of 0 stands for none chosen. A size the list lacks, such as 30, still sets the
    // preview's font, while the size box stays blank and IE keeps 30.
    preview.setPointSize(IE.ImageTextSize != 0 ? IE.ImageTextSize : 28);
    RT->setFont(preview);
    // Showing a name counts as choosing it; a name the list lacks cannot be shown.
    if (const int i = cboFontName->findText(font, Qt::MatchFixedString); i >= 0)
        cboFontName->setCurrentIndex(i);
    showSwatch(PictureViewer::fromWindowsColor(IE.ImageShadowColour.value_or(0)));
    {
        const QSignalBlocker quiet(cboTextStyle);
        cboTextStyle->clear();
        cboTextStyle->addItems(styleList());
        cboTextStyle->setCurrentIndex(-1);
    }
    // An index outside 0 to 2 leaves the box blank and the stored value untouched. The bound 3 has
    // to match the length of styleList().
    cboTextStyle->setCurrentIndex(IE.ImageTextStyle >= 0 && IE.ImageTextStyle < 3 ? IE.ImageTextStyle : -1);
    if (const int i = CboFontSize->findText(QString::number(preview.pointSize())); i >= 0)
        CboFontSize->setCurrentIndex(i);
    // The box starts unchecked and toggled fires only on a change, so chkBold_Click runs here only
    // for a stored 1.
    chkBold->setChecked(IE.ImageTextBold == 1);
    // A colour never chosen stays unset, and the text then keeps the editor's default colour.
    if (IE.ImageTextColour) {
        selectPreview();
        QTextCharFormat f;
        f.setForeground(PictureViewer::fromWindowsColor(*IE.ImageTextColour));
        RT->textCursor().mergeCharFormat(f);
        RT->mergeCurrentCharFormat(f);
    }
    // Leaves everything selected, so the first key typed replaces the old text.
    selectPreview();

    // The designed width is a minimum: the row of controls may ask for more, for example with a
    // wider system font, and would be cut off at a fixed size.
    const int width = std::max(11280 / platform::TwipsPerPixel, sizeHint().width());
    setFixedSize(width, 3090 / platform::TwipsPerPixel);
}

QString frmImageText::defaultFamily()
{
    const QString arial = QStringLiteral("Arial");
    if (QFontDatabase::families().contains(arial, Qt::CaseInsensitive))
        return arial;
    // QFontInfo gives the family that font matching settled on; QFont would only repeat the name
    // asked for.
    return QFontInfo(QFont(arial)).family();
}

const QStringList &frmImageText::sizeList()
{
    // The entries must stay plain whole numbers: the constructor finds one by the text of a
    // number, and CboFontSize_Click turns the text back into one.
    static const QStringList sizes{"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"};
    return sizes;
}

// The position in this list is what IE.ImageTextStyle stores, so a new order would change the
// meaning of a remembered style.
const QStringList &frmImageText::styleList()
{
    static const QStringList styles{"Standard Text", "Shadow Text", "Water Mark Text"};
    return styles;
}

void frmImageText::selectPreview()
{
    // The whole text: typing after a choice goes on in the chosen look too.
    QTextCursor c(RT->document());
    c.select(QTextCursor::Document);
    // The cursor c is a separate object; the editor shows the selection only once it is handed
    // over.
    RT->setTextCursor(c);
}

void frmImageText::cboFontName_Click()
{
    selectPreview();
    IE.ImageTextFont = cboFontName->currentText();
    QTextCharFormat f;
    f.setFontFamilies({IE.ImageTextFont});
    RT->mergeCurrentCharFormat(f);
}

void frmImageText::CboFontSize_Click()
{
    selectPreview();
    IE.ImageTextSize = int16_t(std::lround(CboFontSize->currentText().toDouble()));
    QTextCharFormat f;
    f.setFontPointSize(IE.ImageTextSize);
    RT->mergeCurrentCharFormat(f);
}

void frmImageText::chkBold_Click()
{
    selectPreview();
    QTextCharFormat f;
    f.setFontWeight(chkBold->isChecked() ? QFont::Bold : QFont::Normal);
    RT->mergeCurrentCharFormat(f);
    IE.ImageTextBold = chkBold->isChecked() ? 1 : 0;
}

// The colour passed in is where the dialog starts and also receives the choice. An invalid colour
// from the dialog means it was cancelled, and the caller's value is then unchanged.
bool frmImageText::askColour(QColor &colour, const QString &title)
{
    const QColor chosen = platform::colourDialog(this, colour, title);
    if (!chosen.isValid())
        return false;
    colour = chosen;
    return true;
}

void frmImageText::Command2_Click()
{
    selectPreview();
    QColor colour = PictureViewer::fromWindowsColor(IE.ImageTextColour.value_or(0));
    // A cancelled choice leaves the colour as it was.
    if (!askColour(colour, tr("Text Colour")))
        return;
    QTextCharFormat f;
    f.setForeground(colour);
    RT->mergeCurrentCharFormat(f);
    // Reads the colour back from the preview, so this must follow the merge.
    IE.ImageTextColour = PictureViewer::toWindowsColor(RT->currentCharFormat().foreground().color());
}

// The preview text does not show this colour; only the swatch beside the buttons does.
void frmImageText::cmdShadowColour_Click()
{
    selectPreview();
    QColor colour = PictureViewer::fromWindowsColor(IE.ImageShadowColour.value_or(0));
    if (!askColour(colour, tr("Shadow Colour")))
        return;
    IE.ImageShadowColour = PictureViewer::toWindowsColor(colour);
    showSwatch(colour);
}

void frmImageText::showSwatch(const QColor &colour)
{
    QPalette pal = lblColour->palette();
    // The Window role is what the label paints behind itself, because the constructor turned on
    // autoFillBackground.
    pal.setColor(QPalette::Window, colour);
    lblColour->setPalette(pal);
}

// Stores 0 for "Standard Text", 1 for "Shadow Text" and 2 for "Water Mark Text"; the connection
// keeps -1 from getting here.
void frmImageText::cboTextStyle_Click() { IE.ImageTextStyle = int16_t(cboTextStyle->currentIndex()); }

void frmImageText::cmdDone_Click()
{
    IE.ImageText = RT->toPlainText();
    accept();
}
