#pragma once
#include <QString>
#include <vector>

// The hosts of the web services the program reaches (the maker's pages, searches, the
// metadata and cover services, the lyrics site, the CD database). Each is a setting in
// the program's QSettings, group "Hosts", written "host[:port]"; the defaults live in one
// table in WebHosts.cpp and are listed in the README. Tests point them at 127.0.0.1.
namespace WebHosts {

struct Entry {
    const char *key;           // the setting's name, e.g. "MakerSite"
    const char *defaultValue;  // "host" or "host:port"
    const char *what;          // one line for the README
};

const std::vector<Entry> &entries();

// The setting, else its default; empty for a key that is not in the table.
QString value(const char *key);
void setValue(const char *key, const QString &hostPort);
// Drops a stored value so the default applies again.
void reset(const char *key);

// Splits "host[:port]"; the port is 80 when none is given. False when the text is empty,
// holds characters a host name cannot, or the port is not a number in 1..65535.
bool split(const QString &hostPort, QString &host, quint16 &port);

}  // namespace WebHosts
