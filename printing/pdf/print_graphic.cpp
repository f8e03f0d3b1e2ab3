/*
 * Runs the graphic output of a report from its mode letter to a finished print, preview or file.
 * print_graphic turns the output part into renderer settings and a target, lets render_report
 * draw, and then takes back what the caller needs: the page count and, for a printer, copies and
 * duplex. File modes draw into a work file and hand it to after_graphic_file under its real path.
 * Reports with use_fastreport set leave early for print_fast_report, which makes its own checks.
 */
#include "printing/pdf/print_graphic.h"

#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "printing/files/output_file.h"
#include "printing/pages/page_renderer.h"
#include "printing/pages/report_interpreter.h"
#include "printing/pdf/graphic_output.h"
#include "printing/pdf/print_fast_report.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWindow>

#include <memory>

namespace zeter {

namespace {

bool main_window_shown() {
    // topLevelWindows belongs to the GUI application. In a console run, or before an application
    // object exists, the cast gives null and the answer is simply no.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    for (const QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible()) return true;
    return false;
}

// Gives back the numbers that graphic_engine_settings accepts for duplex, so a value read from the
// printer can go into the next print. Automatic and single-sided both become 0.
int duplex_number(QPrinter::DuplexMode mode) {
    switch (mode) {
    case QPrinter::DuplexLongSide: return 1;
    case QPrinter::DuplexShortSide: return 2;
    default: return 0;
    }
}

}  // namespace

PageEngineSettings graphic_engine_settings(const OTiskal& o, QChar mode) {
    PageEngineSettings s;
    s.stream_to_temp_file = o.stream_to_temp_file;
    s.copies = o.copies;
    s.default_preview = o.preview_first != 0;
    // Kind 7 means landscape even without the flag; the text preview relies on this when it
    // reprints a landscape report.
    s.landscape = o.landscape_graphic || o.kind == 7;
    // Values other than 1 and 2 are turned into 0, so duplex = 5 prints single-sided.
    s.duplex = o.duplex == 1 || o.duplex == 2 ? o.duplex : 0;
    s.skip_abort_procedure = o.new_page_flag;
    s.preview_maximised = true;
    s.preview_rulers = false;
    s.embed_fonts = o.embed_fonts;
    s.embed_only_ocr_fonts = o.embed_ocr_fonts;
    s.use_compression = o.compress_pdf;
    s.doc_info = o.pdf_info;
    s.document_info = o.document_info;
    if (mode == u'0') {
        s.setup_dialog = o.allow_setup;
    } else {
        s.setup_dialog = false;
        // The status window is switched off when the part does not want it. A quiet part also
        // loses it, but only while no window of the program is visible. In the remaining cases the
        // default of PageEngineSettings stands.
        if (!o.show_status || (o.quiet && !main_window_shown())) s.status_window = false;
    }
    return s;
}

bool print_graphic(OTiskal& output, QChar mode_in, QPrinter* printer) {
    // Upper case is compared from here on, so 'p' works like 'P'. The message below shows the
    // letter as it was passed.
    const QChar mode = mode_in.toUpper();
    if (mode != u'0' && mode != u'P' && mode != u'A' && mode != u'H') {
        show_error(QStringLiteral("Neznan način grafičnega izpisa \"%1\".").arg(mode_in));
        return false;
    }
    if (output.use_fastreport) return print_fast_report(output, mode, printer);
    if (!output.stream) {
        show_error(QStringLiteral("Izpis nima datoteke s podatki."));
        return false;
    }
    output.output_file_temporary = false;
    PageEngineSettings settings = graphic_engine_settings(output, mode);
    RenderTarget target;
    // own_printer and work are declared at function level because target.printer and the work path
    // are still used by render_report and by the steps after it.
    std::unique_ptr<QPrinter> own_printer;
    QString path;
    std::unique_ptr<OutputFile> work;  // a file output is written beside its target
    if (mode == u'0') {
        target.kind = output.preview_first ? RenderTarget::Preview : RenderTarget::Printer;
        if (!printer) {
            // Without a printer the painter could not start on one: say why.
            if (target.kind == RenderTarget::Printer && QPrinterInfo::availablePrinterNames().isEmpty()) {
                show_error(QString::fromUtf8("Ni nameščenega tiskalnika."));
                return false;
            }
            own_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer = own_printer.get();
        }
        target.printer = printer;
    } else {
        bool temporary = false;
        // The path is worked out by graphic_output_path, which gets the folder test and the maker
        // of temporary names as callbacks. The second one also sets the flag, so
        // output_file_temporary becomes true just when a temporary name was really asked for.
        path = graphic_output_path(
            {output.file_name, mode, output.graphic_and_pdf != 0, output.title, output.keep_file_extension,
             current_company().exe_dir},
            [](const QString& folder) { return QFileInfo(folder).isDir(); },
            [&temporary] {
                temporary = true;
                return new_temporary_file_part();
            });
        output.output_file_temporary = temporary;
        work = std::make_unique<OutputFile>(path);
        if (!work->ok()) {
            show_error(work->error());
            return false;
        }
        // The renderer writes to the work path, while path stays the name for messages and for
        // after_graphic_file.
        settings.output_file_name = work->work_path();
        target.kind = mode == u'H' ? RenderTarget::HtmlFile : RenderTarget::PdfFile;
    }

    // Cleared first, so that a report that fails to render does not leave the page count of an
    // earlier output.
    output.page_count = 0;
    RenderOutcome outcome;
    try {
        outcome = render_report(output, settings, output.stream->file_name(), target, {});
    } catch (const ReportFileError& e) {
        QString text = e.text;
        // The renderer knows only the work file, so its name is replaced by the target name the
        // user would recognise.
        if (work) text.replace(work->work_path(), path);
        show_error(text);
        return false;
    }
    output.page_count = outcome.page_count;
    if (mode == u'0') {
        if (outcome.result == 0) return false;
        if (target.kind == RenderTarget::Printer) {
            // The printer's final settings go back into the part, where a later output will find
            // them. This is skipped for the preview.
            output.duplex = duplex_number(printer->duplex());
            output.copies = printer->copyCount();
        }
        return true;
    }
    if (outcome.result == 0) return false;
    // work is lent as a raw pointer and stays owned here until after_graphic_file has returned.
    return after_graphic_file(output, mode, path, work.get());
}

}  // namespace zeter
