#pragma once
// PForm, the report object of the printing subsystem, as far as the form framework and
// the libraries below printing (users, grids, code lists) print through it. The printing
// library registers its factory at start-up. Beside it, the page engine's current printer.

#include <QString>

#include <functional>
#include <memory>

namespace zeter {

class PForm {
public:
    virtual ~PForm() = default;
    // Starts a report for the output choice (of TForm_ekran::add_izhod); a layout below
    // 10 counts as 12.
    virtual bool Init(int output, int layout, const QString& title, const QString& subtitle,
                      bool fixed_width_font) = 0;
    // Switches the output to a spreadsheet file (after Init, before the first line); the
    // output value then reads "set by code".
    virtual void SetOutputExcel(const QString& file_name, bool mail, bool silent, bool keep_extension) {
        (void)file_name;
        (void)mail;
        (void)silent;
        (void)keep_extension;
    }
    // Redirects the report to the graphic printer (portrait or landscape); a preview above
    // 0 shows the preview first, above 99 it is read as an output code.
    virtual void SetOutputPrinter(bool landscape, int preview) {
        (void)landscape;
        (void)preview;
    }
    // Redirects the report to a PDF file.
    virtual void SetOutputPdf(const QString& file_name, bool offer_mail, bool silent) {
        (void)file_name;
        (void)offer_mail;
        (void)silent;
    }
    // After the graphic printout a PDF copy is made too (1) or not (0).
    virtual void SetGraphicAndPdf(int mode) { (void)mode; }
    // Every level-1 group begins on a new page; may be switched during the listing.
    virtual void SetPagePerGroup(bool on) { (void)on; }
    virtual bool PagePerGroup() const { return false; }
    // The report goes to the grid preview (output code -100) instead of pages.
    virtual void SetGridPreview(bool on) { (void)on; }
    virtual bool GridPreview() const { return false; }
    // A graphic output (printer, PDF, HTML, grid preview) rather than plain text lines.
    virtual bool GraphicOutput() const { return false; }
    // A group heading of level 1-3 and the end of its group (totals, page per group).
    virtual void PrintGroupHeader(int level, const QString& text) { PrintLeftLine(text); (void)level; }
    virtual void EndGroup(int level) { (void)level; }
    virtual void PrintLeftLine(const QString& text) = 0;
    // A rule of the character across the report.
    virtual void PrintRule(QChar c) { PrintLeftLine(QString(80, c)); }
    // Drops the report without output.
    virtual void Discard() {}
    // Totals and footer; an empty listing shows "Ni podatkov za izpis!" and is discarded.
    virtual void EndListing() = 0;
    // Hands the finished report to its output.
    virtual void Finish() = 0;
};

using ReportObjectFactory = std::function<std::unique_ptr<PForm>()>;
ReportObjectFactory set_report_object_factory(ReportObjectFactory factory);  // returns the previous one
std::unique_ptr<PForm> create_report_object();  // none without a registered engine
bool report_object_available();

// The page engine's current printer: its name, empty for the system's default. Printing
// sets it at start-up and from its printer setup; lower libraries read and set it.
QString current_printer();
void set_current_printer(const QString& name);

}  // namespace zeter
