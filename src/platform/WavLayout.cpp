#include "platform/WavLayout.h"
#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace platform {
namespace {

quint32 le32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}
int le16(const char *p) { return int(quint8(p[0])) | int(quint8(p[1])) << 8; }

} // namespace

bool readWavLayout(const QString &path, WavLayout &out, QString &reason)
{
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("The file cannot be read: ") + path;
        return false;
    }
    const qint64 size = f.size();
    char head[12];
    if (size == 0 || f.read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        reason = QStringLiteral("Not a WAV file: ") + name;
        return false;
    }
    bool haveFmt = false, haveData = false;
    qint64 at = 12;
    // A hostile file of tiny chunks must not keep us walking for ever.
    for (int chunks = 0; at + 8 <= size && chunks < 100000 && !(haveFmt && haveData); ++chunks) {
        char ch[8];
        if (!f.seek(at) || f.read(ch, 8) != 8)
            break;
        const qint64 body = at + 8;
        qint64 len = le32(ch + 4);
        if (std::memcmp(ch, "fmt ", 4) == 0) {
            char fmt[40] = {};
            const qint64 want = qMin<qint64>(len, 40);
            if (len < 16 || f.read(fmt, want) != want) {
                reason = QStringLiteral("The WAV format header is damaged: ") + name;
                return false;
            }
            out.formatTag = le16(fmt);
            out.channels = le16(fmt + 2);
            out.rate = int(le32(fmt + 4));
            out.bits = le16(fmt + 14);
            if (out.formatTag == 0xFFFE && len >= 40)
                out.formatTag = le16(fmt + 24); // the sub-format GUID starts with the real tag
            haveFmt = true;
        } else if (std::memcmp(ch, "data", 4) == 0) {
            if (len == 0xFFFFFFFFLL) // written by a stream that never knew its length
                len = size - body;
            if (body + len > size) {
                reason = QStringLiteral("The WAV file is cut short: ") + name;
                return false;
            }
            out.dataOffset = body;
            out.dataBytes = len;
            haveData = true;
        }
        at = body + len + (len & 1); // chunks are word aligned
    }
    if (!haveFmt || !haveData) {
        reason = QStringLiteral("The WAV file has no %1: ").arg(haveFmt ? QStringLiteral("audio data")
                                                                        : QStringLiteral("format header")) + name;
        return false;
    }
    return true;
}

bool isCdAudio(const WavLayout &w)
{
    return w.formatTag == 1 && w.channels == 2 && w.rate == 44100 && w.bits == 16;
}

} // namespace platform
