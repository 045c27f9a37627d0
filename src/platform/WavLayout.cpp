/*
 * Finds a WAV file's format and the place of its samples by walking the chunks until both are
 * known, in whichever order they come. readWavLayout fills its output as it goes, so after a false
 * result the layout may be partly filled and must not be used. isCdAudio judges a filled layout by
 * its numbers alone.
 */
#include "platform/WavLayout.h"
#include "platform/FileRead.h"
#include "platform/RiffChunks.h"
#include "platform/Worker.h"
#include <QFile>
#include <QFileInfo>

namespace platform {
namespace {

// Each byte is made unsigned first, or one of 0x80 and above would spread its sign over the higher
// bytes. 44 AC 00 00 gives 44100.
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
    FileReadDevice f(openRegularFile(path));
    if (!f.isOpen()) {
        reason = QStringLiteral("The file cannot be read: ") + path;
        return false;
    }
    const qint64 size = f.size();
    RiffChunks chunks(f.handle(), size);
    if (chunks.form() != RiffChunks::Form::Riff || !chunks.formIs("WAVE")) {
        reason = QStringLiteral("Not a WAV file: ") + name;
        return false;
    }
    bool haveFmt = false, haveData = false;
    RiffChunk c;
    // If a chunk kind repeats before the other kind is met, the later one overwrites the earlier.
    while (!(haveFmt && haveData) && chunks.next(c)) {
        // Held in 64 bits, so that adding the body's offset to a length near 4 GB does not wrap.
        qint64 len = c.size;
        if (c.is("fmt ")) {
            char fmt[40] = {};
            // The basic fields take 16 bytes, the extensible form 40; anything beyond is left
            // unread.
            const qint64 want = qMin<qint64>(len, 40);
            if (len < 16 || !f.seek(c.body()) || f.read(fmt, want) != want) {
                reason = QStringLiteral("The WAV format header is damaged: ") + name;
                return false;
            }
            out.formatTag = le16(fmt);
            out.channels = le16(fmt + 2);
            out.rate = int(le32(fmt + 4));
            out.bits = le16(fmt + 14);
            // An extensible header shorter than 40 bytes keeps the tag 0xFFFE, which isCdAudio
            // turns down.
            if (out.formatTag == 0xFFFE && len >= 40)
                out.formatTag = le16(fmt + 24); // the sub-format GUID starts with the real tag
            haveFmt = true;
        } else if (c.is("data")) {
            // With the body at 44 in a file of 1044 bytes, the length becomes 1000.
            if (len == 0xFFFFFFFFLL) // written by a stream that never knew its length
                len = size - c.body();
            if (c.body() + len > size) {
                reason = QStringLiteral("The WAV file is cut short: ") + name;
                return false;
            }
            out.dataOffset = c.body();
            out.dataBytes = len;
            haveData = true;
        }
    }
    // Asked before the test for absent chunks, so that this reason is given when both apply.
    if (chunks.tooMany()) {
        reason = QStringLiteral("The WAV file holds more chunks than any real one: ") + name;
        return false;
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
