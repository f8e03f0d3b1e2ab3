#pragma once
// "Pregled izpisa na zaslon": the report's pages on a QPrintPreviewWidget, maximised,
// with printing (result 4) and saving as PDF (result 5). It draws the report text file,
// or the pages a FastReport report prepared from it.

#include "printing/pages/page_renderer.h"

#include <QDialog>
#include <QPrinter>

class QLabel;
class QPrintPreviewWidget;

namespace zeter {

class TMerkoFrxReport;

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    ReportPreview(OTiskal& output, const PageEngineSettings& settings, QString report_file,
                  const RenderEvents& events, QWidget* parent = nullptr, const TMerkoFrxReport* prepared = nullptr);
    ~ReportPreview() override;

    // The printer the preview lays out for and prints on (tests point it at a PDF file).
    QPrinter& printer() { return printer_; }
    QPrintPreviewWidget* view() const { return view_; }
    int page_count() const { return pages_; }
    QString status_text() const;
    // Prints on printer() (after the setup dialog when it is allowed); true when printed.
    bool print_now();
    // Writes the report as a PDF file; true when written.
    bool save_pdf(const QString& file_name);

private:
    void paint(QPrinter* printer);
    // The report on the device; false with the error in error (empty: the device failed).
    bool draw(QPagedPaintDevice& device, const std::function<void(int)>& on_new_page, int* pages, QString* error);
    void ask_and_save();

    OTiskal& output_;
    PageEngineSettings settings_;
    QString report_file_;
    RenderEvents events_;
    const TMerkoFrxReport* prepared_ = nullptr;
    QPrinter printer_;
    QPrintPreviewWidget* view_ = nullptr;
    QLabel* status_ = nullptr;
    int pages_ = 0;
};

}  // namespace zeter
