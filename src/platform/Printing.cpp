#include "platform/Printing.h"
#include "platform/Modules.h"

#ifndef WL_PRINTING_MODULE
#define WL_PRINTING_MODULE ""
#endif

namespace platform::printing {

Printer *printer(QString *fault)
{
    struct Loaded {
        Printer *printer = nullptr;
        QString fault;
    };
    static const Loaded loaded = [] {
        Loaded l;
        if (const auto get = reinterpret_cast<GetPrinter>(moduleSymbol(
                QStringLiteral("libwl_printing.so"), GetPrinterSymbol, QString::fromUtf8(WL_PRINTING_MODULE), &l.fault)))
            l.printer = get();
        return l;
    }();
    if (!loaded.printer && fault)
        *fault = loaded.fault;
    return loaded.printer;
}

} // namespace platform::printing
