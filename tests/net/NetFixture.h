#pragma once
// Helpers of the socket and lookup tests: raised errors, a host-name seam that answers
// from a table, waiting on the event loop, and settings kept in a scratch folder.
#include "common/TestDirs.h"
#include "net/SocketError.h"
#include "platform/Dialogs.h"
#include "platform/Sockets.h"
#include "platform/Wait.h"
#include <QHash>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Runs fn and checks it raised number from source.
inline void expectRaise(const std::function<void()> &fn, int number, const char *source, const char *what = "")
{
    try {
        fn();
        ADD_FAILURE() << what << ": nothing raised, expected " << number << " from " << source;
    } catch (const SocketError &e) {
        EXPECT_EQ(e.Number, number) << what;
        EXPECT_EQ(e.Source, QString::fromLatin1(source)) << what;
    }
}

inline bool waitFor(const std::function<bool()> &cond, int ms = 30000) { return platform::waitUntil(cond, ms, 5); }

// Host names answered from a table: a known name gives its address, any other 11001.
// A held name is not answered until release().
class LookupSeam {
public:
    LookupSeam()
    {
        platform::net::setLookupStarter([this](int id, const QString &name) {
            started << name;
            if (held.contains(name)) {
                heldIds.insert(id, name);
                return;
            }
            answer(id, name);
        });
        platform::net::setResolver([this](const QString &name, quint32 *address) {
            if (!names.contains(name))
                return int(platform::net::WsaHostNotFound);
            *address = names.value(name);
            return 0;
        });
    }
    ~LookupSeam()
    {
        platform::net::setLookupStarter({});
        platform::net::setResolver({});
    }
    void answer(int id, const QString &name)
    {
        if (names.contains(name))
            platform::net::answerLookup(id, 0, names.value(name));
        else
            platform::net::answerLookup(id, platform::net::WsaHostNotFound, 0);
    }
    void release()
    {
        const auto ids = std::exchange(heldIds, {});
        for (auto it = ids.begin(); it != ids.end(); ++it)
            answer(it.key(), it.value());
    }

    QHash<QString, quint32> names{{QStringLiteral("lookup.test"), 0x7F000001u}};
    QSet<QString> held;
    QHash<int, QString> heldIds;
    QStringList started;
};

// QSettings of the test binary in a scratch folder.
class ScratchSettings {
public:
    ScratchSettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings().clear();
    }
    TestDir dir;
};
