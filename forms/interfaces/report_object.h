#pragma once
// PForm, the report object of the printing subsystem, as far as the form framework
// prints through it. The printing library registers its factory at start-up.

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

}  // namespace zeter
