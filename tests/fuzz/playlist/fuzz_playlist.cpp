// The three play-list parsers on arbitrary bytes.
#include "deckplayer/PlayListFile.h"
#include <cstddef>
#include <cstdint>

// Runs each parser and then the format detection on the same bytes, ignoring what they return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    playlist::parseM3U(bytes, QStringLiteral("/base"));
    playlist::parsePLS(bytes, QStringLiteral("/base"));
    playlist::parseWPL(bytes, QStringLiteral("/base"));
    // The name stays fixed, so only the content varies between runs.
    playlist::detect(bytes, QStringLiteral("x.m3u"));
    return 0;
}
