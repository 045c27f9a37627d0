#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The notice about protected (encrypted) files that cannot be converted, with a
// way to the maker's page about its capture product. Shown modally by the file
// picker and by the conversion engine; only Close dismisses it.
class frmAdd : public QDialog {
    Q_OBJECT
public:
    explicit frmAdd(QWidget *parent = nullptr);

    QLabel *Label1;
    QLabel *Image3;
    QLabel *Label2;
    QPushButton *cmdHomePage;
    QPushButton *cmdQuit;

public slots:
    void cmdHomePage_Click();
    void cmdQuit_Click();

protected:
    void paintEvent(QPaintEvent *) override;
    void reject() override; // no close box: Escape does nothing
};

// Shows the notice modally over parent; returns when it is closed.
void showProtectedFilesNotice(QWidget *parent);
