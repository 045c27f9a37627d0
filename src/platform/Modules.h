#pragma once
#include <QString>

namespace platform {

// The address of symbol in one of the program's own modules (a libwl_*.so that holds
// what a large library brings along, opened when first needed instead of at start-up).
// The file is looked for beside the program (../lib, then its own folder), then at
// built (where the build put it; may be empty). It stays open. Null, with why in
// *fault, when it cannot be opened, is of another build than the program (its stamp,
// wl_module_stamp, differs) or lacks the symbol.
void *moduleSymbol(const QString &file, const char *symbol, const QString &built, QString *fault);

// A module's entry looked up once (a function-local static of the caller, so the
// first call from any thread opens it) and kept, with why when it cannot be had.
// A module that cannot be had is named once to the user, with the feature it holds.
class ModuleEntry {
public:
    ModuleEntry(const char *feature, const QString &file, const char *symbol, const QString &built);
    // The entry as the function type F; null, with why in *fault, when missing.
    template <class F>
    F as(QString *fault = nullptr) const
    {
        if (!m_address && fault)
            *fault = m_fault;
        return reinterpret_cast<F>(m_address);
    }

private:
    QString m_fault;
    void *m_address;
};

} // namespace platform
