/*
 * Finds a symbol in one of the program's modules by trying candidate paths in order until one
 * loads, carries this build's stamp and has the symbol. ModuleEntry does that lookup in its
 * constructor, keeps the address or the reason, and passes a failure to the reporter shared with
 * the lazy libraries.
 */
#include "platform/Modules.h"
#include "platform/LazyLibraries.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstring>
#include <dlfcn.h>

// This build's stamp; every module of the same build carries the same one.
extern "C" const char wl_module_stamp[];

namespace platform {

void *moduleSymbol(const QString &file, const char *symbol, const QString &built, QString *fault)
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString given = QString::fromStdString(lazy::fileFor(file.toStdString()));
    // An override from fileFor is the only place tried, so a bad one fails instead of falling back
    // to the usual module.
    const QStringList places = given != file ? QStringList{given}
                                             : QStringList{dir + QStringLiteral("/../lib/") + file,
                                                           dir + QLatin1Char('/') + file, built};
    // Holds the last failure; places that don't exist leave it alone, so empty at the end means no
    // file was there.
    QString why;
    for (const QString &place : places) {
        if (place.isEmpty() || !QFileInfo::exists(place))
            continue;
        void *handle = dlopen(QFile::encodeName(place).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            why = QString::fromLocal8Bit(dlerror());
            continue;
        }
        // A module of another build may differ in what its entry takes or gives.
        const auto *stamp = static_cast<const char *>(dlsym(handle, "wl_module_stamp"));
        if (!stamp || std::strcmp(stamp, wl_module_stamp) != 0) {
            why = QStringLiteral("%1 comes from another build of the program").arg(place);
            dlclose(handle);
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

// m_fault is declared before m_address, so it is already constructed when moduleSymbol writes to
// it.
ModuleEntry::ModuleEntry(const char *feature, const QString &file, const char *symbol, const QString &built)
    : m_address(moduleSymbol(file, symbol, built, &m_fault))
{
    if (!m_address)
        lazy::reportMissing(feature, m_fault.toStdString());
}

} // namespace platform
