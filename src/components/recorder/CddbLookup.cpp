#include "recorder/CddbLookup.h"

#include <QDir>
#include <QUrl>

#include <QStringDecoder>

#include <cddb/cddb.h>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <locale.h>
#include <mutex>
#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void silentLog(cddb_log_level_t, const char *) {}

// Entries are UTF-8 (protocol level 6); old ones are often Latin-1, and a text that
// is not UTF-8 is taken as that.
QString text(const char *s)
{
    if (!s)
        return {};
    const QByteArray bytes(s, qMin<qsizetype>(qstrlen(s), CddbFieldLimit * 4));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);
    return (utf8.hasError() ? QString::fromLatin1(bytes) : decoded).left(CddbFieldLimit);
}

// libcddb writes to the server's socket as if it could not be closed under it: a
// server that hangs up after its greeting would raise SIGPIPE and end the program
// that loaded us. The signal is held on this thread for the lookup and any that
// arrived is taken before it is let through again, so the write fails with EPIPE.
class HoldSigpipe {
public:
    HoldSigpipe()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~HoldSigpipe()
    {
        if (!m_wasPending) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec none{0, 0};
                while (sigtimedwait(&m_pipe, nullptr, &none) == -1 && errno == EINTR) {
                }
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    HoldSigpipe(const HoldSigpipe &) = delete;
    HoldSigpipe &operator=(const HoldSigpipe &) = delete;

private:
    sigset_t m_pipe, m_old;
    bool m_wasPending = false;
};

// libcddb reads entry lines with regular expressions, which under a UTF-8 locale do
// not match a line holding bytes that are not UTF-8: an old Latin-1 title would be
// dropped. The lookup (and the expressions' compiling) runs in the C locale, where
// every byte is a character; text() decodes the fields.
class ByteLocale {
public:
    ByteLocale() : m_c(newlocale(LC_ALL_MASK, "C", locale_t(nullptr)))
    {
        if (m_c)
            m_old = uselocale(m_c);
    }
    ~ByteLocale()
    {
        if (m_c) {
            uselocale(m_old);
            freelocale(m_c);
        }
    }
    ByteLocale(const ByteLocale &) = delete;
    ByteLocale &operator=(const ByteLocale &) = delete;

private:
    locale_t m_c;
    locale_t m_old = LC_GLOBAL_LOCALE;
};

// The disc as the database knows it: frame offsets (LSN + 150), length, disc id.
void describeDisc(cddb_disc_t *disc, const CdToc &toc)
{
    for (const CdTocTrack &t : toc.tracks) {
        cddb_track_t *track = cddb_track_new();
        cddb_track_set_frame_offset(track, t.start + 150);
        cddb_disc_add_track(disc, track);
    }
    cddb_disc_set_length(disc, unsigned(toc.leadOut + 150) / 75);
    cddb_disc_calc_discid(disc);
}

// libcddb's reason for a failed step; it leaves "ok" where the server hung up
// without an answer.
QString failure(cddb_conn_t *conn)
{
    const cddb_error_t e = cddb_errno(conn);
    if (e == CDDB_ERR_OK)
        return QStringLiteral("The server closed the connection without answering");
    return QString::fromLatin1(cddb_error_str(e));
}

} // namespace

bool cddbServerAnswers(const CddbServer &server, const std::atomic<bool> &cancelled)
{
    const QByteArray host = QUrl::toAce(server.host);
    if (host.isEmpty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(server.port).constData(), &hints, &found) != 0)
        return false;
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0 && !cancelled; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        return false;
    // HTTP only has to take the connection; cddbp's greeting is one line.
    bool ok = server.http;
    if (!ok) {
        QByteArray line;
        char buffer[512];
        while (!cancelled && !line.contains('\n') && line.size() <= 4096) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                line.append(buffer, got);
            else if (got == 0 || errno != EINTR)
                break;
        }
        ok = !cancelled && line.contains('\n') && (line.startsWith("200") || line.startsWith("201"));
    }
    ::close(fd);
    return ok;
}

unsigned cddbDiscId(const CdToc &toc)
{
    cddb_disc_t *disc = cddb_disc_new();
    if (!disc)
        return 0;
    describeDisc(disc, toc);
    const unsigned id = cddb_disc_get_discid(disc);
    cddb_disc_destroy(disc);
    return id;
}

CddbEntry cddbLookup(const CddbServer &server, const CdToc &toc)
{
    const ByteLocale byteLocale;
    static std::once_flag once;
    std::call_once(once, [] {
        libcddb_init();
        cddb_log_set_handler(silentLog);
    });

    CddbEntry entry;
    if (server.host.isEmpty() && !server.cacheOnly) {
        entry.error = QStringLiteral("No CD database server is set");
        return entry;
    }
    if (toc.isEmpty()) {
        entry.error = QStringLiteral("No disc");
        return entry;
    }
    const HoldSigpipe holdSigpipe;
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
        if (server.cacheOnly)
            cddb_cache_only(conn);
    }

    describeDisc(disc, toc);

    const int matches = cddb_query(conn, disc);
    if (matches < 0) {
        entry.error = failure(conn);
    } else if (matches == 0) {
        entry.status = CddbEntry::NoMatch;
    } else if (!cddb_read(conn, disc)) {
        entry.error = failure(conn);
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
