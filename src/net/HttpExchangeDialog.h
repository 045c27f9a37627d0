#pragma once
#include "net/HttpAnswer.h"
#include <QDialog>

class QPushButton;
class Socket;
struct SocketErrorEvent;

// The part the lookup windows share: a modal window that runs one HTTP/1.0 exchange over
// its own Socket SK, collects the answer, and hands it over once, when its announced
// length is complete or the server closes, whichever comes first. Command1 (and Escape)
// cancels: the socket is closed and the window unloads with nothing stored.
//
// The window unloads from inside a socket event; SK stays valid until the window goes.
class HttpExchangeDialog : public QDialog {
    Q_OBJECT
public:
    ~HttpExchangeDialog() override;

    Socket *SK = nullptr;
    QPushButton *Command1 = nullptr;

public slots:
    virtual void Command1_Click();

protected:
    HttpExchangeDialog(qsizetype answerCap, QWidget *editor);
    static QRect twips(int left, int top, int width, int height);
    // Client area in twips; the window centred on the editor.
    void placeOn(QWidget *editor, int widthTwips, int heightTwips);
    // Makes SK and routes its events here.
    void makeSocket();
    void closeSocket();
    const HttpAnswer &answer() const { return m_answer; }
    bool answerHandled() const { return m_handled; }
    void reject() override;

    virtual void SK_Connect() = 0;
    virtual void SK_Error(SocketErrorEvent &e) = 0;
    // After each arrival that added to the answer.
    virtual void answerGrew() {}
    // Once: the answer is complete, the server closed, or the answer grew too large
    // (answer().closedFault() tells). SK is closed already.
    virtual void answerReady() = 0;

private:
    void SK_DataArrival(int bytesTotal);
    void SK_CloseSck();
    void handleAnswer();

    HttpAnswer m_answer;
    bool m_handled = false;
};
