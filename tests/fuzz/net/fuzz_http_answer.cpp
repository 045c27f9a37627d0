// Feeds arbitrary bytes through the path a lookup answer takes: the header read as it
// comes in pieces, the status line, the gzip wrapper, the XML readers and the entity
// decoder. The first byte picks the size of the pieces.
#include "net/HttpAnswer.h"
#include "net/Windows1252.h"
#include "net/cZLIB.h"
#include "net/modHTML.h"
#include "net/modWMRetrieval.h"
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
    volatile int sink = ParseHttpStatus(a.text(), &reason) + a.progress(60000) + int(a.closedFault().size()) +
                        int(a.complete());
    QByteArray body = a.headerEnded() ? a.body() : answer;
    if (cZLIB().UncompressString(body, 47) == 0)
        sink = sink + int(body.size());
    sink = sink + int(XmlTagValue(body, "METADATA", true).size());
    bool notFound = false;
    for (int n = 1; n <= 3 && !notFound; ++n)
        sink = sink + int(XmlNthTagValue(body, "track", "trackTitle", n, &notFound, n != 2).value_or(QString()).size());
    sink = sink + int(HtmlDecode(FromCp1252(answer)).size());
    (void)sink;
    return 0;
}
