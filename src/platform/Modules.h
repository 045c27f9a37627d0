#pragma once
#include <QString>

namespace platform {

// The address of symbol in one of the program's own modules (a libwl_*.so that holds
// what a large library brings along, opened when first needed instead of at start-up).
// The file is looked for beside the program (../lib, then its own folder), then at
// built (where the build put it; may be empty). It stays open. Null, with why in
// *fault, when it cannot be opened or lacks the symbol.
void *moduleSymbol(const QString &file, const char *symbol, const QString &built, QString *fault);

} // namespace platform
