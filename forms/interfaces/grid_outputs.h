#pragma once
// The points of the grid subsystems that lower libraries (code lists, users) reach: the cx
// grid view with its grid settings (grids), the one grid printer and grid exporter
// (printing), and the user-defined table printouts of a grid (grid settings). Each answers
// "not available" until its library fills it at start-up.

#include "core/files/spreadsheet_format.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAbstractItemModel;
class QAbstractItemView;
class QWidget;

namespace zeter {

// What the grid view needs to find and apply its saved layouts and rules.
struct GridViewSettings {
    QString form_name;              // the owning form's name (the layout store's key)
    QString grid_name;              // the grid's object name on that form
    bool colouring = false;         // the colouring rules of the grid apply
    QString forbidden_fields;       // PrepovedanaPolja: fields the user may not see
    bool no_purchase_fields = false;  // SplosnaPrepovedNabavnihPolj
    QStringList group_by;           // field names grouped by at the start
};

// Makes the cx grid view over the model, a child of parent; none when the point is empty.
using GridViewFactory =
    std::function<QAbstractItemView*(QWidget* parent, QAbstractItemModel* model, const GridViewSettings& settings)>;
GridViewFactory set_grid_view_factory(GridViewFactory factory);  // returns the previous one
QAbstractItemView* create_grid_view(QWidget* parent, QAbstractItemModel* model, const GridViewSettings& settings);
bool grid_view_available();

// Grouping of a view the factory made, by the fields of its model (none: no grouping).
struct GridViewGrouping {
    std::function<void(QAbstractItemView* view, const QStringList& fields)> group_by;
    std::function<QStringList(QAbstractItemView* view)> grouped_fields;
};
GridViewGrouping& grid_view_grouping();
// Through the point; false (the "not available" text shown) when it is empty.
bool group_grid_view(QAbstractItemView* view, const QStringList& fields);
QStringList grid_view_groups(QAbstractItemView* view);

// A grid printed or exported as it shows its rows.
struct GridOutputRequest {
    QAbstractItemView* view = nullptr;
    QString caption;                // the report's title
    QStringList title_lines;        // lines above the grid
    bool landscape = false;
    bool preview = true;            // printing: the preview first
    bool expand_groups = true;      // export: group rows expanded
    QString file_name;              // export: the target file (empty: asked)
    // Export: the workbook's format; none: the one the file's extension names (a name
    // naming none is refused).
    std::optional<SpreadsheetFormat> sheet_format;
    bool open_file = true;          // export: opened with its program afterwards
    // Printing: page header parts (left, centre, right lines; "[Date Printed]", "[Page #]"
    // and "[Total Pages]" filled on each page) instead of the title lines and the page
    // number, the margins in mm (below 0: the printer's own), the preview's caption and,
    // when set, a PDF file written instead of the preview.
    QStringList header_left, header_center, header_right;
    double margin_left_mm = -1, margin_right_mm = -1, margin_top_mm = -1, margin_bottom_mm = -1;
    QString preview_caption;
    QString pdf_file;
    // Export: text rows above the table, each merged over the first three columns.
    QStringList heading_rows;
};

struct GridOutputs {
    std::function<bool(const GridOutputRequest&)> print;
    std::function<bool(const GridOutputRequest&)> export_to_file;
};
GridOutputs& grid_outputs();
// Print or export through the point; an empty point shows "Ne najdem ComponentPrinter-ja!"
// and gives false.
bool print_grid(const GridOutputRequest& request);
bool export_grid(const GridOutputRequest& request);
QString grid_printer_missing_text();

// The list of the user-defined printouts of the grid's table ("TP" of the grid menu).
using TablePrintoutOpener = std::function<void(QWidget* form, QAbstractItemView* grid, const QString& table_name)>;
TablePrintoutOpener set_table_printout_opener(TablePrintoutOpener opener);  // returns the previous one
// False (the "not available" text shown) when the point is empty.
bool open_table_printout(QWidget* form, QAbstractItemView* grid, const QString& table_name);
bool table_printout_available();

}  // namespace zeter
