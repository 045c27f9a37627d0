#pragma once
#include <QByteArray>

// Inflates zlib- or gzip-wrapped byte strings in place.
class cZLIB {
public:
    // Largest inflated size taken; a body that inflates beyond it fails (a gzip bomb).
    static constexpr qsizetype MaxOutput = 64 * 1024 * 1024;

    // windowBits as zlib's inflateInit2 takes them (47: a zlib or gzip header, found
    // automatically). Returns 0 with data replaced by the inflated bytes (an empty data
    // stays empty), or -1 with data unchanged when the input is corrupt, cut short or
    // inflates beyond MaxOutput. Bytes after the end of the compressed stream are ignored.
    int UncompressString(QByteArray &data, int windowBits) const;
};
