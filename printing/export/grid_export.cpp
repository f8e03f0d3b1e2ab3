/*
 * Exports what a grid view shows to a workbook. The target file is settled and checked first, then
 * the view's header is turned into a list of export columns, and GridWriter walks the model's rows
 * and writes them under the headings. The column list carries the type and style decisions, so the
 * row walk only looks at its flags. Heading rows, title lines, captions and records share one
 * running row number, which has to be handed to GridWriter before it starts.
 */
#include "printing/export/grid_export.h"

#include "core/db/dataset.h"
#include "core/ui/saved_file.h"
#include "core/ui/messages.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/grid_outputs.h"
#include "forms/interfaces/param_dialog.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/handlers/grid_columns.h"
#include "grids/layout/grid_keys.h"
#include "grids/printouts/printout_store.h"
#include "printing/sheets/sheet_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace zeter {

namespace {

// At most one of the three flags is set, and it picks the writer call for the column's cells. With
// none set, the cell gets the text the view displays.
struct ExportColumn {
    int model_column = 0;
    QString caption;
    CellStyle style;
    bool number = false;
    bool date = false;
    bool date_time = false;
};

// Returns null for a view without a dataset model. The columns then have no field types and are
// exported as display text.
const db::Dataset* dataset_of(QAbstractItemView* view) {
    if (auto* cx = qobject_cast<grids::CxGridView*>(view)) {
        DatasetTableModel* m = cx->dataset_model();
        return m ? m->dataset() : nullptr;
    }
    if (auto* table = qobject_cast<QTableView*>(view)) {
        DatasetTableModel* m = grids::dataset_model(table);
        return m ? m->dataset() : nullptr;
    }
    return nullptr;
}

// The field name behind a model column; empty when the view does not tell.
QString field_of(QAbstractItemView* view, int column) {
    if (auto* cx = qobject_cast<grids::CxGridView*>(view)) return cx->column_field(column);
    if (auto* table = qobject_cast<QTableView*>(view))
        if (DatasetTableModel* m = grids::dataset_model(table)) {
            const int f = m->field_of_column(column);
            return f >= 0 && m->dataset() ? m->dataset()->field_def(f).name : QString();
        }
    return {};
}

QHeaderView* header_of(QAbstractItemView* view) {
    if (auto* tree = qobject_cast<QTreeView*>(view)) return tree->header();
    if (auto* table = qobject_cast<QTableView*>(view)) return table->horizontalHeader();
    return nullptr;
}

// Builds the columns in the order the user sees them. A view without a model or a header gives an
// empty list.
std::vector<ExportColumn> columns_of(QAbstractItemView* view) {
    std::vector<ExportColumn> out;
    QAbstractItemModel* model = view->model();
    QHeaderView* header = header_of(view);
    if (!model || !header) return out;
    const QString forbidden = view->property(grids::kForbiddenFieldsProperty).toString();
    const bool purchase_ban = view->property(grids::kPurchaseBanProperty).toBool();
    const db::Dataset* dataset = dataset_of(view);
    for (int visual = 0; visual < header->count(); ++visual) {
        // Translates the position on screen to the model column: when column 3 has been dragged to
        // the front, visual 0 gives c = 3.
        const int c = header->logicalIndex(visual);
        if (c < 0 || c >= model->columnCount() || header->isSectionHidden(c)) continue;
        const QString field = field_of(view, c);
        // A forbidden field is left out even while its column is visible. The check goes by field
        // name.
        if (!field.isEmpty() && grids::field_must_hide(field, forbidden, purchase_ban)) continue;
        ExportColumn col;
        col.model_column = c;
        col.caption = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // With -1 the column keeps its default style and no flag, so it is written as text.
        const int f = dataset && !field.isEmpty() ? dataset->field_index(field) : -1;
        if (f >= 0) {
            const db::FieldDef& def = dataset->field_def(f);
            if (db::is_integer_type(def.type)) {
                col.number = true;
                col.style.number_format = QStringLiteral("0");
            } else if (db::is_float_type(def.type)) {
                col.number = true;
                // A Numeric uses its own scale, other real types two decimals. Scale 0 must not
                // leave a bare decimal point, hence the separate "#,##0".
                const int decimals = def.type == db::FieldType::Numeric ? def.scale : 2;
                col.style.number_format = decimals > 0 ? QStringLiteral("#,##0.") + QString(decimals, QLatin1Char('0'))
                                                       : QStringLiteral("#,##0");
            } else if (def.type == db::FieldType::Date) {
                col.date = true;
                col.style.number_format = QStringLiteral("dd.mm.yyyy");
            } else if (def.type == db::FieldType::Timestamp) {
                col.date_time = true;
                col.style.number_format = QStringLiteral("dd.mm.yyyy hh:mm:ss");
            }
        }
        out.push_back(col);
    }
    return out;
}

// Walks the model recursively with a single row counter, so nested groups and records land one
// below the other. It keeps a reference to the writer, which must outlive it.
class GridWriter {
public:
    GridWriter(QAbstractItemView* view, SheetWriter& writer, std::vector<ExportColumn> columns, bool expand)
        : tree_(qobject_cast<QTreeView*>(view)),
          table_(qobject_cast<QTableView*>(view)),
          model_(view->model()),
          writer_(writer),
          columns_(std::move(columns)),
          expand_(expand) {}

    void rows(const QModelIndex& parent, int depth) {
        const int count = model_->rowCount(parent);
        for (int r = 0; r < count && writer_.ok(); ++r) {
            if (tree_ && tree_->isRowHidden(r, parent)) continue;
            // A table shows only top-level rows, so its hidden state is asked only when there is
            // no parent.
            if (table_ && !parent.isValid() && table_->isRowHidden(r)) continue;
            const QModelIndex first = model_->index(r, 0, parent);
            // A row with children is a group row: only its first column is written, bold and
            // indented by two spaces a level, so depth 2 gets four spaces.
            if (model_->hasChildren(first)) {
                const QString text = QString(depth * 2, QLatin1Char(' ')) + first.data(Qt::DisplayRole).toString();
                writer_.write_text(row_++, 0, text, CellStyle{.bold = true});
                // A collapsed group is entered only when expand_ is set. A table has no expanded
                // state, so there expand_ alone decides.
                if (expand_ || (tree_ && tree_->isExpanded(first))) rows(first, depth + 1);
                continue;
            }
            record(r, parent);
        }
    }

    int next_row() const { return row_; }
    // To be called before rows(); otherwise the records start at row 0, over the headings.
    void start_at(int row) { row_ = row; }

private:
    void record(int r, const QModelIndex& parent) {
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const ExportColumn& col = columns_[c];
            const QModelIndex index = model_->index(r, col.model_column, parent);
            const int at = static_cast<int>(c);
            // The edit role gives the raw value for typed cells; the display role further down
            // gives the text as formatted for the screen.
            const QVariant raw = index.data(Qt::EditRole);
            if (col.number && raw.isValid() && !raw.isNull()) {
                bool ok = false;
                const double v = raw.toDouble(&ok);
                // A value that does not convert to a number falls through to its display text
                // instead of being written as 0.
                if (ok) {
                    writer_.write_number(row_, at, v, col.style);
                    continue;
                }
            }
            if (col.date && raw.isValid() && !raw.isNull()) {
                writer_.write_date(row_, at, raw.toDate(), col.style);
                continue;
            }
            if (col.date_time && raw.isValid() && !raw.isNull()) {
                writer_.write_datetime(row_, at, raw.toDateTime(), col.style);
                continue;
            }
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!text.isEmpty()) writer_.write_text(row_, at, text);
        }
        // The counter moves on even when no cell was written, so an empty record still takes its
        // row.
        ++row_;
    }

    QTreeView* tree_;
    QTableView* table_;
    QAbstractItemModel* model_;
    SheetWriter& writer_;
    std::vector<ExportColumn> columns_;
    bool expand_;
    int row_ = 0;
};

// The target of the request (asked when empty); empty when given up or not valid (the
// error shown).
QString target_file(const GridOutputRequest& request) {
    QString file = request.file_name.trimmed();
    if (file.isEmpty()) {
        auto dialog = create_param_dialog(QStringLiteral("Izvoz razpredelnice v Excel"));
        if (!dialog) {
            show_error(QStringLiteral("Vnesite ime datoteke!"));
            return {};
        }
        dialog->add_datoteka2(QStringLiteral("Ime datoteke"), file, QString());
        if (dialog->ShowModal() == kModalCancel) return {};
        file = file.trimmed();
        if (file.isEmpty()) {
            show_error(QStringLiteral("Vnesite ime datoteke!"));
            return {};
        }
    }
    const QFileInfo info(file);
    const QString base = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    static const QString bad = QStringLiteral("<>\"|?*:");
    // Rejects control characters and a leading dot as well: ".xlsx" has no base name, so base is
    // ".xlsx" itself and fails here.
    if (base.trimmed().isEmpty() || base.startsWith(QLatin1Char('.')) ||
        std::any_of(base.begin(), base.end(), [](QChar c) { return bad.contains(c) || c.unicode() < 32; })) {
        show_error(QStringLiteral("Neveljavno ime datoteke!"));
        return {};
    }
    if (!info.absoluteDir().exists()) {
        show_error(QStringLiteral("Mapa datoteke ne obstaja!"));
        return {};
    }
    if (info.isDir()) {
        show_error(QStringLiteral("Datoteke %1 ni mogoče zapisati.").arg(QDir::toNativeSeparators(file)));
        return {};
    }
    // Absolute, so the later steps do not depend on the current folder.
    return info.absoluteFilePath();
}

}  // namespace

bool export_grid_to_file(const GridOutputRequest& request) {
    QAbstractItemView* view = request.view;
    if (!view || !view->model()) return false;
    const QString file = target_file(request);
    if (file.isEmpty()) return false;
    // A format given in the request wins over the one the extension stands for.
    const std::optional<SpreadsheetFormat> format =
        request.sheet_format ? request.sheet_format : spreadsheet_format_for(file);
    if (!format) {
        show_error(unknown_spreadsheet_extension_text(file));
        return false;
    }
    // A file another program holds open for writing: that program keeps its copy; ours
    // replaces the name only when complete (see the writers).
    const std::vector<ExportColumn> columns = columns_of(view);
    auto writer = create_sheet_writer(*format, file);
    QString sheet = request.caption.trimmed();
    // Characters a worksheet name cannot hold become underscores: "A/B" is written as "A_B".
    static const QString bad_sheet = QStringLiteral(":\\/?*[]");
    for (QChar& c : sheet)
        if (bad_sheet.contains(c)) c = QLatin1Char('_');
    // Excel allows 31 characters. The cut can end on a space, hence the second trim.
    sheet = sheet.left(31).trimmed();
    writer->add_sheet(sheet.isEmpty() ? QStringLiteral("Stran1") : sheet);
    int row = 0;
    // Heading rows above everything, 20 points high, each merged over three columns.
    for (const QString& line : request.heading_rows) {
        writer->set_row_height(row, 20);
        writer->merge(row, 0, row, 2, line, CellStyle{});
        ++row;
    }
    for (const QString& line : request.title_lines) writer->write_text(row++, 0, line, CellStyle{.bold = true});
    for (std::size_t c = 0; c < columns.size(); ++c)
        writer->write_text(row, static_cast<int>(c), columns[c].caption, CellStyle{.bold = true});
    ++row;
    // By now row counts everything above the records. With two heading rows and one title line the
    // captions are in row 3, so four rows are frozen and the records start at row 4.
    writer->freeze_rows(row);
    GridWriter rows(view, *writer, columns, request.expand_groups);
    rows.start_at(row);
    rows.rows(QModelIndex(), 0);
    writer->best_fit_columns();
    if (!writer->close()) {
        show_error(QStringLiteral("Napaka pri izvozu v datoteko %1:\r\n%2")
                       .arg(QDir::toNativeSeparators(file), writer->last_error()));
        return false;
    }
    if (request.open_file) open_saved_file(file);
    return true;
}

}  // namespace zeter
