#pragma once
// One CD-database lookup for a disc, through libcddb (cddbp or HTTP): the query, then
// the entry of its first match. Blocking; the recorder runs it on its worker thread.
#include "recorder/CdToc.h"

#include <QString>
#include <QStringList>
#include <atomic>

struct CddbServer {
    QString host;            // empty: no CD database
    quint16 port = 8880;
    bool http = false;       // HTTP (the CGI path below) instead of cddbp
    QString httpPath = QStringLiteral("/~cddb/cddb.cgi");
    int timeoutSeconds = 10; // each connect and each wait for an answer
    QString cacheFolder;     // libcddb's cache of read entries; empty: no cache
    bool cacheOnly = false;  // answer from the cache alone, never the network
};

struct CddbEntry {
    enum Status { Found, NoMatch, Failed };
    Status status = Failed;
    QString album, artist, year, genre;
    QStringList titles;      // by track, from track 1
    QString error;           // why it failed
};

CddbEntry cddbLookup(const CddbServer &server, const CdToc &toc);
// Whether the server takes a connection and, for cddbp, greets with 200 or 201.
// Blocking; gives up once cancelled turns true (the worker's nudge ends a wait).
bool cddbServerAnswers(const CddbServer &server, const std::atomic<bool> &cancelled);
// The disc id a lookup of the disc asks for.
unsigned cddbDiscId(const CdToc &toc);

// Longest text kept of one field of an entry: enough for any real title.
constexpr int CddbFieldLimit = 65536;
