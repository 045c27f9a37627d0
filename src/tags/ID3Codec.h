#pragma once
// Byte-level helpers shared by the tag reader and writer (internal to the tag library).
#include <QByteArray>
#include <QString>

namespace tags::detail {

// Big-endian integer of n bytes; base 128 (syncsafe, top bits not masked) or 256.
quint64 DecodeSizeBytes(const char *bytes, int n, bool syncsafe);
QByteArray EncodeSizeBytes(quint64 value, int n, bool syncsafe);
// Drops the 0x00 that follows each 0xFF.
QByteArray RemoveUnsynchronisation(const QByteArray &bytes);

struct TagHeaderFlags {
    bool unsync = false, compression = false, extended = false, footer = false;
};
TagHeaderFlags ReadTagHeaderFlags(quint8 flags, int major);
// "ID3", version and revision below 255, size bytes below 128.
bool IsTagHeader(const QByteArray &header);

inline int FrameIDLength(int major) { return major <= 2 ? 3 : 4; }
inline int FrameHeaderLength(int major) { return major <= 2 ? 6 : 10; }
// Header plus the size field's value; false when the header is cut off or the size
// does not fit 32 bits.
bool FrameTotalLength(const QByteArray &body, qsizetype pos, int major, qint64 *length);
// v2.4 frames from `start` (sizes syncsafe): each gets its own unsynchronisation
// flag. A v2.4 tag whose header says it is unsynchronised is so in every frame.
void MarkFramesUnsynchronised(QByteArray &body, qsizetype start);

// The frame's data after its format flags are undone (per-frame unsynchronisation,
// grouping byte, data length indicator, zlib compression). ok is false for an encrypted
// frame or one whose compressed data does not inflate. The body ends at the tag's end.
QByteArray FramePayload(const QByteArray &body, qsizetype pos, int major, bool *ok);

// Text of the given encoding byte (0 Latin-1, 1 UTF-16 with byte-order marks,
// 2 UTF-16BE, 3 UTF-8). ok false when UTF-8 fails.
QString DecodeText(int encoding, const QByteArray &bytes, bool *ok = nullptr);
inline bool AcceptedEncoding(int enc, int major) { return enc == 0 || enc == 1 || (major >= 4 && (enc == 2 || enc == 3)); }

struct FrameText {
    QString value;
    bool hasDescription = false;
    bool ok = false;   // false: the frame could not be decoded
};
FrameText ReadFrameText(const QByteArray &body, qsizetype pos, int major, bool hasLanguage, bool cutAtNul);
// A picture frame's list entry: the body without its encoding byte, the description
// turned into UTF-8 so that any text survives behind one entry format.
QByteArray ReadPictureEntry(const QByteArray &body, qsizetype pos, int major, bool *ok);
// Where a picture entry's description starts (after the MIME type or 3-letter format and
// the picture type byte); -1 when the entry is too short.
qsizetype PictureDescriptionStart(const QByteArray &entry, int major);

// A decimal number: optional blanks, sign, digits with an optional fraction.
bool IsNumeric(const QString &text, double *value = nullptr);
bool IsAllDigits(const QByteArray &text);
QString FromLatin1(const QByteArray &bytes);
bool FitsLatin1(const QString &text);

} // namespace tags::detail
