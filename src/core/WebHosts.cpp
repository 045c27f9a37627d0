/*
 * Maps a fixed set of service keys to host addresses that stored settings can override. value
 * looks the key up in the table before it asks QSettings, so an entry stored under an unknown key
 * is not returned; split breaks such an address into host and port. Nothing stored is cached here,
 * so a setValue or reset shows in the next value call.
 */
#include "core/WebHosts.h"
#include <QRegularExpression>
#include <QSettings>

namespace WebHosts {

const std::vector<Entry> &entries() {
    // One line per host; add new services here.
    static const std::vector<Entry> table = {
        {"MakerSite", "www.tolvane.com", "the maker's web site: home page, mbud.htm, Quillet.htm and the version page Versions.htm"},
        {"SearchEngine", "www.google.com", "the web search of the artist's official website (/search?q=)"},
        {"CoverSearchSite", "www.deezer.com", "the cover-picture search site (/search/ followed by the words)"},
        {"MetadataServiceHost", "toc.music.metaservices.microsoft.com",
         "metadata service: the album lookup of the advanced tag editor"},
        {"CoverArtServiceHost", "images.metaservices.microsoft.com",
         "album-art service: the cover pictures of the lookup's matches"},
        {"CDDB", "gnudb.gnudb.org:8880", "the CD database (cddbp; written http://host[:port] for HTTP)"},
        {"LyricsSite", "www.lyrics.com", "the lyrics editor's site: home page and /index.php?section=search&searchW="},
    };
    return table;
}

static const Entry *find(const char *key) {
    for (const Entry &e : entries())
        if (qstrcmp(e.key, key) == 0) return &e;
    return nullptr;
}

static QString settingKey(const char *key) { return QStringLiteral("Hosts/") + QLatin1String(key); }

QString value(const char *key) {
    const Entry *e = find(key);
    if (!e) return {};
    QSettings s;
    // The default applies only while no entry exists. A stored empty text counts as an entry and
    // is returned as it is, so going back to the default takes reset.
    return s.value(settingKey(key), QString::fromLatin1(e->defaultValue)).toString().trimmed();
}

void setValue(const char *key, const QString &hostPort) {
    QSettings s;
    s.setValue(settingKey(key), hostPort);
}

void reset(const char *key) {
    QSettings s;
    s.remove(settingKey(key));
}

bool split(const QString &hostPort, QString &host, quint16 &port) {
    static const QRegularExpression re(QStringLiteral("^([A-Za-z0-9.-]+)(?::([0-9]{1,5}))?$"));
    const auto m = re.match(hostPort.trimmed());
    if (!m.hasMatch()) return false;
    host = m.captured(1);
    port = 80;
    if (m.hasCaptured(2)) {
        // At most five digits reach toInt, so it cannot overflow. On a refused port the outputs
        // are already set: "a:70000" leaves host "a" and port 80, so use them only after true.
        const int p = m.captured(2).toInt();
        if (p < 1 || p > 65535) return false;
        port = static_cast<quint16>(p);
    }
    return true;
}

}  // namespace WebHosts
