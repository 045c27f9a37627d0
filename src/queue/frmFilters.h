#pragma once
#include <QDialog>
#include <array>

class QCheckBox;
class PictureButton;

// "Conversion file types": which of the 27 input types the file picker lists
// (G.FileTypeFilter), or "Convert from CD" (G.flgFromCD) for the wizard.
class frmFilters : public QDialog {
    Q_OBJECT
public:
    explicit frmFilters(QWidget *parent = nullptr);

    std::array<QCheckBox *, 27> chkFilter{};
    QCheckBox *Check1;         // "Convert from CD"
    PictureButton *Command1;   // Done
    PictureButton *Command2;   // Cancel

public slots:
    void Check1_Click();
    void Command1_Click();
    void Command2_Click();

protected:
    void paintEvent(QPaintEvent *) override;
    void reject() override;

private:
    int16_t m_fromCDBefore;
};
