#pragma once
#include <QDialog>
#include <QStringList>

class PictureButton;
class QLabel;

// The program's small message window: a title line, a text and one or two
// buttons. The answer goes to G.flgMessageNo (0 OK, 1 Cancel).
class frmMessage : public QDialog {
    Q_OBJECT
public:
    explicit frmMessage(QWidget *parent = nullptr);

    // Lays the window out for the kind (0 OK only, 1 OK and Cancel, 2 also the
    // two extra answers) and shows the texts.
    void ShowMessage(const QString &Cpt, const QString &Msg, int Style);

    QLabel *lblCaption;
    QLabel *lblMessage;
    PictureButton *imgOK;
    PictureButton *btnCancel;
    PictureButton *cmdAddSel;
    PictureButton *cmdToEnd;

protected:
    void paintEvent(QPaintEvent *) override;
    // Return, Enter and Space press the default button (the left one).
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;
};

// Shows the message window modally and leaves the answer in G.flgMessageNo.
// The answer starts as Cancel: closing the window any other way than by its
// OK button never confirms anything.
void Message(const QString &title, const QString &text, int kind);

// Gives text back with every blank replaced by "+".
QString AddPlusSign(const QString &text);

// The lines of a message that names what failed, each after a line break: the
// first ten, then "and N more", so that a long list never outgrows the screen.
QString firstLines(const QStringList &lines);
