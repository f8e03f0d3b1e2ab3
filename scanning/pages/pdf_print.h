#pragma once
// Printing a PDF file with the user's remembered page settings (section "Skeniranje":
// scale mode and factor, four margins in thousandths of a millimetre).

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace zeter::scanning {

struct PdfPrintSettings {
    int scale_mode = 0;      // 1: fit the page to the paper
    int scale_factor = 100;  // percent
    int margin_top = 8000;
    int margin_bottom = 8000;
    int margin_left = 5000;
    int margin_right = 5000;
};
PdfPrintSettings read_pdf_print_settings();
void write_pdf_print_settings(const PdfPrintSettings& settings);

// What the print dialog does: true to print. Tests replace it.
using PrintDialogRunner = std::function<bool(QPrinter& printer, QWidget* owner)>;
PrintDialogRunner set_print_dialog_runner(PrintDialogRunner runner);
// The print dialog as it is set now: true to print.
bool run_print_dialog(QPrinter& printer, QWidget* owner);

// A PDF ready to print on a printer: the report link of the viewer.
struct PdfPrintLink {
    QString file;
    QPrinter* printer = nullptr;
    QWidget* owner = nullptr;
};

// Applies the settings, prints (after the dialog when asked) and stores the settings as
// the printer holds them afterwards, also after a cancel. False when nothing printed.
bool print_pdf_link(PdfPrintLink& link, bool show_dialog, QString* error = nullptr);
// printer_index >= 0 selects that printer of the system, else the default one.
bool print_pdf_file(const QString& file, bool show_dialog, QWidget* owner, int printer_index,
                    QString* error = nullptr);

}  // namespace zeter::scanning
