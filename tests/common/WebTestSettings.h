#pragma once
#include "core/WebHosts.h"
#include "platform/Paths.h"
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

// What a test of web pages needs around it: the settings in a scratch folder with every
// web host pointing at a loopback server, and the private folder that holds the
// browsers' one profile (made once a run, so the folder lasts the whole run).
struct WebTestSettings {
    QTemporaryDir settings;

    explicit WebTestSettings(const QString &hostPort)
    {
        QCoreApplication::setApplicationName("Wavelorn");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        for (const WebHosts::Entry &e : WebHosts::entries())
            WebHosts::setValue(e.key, hostPort);
        platform::setPrivateFolder(profileFolder());
    }
    ~WebTestSettings() { platform::setPrivateFolder(QString()); }

    static QString profileFolder()
    {
        static QTemporaryDir dir(QDir::tempPath() + "/wavelorn-web-XXXXXX");
        return dir.path();
    }
};
