/*
 * Prints a grid view to a PDF file, a printer or a preview dialog. The view is first read into a
 * GridPrintTable, with its shown columns, rows, groups and filter, and from then on the painting
 * works from that table alone. Painting measures the texts with the page engine, picks a font size
 * and column widths that fit the page, counts the pages and then draws them. Widths and positions
 * are in millimetres, and the measuring must use the same font settings as the drawing, or texts
 * would be cut wrongly.
 */
#include "printing/gridprint/grid_print.h"

#include "core/db/dataset.h"
#include "core/ui/batch_run.h"
#include "core/ui/messages.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/grid_outputs.h"
#include "forms/interfaces/report_object.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/layout/grid_keys.h"
#include "grids/printouts/printout_store.h"
#include "printing/pages/painter_engine.h"

#include <QDate>
#include <QFileInfo>
#include <QHeaderView>
#include <QPdfWriter>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace zeter {

namespace {

// Takes the screen as 96 pixels to the inch, so a column 100 pixels wide becomes about 26.5 mm.
constexpr double kScreenMmPerPixel = 25.4 / 96;
constexpr double kMarginMm = 10;
constexpr double kGroupIndentMm = 4;
constexpr double kCellPaddingMm = 0.8;

// Tries the surest source first: the grid view's own field, then the dataset's, then the name in
// the header's user role, and the caption last. collect_grid_table tests the result against the
// forbidden fields, so a wrong name here could let a hidden column be printed.
QString column_field(QAbstractItemView* view, QAbstractItemModel* model, int column) {
    if (auto* cx = qobject_cast<grids::CxGridView*>(view))
        return cx->column_field(column);
    if (auto* dm = qobject_cast<DatasetTableModel*>(model); dm && dm->dataset()) {
        const int f = dm->field_of_column(column);
        if (f >= 0)
            return dm->dataset()->field_def(f).name;
    }
    const QString field = model->headerData(column, Qt::Horizontal, Qt::UserRole).toString();
    return field.isEmpty() ? model->headerData(column, Qt::Horizontal).toString() : field;
}

// A check box column often has no text, so a ticked box prints as "X" and an unticked one as
// nothing. Where there is text, it wins over the check state.
QString cell_text(const QModelIndex& index) {
    const QVariant shown = index.data(Qt::DisplayRole);
    if (!shown.isNull() && !shown.toString().isEmpty())
        return shown.toString();
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid())
        return check.toInt() == Qt::Checked ? QStringLiteral("X") : QString();
    return shown.toString();
}

// The mask drops the vertical part, so right and vertically centred gives plain right. Without a
// horizontal part the cell goes to the left.
int cell_alignment(const QModelIndex& index) {
    const QVariant a = index.data(Qt::TextAlignmentRole);
    const int h = a.isValid() ? a.toInt() & int(Qt::AlignHorizontal_Mask) : 0;
    return h ? h : int(Qt::AlignLeft);
}

// Gathers the rows of one view into out, which is a reference to the caller's table. At most one
// of tree and table is set, and columns must be filled before walk is called.
struct Collector {
    QAbstractItemView* view;
    QAbstractItemModel* model;
    QTreeView* tree;
    QTableView* table;
    std::vector<int> columns;  // logical, in print order
    GridPrintTable& out;

    // Cells and alignments run parallel to columns, and the painter indexes them that way. Group
    // rows carry a single cell and no alignments.
    GridPrintRow data_row(const QModelIndex& parent, int row, int level) const {
        GridPrintRow r;
        r.level = level;
        for (const int c : columns) {
            const QModelIndex index = model->index(row, c, parent);
            r.cells << cell_text(index);
            r.alignments.push_back(cell_alignment(index));
        }
        return r;
    }

    void walk(const QModelIndex& parent, int level) {
        // Models that load in portions have to be drained first, otherwise just the rows already
        // scrolled to would be printed.
        while (model->canFetchMore(parent))
            model->fetchMore(parent);
        const int rows = model->rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            if (tree && tree->isRowHidden(row, parent))
                continue;
            if (table && table->isRowHidden(row))
                continue;
            const QModelIndex first = model->index(row, 0, parent);
            // In a tree, a row with children is a group heading and prints the text of its first
            // column alone.
            if (tree && model->hasChildren(first)) {
                GridPrintRow g;
                g.group = true;
                g.level = level;
                g.cells << cell_text(first);
                out.rows.push_back(g);
                // Keeps the depth of the deepest group met: groups at levels 0 and 1 give 2, which
                // later indents the data columns by 8 mm.
                out.group_levels = std::max(out.group_levels, level + 1);
                // A closed group prints its heading without its rows, as on the screen.
                if (tree->isExpanded(first))
                    walk(first, level + 1);
                continue;
            }
            out.rows.push_back(data_row(parent, row, level));
        }
    }
};

// The text cut to the width in the engine's current font, "..." marking the cut.
QString fit_text(const PageEngine& engine, const QString& text, double width) {
    if (engine.TextWidth(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    // Halves the range to find the longest beginning that still fits with the dots. The middle is
    // rounded up so that lo moves on: with lo 3 and hi 4 it tries 4, where rounding down would try
    // 3 for ever.
    qsizetype lo = 0, hi = text.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (engine.TextWidth(text.left(mid) + dots) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // When not even one character fits beside the dots, the cell stays empty.
    return lo > 0 ? text.left(lo) + dots : QString();
}

TabJustify justify_of(int alignment) {
    if (alignment & Qt::AlignRight)
        return TabJustify::Right;
    if (alignment & Qt::AlignHCenter)
        return TabJustify::Center;
    return TabJustify::Left;
}

// Font and line height of a kind of line: titles in their font's height, table rows
// with room around the text.
void use_font(PageEngine& engine, double points, bool bold, double padding_mm) {
    // The font must be set before the first AdjustLine, since the padded height is built on the
    // line height it gives. A text line of 3.4 mm with 0.8 mm above and below makes 5 mm, set as
    // 25.4 / 5 = 5.08 lines per inch.
    engine.SetFontName(QStringLiteral("Arial"));
    engine.SetFontSize(points);
    engine.SetBold(bold);
    engine.SetLineHeightMethod(LineHeightMethod::Font);
    engine.AdjustLine();
    if (padding_mm > 0) {
        engine.SetLinesPerInch(25.4 / (engine.LineHeight() + 2 * padding_mm));
        engine.SetLineHeightMethod(LineHeightMethod::LinesPerInch);
        engine.AdjustLine();
    }
}

constexpr double kCellPoints = 8.5;
constexpr double kTitlePoints = 10;
constexpr int kHeadingShade = 30;
constexpr int kGroupShade = 15;
constexpr double kTabMargin = 3;  // 1/100 inch
constexpr double kLeastCellPoints = 6;

// What each column needs at the cell size: its caption in the heading's bold and its
// widest cell, measured with the engine's own font (the screen's pixels say nothing about
// the page's font), with the cell's margins.
std::vector<double> needed_widths(PageEngine& engine, const GridPrintTable& table, double points, double margin_mm) {
    const std::size_t n_columns = table.columns.size();
    std::vector<double> needed(n_columns, 0);
    // Captions are measured in bold and cells in the normal weight, as they are drawn, so the font
    // changes between the two loops.
    use_font(engine, points, true, kCellPaddingMm);
    for (std::size_t i = 0; i < n_columns; ++i)
        needed[i] = engine.TextWidth(table.columns[i].caption);
    use_font(engine, points, false, kCellPaddingMm);
    for (const GridPrintRow& r : table.rows) {
        // Group headings run across the whole table and must not widen a column.
        if (r.group)
            continue;
        // The full measuring is left to texts that are wider than the widest so far.
        for (std::size_t i = 0; i < n_columns && i < std::size_t(r.cells.size()); ++i)
            if (!r.cells[qsizetype(i)].isEmpty() && engine.TextWiderThan(r.cells[qsizetype(i)], needed[i]))
                needed[i] = engine.TextWidth(r.cells[qsizetype(i)]);
    }
    // Adds the tab margin on both sides and 0.2 mm to spare: a text of 20 mm with margins of 0.762
    // mm needs 21.724 mm.
    for (double& w : needed)
        w += 2 * margin_mm + 0.2;
    return needed;
}

// The cell size at which every column's whole text fits the room: the usual size, else
// smaller, down to the least size past which texts are cut instead.
double fitting_cell_points(PageEngine& engine, const GridPrintTable& table, double room, double margin_mm,
                           std::vector<double>& needed) {
    needed = needed_widths(engine, table, kCellPoints, margin_mm);
    // The margins do not shrink with the font, so they are kept apart from the texts' widths in
    // the proportion below.
    const double fixed = double(needed.size()) * (2 * margin_mm + 0.2);
    double total = 0;
    for (const double w : needed)
        total += w;
    // The second test catches a table without any text, where the division below would be by zero.
    if (total <= room || total <= fixed)
        return kCellPoints;
    // The texts' widths follow the size: start from the proportional size, then step down.
    double points = std::floor(kCellPoints * (room - fixed) / (total - fixed) * 4) / 4;
    // Sizes go in quarter points. With 180 mm of room, 210 mm needed and 10 mm fixed, 8.5 * 170 /
    // 200 = 7.225 is rounded down to 7. The widths are then measured again, because they may not
    // follow the size exactly, and the loop ends at 6 points at the latest. needed is left holding
    // the widths at the size returned.
    for (points = std::clamp(points, kLeastCellPoints, kCellPoints);; points -= 0.25) {
        points = std::max(points, kLeastCellPoints);
        needed = needed_widths(engine, table, points, margin_mm);
        total = 0;
        for (const double w : needed)
            total += w;
        if (total <= room || points <= kLeastCellPoints)
            return points;
    }
}

}  // namespace

// The result has one width per column, and a column without an entry in needed counts as needing
// nothing. The sum stays within room unless room is negative, in which case the widths come out as
// zero.
std::vector<double> fit_column_widths(const GridPrintTable& table, const std::vector<double>& needed, double room) {
    // As wide as on the screen, and never narrower than the text needs while the page has
    // room; a page too narrow takes first what columns have beyond their text, then
    // narrows all of them together.
    const std::size_t n = table.columns.size();
    std::vector<double> widths(n);
    double total = 0, slack = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double need = i < needed.size() ? needed[i] : 0;
        widths[i] = std::max(table.columns[i].width_mm, need);
        total += widths[i];
        slack += widths[i] - need;
    }
    if (total <= room || total <= 0)
        return widths;
    const double over = total - room;
    // The surplus shrinks by one factor for all columns. Needs of 20 and 30 mm with screen widths
    // of 40 and 50 have 40 to spare; for a room of 70 half of that is kept, giving 30 and 40.
    if (slack >= over) {
        const double keep = slack > 0 ? (slack - over) / slack : 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double need = i < needed.size() ? needed[i] : 0;
            widths[i] = need + (widths[i] - need) * keep;
        }
        return widths;
    }
    // Not even the texts fit: a column needing less than an even share keeps its text
    // whole, the wide ones share the rest.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    const auto need_of = [&](std::size_t i) { return i < needed.size() ? needed[i] : 0.0; };
    // Going from the smallest need up lets a small column pass its unused share on to the larger
    // ones. For needs of 10, 50 and 60 mm in a room of 90 the first takes 10, and the other two
    // are limited to 40 each.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return need_of(a) < need_of(b); });
    double left = std::max(0.0, room);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = order[k];
        widths[i] = std::min(need_of(i), left / double(n - k));
        left -= widths[i];
    }
    return widths;
}

// Reads the view as it stands now: visible columns in the header's order, rows not hidden, and
// closed groups without their contents. A missing view or model gives an empty table.
GridPrintTable collect_grid_table(QAbstractItemView* view) {
    GridPrintTable t;
    if (!view || !view->model())
        return t;
    QAbstractItemModel* model = view->model();
    auto* tree = qobject_cast<QTreeView*>(view);
    auto* table = qobject_cast<QTableView*>(view);
    // Views other than trees and tables have no header here; their columns then go in the model's
    // order, with widths from the size hints.
    QHeaderView* header = tree ? tree->header() : table ? table->horizontalHeader() : nullptr;
    const QString forbidden = view->property(grids::kForbiddenFieldsProperty).toString();
    const bool ban = view->property(grids::kPurchaseBanProperty).toBool();

    // The collector writes straight into t through its reference, so the rows are there when walk
    // returns.
    Collector c{view, model, tree, table, {}, t};
    const int count = model->columnCount();
    for (int visual = 0; visual < count; ++visual) {
        const int column = header ? header->logicalIndex(visual) : visual;
        if (column < 0 || (header && header->isSectionHidden(column)))
            continue;
        GridPrintColumn col;
        col.field = column_field(view, model, column);
        // A forbidden field is dropped before its column is recorded, so neither its caption nor
        // its cells get into the table, even if the view shows it.
        if (grids::field_must_hide(col.field, forbidden, ban))
            continue;
        col.caption = model->headerData(column, Qt::Horizontal).toString();
        const int pixels = header ? header->sectionSize(column) : view->sizeHintForColumn(column);
        // A size hint can be negative when there is nothing to measure, hence the least width of
        // one pixel.
        col.width_mm = std::max(1, pixels) * kScreenMmPerPixel;
        c.columns.push_back(column);
        t.columns.push_back(col);
    }
    if (t.columns.empty())
        return t;
    c.walk(QModelIndex(), 0);
    if (auto* cx = qobject_cast<grids::CxGridView*>(view))
        t.filter = cx->proxy()->filter_text();
    // The alignment of a column: its first data row's.
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        for (const GridPrintRow& r : t.rows)
            if (!r.group) {
                // The heading is aligned like the figures or texts under it. Group rows are passed
                // over because they have no alignments; without a data row the column's default
                // stays.
                t.columns[i].alignment = r.alignments[i];
                break;
            }
    return t;
}

// Needs the number of pages beforehand, which is why the painter works out its layout before it
// draws the first page.
QString fill_page_placeholders(QString text, int page, int total) {
    text.replace(QLatin1String("[Page #]"), QString::number(page));
    text.replace(QLatin1String("[Total Pages]"), QString::number(total));
    return text;
}

// A negative margin in the request means not given and leaves the setup's default, while 0 is a
// real margin.
GridPageSetup grid_page_setup(const GridOutputRequest& request) {
    GridPageSetup s;
    s.header_left = request.header_left;
    s.header_center = request.header_center;
    s.header_right = request.header_right;
    if (request.margin_left_mm >= 0)
        s.left = request.margin_left_mm;
    if (request.margin_right_mm >= 0)
        s.right = request.margin_right_mm;
    if (request.margin_top_mm >= 0)
        s.top = request.margin_top_mm;
    if (request.margin_bottom_mm >= 0)
        s.bottom = request.margin_bottom_mm;
    return s;
}

int paint_grid_pages(PageEngine& engine, const GridPrintTable& table, const QStringList& title_lines) {
    return paint_grid_pages(engine, table, title_lines, GridPageSetup{});
}

// Fixes font size, widths and rows per page first, then draws page after page. The engine must
// already have begun, and ending it is left to the caller. Returns the number of pages, which is 1
// even for an empty table, so the headings are still printed.
int paint_grid_pages(PageEngine& engine, const GridPrintTable& table, const QStringList& title_lines,
                     const GridPageSetup& setup) {
    QStringList titles = title_lines;
    const bool parts = setup.has_parts();
    if (parts) {
        // With a header in three parts the title lines are not printed. Blank lines, as many as
        // the longest part has, take their place so that the height of the header still follows
        // from titles; the filter line comes after them.
        const qsizetype lines =
            std::max({setup.header_left.size(), setup.header_center.size(), setup.header_right.size()});
        titles = QStringList(lines, QString());
    }
    if (!table.filter.isEmpty())
        titles << QStringLiteral("Filter: ") + table.filter;
    const double left = setup.left, right = engine.PageWidth() - setup.right;
    const double bottom = engine.PageHeight() - setup.bottom;
    const double top_margin = setup.top;
    const QString printed =
        setup.date_printed.isEmpty() ? QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) : setup.date_printed;
    engine.SetMargins(left, top_margin);

    use_font(engine, kTitlePoints, true, 0);
    const double title_line = engine.LineHeight();
    const double margin_mm = kTabMargin * 25.4 / 100;
    const double indent = table.group_levels * kGroupIndentMm;
    std::vector<double> needed;
    const double points = fitting_cell_points(engine, table, right - left - indent, margin_mm, needed);
    use_font(engine, points, false, kCellPaddingMm);
    const double row = engine.LineHeight();
    // Below the top margin come the title lines, counted as at least one for the page number, a
    // gap of 3 mm and the heading row.
    const double body_top = top_margin + std::max<qsizetype>(1, titles.size()) * title_line + 3 + row;
    // The tiny addition keeps a row that fits exactly from being lost to rounding. At least one
    // row goes on a page, so the division below is never by zero. 101 rows at 50 a page make (101
    // + 49) / 50 = 3 pages.
    const int per_page = std::max(1, int(std::floor((bottom - body_top) / row + 1e-9)));
    const int total = std::max<int>(1, int((table.rows.size() + per_page - 1) / per_page));

    const std::vector<double> widths = fit_column_widths(table, needed, right - left - indent);
    double table_right = left + indent;
    for (const double w : widths)
        table_right += w;
    // A row's baseline: the line's box from its top, the text in the middle (Arial's
    // ascent and height in em).
    const double em = points * 25.4 / 72;
    // At 8.5 points em is about 3 mm, so in a row of 5 mm the baseline lies about 3.54 mm below
    // the top.
    const auto row_baseline = [&](double top) { return top + 0.905 * em + (row - 1.117 * em) / 2; };

    // Runs on across the pages: each page takes up where the one before it stopped.
    std::size_t next = 0;
    for (int page = 1; page <= total; ++page) {
        if (page > 1)
            engine.NewPage();
        // Page header: the titles at the left, the page number at the right; or the
        // setup's three parts.
        use_font(engine, kTitlePoints, false, 0);
        // Text is placed by its baseline, so the first line starts most of a line height below the
        // margin.
        double y = top_margin + title_line * 0.8;
        if (parts) {
            auto fill = [&](const QString& line) {
                QString t = fill_page_placeholders(line, page, total);
                return t.replace(QStringLiteral("[Date Printed]"), printed, Qt::CaseInsensitive);
            };
            for (qsizetype i = 0; i < titles.size(); ++i) {
                engine.SetY(y);
                if (i < setup.header_left.size() && !setup.header_left[i].isEmpty())
                    engine.PrintLeft(fill(setup.header_left[i]), left);
                if (i < setup.header_center.size() && !setup.header_center[i].isEmpty())
                    engine.PrintCenter(fill(setup.header_center[i]), (left + right) / 2);
                if (i < setup.header_right.size() && !setup.header_right[i].isEmpty())
                    engine.PrintRight(fill(setup.header_right[i]), right);
                // Past the end of the three parts only the filter line is left in titles.
                if (i >= std::max({setup.header_left.size(), setup.header_center.size(), setup.header_right.size()}))
                    engine.PrintLeft(titles[i], left);
                y += title_line;
            }
        } else {
            for (qsizetype i = 0; i < titles.size(); ++i) {
                // The last of the caller's title lines is bold; the filter line after it is not.
                engine.SetBold(i == title_lines.size() - 1);
                engine.SetY(y);
                engine.PrintLeft(titles[i], left);
                y += title_line;
            }
            engine.SetBold(false);
            engine.SetY(top_margin + title_line * 0.8);
            engine.PrintRight(fill_page_placeholders(kGridPageTitle, page, total), right);
        }

        // Column headings on every page.
        use_font(engine, points, true, kCellPaddingMm);
        double top = body_top - row;
        engine.SetY(row_baseline(top));
        // Tabs from the row before must go first. The cells are then printed in the order in which
        // the tabs were set, one PrintTab for each.
        engine.ClearTabs();
        double x = left + indent;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            engine.SetTab(x, justify_of(table.columns[i].alignment), widths[i], kTabMargin, box_line::kAll, kHeadingShade);
            x += widths[i];
        }
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            engine.PrintTab(fit_text(engine, table.columns[i].caption, widths[i] - 2 * margin_mm));
        // Only a column narrower than its widest text cuts.
        std::vector<bool> cuts(widths.size());
        // Cutting measures a text several times, so it is kept to columns narrowed below their
        // need. The small tolerance stops rounding in the widths from marking a column that fits.
        for (std::size_t i = 0; i < widths.size(); ++i)
            cuts[i] = widths[i] + 1e-6 < needed[i];

        for (int n = 0; n < per_page && next < table.rows.size(); ++n, ++next) {
            const GridPrintRow& r = table.rows[next];
            top += row;
            engine.SetY(row_baseline(top));
            engine.ClearTabs();
            if (r.group) {
                const double from = left + r.level * kGroupIndentMm;
                // A group's box starts at the indent of its level and reaches the table's right
                // edge. For a narrow table it reaches at least a third of the way across the
                // printable width, so that the heading has room.
                const double width = std::max(table_right, left + (right - left) / 3) - from;
                engine.SetBold(true);
                engine.SetTab(from, TabJustify::Left, width, kTabMargin, box_line::kAll, kGroupShade);
                engine.PrintTab(fit_text(engine, r.cells.value(0), width - 2 * margin_mm));
                continue;
            }
            engine.SetBold(false);
            x = left + indent;
            for (std::size_t i = 0; i < widths.size(); ++i) {
                // Relies on a data row having as many alignments as there are columns, which
                // data_row sees to.
                engine.SetTab(x, justify_of(r.alignments[i]), widths[i], kTabMargin, box_line::kAll, 0);
                x += widths[i];
            }
            for (std::size_t i = 0; i < widths.size(); ++i)
                engine.PrintTab(cuts[i] ? fit_text(engine, r.cells.value(qsizetype(i)), widths[i] - 2 * margin_mm)
                                        : r.cells.value(qsizetype(i)));
        }
    }
    return total;
}

// Begins and ends the engine around the painting. Returns 0 if either step fails, so a caller can
// take 0 as failure, since a painted table has at least one page.
int paint_grid_pages(QPagedPaintDevice& device, const GridPrintTable& table, const QStringList& title_lines,
                     const GridPageSetup& setup) {
    PainterPageEngine engine(device);
    if (!engine.Begin())
        return 0;
    const int pages = paint_grid_pages(engine, table, title_lines, setup);
    return engine.End() ? pages : 0;
}

QStringList grid_title_lines(const GridOutputRequest& request) {
    return request.title_lines.isEmpty() ? QStringList{request.caption} : request.title_lines;
}

namespace {

void set_up_page(QPagedPaintDevice& device, bool landscape) {
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

}  // namespace

bool print_grid_to_pdf(const GridOutputRequest& request, const QString& file_name, QString* error) {
    const GridPrintTable table = collect_grid_table(request.view);
    bool painted = false;
    {
        // The writer lives in its own block so that it is gone, and the file finished, before the
        // file's size is checked.
        QPdfWriter writer(file_name);
        writer.setResolution(kPageDeviceDpi);
        writer.setTitle(request.caption);
        writer.setCreator(QStringLiteral("Zeter"));
        set_up_page(writer, request.landscape);
        painted = paint_grid_pages(writer, table, grid_title_lines(request), grid_page_setup(request)) > 0;
    }
    // A count of pages does not prove that anything reached the disk, so an empty or absent file
    // is a failure too.
    if (!painted || QFileInfo(file_name).size() <= 0) {
        if (error)
            *error = QStringLiteral("Ne morem zapisati datoteke %1").arg(file_name);
        return false;
    }
    return true;
}

// A PDF file name in the request comes first and leaves out both printer and preview. Otherwise
// the table is collected once and goes to the printer or to the preview, so that later repaints
// show the same data.
bool print_grid_view(const GridOutputRequest& request) {
    if (!request.view)
        return false;
    if (!request.pdf_file.isEmpty()) {
        QString error;
        if (print_grid_to_pdf(request, request.pdf_file, &error))
            return true;
        show_error(error);
        return false;
    }
    const GridPrintTable table = collect_grid_table(request.view);
    const GridPageSetup setup = grid_page_setup(request);
    const QStringList titles = grid_title_lines(request);
    QPrinter printer(QPrinter::HighResolution);
    const QString name = current_printer();
    // An unknown printer comes back with an empty name, fails the comparison and leaves the
    // default printer in place.
    if (!name.isEmpty() && QPrinterInfo::printerInfo(name).printerName() == name)
        printer.setPrinterName(name);
    printer.setDocName(request.caption);
    set_up_page(printer, request.landscape);

    // A batch run prints directly even when a preview was asked for, since the dialog would wait
    // for a user.
    if (!request.preview || is_batch_run()) {
        if (!printer.isValid() || paint_grid_pages(printer, table, titles, setup) == 0) {
            show_error(QStringLiteral("Tiskanje preglednice ni uspelo."));
            return false;
        }
        return true;
    }
    QPrintPreviewDialog dialog(&printer, request.view->window());
    dialog.setWindowTitle(request.preview_caption.isEmpty() ? QStringLiteral("Predogled") : request.preview_caption);
    // A page at a readable size also where no window manager maximises: most of the work
    // area, in its middle; then maximised where that is honoured.
    if (const QScreen* screen = request.view->window()->screen() ? request.view->window()->screen()
                                                                 : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        QRect wanted(QPoint(0, 0), area.size() * 9 / 10);
        wanted.moveCenter(area.center());
        dialog.setGeometry(wanted);
    }
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    // The dialog asks for the pages again when its settings change, and each time the whole table
    // is laid out for the printer as it is then. The captured locals outlive these calls because
    // exec returns before they go.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                     [&](QPrinter* target) { paint_grid_pages(*target, table, titles, setup); });
    dialog.exec();
    // True means that the preview was shown, whether or not the user printed from it.
    return true;
}

}  // namespace zeter
