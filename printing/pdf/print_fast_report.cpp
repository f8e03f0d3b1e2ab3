/*
 * Turns a report's text file into prepared pages in memory and sends them to one of three places:
 * a PDF file, the preview or a printer. print_fast_report builds the pages once and then picks the
 * place from the mode and preview_first. The PDF and printer ways both draw through
 * draw_frx_pages, while the preview gets the whole report object. On each way that succeeds,
 * output.result records where the pages went. Failures are shown to the user here, so a caller
 * needs only the returned bool.
 */
#include "printing/pdf/print_fast_report.h"

#include "core/state/company_state.h"
#include "core/ui/saved_file.h"
#include "core/ui/messages.h"
#include "forms/interfaces/report_object.h"
#include "printing/files/output_file.h"
#include "printing/pages/merko_frx_report.h"
#include "printing/pages/page_renderer.h"
#include "printing/pages/report_interpreter.h"
#include "printing/pages/report_preview.h"
#include "printing/pdf/pdf_head_lines.h"
#include "printing/pdf/print_graphic.h"
#include "printing/pages/painter_engine.h"

#include <QDir>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

namespace zeter {

namespace {

QString write_error(const QString& path) { return QString::fromUtf8("Datoteke \"%1\" ni mogoče zapisati.").arg(path); }

bool export_pdf(OTiskal& output, const TMerkoFrxReport& report) {
    const QString path = QDir(current_company().exe_dir).filePath(QStringLiteral("Test.pdf"));
    OutputFile work(path);
    if (!work.ok()) {
        show_error(work.error());
        return false;
    }
    // drawn is declared outside the block because the block exists to destroy the writer.
    // QPdfWriter must have let go of the work file before finish_pdf_file reworks it under the
    // same path.
    bool drawn = false;
    {
        QPdfWriter writer(work.work_path());
        writer.setResolution(kPageDeviceDpi);
        drawn = draw_frx_pages(report.pages(), writer);
    }
    PdfInfo info{FrxExportTexts::title(), FrxExportTexts::author(), FrxExportTexts::subject(),
                 FrxExportTexts::keywords()};
    QString error;
    const PdfFinishOptions plain{FrxExportTexts::creator(), FrxExportTexts::producer(), true};
    // The order of the tests matters: && stops at the first failure, so publish runs only for a
    // file that was drawn and finished. The message prefers the reason kept by work and falls back
    // to the general one naming the target path.
    if (!drawn || !finish_pdf_file(work.work_path(), {}, info, &error, plain) || !work.publish()) {
        show_error(!work.error().isEmpty() ? work.error() : write_error(path));
        return false;
    }
    output.result = print_result::kFile;
    open_saved_file(path);
    return true;
}

// A printer passed in stays the caller's. Without one, own holds a printer made here until the
// function returns, and printer merely points to it, so the drawing below need not know the
// difference.
bool print_pages(OTiskal& output, const TMerkoFrxReport& report, QPrinter* printer) {
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            show_error(QString::fromUtf8("Ni nameščenega tiskalnika."));
            return false;
        }
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!current_printer().isEmpty()) own->setPrinterName(current_printer());
        printer = own.get();
    }
    // With the full page set, Qt puts the origin at the corner of the paper and not of the
    // printable area, so the device's own margins do not shift the drawing.
    printer->setFullPage(true);
    // A count below 1 becomes one copy: copies = 0 gives 1, copies = 3 stays 3.
    printer->setCopyCount(std::max(1, output.copies));
    printer->setDocName(QString::fromUtf8("Poročilo o izpisu"));
    int made = 0;
    // The callback keeps the last page number reported. If drawing fails with made still 0, no
    // page was reported and the message says the print could not start; otherwise it says it could
    // not be finished.
    if (!draw_frx_pages(report.pages(), *printer, [&](int page) { made = page; })) {
        show_error(made == 0 ? QString::fromUtf8("Izpisa ni mogoče začeti na izbranem tiskalniku.")
                             : QString::fromUtf8("Izpisa ni mogoče dokončati."));
        return false;
    }
    output.result = print_result::kPrinter;
    return true;
}

}  // namespace

bool print_fast_report(OTiskal& output, QChar mode_in, QPrinter* printer) {
    const QChar mode = mode_in.toUpper();
    if (!output.stream) {
        show_error(QStringLiteral("Izpis nima datoteke s podatki."));
        return false;
    }
    const QString report_file = output.stream->file_name();
    TMerkoFrxReport frx_report;
    try {
        // Building happens before the mode is looked at, so a faulty report file is told in the
        // same way for all three outputs, and page_count is set for each of them.
        build_report_frx(output, frx_report, report_file);
    } catch (const ReportFileError& e) {
        show_error(e.text);
        return false;
    }
    output.page_count = frx_report.PagesMade();
    if (mode == u'A' || mode == u'P') return export_pdf(output, frx_report);
    if (output.preview_first) {
        PageEngineSettings settings = graphic_engine_settings(output, u'0');
        output.result = print_result::kPreview;
        // The preview gets frx_report by pointer and both are locals, so the preview has to be
        // over before this function returns.
        ReportPreview preview(output, settings, report_file, {}, nullptr, &frx_report);
        preview.printer().setCopyCount(std::max(1, output.copies));
        show_report_preview(preview, settings);
        return true;
    }
    return print_pages(output, frx_report, printer);
}

}  // namespace zeter
