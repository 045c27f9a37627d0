/*
 * Collects an HTTP answer chunk by chunk and reads its header while it is still arriving. Each
 * append adds to one buffer, and until the blank line is found it also reads the header lines
 * completed so far. The blank line fixes where the body begins, and from then on progress and
 * faults are worked out from that position, the buffer's size and the announced length. Passing
 * the cap is final: later chunks are dropped.
 */
#include "net/HttpAnswer.h"
#include "net/Windows1252.h"

// Also works on an answer that is still arriving. "HTTP/1.1 404 Not Found" with its CR LF has
// blanks at 8 and 12, so the code is 404 and the reason "Not Found"; without the CR LF the code is
// still read but the reason stays empty.
int ParseHttpStatus(const QByteArray &answer, QString *reason)
{
    reason->clear();
    if (!answer.startsWith("HTTP/"))
        return 0;
    const qsizetype lineEnd = answer.indexOf("\r\n");
    const qsizetype lineLength = lineEnd < 0 ? answer.size() : lineEnd;
    const qsizetype s1 = answer.indexOf(' ');
    if (s1 < 0 || s1 >= lineLength)
        return 0;
    qsizetype s2 = answer.indexOf(' ', s1 + 1);
    // A blank past the status line belongs to a later header. In "HTTP/1.0 200" followed by CR LF
    // and "Server: a", the second blank lies beyond position 12, so the code ends at the line end
    // instead.
    if (s2 >= lineLength)
        s2 = -1;
    if (s2 < 0 && lineEnd < 0)
        return 0; // the code has not ended yet
    const qsizetype codeEnd = s2 >= 0 ? s2 : lineEnd;
    const QByteArray digits = answer.mid(s1 + 1, codeEnd - s1 - 1);
    int code = 0;
    // Checking the characters first keeps out signs and blanks that toInt would accept; nine
    // digits always fit an int.
    if (!digits.isEmpty() && digits.size() <= 9 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        code = digits.toInt();
    if (s2 >= 0 && lineEnd >= 0)
        *reason = FromCp1252(answer.mid(s2 + 1, lineEnd - s2 - 1));
    return code;
}

namespace {

// "Name:" at the start of a header line, without regard to case; the value trimmed.
bool headerValue(const QByteArray &line, const char *name, QByteArray *value)
{
    const qsizetype n = qstrlen(name);
    // The size test comes first so that line[n] exists. The colon must follow the name directly.
    if (line.size() <= n || line[n] != ':' || qstrnicmp(line.constData(), name, n) != 0)
        return false;
    *value = line.mid(n + 1).trimmed();
    return true;
}

} // namespace

void HttpAnswer::append(const QByteArray &chunk)
{
    if (m_tooLarge)
        return;
    // Tested before adding, so the buffer never exceeds the cap and a refused chunk is not stored
    // in part.
    if (m_text.size() + chunk.size() > m_cap) {
        m_tooLarge = true;
        return;
    }
    m_text += chunk;
    if (!headerEnded())
        readHeaderLines();
}

void HttpAnswer::readHeaderLines()
{
    for (;;) {
        // A line whose CR LF has not come yet is left alone: m_lineStart stays at its beginning,
        // and the next append reads it again whole.
        const qsizetype end = m_text.indexOf("\r\n", m_lineStart);
        if (end < 0)
            return;
        // An empty line at position 0 does not end the header, because no status line has come
        // before it.
        if (end == m_lineStart && m_lineStart > 0) {
            m_bodyStart = end + 2;
            return;
        }
        const QByteArray line = m_text.mid(m_lineStart, end - m_lineStart);
        m_lineStart = end + 2;
        QByteArray value;
        if (!m_lengthSeen && headerValue(line, "Content-Length", &value)) {
            m_lengthSeen = true;
            // Anything but a plain number counts as no length at all.
            bool ok = !value.isEmpty() && value.size() <= 15 &&
                      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (ok) {
                m_contentLength = value.toLongLong();
                m_lengthKnown = true;
                // An announced length over the cap refuses the answer at once, before the body has
                // arrived.
                if (m_contentLength > m_cap)
                    m_tooLarge = true;
                else // room for the whole answer at once, not grown piece by piece
                    m_text.reserve(qMin<qint64>(m_cap, m_text.size() + 4096 + m_contentLength));
            }
        } else if (!m_encodingKnown && headerValue(line, "Content-Encoding", &value)) {
            m_encodingKnown = true;
            m_encoding = value;
        }
    }
}

QByteArray HttpAnswer::header(const char *name) const
{
    if (!headerEnded())
        return {};
    qsizetype start = m_text.indexOf("\r\n") + 2; // past the status line
    // The blank line starts at m_bodyStart - 2, so the search stops there and never runs into the
    // body.
    while (start > 1 && start < m_bodyStart - 2) {
        const qsizetype end = m_text.indexOf("\r\n", start);
        QByteArray value;
        // A header that is present but empty gives an empty, non-null value, so callers can tell
        // it from a missing one with isNull.
        if (headerValue(m_text.mid(start, end - start), name, &value))
            return value.isNull() ? QByteArray("") : value;
        start = end + 2;
    }
    return {};
}

int HttpAnswer::progress(int range) const
{
    if (!headerEnded() || !m_lengthKnown)
        return 0;
    // An announced empty body is complete at once, and this also avoids a division by zero.
    if (m_contentLength <= 0)
        return range;
    const double part = double(bodyReceived()) / double(m_contentLength) * range;
    return int(qBound(0.0, part, double(range)));
}

QString HttpAnswer::closedFault() const
{
    // Asked first, because after a refused chunk the header or body would merely look cut short.
    // Without a known length, the server's close is what ends the body, so no shortage can be
    // told.
    if (m_tooLarge)
        return QStringLiteral("The answer is too large.");
    if (!headerEnded())
        return QStringLiteral("The answer ended before its header was complete.");
    if (m_lengthKnown && bodyReceived() < m_contentLength)
        return QStringLiteral("The answer is shorter than its Content-Length.");
    return {};
}
