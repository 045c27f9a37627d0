/*
 * Inflates a compressed byte string into a separate buffer that grows as needed, and replaces the
 * caller's data only once zlib has reported the end of the stream.
 */
#include "net/cZLIB.h"
#include <zlib.h>

int cZLIB::UncompressString(QByteArray &data, int windowBits) const
{
    if (data.isEmpty())
        return 0;
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK)
        return -1;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(qMin<qsizetype>(data.size(), std::numeric_limits<uInt>::max()));
    QByteArray out;
    // Streaming with a growing buffer: one pass over the input, whatever the ratio.
    qsizetype size = qBound<qsizetype>(4096, data.size() * 3, MaxOutput);
    int rc = Z_OK;
    for (;;) {
        out.resize(size);
        // resize may move the buffer, so the write position is worked out anew from total_out in
        // each round; the input position stays in zs.
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + zs.total_out);
        zs.avail_out = uInt(size - qsizetype(zs.total_out));
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break; // corrupt
        // Room left in the buffer means inflate stopped for lack of input, so a larger buffer
        // would not help.
        if (zs.avail_out != 0) {
            rc = Z_DATA_ERROR; // the input ran out before the stream ended
            break;
        }
        if (size >= MaxOutput) {
            rc = Z_MEM_ERROR;
            break;
        }
        // 1000 input bytes start with a buffer of 4096, then 8192, 16384 and so on, the last step
        // cut to MaxOutput.
        size = qMin(size * 2, MaxOutput);
    }
    const qsizetype produced = qsizetype(zs.total_out);
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return -1;
    out.resize(produced);
    data = out;
    return 0;
}
