/*
 * Small stand-alone helpers for bit shifts, hexadecimal text, the system version and zeroed
 * memory. DoubleToLargeInteger builds on DoubleToHex and PadZeros; the others do not depend on one
 * another.
 */
#include "discavel/modFunctions.h"
#include "discavel/DiscavelError.h"
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <cstdlib>
#include <sys/utsname.h>

namespace discavel {

qint32 ShiftLeft(qint32 value, qint32 count)
{
    if (count <= 0)
        return value;
    if (count > 31)
        return 0;
    return qint32(quint32(value) << count);
}

qint32 ShiftRight(qint32 value, qint32 count)
{
    if (count < 1)
        return value;
    if (count > 31)
        return 0;
    // Unsigned, so the sign bit is not copied downwards: -1 shifted by 28 gives 15.
    return qint32(quint32(value) >> count);
}

QString DoubleToHex(double value)
{
    // The negated comparison also turns away NaN, and the upper bound is 2^64, where the cast to
    // quint64 would no longer be defined.
    if (!(value >= 0) || value != std::floor(value) || value >= 18446744073709551616.0)
        return {};
    if (value == 0)
        return QStringLiteral("00");
    QString digits = QString::number(quint64(value), 16).toUpper();
    if (digits.size() % 2)
        digits.prepend('0');
    return digits;
}

LargeInteger DoubleToLargeInteger(double value)
{
    // Sixteen digits split into two words of eight: 4294967298 becomes 0000000100000002, so
    // HighPart is 1 and LowPart 2.
    const QString hex = PadZeros(DoubleToHex(value), 16);
    LargeInteger r;
    r.HighPart = qint32(hex.left(8).toUInt(nullptr, 16));
    r.LowPart = qint32(hex.right(8).toUInt(nullptr, 16));
    return r;
}

QString PadZeros(const QString &text, int length)
{
    if (text.size() > length)
        throw DiscavelError(5, QStringLiteral("Invalid procedure call or argument"));
    return QString(length - text.size(), '0') + text;
}

QString CutAtNull(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

qint32 CountBackslashes(const QString &path)
{
    if (path.isEmpty())
        return -1;
    return qint32(path.count('\\'));
}

OSVersionInfo GetOSVersion()
{
    OSVersionInfo v;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    utsname u {};
    if (uname(&u) == 0) {
        // "5.15.0-91-generic" gives 5, 15 and 0; a part that is absent or no number reads as 0.
        const QStringList parts = QString::fromLatin1(u.release).split(QRegularExpression(QStringLiteral("[.-]")));
        v.dwMajorVersion = parts.value(0).toInt();
        v.dwMinorVersion = parts.value(1).toInt();
        v.dwBuildNumber = parts.value(2).toInt();
        v.szCSDVersion = QString::fromLatin1(u.version);
    }
    return v;
}

GlobalBlock AllocGlobalBlock(qint32 bytes)
{
    GlobalBlock b;
    // Size is set only after calloc succeeds, so a null Address goes with Size 0.
    if (bytes > 0 && (b.Address = std::calloc(size_t(bytes), 1)))
        b.Size = bytes;
    return b;
}

void FreeGlobalBlock(GlobalBlock &block)
{
    std::free(block.Address);
    block = {};
}

} // namespace discavel
