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

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace zeter {

namespace {

constexpr double kScreenMmPerPixel = 25.4 / 96;
constexpr double kMarginMm = 10;
constexpr double kGroupIndentMm = 4;
constexpr double kCellPaddingMm = 0.8;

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

QString cell_text(const QModelIndex& index) {
    const QVariant shown = index.data(Qt::DisplayRole);
    if (!shown.isNull() && !shown.toString().isEmpty())
        return shown.toString();
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid())
        return check.toInt() == Qt::Checked ? QStringLiteral("X") : QString();
    return shown.toString();
}

int cell_alignment(const QModelIndex& index) {
    const QVariant a = index.data(Qt::TextAlignmentRole);
    const int h = a.isValid() ? a.toInt() & int(Qt::AlignHorizontal_Mask) : 0;
    return h ? h : int(Qt::AlignLeft);
}

struct Collector {
    QAbstractItemView* view;
    QAbstractItemModel* model;
    QTreeView* tree;
    QTableView* table;
    std::vector<int> columns;  // logical, in print order
    GridPrintTable& out;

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
        while (model->canFetchMore(parent))
            model->fetchMore(parent);
        const int rows = model->rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            if (tree && tree->isRowHidden(row, parent))
                continue;
            if (table && table->isRowHidden(row))
                continue;
            const QModelIndex first = model->index(row, 0, parent);
            if (tree && model->hasChildren(first)) {
                GridPrintRow g;
                g.group = true;
                g.level = level;
                g.cells << cell_text(first);
                out.rows.push_back(g);
                out.group_levels = std::max(out.group_levels, level + 1);
                if (tree->isExpanded(first))
                    walk(first, level + 1);
                continue;
            }
            out.rows.push_back(data_row(parent, row, level));
        }
    }
};

struct PageGeometry {
    double dpm = 1;  // device units per mm
    double width = 0, height = 0;
    double line = 0, row = 0, title_line = 0;
    QFont cell_font, header_font, title_font, title_bold;
};

PageGeometry geometry_of(QPagedPaintDevice& device) {
    PageGeometry g;
    g.dpm = device.logicalDpiX() / 25.4;
    g.width = device.width();
    g.height = device.height();
    g.cell_font = QFont(QStringLiteral("Arial"));
    g.cell_font.setPointSizeF(8.5);
    g.header_font = g.cell_font;
    g.header_font.setBold(true);
    g.title_font = QFont(QStringLiteral("Arial"));
    g.title_font.setPointSizeF(10);
    g.title_bold = g.title_font;
    g.title_bold.setBold(true);
    g.line = QFontMetricsF(g.cell_font, &device).height();
    g.row = g.line + 2 * kCellPaddingMm * g.dpm;
    g.title_line = QFontMetricsF(g.title_bold, &device).height();
    return g;
}

}  // namespace

GridPrintTable collect_grid_table(QAbstractItemView* view) {
    GridPrintTable t;
    if (!view || !view->model())
        return t;
    QAbstractItemModel* model = view->model();
    auto* tree = qobject_cast<QTreeView*>(view);
    auto* table = qobject_cast<QTableView*>(view);
    QHeaderView* header = tree ? tree->header() : table ? table->horizontalHeader() : nullptr;
    const QString forbidden = view->property(grids::kForbiddenFieldsProperty).toString();
    const bool ban = view->property(grids::kPurchaseBanProperty).toBool();

    Collector c{view, model, tree, table, {}, t};
    const int count = model->columnCount();
    for (int visual = 0; visual < count; ++visual) {
        const int column = header ? header->logicalIndex(visual) : visual;
        if (column < 0 || (header && header->isSectionHidden(column)))
            continue;
        GridPrintColumn col;
        col.field = column_field(view, model, column);
        if (grids::field_must_hide(col.field, forbidden, ban))
            continue;
        col.caption = model->headerData(column, Qt::Horizontal).toString();
        const int pixels = header ? header->sectionSize(column) : view->sizeHintForColumn(column);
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
                t.columns[i].alignment = r.alignments[i];
                break;
            }
    return t;
}

QString fill_page_placeholders(QString text, int page, int total) {
    text.replace(QLatin1String("[Page #]"), QString::number(page));
    text.replace(QLatin1String("[Total Pages]"), QString::number(total));
    return text;
}

int paint_grid_pages(QPagedPaintDevice& device, const GridPrintTable& table, const QStringList& title_lines) {
    const PageGeometry g = geometry_of(device);
    QStringList titles = title_lines;
    if (!table.filter.isEmpty())
        titles << QStringLiteral("Filter: ") + table.filter;
    const double top_block = std::max<qsizetype>(1, titles.size()) * g.title_line + 3 * g.dpm;
    const double body = g.height - top_block - g.row;
    const int per_page = std::max(1, int(std::floor(body / g.row)));
    const int total = std::max<int>(1, int((table.rows.size() + per_page - 1) / per_page));

    // Columns as wide as on the screen, narrowed together when the page is narrower.
    const double indent = table.group_levels * kGroupIndentMm * g.dpm;
    double wanted = 0;
    for (const GridPrintColumn& c : table.columns)
        wanted += c.width_mm * g.dpm;
    const double room = g.width - indent;
    const double scale = wanted > room && wanted > 0 ? room / wanted : 1.0;
    std::vector<double> widths;
    double table_right = indent;
    for (const GridPrintColumn& c : table.columns) {
        widths.push_back(c.width_mm * g.dpm * scale);
        table_right += widths.back();
    }

    QPainter p;
    if (!p.begin(&device))
        return 0;
    const double pad = kCellPaddingMm * g.dpm;
    const QPen grid_pen(QColor(150, 150, 150), 0.1 * g.dpm);
    const auto cell = [&](const QRectF& r, const QString& text, int alignment, const QFont& font) {
        p.setFont(font);
        const QRectF inner = r.adjusted(pad, 0, -pad, 0);
        const QString shown = QFontMetricsF(font, &device).elidedText(text, Qt::ElideRight, inner.width());
        p.setPen(Qt::black);
        p.drawText(inner, alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    };

    std::size_t next = 0;
    for (int page = 1; page <= total; ++page) {
        if (page > 1 && !device.newPage())
            break;
        // Page header: the titles at the left, the page number at the right.
        double y = 0;
        for (qsizetype i = 0; i < titles.size(); ++i) {
            const bool title = i == title_lines.size() - 1;
            p.setFont(title ? g.title_bold : g.title_font);
            p.setPen(Qt::black);
            p.drawText(QRectF(0, y, g.width * 0.75, g.title_line), Qt::AlignLeft | Qt::AlignVCenter, titles[i]);
            y += g.title_line;
        }
        p.setFont(g.title_font);
        p.drawText(QRectF(0, 0, g.width, g.title_line), Qt::AlignRight | Qt::AlignVCenter,
                   fill_page_placeholders(kGridPageTitle, page, total));
        y = top_block;

        // Column headings on every page.
        double x = indent;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const QRectF r(x, y, widths[i], g.row);
            p.fillRect(r, QColor(225, 225, 225));
            p.setPen(grid_pen);
            p.drawRect(r);
            cell(r, table.columns[i].caption, table.columns[i].alignment, g.header_font);
            x += widths[i];
        }
        y += g.row;

        for (int n = 0; n < per_page && next < table.rows.size(); ++n, ++next) {
            const GridPrintRow& row = table.rows[next];
            const double left = row.level * kGroupIndentMm * g.dpm;
            if (row.group) {
                const QRectF r(left, y, std::max(table_right, g.width / 3) - left, g.row);
                p.fillRect(r, QColor(240, 240, 240));
                p.setPen(grid_pen);
                p.drawRect(r);
                cell(r, row.cells.value(0), Qt::AlignLeft, g.header_font);
            } else {
                x = indent;
                for (std::size_t i = 0; i < widths.size(); ++i) {
                    const QRectF r(x, y, widths[i], g.row);
                    p.setPen(grid_pen);
                    p.drawRect(r);
                    cell(r, row.cells.value(qsizetype(i)), row.alignments[i], g.cell_font);
                    x += widths[i];
                }
            }
            y += g.row;
        }
    }
    p.end();
    return total;
}

QStringList grid_title_lines(const GridOutputRequest& request) {
    return request.title_lines.isEmpty() ? QStringList{request.caption} : request.title_lines;
}

namespace {

void set_up_page(QPagedPaintDevice& device, bool landscape) {
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

}  // namespace

bool print_grid_to_pdf(const GridOutputRequest& request, const QString& file_name, QString* error) {
    const GridPrintTable table = collect_grid_table(request.view);
    bool painted = false;
    {
        QPdfWriter writer(file_name);
        writer.setResolution(600);
        writer.setTitle(request.caption);
        writer.setCreator(QStringLiteral("Zeter"));
        set_up_page(writer, request.landscape);
        painted = paint_grid_pages(writer, table, grid_title_lines(request)) > 0;
    }
    if (!painted || QFileInfo(file_name).size() <= 0) {
        if (error)
            *error = QStringLiteral("Ne morem zapisati datoteke %1").arg(file_name);
        return false;
    }
    return true;
}

bool print_grid_view(const GridOutputRequest& request) {
    if (!request.view)
        return false;
    const GridPrintTable table = collect_grid_table(request.view);
    const QStringList titles = grid_title_lines(request);
    QPrinter printer(QPrinter::HighResolution);
    const QString name = current_printer();
    if (!name.isEmpty() && QPrinterInfo::printerInfo(name).printerName() == name)
        printer.setPrinterName(name);
    printer.setDocName(request.caption);
    set_up_page(printer, request.landscape);

    if (!request.preview || is_batch_run()) {
        if (!printer.isValid() || paint_grid_pages(printer, table, titles) == 0) {
            show_error(QStringLiteral("Tiskanje preglednice ni uspelo."));
            return false;
        }
        return true;
    }
    QPrintPreviewDialog dialog(&printer, request.view->window());
    dialog.setWindowTitle(QStringLiteral("Predogled"));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                     [&](QPrinter* target) { paint_grid_pages(*target, table, titles); });
    dialog.exec();
    return true;
}

}  // namespace zeter
