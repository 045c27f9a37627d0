#pragma once
#include <QDialog>
#include <QStringList>
#include <functional>

class PictureButton;
class QComboBox;
class QLabel;

// "Select Drive for Burning": picks the drive both burners write on.
class frmCDDrive : public QDialog {
    Q_OBJECT
public:
    // drives: the main window's drive list, in its order.
    explicit frmCDDrive(const QStringList &drives, QWidget *parent = nullptr);

    // Lists the drives and selects the one in use (CDDriveIndex).
    void Form_Load();
    // Takes the selected drive for both burners and closes. With no drive
    // selected the drive in use stays.
    void cmdOK_Click();

    // Gives both burners the drive at this position.
    std::function<void(int index)> onApply;

    QLabel *Label1;
    QComboBox *cboCDDrive;
    PictureButton *cmdOK;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QStringList m_drives;
};
