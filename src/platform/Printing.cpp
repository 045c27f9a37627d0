#include "platform/Printing.h"
#include "platform/Modules.h"

#ifndef WL_PRINTING_MODULE
#define WL_PRINTING_MODULE ""
#endif

namespace platform::printing {

Printer *printer(QString *fault)
{
    static const ModuleEntry entry("Printing", QStringLiteral("libwl_printing.so"), GetPrinterSymbol,
                                   QString::fromUtf8(WL_PRINTING_MODULE));
    // One printer for the program, made on the first call.
    static Printer *const made = [] {
        const auto get = entry.as<GetPrinter>();
        return get ? get() : nullptr;
    }();
    if (!made)
        entry.as<GetPrinter>(fault);
    return made;
}

} // namespace platform::printing
