#pragma once
// Loads an outside library at run time and looks its functions up by export name.
// Only bare file names written in the code are loaded (the system's search order
// finds them); a name with a path in it is refused.
#include "discavel/DiscavelError.h"
#include <QString>

namespace discavel {

class clsDLL {
public:
    // Loads strDLL; a second load replaces the stored handle without unloading the first.
    bool LoadDLL(const QString &strDLL);
    void UnloadDLL();
    bool IsLoaded() const { return m_module != nullptr; }

    // Kept for callers that name a calling convention; this platform has one.
    bool IsCDECL() const { return m_cdecl; }
    void setIsCDECL(bool value) { m_cdecl = value; }

    // The exported function of that exact name as a typed pointer, e.g.
    //   auto f = dll.CallFunc<int(int)>("f"); f(3);
    // Throws DiscavelError 1 "Export missing!" when nothing is loaded or there is no such export.
    template <typename Signature>
    Signature *CallFunc(const char *name) const
    {
        return reinterpret_cast<Signature *>(Export(name));
    }
    void *Export(const char *name) const;

private:
    void *m_module = nullptr;
    bool m_cdecl = false;
};

} // namespace discavel
