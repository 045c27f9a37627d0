#include "platform/Modules.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <dlfcn.h>

namespace platform {

void *moduleSymbol(const QString &file, const char *symbol, const QString &built, QString *fault)
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QStringList places = {dir + QStringLiteral("/../lib/") + file, dir + QLatin1Char('/') + file, built};
    QString why;
    for (const QString &place : places) {
        if (place.isEmpty() || !QFileInfo::exists(place))
            continue;
        void *handle = dlopen(QFile::encodeName(place).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            why = QString::fromLocal8Bit(dlerror());
            continue;
        }
        if (void *address = dlsym(handle, symbol))
            return address;
        why = QStringLiteral("%1 has no %2").arg(place, QLatin1String(symbol));
    }
    if (fault)
        *fault = why.isEmpty() ? QStringLiteral("%1 not found").arg(file) : why;
    return nullptr;
}

} // namespace platform
