/*
 * Shows a report in a dialog from which it can be printed or saved as PDF. draw renders for all
 * three targets, preview, printer and PDF writer, either from prepared FastReport pages or by
 * interpreting the report file again. The preview widget and print_now share printer_, so paper,
 * orientation and printer chosen there hold for both, and save_pdf takes its page layout from it.
 * The outcome is written to output_ before the matching event is raised.
 */
#include "printing/pages/report_preview.h"

#include "forms/dialogs/program_file_dialog.h"
#include "core/system/synced_save_file.h"
#include "core/ui/messages.h"
#include "forms/interfaces/report_object.h"
#include "printing/pages/merko_frx_report.h"
#include "printing/pages/painter_engine.h"

#include <QLabel>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QToolBar>
#include <QVBoxLayout>

namespace zeter {

// prepared is kept as a pointer and used at every drawing, so the pages must outlive the dialog;
// null means drawing from report_file.
ReportPreview::ReportPreview(OTiskal& output, const PageEngineSettings& settings, QString report_file,
                             const RenderEvents& events, QWidget* parent, const TMerkoFrxReport* prepared)
    : QDialog(parent),
      output_(output),
      settings_(settings),
      report_file_(std::move(report_file)),
      events_(events),
      prepared_(prepared),
      printer_(QPrinter::HighResolution) {
    setWindowTitle(settings_.title_preview);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Puts the origin at the edge of the paper instead of the printable area, so the report's own
    // margins count from there.
    printer_.setFullPage(true);
    printer_.setPageSize(QPageSize(output_.a3_paper ? QPageSize::A3 : QPageSize::A4));
    printer_.setPageOrientation(settings_.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer_.setCopyCount(std::max(1, settings_.copies));
    printer_.setDocName(settings_.printer_title);
    // The printer named in the output part comes first, then the current one. A name the system
    // does not know is passed over, and with neither found the printer QPrinter chose itself
    // stays.
    if (!output_.printer_name.isEmpty() && !QPrinterInfo::printerInfo(output_.printer_name).isNull())
        printer_.setPrinterName(output_.printer_name);
    else if (!current_printer().isEmpty() && !QPrinterInfo::printerInfo(current_printer()).isNull())
        printer_.setPrinterName(current_printer());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->addAction(QString::fromUtf8("Natisni"), this, [this] {
        // The dialog closes only after a successful print; after a failure or a cancelled setup it
        // stays open.
        if (print_now()) accept();
    });
    if (output_.offer_pdf_in_preview) bar->addAction(QString::fromUtf8("Shrani kot PDF"), this, [this] { ask_and_save(); });
    bar->addSeparator();
    bar->addAction(QString::fromUtf8("Povečaj"), this, [this] { view_->zoomIn(); });
    bar->addAction(QString::fromUtf8("Pomanjšaj"), this, [this] { view_->zoomOut(); });
    bar->addAction(QString::fromUtf8("Zapri"), this, &QDialog::reject);
    layout->addWidget(bar);
    // The actions above read view_ when they are triggered, by which time it is set.
    view_ = new QPrintPreviewWidget(&printer_, this);
    connect(view_, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paint);
    layout->addWidget(view_, 1);
    status_ = new QLabel(this);
    layout->addWidget(status_);
    view_->fitToWidth();
}

ReportPreview::~ReportPreview() = default;

QString ReportPreview::status_text() const { return status_->text(); }

// on_new_page may be empty and pages null, but error must point to a string, as a ReportFileError
// writes to it. False with an empty error is possible too, for instance when Begin fails.
bool ReportPreview::draw(QPagedPaintDevice& device, const std::function<void(int)>& on_new_page, int* pages,
                         QString* error) {
    if (prepared_) {
        int made = 0;
        const bool ok = draw_frx_pages(prepared_->pages(), device, [&](int page) {
            // Remembers the last page reported, so that a drawing that breaks off still tells how
            // far it came.
            made = page;
            if (on_new_page) on_new_page(page);
        });
        if (pages) *pages = made;
        return ok;
    }
    PainterPageEngine engine(device);
    engine.on_new_page = on_new_page;
    if (!engine.Begin()) return false;
    try {
        print_report_rave(output_, engine, report_file_);
    } catch (const ReportFileError& e) {
        // Ends the drawing on the device before leaving, as the normal path does at the bottom.
        engine.End();
        *error = e.text;
        return false;
    }
    if (pages) *pages = engine.PagesMade();
    return engine.End();
}

void ReportPreview::paint(QPrinter* printer) {
    // output_ is passed through the whole drawing, so the count is put aside and restored before
    // it is tested below.
    const int saved_count = output_.page_count;
    QString error;
    int made = 0;
    const bool ok = draw(*printer, [this](int page) {
        status_->setText(QString(settings_.filer_status_format).replace(QStringLiteral("%p"), QString::number(page)));
    }, &made, &error);
    if (!error.isEmpty()) show_error(error);
    if (!ok && made == 0) return;
    output_.page_count = saved_count;
    pages_ = made;
    // The first painting finds 0, stores the number of pages and raises new_page once for each.
    // Later repaints, after zooming for example, find a count and raise nothing, so pages are not
    // reported twice.
    if (output_.page_count == 0) {
        output_.page_count = pages_;
        for (int i = 0; i < pages_; ++i)
            if (events_.new_page) events_.new_page(output_);
    }
}

// Draws the whole report again on printer_ instead of reusing the preview's pages.
bool ReportPreview::print_now() {
    if (settings_.setup_dialog && !run_printer_setup_dialog(printer_, settings_.title_setup)) return false;
    QString error;
    int made = 0;
    if (!draw(printer_, {}, &made, &error)) {
        // The text of a file error goes first; otherwise the page count separates a job that never
        // began from one that broke off.
        show_error(!error.isEmpty() ? error
                   : made == 0     ? QString::fromUtf8("Izpisa ni mogoče začeti na izbranem tiskalniku.")
                                   : QString::fromUtf8("Izpisa ni mogoče dokončati."));
        return false;
    }
    output_.result = print_result::kPrintedFromPreview;
    // Only a real printer is remembered, and only when the output part named none; with another
    // output format there is no printer choice to keep.
    if (output_.printer_name.isEmpty() && printer_.outputFormat() == QPrinter::NativeFormat) {
        output_.printer_name = printer_.printerName();
        set_current_printer(printer_.printerName());
    }
    if (events_.after_preview_print) events_.after_preview_print(output_);
    return true;
}

bool ReportPreview::save_pdf(const QString& file_name) {
    SyncedSaveFile file(file_name);
    if (!file.open(QIODevice::WriteOnly)) {
        show_error(QString::fromUtf8("Datoteke \"%1\" ni mogoče zapisati.").arg(file_name));
        return false;
    }
    {
        // The block destroys the writer before the commit, so nothing is still writing to file by
        // then.
        QPdfWriter writer(&file);
        writer.setResolution(kPageDeviceDpi);
        writer.setTitle(settings_.doc_info.Title);
        // Taken from printer_ and not from settings_, so that a change of paper or orientation in
        // the setup dialog reaches the PDF too.
        writer.setPageSize(printer_.pageLayout().pageSize());
        writer.setPageOrientation(printer_.pageLayout().orientation());
        QString error;
        if (!draw(writer, {}, nullptr, &error)) {
            // Marks the half-written file as abandoned, so it is not committed.
            file.cancelWriting();
            if (!error.isEmpty()) show_error(error);
            return false;
        }
    }
    if (QString reason; !commit_synced(file, &reason)) {
        show_error(QString::fromUtf8("Datoteke \"%1\" ni mogoče zapisati: %2").arg(file_name, reason));
        return false;
    }
    output_.result = print_result::kSavedFromPreview;
    if (events_.after_save_on_preview) events_.after_save_on_preview(output_);
    return true;
}

void ReportPreview::ask_and_save() {
    const QString name = ask_save_file_name(this, QString::fromUtf8("Shrani kot PDF"), QString(),
                                                      QStringLiteral("PDF (*.pdf)"));
    // Without a name nothing is written. The dialog stays open after saving, unlike after
    // printing.
    if (!name.isEmpty()) save_pdf(name);
}

}  // namespace zeter
