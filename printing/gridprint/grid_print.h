#pragma once
// The one grid printer: a grid view drawn on the page engine as it shows its rows (its shown columns in
// their visual order and widths, group rows with their open groups, the current sort and
// filter), on A4 either way, under the request's title lines with "Stran: 1/3" at the
// right. Fields the form forbids and purchase prices under the ban are never printed.

#include <QString>
#include <QStringList>

#include <vector>

class QAbstractItemView;
class QPagedPaintDevice;

namespace zeter {

class PageEngine;
struct GridOutputRequest;

struct GridPrintColumn {
    QString caption;
    QString field;
    double width_mm = 0;  // as shown on the screen
    int alignment = 0;    // Qt::Alignment of the column's cells (its first data row)
};

struct GridPrintRow {
    bool group = false;
    int level = 0;      // 0: the outermost rows
    QStringList cells;  // one per column; a group row: its text alone
    std::vector<int> alignments;
};

struct GridPrintTable {
    std::vector<GridPrintColumn> columns;
    std::vector<GridPrintRow> rows;
    QString filter;  // the view's filter text, printed under the titles
    int group_levels = 0;
};

// The view as shown: hidden columns, forbidden fields (the view's properties of the grid
// handler) and collapsed groups' rows left out.
GridPrintTable collect_grid_table(QAbstractItemView* view);

// The printed widths (mm) of the columns: as on the screen but at least `needed` (the
// caption's and the widest cell's text with the cell margins, in the page's font), within
// `room` (what columns have beyond their text goes first, then the widest texts are cut).
std::vector<double> fit_column_widths(const GridPrintTable& table, const std::vector<double>& needed, double room);

// "[Page #]" and "[Total Pages]" filled in.
QString fill_page_placeholders(QString text, int page, int total);
inline const QString kGridPageTitle = QStringLiteral("Stran: [Page #]/[Total Pages]");

// The page header made of three parts (lines at the left, centred and at the right, with
// "[Date Printed]", "[Page #]" and "[Total Pages]" filled on each page) and the margins.
// Without parts the title lines stand at the left and "Stran: n/m" at the right.
struct GridPageSetup {
    QStringList header_left, header_center, header_right;
    double left = 10, right = 10, top = 10, bottom = 10;
    QString date_printed;  // empty: today, dd.mm.yyyy
    bool has_parts() const { return !header_left.isEmpty() || !header_center.isEmpty() || !header_right.isEmpty(); }
};
GridPageSetup grid_page_setup(const GridOutputRequest& request);

// Draws the table on a begun page engine from its current page on, new pages as needed,
// within 10 mm margins; the columns shrink to the page width when they are wider. Gives
// the number of pages.
int paint_grid_pages(PageEngine& engine, const GridPrintTable& table, const QStringList& title_lines);
int paint_grid_pages(PageEngine& engine, const GridPrintTable& table, const QStringList& title_lines,
                     const GridPageSetup& setup);
// The same on the device through the QPainter page engine; 0 when the device cannot be
// painted on.
int paint_grid_pages(QPagedPaintDevice& device, const GridPrintTable& table, const QStringList& title_lines,
                     const GridPageSetup& setup = {});

// The request's title lines, or its caption when it has none.
QStringList grid_title_lines(const GridOutputRequest& request);

// The grid into a PDF file on A4 (landscape when the request says so); false with the
// reason when the file cannot be written.
bool print_grid_to_pdf(const GridOutputRequest& request, const QString& file_name, QString* error = nullptr);

// The registered grid printer: the preview "Predogled" (or the request's caption;
// QPrintPreviewDialog, the user prints from it), straight to the page engine's current
// printer without a preview, or into the request's PDF file.
bool print_grid_view(const GridOutputRequest& request);

}  // namespace zeter
