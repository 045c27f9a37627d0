#pragma once
// "More Info MP3 ID3V2": 25 extra tag fields that apply to every track of one rip
// (number of tracks, composer, copyright, web addresses ...). The extraction
// window shows it modally. Done hands the boxes to G.MoreInfo (and, when any field
// but the track count is filled, to G.MoreInfoSaved, which MoreInfo.dat keeps);
// Cancel empties G.MoreInfo; the close box leaves it as it was.
#include <QDialog>
#include <QString>
#include <array>

class PictureButton;
class QLabel;
class QLineEdit;

class frmMoreInfo : public QDialog {
    Q_OBJECT
public:
    static constexpr int Fields = 25;
    // The labels, slot 0 first, as the boxes stand from the top.
    static const std::array<QString, Fields> &labels();

    // Box 0 shows the number of rows of the open CD window's track list.
    explicit frmMoreInfo(QWidget *parent = nullptr);

    void cmdDone_Click();
    void SSCommand1_Click();   // Cancel
    void cmdCopy_Click();
    void cmdPaste_Click();
    void cmdRecover_Click();   // Recover Last
    void SSCommand4_Click();   // Clear

    std::array<QLineEdit *, Fields> txtMoreInfo{};
    std::array<QLabel *, Fields> lblMoreInfo{};
    PictureButton *cmdDone, *SSCommand1, *cmdCopy, *cmdPaste, *cmdRecover, *SSCommand4;

    // The window's copy buffer: lives as long as the program runs.
    static std::array<QString, Fields> MoreInfoCopy;
};
