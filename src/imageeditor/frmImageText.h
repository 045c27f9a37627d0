#pragma once
#include <QColor>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTextEdit;

// "Add Text": the text the cover image editor writes on its picture, with its font,
// size, boldness, colours and style. Every choice goes into the program-wide text
// settings (IE) at once; only the text itself waits for Done. Closed by its close
// box the dialog keeps the previous text.
class frmImageText : public QDialog {
    Q_OBJECT
public:
    explicit frmImageText(QWidget *parent = nullptr);

    // The family shown and taken when no font was chosen yet: "Arial", or the family
    // the system puts in its place when Arial is not installed.
    static QString defaultFamily();
    static const QStringList &sizeList();
    static const QStringList &styleList();

    void cboFontName_Click();
    void CboFontSize_Click();
    void chkBold_Click();
    void Command2_Click();          // "Text Colour"
    void cmdShadowColour_Click();
    void cboTextStyle_Click();
    void cmdDone_Click();

    QComboBox *cboFontName, *CboFontSize, *cboTextStyle;
    QCheckBox *chkBold;
    QPushButton *Command2, *cmdShadowColour, *cmdDone;
    QLabel *lblColour;
    QTextEdit *RT;

private:
    // Selects the preview's text so that a choice shows on all of it.
    void selectPreview();
    // Asks the colour dialog; false when it was cancelled.
    bool askColour(QColor &colour, const QString &title);
    void showSwatch(const QColor &colour);
};
