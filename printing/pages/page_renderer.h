#pragma once
// The page renderer: runs the report page interpreter over a report text file on one
// target (a PDF file, a printer, the screen preview or an HTML file), raises the
// renderer's events and reports the result code and the pages made. Errors of the
// interpreter (an unreadable report file) are thrown as ReportFileError.

#include "printing/pages/report_interpreter.h"
#include "printing/report/output_part.h"

#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;

namespace zeter {

class PageEngine;

// Result codes written into the output part's result.
namespace print_result {
constexpr int kPreview = 1;
constexpr int kPrinter = 2;
constexpr int kFile = 3;
constexpr int kPrintedFromPreview = 4;
constexpr int kSavedFromPreview = 5;
}  // namespace print_result

// The settings of the page engine, filled from the output part by the graphic output.
struct PageEngineSettings {
    QString title_preview = QString::fromUtf8("Pregled izpisa na zaslon");
    QString title_setup = QString::fromUtf8("Nastavitev izpisa");
    QString title_status = QString::fromUtf8("Stanje izpisa");
    QString filer_status_format = QString::fromUtf8("Pripravljam stran %p");
    QString printer_status_format = QString::fromUtf8("Izpisujem stran %p");
    QString printer_title = QString::fromUtf8("Poročilo o izpisu");  // the print job's name
    bool stream_to_temp_file = false;
    int copies = 1;
    bool default_preview = false;  // default destination the preview, else the printer
    bool landscape = false;
    int duplex = 0;  // 1 long edge, 2 short edge, else simplex
    bool skip_abort_procedure = false;
    bool preview_maximised = true;
    bool preview_rulers = false;
    bool setup_dialog = true;   // the printer setup dialog before printing
    bool status_window = true;  // the page status while drawing
    // PDF renderer
    bool embed_fonts = false, embed_only_ocr_fonts = false, use_compression = true;
    PdfInfo doc_info;
    PrintedDocumentInfo document_info;
    QString output_file_name;  // PDF and HTML targets
};

// Where the report goes.
struct RenderTarget {
    enum Kind { PdfFile, Printer, Preview, HtmlFile };
    Kind kind = PdfFile;
    // Printer: the device to print on (not owned); null = the printer chosen by name
    // (the output part's printer_name, else the current printer).
    QPrinter* printer = nullptr;
};

struct RenderOutcome {
    int result = 0;      // print_result, 0 when nothing was produced
    int page_count = 0;  // pages made (the last run's, for the preview)
};

// The renderer's events, each optional.
struct RenderEvents {
    std::function<void(OTiskal&)> before_print, after_print, after_preview_print, after_save_on_preview, new_page;
};

// Draws the report text file on the target through the interpreter. The output part
// supplies the margins, fonts and hooks the interpreter reads and receives page_info,
// cell_shrink, framed_table, result, page_count and (when none was named) the printer used.
RenderOutcome render_report(OTiskal& output, const PageEngineSettings& settings, const QString& report_file,
                            const RenderTarget& target, const RenderEvents& events = {});

// The printer of the output part's name when it is installed (the setup dialog then
// only with preview_first or allow_printer_choice), else the current printer when it is
// installed, else the system's default (empty name) with the setup dialog.
struct PrinterChoice {
    QString printer;  // empty = the default printer
    bool named_found = false;
    bool setup_dialog = true;
};
PrinterChoice choose_printer(const QString& printer_name, bool preview_first, bool allow_printer_choice,
                             bool setup_allowed, const QStringList& installed, const QString& current);

// The preview's seams for tests: called with the preview window once it is shown and
// before it runs modally (a test prints or saves from it and closes it).
using PreviewShownHook = std::function<void(class ReportPreview&)>;
PreviewShownHook set_preview_shown_hook(PreviewShownHook hook);  // returns the previous one

// The printer setup dialog (QPrintDialog); tests replace it. True = print.
using PrinterSetupDialog = std::function<bool(QPrinter& printer, const QString& title)>;
PrinterSetupDialog set_printer_setup_dialog(PrinterSetupDialog dialog);  // returns the previous one
bool run_printer_setup_dialog(QPrinter& printer, const QString& title);

// Shows the preview (maximised as the settings say) and runs it modally; the preview
// hook, when set, is called with it once it is shown.
void show_report_preview(ReportPreview& preview, const PageEngineSettings& settings);

}  // namespace zeter
