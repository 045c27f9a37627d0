#include "tags/ID3Codec.h"
#include "tags/modUTF8.h"
#include "tagattributes/Id3Frames.h"
#include <cstring>

namespace tags::detail {

quint64 DecodeSizeBytes(const char *bytes, int n, bool syncsafe)
{
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = v * (syncsafe ? 128 : 256) + quint8(bytes[i]);
    return v;
}

QByteArray EncodeSizeBytes(quint64 value, int n, bool syncsafe)
{
    QByteArray out(n, '\0');
    const int base = syncsafe ? 128 : 256;
    for (int i = n - 1; i >= 0; --i) {
        out[i] = char(value % base);
        value /= base;
    }
    return out;
}

QByteArray RemoveUnsynchronisation(const QByteArray &bytes)
{
    const qsizetype ff = bytes.indexOf('\xFF');
    if (ff < 0)
        return bytes;
    QByteArray out;
    out.reserve(bytes.size());
    const char *d = bytes.constData();
    const qsizetype n = bytes.size();
    out.append(d, ff);
    for (qsizetype i = ff; i < n; ++i) {
        out.append(d[i]);
        if (d[i] == '\xFF' && i + 1 < n && d[i + 1] == '\0')
            ++i;
    }
    return out;
}

TagHeaderFlags ReadTagHeaderFlags(quint8 flags, int major)
{
    TagHeaderFlags f;
    f.unsync = flags & 0x80;
    if (major <= 2)
        f.compression = flags & 0x40;
    else
        f.extended = flags & 0x40;
    if (major >= 4)
        f.footer = flags & 0x10;
    return f;
}

bool IsTagHeader(const QByteArray &h)
{
    if (h.size() < 10 || !h.startsWith("ID3"))
        return false;
    if (quint8(h[3]) == 255 || quint8(h[4]) == 255)
        return false;
    for (int i = 6; i < 10; ++i)
        if (quint8(h[i]) >= 128)
            return false;
    return true;
}

bool FrameTotalLength(const QByteArray &body, qsizetype pos, int major, qint64 *length)
{
    const int hdr = FrameHeaderLength(major);
    if (pos < 0 || pos + hdr > body.size())
        return false;
    const char *p = body.constData() + pos;
    const quint64 size = major <= 2 ? DecodeSizeBytes(p + 3, 3, false)
                                    : DecodeSizeBytes(p + 4, 4, major >= 4);
    if (size > 0x7FFFFFFFull)
        return false;
    *length = qint64(size) + hdr;
    return true;
}

void MarkFramesUnsynchronised(QByteArray &body, qsizetype start)
{
    for (qsizetype pos = start; pos + 10 <= body.size() && body[pos] != '\0' && !id3::isBrokenTagTail(body, pos);) {
        body[pos + 9] = char(quint8(body[pos + 9]) | 0x02);
        const quint64 size = DecodeSizeBytes(body.constData() + pos + 4, 4, true);
        if (size > quint64(body.size() - pos - 10))
            break;
        pos += 10 + qsizetype(size);
    }
}

namespace {

// zlib data behind a big-endian length, as ID3v2.3 stores it and qUncompress expects.
QByteArray inflate(const QByteArray &data, quint64 expected, bool *ok)
{
    // zlib never expands more than about 1032:1; anything larger is a lie.
    if (expected == 0 || expected > quint64(data.size()) * 1032 + 64 || expected > 0x7FFFFFFFull) {
        *ok = false;
        return {};
    }
    QByteArray in = EncodeSizeBytes(expected, 4, false) + data;
    QByteArray out = qUncompress(in);
    *ok = !out.isEmpty();
    return out;
}

} // namespace

QByteArray FramePayload(const QByteArray &body, qsizetype pos, int major, bool *ok)
{
    *ok = true;
    qint64 total = 0;
    const int hdr = FrameHeaderLength(major);
    if (!FrameTotalLength(body, pos, major, &total)) {
        // Header cut off or size unusable: whatever is left after the header.
        return pos + hdr < body.size() ? body.mid(pos + hdr) : QByteArray();
    }
    QByteArray data = body.mid(pos + hdr, total - hdr);
    if (major <= 2)
        return data;
    const quint8 fmt = quint8(body[pos + 9]);
    if (major == 3) {
        const bool compressed = fmt & 0x80, encrypted = fmt & 0x40, grouped = fmt & 0x20;
        if (encrypted) {
            *ok = false;
            return {};
        }
        quint64 expected = 0;
        if (compressed) {
            if (data.size() < 4) { *ok = false; return {}; }
            expected = DecodeSizeBytes(data.constData(), 4, false);
            data.remove(0, 4);
        }
        if (grouped)
            data.remove(0, 1);
        return compressed ? inflate(data, expected, ok) : data;
    }
    const bool grouped = fmt & 0x40, compressed = fmt & 0x08, encrypted = fmt & 0x04,
               unsync = fmt & 0x02, lengthIndicator = fmt & 0x01;
    if (encrypted) {
        *ok = false;
        return {};
    }
    if (unsync)
        data = RemoveUnsynchronisation(data);
    if (grouped)
        data.remove(0, 1);
    quint64 expected = 0;
    if (lengthIndicator) {
        if (data.size() >= 4)
            expected = DecodeSizeBytes(data.constData(), 4, true);
        data.remove(0, 4);
    }
    if (compressed) {
        if (!lengthIndicator) { *ok = false; return {}; }
        return inflate(data, expected, ok);
    }
    return data;
}

bool FitsLatin1(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

QString FromLatin1(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

namespace {

void appendUtf16(QString &out, const char *p, qsizetype n, bool littleEndian)
{
    const qsizetype units = n / 2;   // an unpaired last byte is dropped
    const qsizetype base = out.size();
    out.resize(base + units);
    QChar *d = out.data() + base;
    for (qsizetype i = 0; i < units; ++i) {
        const quint8 a = quint8(p[2 * i]), b = quint8(p[2 * i + 1]);
        d[i] = QChar(char16_t(littleEndian ? (b << 8 | a) : (a << 8 | b)));
    }
}

// Encoding 1: each string may start with its own byte-order mark; a mark counts only
// where a string starts (at the beginning and after a terminator), so text whose
// characters hold the bytes FF FE stays whole. A string without a mark keeps the byte
// order of the one before it; before any mark the bytes are 8-bit text.
QString decodeUtf16WithMarks(const QByteArray &b)
{
    const char *d = b.constData();
    const qsizetype n = b.size();
    QString out;
    enum { EightBit, Little, Big } order = EightBit;
    qsizetype pos = 0;
    while (pos < n) {
        if (pos + 1 < n) {
            const quint8 x = quint8(d[pos]), y = quint8(d[pos + 1]);
            if ((x == 0xFF && y == 0xFE) || (x == 0xFE && y == 0xFF)) {
                order = x == 0xFF ? Little : Big;
                pos += 2;
                continue;
            }
        }
        qsizetype end = n;
        if (order == EightBit) {
            const void *nul = std::memchr(d + pos, 0, size_t(n - pos));
            if (nul)
                end = static_cast<const char *>(nul) - d + 1;
            out += FromLatin1(b.mid(pos, end - pos));
        } else {
            for (qsizetype i = pos; i + 1 < n; i += 2)
                if (d[i] == '\0' && d[i + 1] == '\0') { end = i + 2; break; }
            appendUtf16(out, d + pos, end - pos, order == Little);
        }
        pos = end;
    }
    return out;
}

} // namespace

QString DecodeText(int encoding, const QByteArray &bytes, bool *ok)
{
    if (ok) *ok = true;
    switch (encoding) {
    case 1:
        return decodeUtf16WithMarks(bytes);
    case 2: {
        QString out;
        appendUtf16(out, bytes.constData(), bytes.size(), false);
        return out;
    }
    case 3:
        return UTF8Decode(bytes, ok);
    default:
        return FromLatin1(bytes);
    }
}

FrameText ReadFrameText(const QByteArray &body, qsizetype pos, int major, bool hasLanguage, bool cutAtNul)
{
    FrameText r;
    bool ok = false;
    const QByteArray data = FramePayload(body, pos, major, &ok);
    if (!ok)
        return r;
    QString text;
    const int enc = data.isEmpty() ? -1 : quint8(data[0]);
    if (enc >= 0 && AcceptedEncoding(enc, major)) {
        text = DecodeText(enc, data.mid(hasLanguage ? 4 : 1), &ok);
        if (!ok)
            return r;
    } else {
        text = FromLatin1(data);
        if (hasLanguage)
            text.remove(0, 3);
    }
    if (!text.isEmpty() && text.at(0) == QChar(0)) {
        text.remove(0, 1);
        r.hasDescription = false;
    } else {
        r.hasDescription = true;
    }
    if (cutAtNul) {
        const qsizetype nul = text.indexOf(QChar(0));
        if (nul >= 0)
            text.truncate(nul);
    }
    r.value = text;
    r.ok = true;
    return r;
}

qsizetype PictureDescriptionStart(const QByteArray &entry, int major)
{
    qsizetype typePos = 3;
    if (major > 2) {
        const qsizetype nul = entry.indexOf('\0');
        if (nul < 0)
            return -1;
        typePos = nul + 1;
    }
    return typePos + 1 <= entry.size() ? typePos + 1 : -1;
}

QByteArray ReadPictureEntry(const QByteArray &body, qsizetype pos, int major, bool *ok)
{
    QByteArray data = FramePayload(body, pos, major, ok);
    if (!*ok)
        return {};
    const int enc = data.isEmpty() ? -1 : quint8(data[0]);
    if (enc < 0 || !AcceptedEncoding(enc, major))
        return data;
    data.remove(0, 1);
    if (data.startsWith('\0'))
        data.remove(0, 1);

    // The description is kept as UTF-8 whatever its encoding in the frame.
    const qsizetype descPos = PictureDescriptionStart(data, major);
    if (descPos < 0)
        return data;
    qsizetype end = -1;
    int termLen = 1;
    if (enc == 0 || enc == 3) {
        end = data.indexOf('\0', descPos);
    } else {
        termLen = 2;
        // A UTF-16 terminator sits on a code-unit boundary (the mark included).
        for (qsizetype i = descPos; i + 1 < data.size(); i += 2)
            if (data[i] == '\0' && data[i + 1] == '\0') { end = i; break; }
    }
    if (end < 0)
        return data;
    const QByteArray raw = data.mid(descPos, end - descPos);
    bool decoded = true;
    const QString desc = DecodeText(enc, raw, &decoded);
    const QByteArray kept = !decoded ? QByteArray() : enc == 3 ? raw : UTF8Encode(desc);
    // A description already so (UTF-8 or plain ASCII, one terminator): the entry is the
    // frame's own bytes, the picture not copied again.
    if (termLen == 1 && kept == raw)
        return data;
    QByteArray out;
    out.reserve(descPos + kept.size() + 1 + data.size() - end - termLen);
    out.append(QByteArrayView(data).first(descPos));
    out.append(kept);
    out.append('\0');
    out.append(QByteArrayView(data).sliced(end + termLen));
    return out;
}

bool IsNumeric(const QString &text, double *value)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    const bool negative = i < t.size() && t[i] == QLatin1Char('-');
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
    qsizetype digits = 0;
    bool dot = false;
    qint64 whole = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (++digits <= 15)
                whole = whole * 10 + (c.unicode() - '0');
        } else if (c == QLatin1Char('.') && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    // A whole number of up to 15 digits is exact as it was summed (a genre's "(17)", a
    // year): only a fraction or a longer one takes the text's conversion.
    if (value) *value = dot || digits > 15 ? t.toDouble() : double(negative ? -whole : whole);
    return true;
}

bool IsAllDigits(const QByteArray &text)
{
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace tags::detail
