/*
 * Turns a grid's header and model into a plain column list and back again. Both directions first
 * find the dataset model behind the grid's proxies. Reading walks the header in visual order;
 * applying replaces the model's columns and makes the header follow them. The two share a dynamic
 * property on the grid that remembers widths by logical index, because a hidden section has no
 * size to read back. Applying also notes the current cell before the model changes and restores it
 * last.
 */
#include "grids/handlers/grid_columns.h"

#include "forms/base/vf_prazna.h"
#include "forms/binding/dataset_table_model.h"

#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QStringList>
#include <QTableView>

namespace zeter::grids {

namespace {
// Widths of hidden sections, which the header reports as 0.
const char* kHiddenWidths = "zeter_hidden_widths";

// A hidden section takes its width from the list that apply_grid_columns left on the grid. With no
// list, a list too short or a stored 0, the header's default size is used.
int section_width(const QTableView* grid, int logical) {
    const QHeaderView* h = grid->horizontalHeader();
    if (!h->isSectionHidden(logical))
        return h->sectionSize(logical);
    const QVariantList widths = grid->property(kHiddenWidths).toList();
    const int w = logical < widths.size() ? widths.at(logical).toInt() : 0;
    return w > 0 ? w : h->defaultSectionSize();
}

// The model's field behind the grid's current cell; -1 without one.
int current_field(const QTableView* grid, const DatasetTableModel* m) {
    const QModelIndex i = grid->currentIndex();
    // With a proxy the current cell may lie in an extra column past the model's own, which has no
    // field here.
    return i.isValid() && i.column() < m->columnCount() ? m->field_of_column(i.column()) : -1;
}

// Puts the current cell back on the row after the model was reset: on the same field when
// it is still shown, else on the first shown column.
void restore_current(QTableView* grid, const DatasetTableModel* m, int row, int field) {
    QAbstractItemModel* shown = grid->model();
    if (row < 0 || row >= shown->rowCount())
        return;
    const QHeaderView* h = grid->horizontalHeader();
    int column = -1;
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (logical < 0 || h->isSectionHidden(logical))
            continue;
        // The first shown column is the fallback; the walk goes on, and a shown column with the
        // wanted field replaces it. If the field repeats, the first one in visual order wins.
        if (column < 0)
            column = logical;
        if (field >= 0 && logical < m->columnCount() && m->field_of_column(logical) == field) {
            column = logical;
            break;
        }
    }
    if (column >= 0)
        grid->setCurrentIndex(shown->index(row, column));
}
}  // namespace

DatasetTableModel* dataset_model(const QTableView* grid) {
    if (!grid)
        return nullptr;
    // Through the proxy of extra columns, whose first columns are the model's own.
    QAbstractItemModel* m = grid->model();
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(m))
        m = proxy->sourceModel();
    return qobject_cast<DatasetTableModel*>(m);
}

std::vector<def_col_rec> grid_columns(const QTableView* grid) {
    std::vector<def_col_rec> out;
    DatasetTableModel* m = dataset_model(grid);
    if (!m || !m->dataset())
        return out;
    const QHeaderView* h = grid->horizontalHeader();
    const int n = m->columnCount();
    for (int visual = 0; visual < n; ++visual) {
        const int logical = h->logicalIndex(visual);
        if (logical < 0)
            continue;
        const int field = m->field_of_column(logical);
        if (field < 0)
            continue;
        def_col_rec c;
        c.d_field = m->dataset()->field_def(field).name;
        c.d_title = m->headerData(logical, Qt::Horizontal).toString();
        c.d_width = section_width(grid, logical);
        c.d_visible = !h->isSectionHidden(logical);
        out.push_back(c);
    }
    return out;
}

bool dataset_accepts_field(const QTableView* grid, const QString& field) {
    DatasetTableModel* m = dataset_model(grid);
    if (!m || !m->dataset())
        return false;
    // A field count of 0 accepts any name, so a layout can be applied before the dataset's fields
    // are known.
    return m->dataset()->field_count() == 0 || m->dataset()->field_index(field) >= 0;
}

QStringList dataset_field_names(const QTableView* grid) {
    QStringList names;
    DatasetTableModel* m = dataset_model(grid);
    if (m && m->dataset())
        for (const db::FieldDef& f : m->dataset()->field_defs())
            names << f.name;
    return names;
}

void apply_grid_columns(QTableView* grid, const std::vector<def_col_rec>& columns) {
    DatasetTableModel* m = dataset_model(grid);
    if (!m)
        return;
    // A field keeps the kind it had (check boxes stay check boxes).
    const std::vector<TableColumn> old = m->columns();
    // Finds the first old column with this field, ignoring case; a field that had no column before
    // becomes a plain value column.
    auto kind_of = [&old](const QString& field) {
        for (const TableColumn& c : old)
            if (c.field.compare(field, Qt::CaseInsensitive) == 0)
                return c;
        return TableColumn::value(field);
    };
    std::vector<TableColumn> list;
    std::vector<const def_col_rec*> applied;
    for (const def_col_rec& c : columns) {
        if (!dataset_accepts_field(grid, c.d_field))
            continue;
        TableColumn t = kind_of(c.d_field);
        t.field = c.d_field;
        t.caption = c.d_title;
        // Hiding is left to the header below, so a column hidden in the layout still exists in the
        // model and keeps its place.
        t.hidden = false;
        list.push_back(t);
        // Points into the caller's vector and stays parallel to list, so section i below belongs
        // to applied[i] even when some columns were left out.
        applied.push_back(&c);
    }
    // Row and field must be read before set_columns, since the reset loses the current cell.
    const int row = grid->currentIndex().row();
    const int field = current_field(grid, m);
    if (!m->set_columns(std::move(list)))
        return;
    QHeaderView* h = grid->horizontalHeader();
    QVariantList hidden_widths;
    for (int i = 0; i < static_cast<int>(applied.size()); ++i) {
        // Makes the visual order equal the logical one, from the start. A header showing logical
        // 2, 0, 1 becomes 0, 2, 1 at i = 0 and 0, 1, 2 at i = 1.
        if (h->visualIndex(i) != i)
            h->moveSection(h->visualIndex(i), i);
        const def_col_rec& c = *applied[static_cast<std::size_t>(i)];
        h->setSectionHidden(i, false);
        h->resizeSection(i, c.d_width > 0 ? c.d_width : h->defaultSectionSize());
        h->setSectionHidden(i, !c.d_visible);
        hidden_widths << c.d_width;
    }
    // Stored by logical index for section_width: after widths 80, 0 and a hidden 120, column 2
    // reads back as 120.
    grid->setProperty(kHiddenWidths, hidden_widths);
    restore_current(grid, m, row, field);
}

QWidget* form_of(QWidget* w) {
    // Starts above w, so passing an embedded form yields the form around it. Without a match the
    // widget's own window is taken, and null gives null.
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (p->isWindow() || qobject_cast<Tvf_prazna*>(p))
            return p;
    return w ? w->window() : nullptr;
}

}  // namespace zeter::grids
