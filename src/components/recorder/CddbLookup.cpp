#include "recorder/CddbLookup.h"

#include <QDir>

#include <cddb/cddb.h>
#include <mutex>

namespace {

void silentLog(cddb_log_level_t, const char *) {}

// Entries are UTF-8 (protocol level 6); whatever is not becomes replacement characters.
QString text(const char *s)
{
    if (!s)
        return {};
    const QByteArray bytes(s, qMin<qsizetype>(qstrlen(s), CddbFieldLimit * 4));
    return QString::fromUtf8(bytes).left(CddbFieldLimit);
}

} // namespace

CddbEntry cddbLookup(const CddbServer &server, const CdToc &toc)
{
    static std::once_flag once;
    std::call_once(once, [] {
        libcddb_init();
        cddb_log_set_handler(silentLog);
    });

    CddbEntry entry;
    if (server.host.isEmpty()) {
        entry.error = QStringLiteral("No CD database server is set");
        return entry;
    }
    if (toc.isEmpty()) {
        entry.error = QStringLiteral("No disc");
        return entry;
    }
    cddb_conn_t *conn = cddb_new();
    cddb_disc_t *disc = cddb_disc_new();
    if (!conn || !disc) {
        if (conn)
            cddb_destroy(conn);
        if (disc)
            cddb_disc_destroy(disc);
        entry.error = QStringLiteral("Out of memory");
        return entry;
    }
    cddb_set_server_name(conn, server.host.toLatin1().constData());
    cddb_set_server_port(conn, server.port);
    cddb_set_timeout(conn, unsigned(qMax(1, server.timeoutSeconds)));
    cddb_set_client(conn, "Wavelorn", "0.1");
    if (server.http) {
        cddb_http_enable(conn);
        cddb_set_http_path_query(conn, server.httpPath.toLatin1().constData());
    }
    if (server.cacheFolder.isEmpty() || !QDir().mkpath(server.cacheFolder)) {
        cddb_cache_disable(conn);
    } else {
        cddb_cache_enable(conn);
        cddb_cache_set_dir(conn, QDir::toNativeSeparators(server.cacheFolder).toLocal8Bit().constData());
    }

    for (const CdTocTrack &t : toc.tracks) {
        cddb_track_t *track = cddb_track_new();
        cddb_track_set_frame_offset(track, t.start + 150);
        cddb_disc_add_track(disc, track);
    }
    cddb_disc_set_length(disc, unsigned(toc.leadOut + 150) / 75);
    cddb_disc_calc_discid(disc);

    const int matches = cddb_query(conn, disc);
    if (matches < 0) {
        entry.error = QString::fromLatin1(cddb_error_str(cddb_errno(conn)));
    } else if (matches == 0) {
        entry.status = CddbEntry::NoMatch;
    } else if (!cddb_read(conn, disc)) {
        entry.error = QString::fromLatin1(cddb_error_str(cddb_errno(conn)));
    } else {
        entry.status = CddbEntry::Found;
        entry.album = text(cddb_disc_get_title(disc));
        entry.artist = text(cddb_disc_get_artist(disc));
        const unsigned year = cddb_disc_get_year(disc);
        entry.year = year ? QString::number(year) : QString();
        entry.genre = text(cddb_disc_get_genre(disc));
        const int count = qMin(cddb_disc_get_track_count(disc), int(toc.tracks.size()));
        for (int i = 0; i < count; ++i) {
            const cddb_track_t *track = cddb_disc_get_track(disc, i);
            entry.titles << (track ? text(cddb_track_get_title(track)) : QString());
        }
    }
    cddb_disc_destroy(disc);
    cddb_destroy(conn);
    return entry;
}
