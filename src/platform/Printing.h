#pragma once
#include <QString>
#include <QtGlobal>

class QPicture;

// Printing through Qt Print Support, which lives in a module of its own
// (libwl_printing.so) opened on the first print: the program does not map it at every
// start. Calls go through virtual functions, so the module needs no symbol of the program.
namespace platform::printing {

struct Printer {
    virtual ~Printer() = default;
    // The system's default printer; empty when none is set up.
    virtual QString defaultPrinterName() = 0;
    // Plays picture, scaled by scale, on one landscape page of the printer named, or
    // into the PDF file pdfFile when that is not empty. False when the page failed.
    virtual bool printPage(const QPicture &picture, qreal scale, const QString &printerName, const QString &pdfFile) = 0;
};

// The module's one entry.
using GetPrinter = Printer *(*)();
inline constexpr const char *GetPrinterSymbol = "wl_printing_printer";

// The module's printer, or null with why in *fault when the module cannot be opened.
Printer *printer(QString *fault = nullptr);

} // namespace platform::printing
