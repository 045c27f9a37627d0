#pragma once
#include <QDialog>
#include <functional>

class PictureButton;
class QLabel;
class QRadioButton;

// "CD Size": the disc size a data CD is checked against, asked before each
// data-CD burn. Each size's capacity lies one MiB below its caption.
class frmCDSize : public QDialog {
    Q_OBJECT
public:
    // megabytes: the size in use (650, 700 or 800), which the main window keeps (its
    // capacity bar counts the minutes of an audio CD of that size).
    explicit frmCDSize(int megabytes, QWidget *parent = nullptr);

    // Bytes a disc of 650, 700 or 800 MB is taken to hold; 0 for other sizes.
    static double capacityOf(int megabytes);
    // The audio the disc holds as an audio CD, in 2352-byte sectors (75 a second).
    static qint64 audioSectorsOf(int megabytes);

    // Picks the option of the size in use (none for another size).
    void Form_Load();
    void opt650_Click();
    void opt700_Click();
    void opt800_Click();
    void cmdDone_Click();

    // Applies a chosen size (the main window's capacity and bar maximum).
    std::function<void(int megabytes)> onChoose;

    QLabel *Label1;
    QRadioButton *opt650, *opt700, *opt800;
    PictureButton *cmdDone;

protected:
    void paintEvent(QPaintEvent *) override;
    void reject() override {} // no close box: the size is confirmed with OK

private:
    void choose(int megabytes);
    int m_megabytes;
};
