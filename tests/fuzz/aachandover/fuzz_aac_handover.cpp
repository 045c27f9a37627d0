// The audio editor hands its tags to the AAC writer as one parameter line: each
// value quoted, the line split again on the other side. Arbitrary bytes become the
// seven tag values (split at NUL bytes); every value must come back as it went,
// and none may turn into an option (a title "--cover-art /etc/passwd" stays a title).
#include "recorder/AacParameters.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    QStringList values;
    for (int i = 0; i < 7; ++i)
        values << QString::fromUtf8(parts.value(i));
    // The line as the editor builds it for an M4A save.
    const QString line = QStringLiteral("-q 100 -b 128 -c 44100 --cover-art ") + quoteArgument(values[0]) +
                         QStringLiteral(" -w --artist ") + quoteArgument(values[1]) + QStringLiteral(" --title ") +
                         quoteArgument(values[2]) + QStringLiteral(" --album ") + quoteArgument(values[3]) +
                         QStringLiteral(" --track 3 --year 1999 --comment ") + quoteArgument(values[4]) +
                         QStringLiteral(" --genre ") + quoteArgument(values[5]);
    const AacParameters p = parseAacParameters(line);
    if (p.coverPath != values[0] || p.artist != values[1] || p.title != values[2] || p.album != values[3] ||
        p.comment != values[4] || p.genre != values[5] || p.track != 3 || p.year != 1999 || !p.wrapMp4 ||
        p.bitrateKbps != 128 || !p.unknown.isEmpty())
        __builtin_trap();
    // A line of the bytes themselves must parse without harm.
    volatile int sink = parseAacParameters(values[6]).unknown.size() + int(splitWindowsArguments(values[6]).size());
    (void)sink;
    return 0;
}
