#pragma once
#include <QDialog>
#include <array>

class QCheckBox;
class QPushButton;

// The Update All field picker " Update All": eleven boxes, one per field of the
// update. Opening sets every skip flag of G to 0; "Update" sets the flag of each
// unticked box to 1; "Cancel" sets G.flgUpdateAllCancel to 1. It closes only
// through its two buttons.
class frmUpdateAll : public QDialog {
    Q_OBJECT
public:
    explicit frmUpdateAll(QWidget *parent = nullptr);

    QCheckBox *chkTrack, *chkYear, *chkAlbum, *chkArtist, *chkComment, *chkGenre, *chkOrigArtist, *chkEncodedBy,
        *chkCopyright, *chkComposer, *chkCoverImage;
    QPushButton *cmdSelectAll, *cmdUpdate, *cmdCancel;

public slots:
    void cmdSelectAll_Click();
    void cmdUpdate_Click();
    void cmdCancel_Click();
    // Any way of closing other than "Update" is a cancel.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    std::array<QCheckBox *, 11> boxes() const;
};
