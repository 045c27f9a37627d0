#pragma once
#include <QProcessEnvironment>
#include <QString>

// The environment of build/bin/wavelorn started on folders of its own: no first-start
// wait, no CD drive or burner, no CD database, no sound device.
inline QProcessEnvironment programEnvironment(const QString &app, const QString &media, const QString &priv,
                                              const QString &config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WAVELORN_APP_PATH", app);
    env.insert("WAVELORN_MEDIA_DIR", media);
    env.insert("WAVELORN_PRIVATE_DIR", priv);
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("WAVELORN_NO_INIT_DELAY", "1");
    env.insert("WAVELORN_CD_DRIVES", "");
    env.insert("WAVELORN_BURNER_DRIVES", "");
    env.insert("WAVELORN_CDDB_SERVER", "off");
    env.insert("SDL_AUDIODRIVER", "dummy");
    return env;
}
