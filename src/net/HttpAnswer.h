#pragma once
#include <QByteArray>
#include <QString>

// The status code of the HTTP answer that begins at the first byte of answer, and its
// reason text. The code runs from the status line's first blank to the next blank or
// the line's CR LF ("HTTP/1.0 200" + CR LF reads 200); 0 when the answer does not begin
// with "HTTP/" or the code is no whole number. The reason is what follows the code's
// blank up to the CR LF.
int ParseHttpStatus(const QByteArray &answer, QString *reason);

// An HTTP/1.0 answer as it comes in over the program's socket: the bytes appended in
// order, the header read as far as it has come (Content-Length and Content-Encoding from
// header lines only, names without regard to case), and whether the body is complete.
// Answers beyond cap bytes, or announcing more, are refused.
class HttpAnswer {
public:
    explicit HttpAnswer(qsizetype cap) : m_cap(cap) {}

    void append(const QByteArray &chunk);

    const QByteArray &text() const { return m_text; }
    bool headerEnded() const { return m_bodyStart >= 0; }
    bool lengthKnown() const { return m_lengthKnown; }
    qint64 contentLength() const { return m_contentLength; }
    bool encodingKnown() const { return m_encodingKnown; }
    const QByteArray &contentEncoding() const { return m_encoding; }
    // The value of the first header line of that name (any case), trimmed; null when
    // the header has none or has not ended.
    QByteArray header(const char *name) const;
    // 0-based position of the body's first byte; -1 while the header goes on.
    qsizetype bodyStart() const { return m_bodyStart; }
    qint64 bodyReceived() const { return headerEnded() ? m_text.size() - m_bodyStart : 0; }
    QByteArray body() const { return headerEnded() ? m_text.mid(m_bodyStart) : QByteArray(); }
    // The body received equals the announced length: the answer can be handled now.
    bool complete() const { return headerEnded() && m_lengthKnown && bodyReceived() == m_contentLength; }
    bool tooLarge() const { return m_tooLarge; }
    // The received part of the body on a scale of 0..range; 0 while the length is unknown.
    int progress(int range) const;
    // Why the answer cannot be used once the server has closed: the header was cut off,
    // the body is shorter than announced, or the answer is too large. Empty when usable.
    QString closedFault() const;

private:
    void readHeaderLines();

    qsizetype m_cap;
    QByteArray m_text;
    qsizetype m_lineStart = 0;   // next header line to read
    qsizetype m_bodyStart = -1;
    bool m_lengthKnown = false;
    bool m_lengthSeen = false;   // a first Content-Length line was read, number or not
    qint64 m_contentLength = 0;
    bool m_encodingKnown = false;
    QByteArray m_encoding;
    bool m_tooLarge = false;
};
