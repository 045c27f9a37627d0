/*
 * Runs one HTTP exchange inside a modal window and passes the outcome to a subclass. The subclass
 * calls makeSocket, sends its request from SK_Connect and gets answerReady when the answer is
 * complete, too large or ended by the server. Arriving data and the server's close both lead to
 * handleAnswer, and m_handled lets only the first of them through.
 */
#include "net/HttpExchangeDialog.h"
#include "net/Socket.h"
#include "platform/Twips.h"
#include <QPointer>
#include <QPushButton>

using platform::twipsToPixels;

HttpExchangeDialog::HttpExchangeDialog(qsizetype answerCap, QWidget *editor)
    : QDialog(editor, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_answer(answerCap)
{
    setModal(true);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
}

HttpExchangeDialog::~HttpExchangeDialog() = default;

QRect HttpExchangeDialog::twips(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

// The size is set before the move because centring uses width() and height(). An editor at left
// 100 and 800 wide puts a window 300 wide at 100 + 250 = 350.
void HttpExchangeDialog::placeOn(QWidget *editor, int widthTwips, int heightTwips)
{
    setFixedSize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
    if (editor) {
        const QRect e = editor->window()->frameGeometry();
        move(e.left() + (e.width() - width()) / 2, e.top() + (e.height() - height()) / 2);
    }
}

void HttpExchangeDialog::makeSocket()
{
    SK = new Socket(this);
    connect(SK, &Socket::ConnectEvent, this, [this] { SK_Connect(); });
    connect(SK, &Socket::DataArrival, this, &HttpExchangeDialog::SK_DataArrival);
    connect(SK, &Socket::CloseSckEvent, this, &HttpExchangeDialog::SK_CloseSck);
    connect(SK, &Socket::Error, this, [this](SocketErrorEvent &e) { SK_Error(e); });
    // An outgoing exchange takes no incoming connection.
    connect(SK, &Socket::ConnectionRequest, this, [](int) {});
}

// Does nothing before makeSocket or when SK is closed or closing. A SocketError is swallowed so
// that the caller can go on to end the window.
void HttpExchangeDialog::closeSocket()
{
    if (SK && SK->State() != Socket::sckClosed && SK->State() != Socket::sckClosing) {
        try {
            SK->CloseSck();
        } catch (const SocketError &) {
        }
    }
}

void HttpExchangeDialog::Command1_Click()
{
    closeSocket();
    // Calls done() and not reject(), which is overridden to come back here and would recurse
    // without end.
    done(QDialog::Rejected);
}

void HttpExchangeDialog::reject() { Command1_Click(); }

void HttpExchangeDialog::SK_DataArrival(int)
{
    QByteArray chunk;
    try {
        SK->GetData(chunk);
    } catch (const SocketError &) {
        return;
    }
    m_answer.append(chunk);
    // Runs ahead of handleAnswer, so a subclass sees the last chunk's progress before answerReady.
    answerGrew();
    // An answer without Content-Length is never complete(); it waits for SK_CloseSck.
    if (!m_handled && (m_answer.tooLarge() || m_answer.complete()))
        handleAnswer();
}

void HttpExchangeDialog::SK_CloseSck()
{
    if (!m_handled)
        handleAnswer();
}

void HttpExchangeDialog::handleAnswer()
{
    // Set before CloseSck, so that a close event raised by that call cannot bring answerReady a
    // second time.
    m_handled = true;
    if (SK) {
        try {
            SK->CloseSck();
        } catch (const SocketError &) {
        }
    }
    answerReady();
}
