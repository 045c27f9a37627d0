#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

namespace platform::tls {
struct Link;
}
class QTimer;
class Socket;
class HttpAnswer;
struct SocketErrorEvent;

// One web page fetched without a browser: an HTTP/1.0 GET over the program's own socket
// (http) or over TLS (https), following redirects that the hop check allows. The fetch
// is bounded: the answer's size, the time from start to end and the number of redirects
// have limits, and whatever passes one ends the fetch as a fault. finished() comes once,
// from the event loop, after the connection is closed; the object may be deleted then.
class PageFetch : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qsizetype maxBodyBytes = 256 * 1024;
        int timeoutMs = 20000;
        int maxRedirects = 5;
    };
    struct Result {
        int status = 0;            // of the last answer; 0 when none came
        QByteArray body;
        QByteArray contentType;
        QList<QUrl> chain;         // the address asked for, then each redirect's target
        QString fault;             // why the fetch failed; empty when an answer came whole
    };
    using HopCheck = std::function<bool(const QUrl &)>;

    explicit PageFetch(QObject *parent = nullptr);
    ~PageFetch() override;

    void setLimits(const Limits &limits) { m_limits = limits; }
    // Redirect targets that fail the check end the fetch (the first address is not checked).
    void setHopCheck(HopCheck check) { m_hopCheck = std::move(check); }

    void get(const QUrl &url);
    // Ends a running fetch without finished().
    void abort();
    bool running() const { return m_running; }
    const Result &result() const { return m_result; }

signals:
    void finished();

private:
    void startHop(const QUrl &url);
    void connected();
    void bytesArrived(const QByteArray &bytes);
    void peerClosed();
    void answerEnded();
    void fail(const QString &why);
    void end();
    void dropConnection();

    Limits m_limits;
    HopCheck m_hopCheck;
    Result m_result;
    bool m_running = false;
    quint64 m_run = 0; // counts starts and aborts
    bool m_answerDone = false;
    QUrl m_current;
    std::unique_ptr<HttpAnswer> m_answer;
    QPointer<Socket> m_plain;
    std::unique_ptr<platform::tls::Link> m_tls;
    QTimer *m_deadline = nullptr;
};
