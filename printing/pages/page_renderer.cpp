/*
 * Runs a report text file through print_report_rave onto a PDF file, an HTML file, a printer or a
 * modal preview, and writes the result code and page count back into the output part. The PDF and
 * printer branches share draw_pages, which sets up a painter engine, feeds its new-page event into
 * the count and the status window, and ends the painting. File targets are committed only once
 * drawing has ended, so an exception on the way skips the commit. The preview branch returns on
 * its own path, with whatever result the output part holds when the window closes.
 */
#include "printing/pages/page_renderer.h"

#include "core/system/synced_save_file.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/report_object.h"
#include "printing/pages/html_engine.h"
#include "printing/pages/painter_engine.h"
#include "printing/pages/report_preview.h"

#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTimer>

#include <set>

namespace zeter {

namespace {

// Returned by reference so that the setter swaps the very object show_report_preview reads.
PreviewShownHook& preview_hook() {
    static PreviewShownHook h;
    return h;
}

bool default_setup_dialog(QPrinter& printer, const QString& title) {
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}

// Starts out as the real dialog, so it can be called before any setter has run.
PrinterSetupDialog& setup_dialog() {
    static PrinterSetupDialog d = default_setup_dialog;
    return d;
}

// Only these kinds use the page selection, the before_print event and the choice of paper.
bool printing_kind(int kind) { return kind == 6 || kind == 7 || kind == 9; }

// "1-3,5": the pages chosen; empty when the text chooses none.
std::set<int> parse_page_selection(const QString& text) {
    std::set<int> pages;
    // At most six digits a number, so toInt cannot overflow.
    static const QRegularExpression part(QStringLiteral("^\\s*(\\d{1,6})\\s*(?:-\\s*(\\d{1,6}))?\\s*$"));
    for (const QString& p : text.split(QRegularExpression(QStringLiteral("[,;]")))) {
        const QRegularExpressionMatch m = part.match(p);
        // A part that does not match is skipped and the rest still count: "1-3,x,5" gives 1, 2, 3
        // and 5.
        if (!m.hasMatch()) continue;
        const int from = m.captured(1).toInt();
        const int to = m.captured(2).isEmpty() ? from : m.captured(2).toInt();
        // A reversed range such as "5-3" adds nothing, and one range adds at most 100000 pages,
        // which bounds the loop. Overlaps such as "1-3,2" collapse in the set.
        for (int i = from; i <= to && i - from < 100000; ++i) pages.insert(i);
    }
    return pages;
}

void set_paper(QPagedPaintDevice& device, bool a3) {
    if (a3) {
        device.setPageSize(QPageSize(QPageSize::A3));
        return;
    }
    // Without A3 the device keeps its paper unless a side is over 310 mm: A4 (297 mm) and Letter
    // (279 mm) stay, while A3 (420 mm) or Legal (356 mm) becomes A4.
    const QSizeF size = device.pageLayout().pageSize().size(QPageSize::Millimeter);
    if (size.height() > 310 || size.width() > 310) device.setPageSize(QPageSize(QPageSize::A4));
}

void apply_printer_settings(QPrinter& printer, const PageEngineSettings& s) {
    // Puts the origin at the paper's corner, which the engine's positions are measured from.
    printer.setFullPage(true);
    printer.setCopyCount(std::max(1, s.copies));
    printer.setDocName(s.printer_title);
    printer.setPageOrientation(s.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDuplex(s.duplex == 1 ? QPrinter::DuplexLongSide
                      : s.duplex == 2 ? QPrinter::DuplexShortSide
                                      : QPrinter::DuplexNone);
}

// One run of the interpreter on a paged device; the new-page event counts the pages.
int draw_pages(OTiskal& output, QPagedPaintDevice& device, const QString& report_file, const RenderEvents& events,
               const std::set<int>& selection, const QString& status_title, const QString& status_format) {
    PainterPageEngine engine(device);
    // Filled only when a format is given; leaving the function, by an exception too, destroys the
    // window.
    std::optional<TSplash> status;
    if (!status_format.isEmpty()) status.emplace();
    if (status) status->Init(status_title);
    // Must be set before Begin, which already starts page 1. It is also called for pages outside
    // the selection, so page_count holds the pages laid out, not just those drawn.
    engine.on_new_page = [&](int page) {
        ++output.page_count;
        if (events.new_page) events.new_page(output);
        if (status) status->SetText(QString(status_format).replace(QStringLiteral("%p"), QString::number(page)));
    };
    // With no selection the predicate stays null and every page is drawn; installed over an empty
    // set it would reject them all.
    if (!selection.empty()) engine.page_selected = [&](int page) { return selection.count(page) > 0; };
    if (!engine.Begin()) throw ReportFileError(QString::fromUtf8("Izpisa ni mogoče začeti na izbranem tiskalniku."));
    print_report_rave(output, engine, report_file);
    if (!engine.End()) throw ReportFileError(QString::fromUtf8("Izpisa ni mogoče dokončati."));
    return engine.PagesMade();
}

}  // namespace

PreviewShownHook set_preview_shown_hook(PreviewShownHook hook) {
    PreviewShownHook previous = std::move(preview_hook());
    preview_hook() = std::move(hook);
    return previous;
}

PrinterSetupDialog set_printer_setup_dialog(PrinterSetupDialog dialog) {
    PrinterSetupDialog previous = std::move(setup_dialog());
    // An empty function brings the real dialog back, so the stored one is never empty when called.
    setup_dialog() = dialog ? std::move(dialog) : PrinterSetupDialog(default_setup_dialog);
    return previous;
}

PrinterChoice choose_printer(const QString& printer_name, bool preview_first, bool allow_printer_choice,
                            bool setup_allowed, const QStringList& installed, const QString& current) {
    PrinterChoice c;
    c.setup_dialog = setup_allowed;
    if (!printer_name.isEmpty() && installed.contains(printer_name)) {
        c.printer = printer_name;
        c.named_found = true;
        // The dialog is only ever turned off here, never on: a caller that passes setup_allowed as
        // false gets no dialog whichever printer is found.
        if (!preview_first && !allow_printer_choice) c.setup_dialog = false;
    } else if (!current.isEmpty() && installed.contains(current)) {
        c.printer = current;
    }
    return c;
}

bool run_printer_setup_dialog(QPrinter& printer, const QString& title) { return setup_dialog()(printer, title); }

void show_report_preview(ReportPreview& preview, const PageEngineSettings& settings) {
    if (preview_hook()) {
        // Queued before exec, which blocks; the zero timer fires once exec's event loop runs. With
        // the preview as context object, the call is dropped if the window is destroyed first, so
        // the captured reference cannot dangle.
        QTimer::singleShot(0, &preview, [&preview] {
            preview_hook()(preview);
            // A hook that leaves the window open would otherwise keep exec from returning.
            if (preview.isVisible()) preview.reject();
        });
    }
    if (settings.preview_maximised) preview.showMaximized();
    preview.exec();
}

RenderOutcome render_report(OTiskal& output, const PageEngineSettings& settings, const QString& report_file,
                            const RenderTarget& target, const RenderEvents& events) {
    output.page_count = 0;
    const bool before_print = printing_kind(output.kind);
    std::set<int> selection;
    if (before_print && !output.page_selection.trimmed().isEmpty())
        selection = parse_page_selection(output.page_selection);
    RenderOutcome outcome;

    switch (target.kind) {
    case RenderTarget::PdfFile: {
        // Each failure below throws before commit_synced has succeeded, and the result code is set
        // only after it.
        SyncedSaveFile file(settings.output_file_name);
        if (!file.open(QIODevice::WriteOnly))
            throw ReportFileError(
                QString::fromUtf8("Datoteke \"%1\" ni mogoče zapisati.").arg(settings.output_file_name));
        // The head lines of the document information come from the finished file's last
        // rewrite (printing/pdf), not from here.
        {
            // The inner block destroys the writer before the commit, since it writes into the file
            // until then.
            QPdfWriter writer(&file);
            writer.setResolution(kPageDeviceDpi);
            writer.setTitle(settings.doc_info.Title);
            if (!settings.document_info.ProgramName.isEmpty()) writer.setCreator(settings.document_info.ProgramName);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageOrientation(settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
            if (before_print) {
                if (events.before_print) events.before_print(output);
                // Comes after the event, whose handler gets the output part to change and may set
                // a3_paper. Other kinds stay on the A4 set above.
                set_paper(writer, output.a3_paper);
            }
            // The empty format means no status window for a PDF.
            draw_pages(output, writer, report_file, events, selection, {}, {});
        }
        if (QString reason; !commit_synced(file, &reason))
            throw ReportFileError(
                QString::fromUtf8("Datoteke \"%1\" ni mogoče zapisati: %2").arg(settings.output_file_name, reason));
        outcome.result = print_result::kFile;
        break;
    }
    case RenderTarget::HtmlFile: {
        SyncedSaveFile file(settings.output_file_name);
        if (!file.open(QIODevice::WriteOnly))
            throw ReportFileError(
                QString::fromUtf8("Datoteke \"%1\" ni mogoče zapisati.").arg(settings.output_file_name));
        HtmlPageEngine engine(file, settings.doc_info.Title);
        // Keeps the same count and raises the same event as draw_pages does for the painter
        // engine.
        engine.on_new_page = [&](int) {
            ++output.page_count;
            if (events.new_page) events.new_page(output);
        };
        engine.Begin();
        print_report_rave(output, engine, report_file);
        engine.End();
        if (QString reason; !commit_synced(file, &reason))
            throw ReportFileError(
                QString::fromUtf8("Datoteke \"%1\" ni mogoče zapisati: %2").arg(settings.output_file_name, reason));
        outcome.result = print_result::kFile;
        break;
    }
    case RenderTarget::Printer: {
        // Holds a printer only when one is created here; a printer passed in the target stays the
        // caller's.
        std::unique_ptr<QPrinter> own;
        QPrinter* printer = target.printer;
        if (!printer) {
            if (QPrinterInfo::availablePrinterNames().isEmpty()) {
                show_error(QString::fromUtf8("Ni nameščenega tiskalnika."));
                // Leaves with result 0, without raising after_print or touching output.result; a
                // cancelled setup dialog below does the same.
                return outcome;
            }
            own = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer = own.get();
        }
        // Applied before the setup dialog, so that the dialog opens with these values and the
        // user's changes to them stand.
        apply_printer_settings(*printer, settings);
        const bool native = printer->outputFormat() == QPrinter::NativeFormat;
        bool dialog = settings.setup_dialog && native;  // a printer writing a file has no setup
        if (before_print) {
            if (events.before_print) events.before_print(output);
            if (native) {
                // Asked after before_print, so a printer name set by the handler counts. An empty
                // name in the answer leaves the printer as it was constructed or passed in.
                const PrinterChoice c = choose_printer(output.printer_name, output.preview_first != 0,
                                                       output.allow_printer_choice != 0, dialog,
                                                       QPrinterInfo::availablePrinterNames(), current_printer());
                if (!c.printer.isEmpty()) printer->setPrinterName(c.printer);
                dialog = c.setup_dialog;
            }
            if (!selection.empty()) {
                printer->setPrintRange(QPrinter::PageRange);
                // The set is sorted, so its ends are the lowest and highest page. For 1, 2, 3 and
                // 5 the printer is told 1 to 5, and page 4 is still held back by the engine's own
                // predicate in draw_pages.
                printer->setFromTo(*selection.begin(), *selection.rbegin());
            }
            set_paper(*printer, output.a3_paper);
        }
        if (dialog && !setup_dialog()(*printer, settings.title_setup)) return outcome;
        draw_pages(output, *printer, report_file, events, selection, settings.title_status,
                   settings.status_window ? settings.printer_status_format : QString());
        outcome.result = print_result::kPrinter;
        // The name is read after the dialog, so it is the printer really used. It is remembered
        // only when the output part named none; a name that was given is left alone, even if
        // another printer had to be taken.
        if (output.printer_name.isEmpty() && native) {
            output.printer_name = printer->printerName();
            set_current_printer(printer->printerName());
        }
        break;
    }
    case RenderTarget::Preview: {
        {
            // The file is read before the window opens, so that an unreadable one reaches the caller.
            QFile probe(report_file);
            if (!probe.open(QIODevice::ReadOnly))
                throw ReportFileError(QString::fromUtf8("Datoteke izpisa \"%1\" ni mogoče prebrati.").arg(report_file));
            if (probe.size() == 0)
                throw ReportFileError(QString::fromUtf8("Datoteka izpisa \"%1\" je prazna.").arg(report_file));
        }
        // Stands as the result unless it is changed while the window runs; the preview holds the
        // same output part, and the value is read back below.
        output.result = print_result::kPreview;
        ReportPreview preview(output, settings, report_file, events);
        show_report_preview(preview, settings);
        outcome.result = output.result;
        outcome.page_count = output.page_count;
        // Skips the shared tail, which would raise after_print.
        return outcome;
    }
    }
    // Stored before the event so that its handler sees the final result; page_count is read
    // afterwards and so carries a handler's change.
    output.result = outcome.result;
    if (events.after_print) events.after_print(output);
    outcome.page_count = output.page_count;
    return outcome;
}

}  // namespace zeter
