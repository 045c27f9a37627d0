#pragma once
// Bit, word and text helpers of the library.
#include <QString>
#include <QtGlobal>
#include <cstddef>

namespace discavel {

inline qint32 LoWord(qint32 value) { return value & 0xFFFF; }
inline qint32 LoByte(qint32 value) { return value & 0xFF; }
inline qint32 HiByte(qint32 value) { return (value >> 8) & 0xFF; }
inline qint32 LoNibble(qint32 value) { return value & 0x0F; }
inline qint32 HiNibble(qint32 value) { return (value >> 4) & 0x0F; }

// The 32-bit pattern moved by count places, zeros entering; count <= 0 (left) or
// < 1 (right) keeps the value, count > 31 gives 0.
qint32 ShiftLeft(qint32 value, qint32 count);
qint32 ShiftRight(qint32 value, qint32 count);

// Upper-case hexadecimal digits of a non-negative whole number, even in length
// ("00" for 0); empty for a value that is not one.
QString DoubleToHex(double value);
struct LargeInteger {
    qint32 LowPart = 0;
    qint32 HighPart = 0;
};
// Throws DiscavelError when the value needs more than 16 hexadecimal digits.
LargeInteger DoubleToLargeInteger(double value);
// Zeros in front up to length; a longer text throws DiscavelError.
QString PadZeros(const QString &text, int length);
QString CutAtNull(const QString &text);
// Number of '\' in path; -1 for an empty path.
qint32 CountBackslashes(const QString &path);

struct OSVersionInfo {
    qint32 dwOSVersionInfoSize = 148;
    qint32 dwMajorVersion = 0;
    qint32 dwMinorVersion = 0;
    qint32 dwBuildNumber = 0;
    qint32 dwPlatformId = 0;
    QString szCSDVersion;
};
constexpr qint32 VER_PLATFORM_WIN32_NT = 2;
// The kernel's version; this system counts as the NT family (platform 2), the one
// where drives are reached through their own device files.
OSVersionInfo GetOSVersion();

// A zero-filled memory block that stays where it is until freed.
struct GlobalBlock {
    void *Address = nullptr;
    qint32 Size = 0;
};
GlobalBlock AllocGlobalBlock(qint32 bytes);
void FreeGlobalBlock(GlobalBlock &block);

} // namespace discavel
