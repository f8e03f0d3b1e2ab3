#include "printing/pages/report_preview.h"

#include "core/ui/messages.h"
#include "forms/interfaces/report_object.h"
#include "printing/pages/painter_engine.h"

#include <QFileDialog>
#include <QLabel>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QToolBar>
#include <QVBoxLayout>

namespace zeter {

ReportPreview::ReportPreview(OTiskal& output, const PageEngineSettings& settings, QString report_file,
                             const RenderEvents& events, QWidget* parent)
    : QDialog(parent),
      output_(output),
      settings_(settings),
      report_file_(std::move(report_file)),
      events_(events),
      printer_(QPrinter::HighResolution) {
    setWindowTitle(settings_.title_preview);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    printer_.setFullPage(true);
    printer_.setPageSize(QPageSize(output_.a3_paper ? QPageSize::A3 : QPageSize::A4));
    printer_.setPageOrientation(settings_.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer_.setCopyCount(std::max(1, settings_.copies));
    printer_.setDocName(settings_.printer_title);
    if (!output_.printer_name.isEmpty() && !QPrinterInfo::printerInfo(output_.printer_name).isNull())
        printer_.setPrinterName(output_.printer_name);
    else if (!current_printer().isEmpty() && !QPrinterInfo::printerInfo(current_printer()).isNull())
        printer_.setPrinterName(current_printer());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->addAction(QString::fromUtf8("Natisni"), this, [this] {
        if (print_now()) accept();
    });
    if (output_.offer_pdf_in_preview) bar->addAction(QString::fromUtf8("Shrani kot PDF"), this, [this] { ask_and_save(); });
    bar->addSeparator();
    bar->addAction(QString::fromUtf8("Povečaj"), this, [this] { view_->zoomIn(); });
    bar->addAction(QString::fromUtf8("Pomanjšaj"), this, [this] { view_->zoomOut(); });
    bar->addAction(QString::fromUtf8("Zapri"), this, &QDialog::reject);
    layout->addWidget(bar);
    view_ = new QPrintPreviewWidget(&printer_, this);
    connect(view_, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paint);
    layout->addWidget(view_, 1);
    status_ = new QLabel(this);
    layout->addWidget(status_);
    view_->fitToWidth();
}

ReportPreview::~ReportPreview() = default;

QString ReportPreview::status_text() const { return status_->text(); }

void ReportPreview::paint(QPrinter* printer) {
    PainterPageEngine engine(*printer);
    engine.on_new_page = [this](int page) {
        status_->setText(QString(settings_.filer_status_format).replace(QStringLiteral("%p"), QString::number(page)));
    };
    if (!engine.Begin()) return;
    const int saved_count = output_.page_count;
    try {
        print_report_rave(output_, engine, report_file_);
    } catch (const ReportFileError& e) {
        engine.End();
        show_error(e.text);
        return;
    }
    engine.End();
    output_.page_count = saved_count;
    pages_ = engine.PagesMade();
    if (output_.page_count == 0) {
        output_.page_count = pages_;
        for (int i = 0; i < pages_; ++i)
            if (events_.new_page) events_.new_page(output_);
    }
}

bool ReportPreview::print_now() {
    if (settings_.setup_dialog && !run_printer_setup_dialog(printer_, settings_.title_setup)) return false;
    PainterPageEngine engine(printer_);
    if (!engine.Begin()) {
        show_error(QString::fromUtf8("Izpisa ni mogoče začeti na izbranem tiskalniku."));
        return false;
    }
    try {
        print_report_rave(output_, engine, report_file_);
    } catch (const ReportFileError& e) {
        engine.End();
        show_error(e.text);
        return false;
    }
    if (!engine.End()) {
        show_error(QString::fromUtf8("Izpisa ni mogoče dokončati."));
        return false;
    }
    output_.result = print_result::kPrintedFromPreview;
    if (output_.printer_name.isEmpty() && printer_.outputFormat() == QPrinter::NativeFormat) {
        output_.printer_name = printer_.printerName();
        set_current_printer(printer_.printerName());
    }
    if (events_.after_preview_print) events_.after_preview_print(output_);
    return true;
}

bool ReportPreview::save_pdf(const QString& file_name) {
    QSaveFile file(file_name);
    if (!file.open(QIODevice::WriteOnly)) {
        show_error(QString::fromUtf8("Datoteke \"%1\" ni mogoče zapisati.").arg(file_name));
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setResolution(600);
        writer.setTitle(settings_.doc_info.Title);
        writer.setPageSize(printer_.pageLayout().pageSize());
        writer.setPageOrientation(printer_.pageLayout().orientation());
        PainterPageEngine engine(writer);
        if (!engine.Begin()) return false;
        try {
            print_report_rave(output_, engine, report_file_);
        } catch (const ReportFileError& e) {
            engine.End();
            file.cancelWriting();
            show_error(e.text);
            return false;
        }
        engine.End();
    }
    if (!file.commit()) {
        show_error(QString::fromUtf8("Datoteke \"%1\" ni mogoče zapisati.").arg(file_name));
        return false;
    }
    output_.result = print_result::kSavedFromPreview;
    if (events_.after_save_on_preview) events_.after_save_on_preview(output_);
    return true;
}

void ReportPreview::ask_and_save() {
    const QString name = QFileDialog::getSaveFileName(this, QString::fromUtf8("Shrani kot PDF"), QString(),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (!name.isEmpty()) save_pdf(name);
}

}  // namespace zeter
