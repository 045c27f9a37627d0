// The printing module (libwl_printing.so): Qt Print Support behind platform::printing.
#include "platform/Printing.h"
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// Replays a recorded picture onto a QPrinter made afresh for each page, so no setting carries over
// to the next call.
struct QtPrinter : platform::printing::Printer {
    QString defaultPrinterName() override { return QPrinterInfo::defaultPrinterName(); }

    bool printPage(const QPicture &picture, qreal scale, const QString &printerName, const QString &pdfFile) override
    {
        QPrinter printer(QPrinter::HighResolution);
        if (!pdfFile.isEmpty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdfFile);
        } else {
            printer.setPrinterName(printerName);
        }
        // Set before begin(), so that the first page already has it.
        printer.setPageOrientation(QPageLayout::Landscape);
        QPainter page;
        if (!page.begin(&printer))
            return false;
        page.scale(scale, scale);
        page.drawPicture(0, 0, picture);
        // Ends the job; its result is the page's.
        return page.end();
    }
};

} // namespace

// C linkage keeps the symbol's name equal to GetPrinterSymbol, by which it is looked up.
extern "C" Q_DECL_EXPORT platform::printing::Printer *wl_printing_printer()
{
    // The module owns this object: callers must not delete it.
    static QtPrinter printer;
    return &printer;
}
