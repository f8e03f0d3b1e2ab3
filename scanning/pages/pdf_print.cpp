/*
 * Prints a PDF by drawing its pages as images onto a printer, placed and scaled by the remembered
 * settings. print_pdf_file picks the printer and passes it on in a link; print_pdf_link sets the
 * margins, runs the dialog when asked, stores the margins as they then stand and only then opens
 * the file. The dialog goes through one replaceable runner shared by the whole process.
 */
#include "scanning/pages/pdf_print.h"

#include "core/settings/settings.h"
#include "scanning/pages/page_budget.h"
#include "scanning/settings/scanner_settings.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <poppler-qt6.h>

namespace zeter::scanning {

namespace {

int read_int(const char* name, int fallback) {
    return read_setting(kScanningSection, QLatin1String(name), fallback, false, RegistryRoot::Default, true).toInt();
}

PrintDialogRunner& dialog_runner() {
    static PrintDialogRunner runner = [](QPrinter& printer, QWidget* owner) {
        QPrintDialog dialog(&printer, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    return runner;
}

}  // namespace

// The fallbacks are the same numbers as the defaults in PdfPrintSettings; change both together.
PdfPrintSettings read_pdf_print_settings() {
    PdfPrintSettings s;
    s.scale_mode = read_int("PRINT_PDF_SCALE_MODE", 0);
    s.scale_factor = read_int("PRINT_PDF_SCALE_FACTOR", 100);
    s.margin_top = read_int("PRINT_PDF_MARGIN_TOP", 8000);
    s.margin_bottom = read_int("PRINT_PDF_MARGIN_BOTTOM", 8000);
    s.margin_left = read_int("PRINT_PDF_MARGIN_LEFT", 5000);
    s.margin_right = read_int("PRINT_PDF_MARGIN_RIGHT", 5000);
    return s;
}

void write_pdf_print_settings(const PdfPrintSettings& s) {
    auto w = [](const char* name, int value) {
        write_setting(kScanningSection, QLatin1String(name), value, RegistryRoot::Default, true, true);
    };
    w("PRINT_PDF_SCALE_MODE", s.scale_mode);
    w("PRINT_PDF_SCALE_FACTOR", s.scale_factor);
    w("PRINT_PDF_MARGIN_TOP", s.margin_top);
    w("PRINT_PDF_MARGIN_BOTTOM", s.margin_bottom);
    w("PRINT_PDF_MARGIN_LEFT", s.margin_left);
    w("PRINT_PDF_MARGIN_RIGHT", s.margin_right);
}

// Hands back the old runner so that the caller can restore it. The new one must not be empty:
// calling an empty std::function throws.
PrintDialogRunner set_print_dialog_runner(PrintDialogRunner runner) {
    PrintDialogRunner previous = std::move(dialog_runner());
    dialog_runner() = std::move(runner);
    return previous;
}

bool run_print_dialog(QPrinter& printer, QWidget* owner) { return dialog_runner()(printer, owner); }

bool print_pdf_link(PdfPrintLink& link, bool show_dialog, QString* error) {
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (!link.printer) return fail(QStringLiteral("Tiskalnik ni izbran."));
    QPrinter& printer = *link.printer;
    PdfPrintSettings s = read_pdf_print_settings();
    // Stored thousandths become millimetres: 8000 gives 8.0 mm.
    printer.setPageMargins(QMarginsF(s.margin_left / 1000.0, s.margin_top / 1000.0, s.margin_right / 1000.0,
                                     s.margin_bottom / 1000.0),
                           QPageLayout::Millimeter);
    const bool go = !show_dialog || dialog_runner()(printer, link.owner);
    // What the printer holds now is remembered, also after a cancel.
    const QMarginsF m = printer.pageLayout().margins(QPageLayout::Millimeter);
    // Rounded, not cut off: a margin read back as 4.9999 mm is stored as 5000, not 4999. The scale
    // mode and factor go back as they were read.
    s.margin_left = qRound(m.left() * 1000);
    s.margin_top = qRound(m.top() * 1000);
    s.margin_right = qRound(m.right() * 1000);
    s.margin_bottom = qRound(m.bottom() * 1000);
    write_pdf_print_settings(s);
    // A cancel returns false with error untouched, unlike the failures, which fill it.
    if (!go) return false;

    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(link.file);
    if (!doc || doc->isLocked() || doc->numPages() <= 0) return fail("Ne morem odpreti datoteke: " + link.file + "!");
    QPainter painter;
    if (!painter.begin(&printer)) return fail(QStringLiteral("Tiskanja ni mogoče začeti."));
    // Caps the size of the page images: a 1200 dpi printer still gets pages drawn at 300 dpi at
    // most.
    const int dpi = std::min(printer.resolution(), 300);
    for (int i = 0; i < doc->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = doc->page(i);
        if (!page) continue;
        if (i > 0) printer.newPage();
        // Past the pixel budget the page is drawn coarser and scaled to its size.
        const double fit = page_dpi_within(page->pageSizeF(), dpi);
        if (fit <= 0) continue;
        const QImage image = page->renderToImage(fit, fit);
        // The painter's origin is already the corner of the printable area, so the rectangle is
        // moved to (0, 0); otherwise the margins would count twice.
        const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution()).translated(
            -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
        // Image pixels to printer pixels: at 1200 dpi with fit 300 the factor is 4, and an image
        // 2480 wide covers 9920.
        const double to_device = double(printer.resolution()) / fit;
        QSizeF size(image.width() * to_device, image.height() * to_device);
        // Fitting ignores scale_factor: 1000 x 2000 in an area of 800 x 1800 becomes 800 x 1600,
        // the tighter side deciding.
        if (s.scale_mode == 1) size.scale(area.size(), Qt::KeepAspectRatio);
        else size *= s.scale_factor / 100.0;
        painter.drawImage(QRectF(area.topLeft(), size), image);
    }
    painter.end();
    return true;
}

bool print_pdf_file(const QString& file, bool show_dialog, QWidget* owner, int printer_index, QString* error) {
    QPrinter printer(QPrinter::HighResolution);
    if (printer_index >= 0) {
        const QStringList names = QPrinterInfo::availablePrinterNames();
        // An index past the end of the list leaves the default printer selected.
        if (printer_index < names.size()) printer.setPrinterName(names.at(printer_index));
    }
    PdfPrintLink link{file, &printer, owner};
    return print_pdf_link(link, show_dialog, error);
}

}  // namespace zeter::scanning
