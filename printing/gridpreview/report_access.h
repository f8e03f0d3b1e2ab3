#pragma once
// What the grid preview reads of its report, in a unit of its own: the report's header
// and the base forms' headers cannot meet in one source.

#include "core/files/spreadsheet_format.h"
#include "printing/gridpreview/grid_levels.h"
#include "printing/report/grid_preview_hooks.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {

class PForm;
class PrintReport;
struct OTiskal;

struct PreviewReportColumn {
    QString caption;
    int level = 0;
    bool summed = false;
    QChar kind_letter;
    QString format;
    double total = 0;  // the grand total
};

PrintReport* as_print_report(PForm* report);
GridPreviewHooks& report_grid_hooks(PrintReport* report);
const GridPreviewOptions& report_grid_options(const PrintReport* report);
std::vector<PreviewReportColumn> report_columns(const PrintReport* report);
QStringList report_title_lines(const PrintReport* report);
// 1 the title, 2 the subtitle, 3 the second subtitle.
QString report_title(const PrintReport* report, int which);
bool report_show_program_tag(const PrintReport* report);
// The spreadsheet format the report asks for (XLS without a report).
SpreadsheetFormat report_sheet_format(const PrintReport* report);
void set_report_grid_levels(PrintReport* report, TLevels* levels);
TLevels* report_grid_levels(const PrintReport* report);
// The report's own pages in the page preview, and its own spreadsheet file.
void report_print_original(PrintReport* report);
void report_write_spreadsheet(PrintReport* report);

// The grid preview back-end of the report output: the preview form over the report's
// sheets, shown modally; Izhod 0 asks for the next printout. False when it could not open.
bool show_grid_preview(OTiskal& output);

}  // namespace zeter
