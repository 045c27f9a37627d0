// Feeds arbitrary CD-database entries to the lookup: the bytes are the entry a server
// sent for the disc (xmcd lines), placed in libcddb's cache, which the lookup then
// reads alone, through the same parser as an answer off the network.
#include "recorder/CddbLookup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// libcddb's parser moves a track's title into its artist on a second "artist / title"
// line for the same track without freeing the artist it had: its leak, not ours.
extern "C" const char *__lsan_default_suppressions() { return "leak:cddb_track_append_artist\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir *cache = new QTemporaryDir;
    static const CdToc toc = [] {
        CdToc t;
        for (int i = 0; i < 4; ++i)
            t.tracks.append({i + 1, i * 1500, 1500, true, false});
        t.leadOut = 6000;
        return t;
    }();
    static const QString entryFile = [] {
        QDir(cache->path()).mkpath(QStringLiteral("rock"));
        return cache->filePath(QStringLiteral("rock/%1").arg(cddbDiscId(toc), 8, 16, QChar('0')));
    }();
    {
        QFile f(entryFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    CddbServer server;
    server.cacheFolder = cache->path();
    server.cacheOnly = true;
    const CddbEntry entry = cddbLookup(server, toc);
    volatile qsizetype sink = entry.album.size() + entry.artist.size() + entry.genre.size() + entry.year.size();
    for (const QString &t : entry.titles)
        sink = sink + t.size();
    (void)sink;
    return 0;
}
