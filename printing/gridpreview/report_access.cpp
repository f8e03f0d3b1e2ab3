/*
 * Passes the grid preview what it needs of a print report, through free functions that take a
 * plain pointer. Most accept a null report and answer with an empty or default value, but the
 * hooks and options return references into the report and need a real one.
 */
#include "printing/gridpreview/report_access.h"

#include "printing/report/print_report.h"

namespace zeter {

PrintReport* as_print_report(PForm* report) { return dynamic_cast<PrintReport*>(report); }
GridPreviewHooks& report_grid_hooks(PrintReport* report) { return report->grid_hooks; }
const GridPreviewOptions& report_grid_options(const PrintReport* report) { return report->grid_preview; }

std::vector<PreviewReportColumn> report_columns(const PrintReport* report) {
    std::vector<PreviewReportColumn> out;
    if (!report)
        return out;
    // The total is the printed grand total where the column has one, otherwise its first sum.
    for (const auto& c : report->columns())
        out.push_back({c->caption, c->level, c->summed, c->kind_letter, c->format, static_cast<double>(c->printed_grand_total ? *c->printed_grand_total : c->sums[0])});
    return out;
}

QStringList report_title_lines(const PrintReport* report) {
    QStringList out;
    if (report)
        for (const ReportLine& l : report->title_lines())
            out << l.st;
    return out;
}

QString report_title(const PrintReport* report, int which) {
    if (!report)
        return {};
    // Numbers other than 1 and 2 give the second subtitle.
    return which == 1 ? report->fields().title : which == 2 ? report->fields().subtitle : report->fields().subtitle2;
}

bool report_show_program_tag(const PrintReport* report) { return report && report->fields().show_program_tag; }
SpreadsheetFormat report_sheet_format(const PrintReport* report) {
    return report && report->output_flags[1] ? SpreadsheetFormat::Xlsx : SpreadsheetFormat::Xls;
}
void set_report_grid_levels(PrintReport* report, TLevels* levels) {
    if (report)
        report->grid_levels = levels;
}
TLevels* report_grid_levels(const PrintReport* report) { return report ? report->grid_levels : nullptr; }

void report_print_original(PrintReport* report) {
    // The settings go into a local OTiskal, so the report's own output keeps its values for the
    // setup and the preview.
    OTiskal o = report->output();
    o.allow_setup = false;
    o.preview_first = 1;
    o.PrintGraphic(u'0');
}

void report_write_spreadsheet(PrintReport* report) {
    OTiskal o = report->output();
    o.WriteSpreadsheet();
}

}  // namespace zeter
