#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace discavel {

// The library's about box: what it does and where it comes from.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLabel *lblWebAddress = nullptr;
    QPushButton *cmdOK = nullptr;
};

} // namespace discavel
