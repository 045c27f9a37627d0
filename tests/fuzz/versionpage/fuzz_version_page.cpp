// Feeds arbitrary bytes through what the update check does with an answer: the header
// read in pieces, its status, type and redirect target, and the page's text as read for
// the version. The first byte picks the size of the pieces.
#include "net/HttpAnswer.h"
#include "net/PageText.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0];
    const QByteArray answer(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    HttpAnswer a(1 << 20);
    for (qsizetype i = 0; i < answer.size(); i += piece)
        a.append(answer.mid(i, piece));
    QString reason;
    volatile qsizetype sink = ParseHttpStatus(a.text(), &reason) + a.header("Location").size() +
                              a.header("Transfer-Encoding").size();
    const QByteArray type = a.header("Content-Type");
    const QByteArray body = a.headerEnded() ? a.body() : answer;
    sink = sink + PageText(body, type, 16).size() + PageText(body, "text/html").size() +
           PageText(body, "text/plain; charset=iso-8859-1").size();
    (void)sink;
    return 0;
}
