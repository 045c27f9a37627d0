#include "discavel/clsDLL.h"
#include <dlfcn.h>

namespace discavel {

bool clsDLL::LoadDLL(const QString &strDLL)
{
    m_cdecl = false;
    // Bare names only: never a library from a path that settings or input could name.
    if (strDLL.isEmpty() || strDLL.contains('/') || strDLL.contains('\\')) {
        m_module = nullptr;
        return false;
    }
    m_module = dlopen(strDLL.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    return m_module != nullptr;
}

void clsDLL::UnloadDLL()
{
    if (m_module)
        dlclose(m_module);
    m_module = nullptr;
}

void *clsDLL::Export(const char *name) const
{
    void *f = m_module ? dlsym(m_module, name) : nullptr;
    if (!f)
        throw DiscavelError(1, QStringLiteral("Export missing!"));
    return f;
}

} // namespace discavel
