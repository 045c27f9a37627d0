/*
 * Finds the comment packet of a FLAC or Ogg file held in memory, lists its field names, and later
 * writes saved spellings over them in place. Both entry points locate the packet through
 * commentOf, which gathers its scattered bytes into one copy for parsing while remembering where
 * each piece lies in the file. Fields are found as offsets in that copy, and writeAt maps them
 * back to the file. For Ogg, the pages the packet touches then get new checksums. Call names() on
 * the bytes before a save and restore() on those after it.
 */
#include "tagattributes/CommentKeys.h"

#include <QHash>
#include <array>
#include <cstring>

namespace commentkeys {

namespace {

// The comment packet (or FLAC block): where its bytes lie in the file, in order.
struct Packet {
    struct Piece {
        qint64 at, size;
    };
    // The sizes add up to bytes.size(), in the same order; writeAt relies on this to turn a packet
    // offset into a file offset.
    QList<Piece> pieces;
    QList<qint64> pages;   // the Ogg pages it spans (none for FLAC)
    QByteArray bytes;      // a copy, to parse
    qint64 start = 0;      // where the comment itself starts in it
};

quint32 le32(const char *p)
{
    // The casts to uchar matter: a plain char of 0x80 or more may be negative and would spread its
    // sign over the higher bytes.
    return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8 | quint32(uchar(p[2])) << 16 | quint32(uchar(p[3])) << 24;
}

void addPiece(Packet &p, qint64 at, qint64 size)
{
    // Touching ranges merge: segments of 255 and 40 bytes starting at 100 become one piece of 295.
    // A page header in between starts a new piece.
    if (!p.pieces.isEmpty() && p.pieces.last().at + p.pieces.last().size == at)
        p.pieces.last().size += size;
    else
        p.pieces.append({at, size});
}

void copyOut(const char *file, Packet &p)
{
    qint64 total = 0;
    for (const Packet::Piece &piece : std::as_const(p.pieces))
        total += piece.size;
    p.bytes.reserve(total);
    for (const Packet::Piece &piece : std::as_const(p.pieces))
        p.bytes.append(file + piece.at, piece.size);
}

bool flacComment(const char *f, qint64 size, Packet &p)
{
    qint64 pos = 0;
    if (size >= 10 && std::memcmp(f, "ID3", 3) == 0) {
        // The ID3v2 size holds seven bits a byte, so 00 00 02 01 means 2 * 128 + 1 = 257. It
        // leaves out the 10-byte header, and the footer if the flag announces one.
        const qint64 tag = (qint64(uchar(f[6]) & 0x7F) << 21) | (qint64(uchar(f[7]) & 0x7F) << 14) |
                           (qint64(uchar(f[8]) & 0x7F) << 7) | (uchar(f[9]) & 0x7F);
        pos = 10 + tag + ((uchar(f[5]) & 0x10) ? 10 : 0);
    }
    if (pos + 4 > size || std::memcmp(f + pos, "fLaC", 4) != 0)
        return false;
    pos += 4;
    // Each metadata block has a 4-byte header: the type with a last-block bit on top, then a
    // 24-bit big-endian length. The walk ends at the first comment block (type 4), after the last
    // block, or at a length that runs past the file.
    while (pos + 4 <= size) {
        const uchar header = uchar(f[pos]);
        const qint64 length = (qint64(uchar(f[pos + 1])) << 16) | (qint64(uchar(f[pos + 2])) << 8) | uchar(f[pos + 3]);
        if (pos + 4 + length > size)
            return false;
        if ((header & 0x7F) == 4) {
            addPiece(p, pos + 4, length);
            copyOut(f, p);
            return true;
        }
        if (header & 0x80)
            break;
        pos += 4 + length;
    }
    return false;
}

// The second packet of the first logical stream: the comment header of Vorbis, Opus,
// Speex and Ogg FLAC.
bool oggComment(const char *f, qint64 size, Packet &p)
{
    qint64 pos = 0;
    quint32 serial = 0;
    int packet = 0;
    QByteArray firstBytes;
    bool first = true;
    // A page is 27 fixed bytes, a table of segment sizes, then the data those sizes add up to.
    // Both parts must lie inside the file before they are read.
    while (pos + 27 <= size && std::memcmp(f + pos, "OggS", 4) == 0) {
        const int segments = uchar(f[pos + 26]);
        const qint64 data = pos + 27 + segments;
        if (data > size)
            return false;
        qint64 length = 0;
        for (int i = 0; i < segments; ++i)
            length += uchar(f[pos + 27 + i]);
        if (data + length > size)
            return false;
        if (first) {
            serial = le32(f + pos + 14);
            firstBytes = QByteArray(f + data, int(qMin<qint64>(length, 8)));
            first = false;
        }
        // Pages with another serial number belong to other streams and are stepped over.
        if (le32(f + pos + 14) == serial) {
            qint64 at = data;
            for (int i = 0; i < segments; ++i) {
                const int lace = uchar(f[pos + 27 + i]);
                if (packet == 1) {
                    addPiece(p, at, lace);
                    if (p.pages.isEmpty() || p.pages.last() != pos)
                        p.pages.append(pos);
                }
                at += lace;
                // A segment below 255 ends a packet, while 255 means it goes on, if need be on the
                // next page: 600 bytes are stored as 255, 255, 90. The counter goes up at each
                // packet end, so 1 stands for the second packet.
                if (lace < 255 && packet++ == 1) {
                    copyOut(f, p);
                    // The first packet tells the codec, which decides how many bytes precede the
                    // vendor length: 7 for Vorbis, 8 for Opus, 4 for the FLAC block header, none
                    // for Speex.
                    if (firstBytes.startsWith("\x01vorbis") && p.bytes.startsWith("\x03vorbis"))
                        p.start = 7;
                    else if (firstBytes.startsWith("OpusHead") && p.bytes.startsWith("OpusTags"))
                        p.start = 8;
                    else if (firstBytes.startsWith("\x7F" "FLAC") && !p.bytes.isEmpty() && (uchar(p.bytes[0]) & 0x7F) == 4)
                        p.start = 4;
                    else if (firstBytes.startsWith("Speex   "))
                        p.start = 0;
                    else
                        return false;
                    return true;
                }
            }
        }
        pos = data + length;
    }
    return false;
}

struct Field {
    qint64 at;   // offset of its name in the packet
    QByteArray name;
};

// The comment's fields: vendor, count, then each field's length and "NAME=value".
QList<Field> fieldsOf(const Packet &p)
{
    QList<Field> out;
    const QByteArray &b = p.bytes;
    qint64 pos = p.start;
    if (pos + 4 > b.size())
        return {};
    // The sum is 64-bit, so a huge stored length fails the next bounds check instead of wrapping
    // round.
    pos += 4 + qint64(le32(b.constData() + pos));
    if (pos + 4 > b.size())
        return {};
    const quint32 count = le32(b.constData() + pos);
    pos += 4;
    for (quint32 i = 0; i < count; ++i) {
        if (pos + 4 > b.size())
            return {};
        const qint64 length = le32(b.constData() + pos);
        pos += 4;
        // A length that overruns the packet drops the whole list, so no caller works with fields
        // from a damaged comment.
        if (length > b.size() - pos)
            return {};
        const qsizetype equals = b.indexOf('=', pos);
        // The search may run on into a later field, hence the upper limit. Entries without a name
        // or an equals sign are left out but still stepped over.
        if (equals > pos && equals < pos + length)
            out.append({pos, b.mid(pos, equals - pos)});
        pos += length;
    }
    return out;
}

bool commentOf(const char *file, qint64 size, Packet &p)
{
    return flacComment(file, size, p) || (p = Packet(), oggComment(file, size, p));
}

quint32 oggChecksum(const char *data, qint64 size)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    // Ogg's checksum starts from 0, takes the high bit first and has no final inversion, so the
    // common zlib CRC-32 would not match.
    quint32 crc = 0;
    for (qint64 i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) & 0xFF) ^ uchar(data[i])];
    return crc;
}

void writeAt(char *file, const Packet &p, qint64 at, const QByteArray &bytes)
{
    qint64 offset = 0;
    for (const Packet::Piece &piece : p.pieces) {
        for (qint64 i = 0; i < bytes.size(); ++i) {
            // A name may straddle two pieces. With pieces of 100 and 50 bytes, four bytes at
            // offset 98 put two at the end of the first and two at the start of the second.
            const qint64 k = at + i - offset;
            if (k >= 0 && k < piece.size)
                file[piece.at + k] = bytes[i];
        }
        offset += piece.size;
    }
}

} // namespace

QList<QByteArray> names(const char *file, qint64 size)
{
    Packet p;
    if (!commentOf(file, size, p))
        return {};
    QList<QByteArray> out;
    for (const Field &f : fieldsOf(p))
        out.append(f.name);
    return out;
}

void restore(char *file, qint64 size, const QList<QByteArray> &names)
{
    if (names.isEmpty())
        return;
    Packet p;
    if (!commentOf(file, size, p))
        return;
    QHash<QByteArray, QList<QByteArray>> spellings;
    for (const QByteArray &n : names)
        spellings[n.toUpper()].append(n);
    QHash<QByteArray, int> seen;
    bool changed = false;
    for (const Field &f : fieldsOf(p)) {
        const QByteArray upper = f.name.toUpper();
        const auto it = spellings.constFind(upper);
        if (it == spellings.constEnd())
            continue;
        const int n = seen[upper]++;
        // Fields beyond the known spellings take the last one: with "Artist" and "artist" saved,
        // three ARTIST fields become Artist, artist, artist.
        const QByteArray &wanted = it->at(qMin(n, int(it->size()) - 1));
        // Only a name of equal length can be replaced without moving the bytes after it.
        if (wanted == f.name || wanted.size() != f.name.size())
            continue;
        writeAt(file, p, f.at, wanted);
        changed = true;
    }
    if (!changed)
        return;
    // This has to follow all the name writes, as the checksum covers the page's data. FLAC has no
    // pages listed, so the loop does nothing there.
    for (qint64 page : std::as_const(p.pages)) {
        const int segments = uchar(file[page + 26]);
        qint64 length = 27 + segments;
        for (int i = 0; i < segments; ++i)
            length += uchar(file[page + 27 + i]);
        // The checksum is computed with its own four bytes set to zero, then stored there in
        // little-endian order.
        std::memset(file + page + 22, 0, 4);
        const quint32 crc = oggChecksum(file + page, length);
        for (int i = 0; i < 4; ++i)
            file[page + 22 + i] = char((crc >> (8 * i)) & 0xFF);
    }
}

} // namespace commentkeys
