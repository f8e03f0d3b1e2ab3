#pragma once
// The rows a view shows through models stacked over a table model: a view's index is
// followed down to the table model's row, and a row up to the index the view shows it at.
// QAbstractProxyModel maps by itself; a model that is no proxy model but shows another
// model's rows (grouped, sorted, filtered) says how through SourceRows.

#include <QModelIndex>

class QAbstractItemModel;

namespace zeter {

class SourceRows {
public:
    virtual ~SourceRows() = default;
    // The model whose rows it shows.
    virtual QAbstractItemModel* rows_source() const = 0;
    // The source's row of an index of this model; -1 for a row of its own (a group).
    virtual int source_row_of(const QModelIndex& index) const = 0;
    // The index of a source row; invalid when the row is not shown.
    virtual QModelIndex index_of_source_row(int row, int column) const = 0;
};

// The row of `bottom` that the index of a model stacked over it stands for; -1 when
// none (another model, a group row, a row not mapped).
int bottom_row_of(const QModelIndex& index, const QAbstractItemModel* bottom);
// The index of `top` that shows the row of `bottom`; invalid when it is not shown there.
QModelIndex top_index_of(int row, int column, const QAbstractItemModel* bottom, const QAbstractItemModel* top);

}  // namespace zeter
