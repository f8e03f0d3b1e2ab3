/*
 * Connects the printing code to the rest of the program by storing functions in registration
 * points, so that other modules can print without depending on it directly. register_printing does
 * this once and finishes by choosing the current printer. The name of that printer comes from a
 * replaceable source, shared by the functions here through printer_source. A source set before
 * register_printing is already used at the start; one set later takes effect at the next
 * select_default_printer.
 */
#include "printing/register_printing.h"

#include "core/crypto/certificate.h"
#include "core/settings/settings.h"
#include "core/sql/sql_error_report.h"
#include "core/ui/batch_run.h"
#include "core/ui/messages.h"
#include "forms/interfaces/grid_outputs.h"
#include "forms/interfaces/report_object.h"
#include "printing/gridpreview/report_access.h"
#include "printing/gridprint/grid_print.h"
#include "printing/export/grid_export.h"
#include "printing/export/spreadsheet_output.h"
#include "printing/files/dataset_export.h"
#include "printing/files/report_csv.h"
#include "printing/pdf/graphic_output.h"
#include "printing/pdf/print_graphic.h"
#include "printing/preview/text_file_preview.h"
#include "printing/report/print_report.h"

#include <QFile>
#include <QGuiApplication>
#include <QPrinterInfo>

namespace zeter {

namespace {

// A static inside the function is created at its first use, so the source can be set at any time
// during start-up, whatever the order of global objects.
DefaultPrinterSource& printer_source() {
    static DefaultPrinterSource source;
    return source;
}

}  // namespace

// The caller can keep the returned source and pass it back to restore the earlier state, for
// example around a test.
DefaultPrinterSource set_default_printer_source(DefaultPrinterSource source) {
    DefaultPrinterSource previous = std::move(printer_source());
    printer_source() = std::move(source);
    return previous;
}

void select_default_printer() {
    const QString name = printer_source() ? printer_source()() : QPrinterInfo::defaultPrinterName();
    // An empty name means no default printer is known, and the current printer is then left as it
    // was.
    if (!name.isEmpty()) set_current_printer(name);
}

void select_default_printer_at_start() {
    // A run without windows asks the print system nothing: its printer stays the default.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (read_setting(QString(), QStringLiteral("NASTAVI_DEF_PRINTER"), 1).toInt() == 1) select_default_printer();
}

void register_printing() {
    // Each call makes a new PrintReport, and the unique_ptr passes its ownership to the caller.
    set_report_object_factory([]() -> std::unique_ptr<PForm> { return std::make_unique<PrintReport>(); });
    grid_outputs().print = print_grid_view;
    set_report_back_end(kSpreadsheetBackEnd, [](OTiskal& output) { return write_spreadsheet(output); });
    grid_outputs().export_to_file = [](const GridOutputRequest& request) { return export_grid_to_file(request); };
    // The help-text window stays the one the code lists installed.
    set_sql_error_text_file_view([](const QString& caption, const QString& file_path) {
        // A batch run opens no window: the report goes where its messages go.
        if (is_batch_run()) {
            QFile f(file_path);
            if (f.open(QIODevice::ReadOnly)) show_error(QString::fromUtf8(f.readAll()), caption);
            return;
        }
        show_text_file_preview(caption, file_path);
    });
    // The back end takes two arguments, so no printer is passed and print_graphic makes its own
    // for mode '0'.
    set_graphic_back_end([](OTiskal& output, QChar mode) { return print_graphic(output, mode); });
    set_report_back_end(kCsvBackEnd, write_report_csv);
    set_report_back_end(kGridPreviewBackEnd, show_grid_preview);
    set_certificate_password_provider(ask_certificate_password);
    printing::register_dataset_output();
    select_default_printer_at_start();
}

}  // namespace zeter
