/*
 * Translates rows between a table model and the model a view shows on top of it. Going down, an
 * index carries its own model, so each step asks that model for its source. Going up, an index
 * does not know what lies above it, so the stack is first collected from the top and then walked
 * backwards.
 */
#include "forms/binding/view_rows.h"

#include <QAbstractProxyModel>

#include <algorithm>
#include <vector>

namespace zeter {

namespace {

// The model under `model` in a stack, or null.
const QAbstractItemModel* under(const QAbstractItemModel* model) {
    if (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) return proxy->sourceModel();
    if (auto* rows = dynamic_cast<const SourceRows*>(model)) return rows->rows_source();
    return nullptr;
}

}  // namespace

int bottom_row_of(const QModelIndex& index, const QAbstractItemModel* bottom) {
    QModelIndex at = index;
    // A stack is a few models high; the bound keeps a cycle from looping.
    for (int depth = 0; at.isValid() && depth < 16; ++depth) {
        const QAbstractItemModel* model = at.model();
        if (model == bottom) return at.row();
        if (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
            at = proxy->mapToSource(at);
        } else if (auto* rows = dynamic_cast<const SourceRows*>(model)) {
            const int row = rows->source_row_of(at);
            const QAbstractItemModel* source = rows->rows_source();
            // Only the row matters on the way down, so column 0 will do.
            at = row >= 0 && source ? source->index(row, 0) : QModelIndex();
        } else {
            return -1;
        }
    }
    return -1;
}

QModelIndex top_index_of(int row, int column, const QAbstractItemModel* bottom, const QAbstractItemModel* top) {
    std::vector<const QAbstractItemModel*> stack;
    for (const QAbstractItemModel* m = top; m && stack.size() < 16; m = under(m)) {
        stack.push_back(m);
        if (m == bottom) break;
    }
    // The walk ended without meeting bottom, so top is not stacked over it within 16 models.
    if (stack.empty() || stack.back() != bottom || row < 0) return {};
    QModelIndex at = bottom->index(row, 0);
    // Starts one above bottom, whose index is already in hand; when top is bottom itself the loop
    // does not run.
    for (auto it = stack.rbegin() + 1; it != stack.rend() && at.isValid(); ++it) {
        if (auto* proxy = qobject_cast<const QAbstractProxyModel*>(*it))
            at = proxy->mapFromSource(at);
        else if (auto* rows = dynamic_cast<const SourceRows*>(*it))
            at = rows->index_of_source_row(at.row(), 0);
        else
            return {};
    }
    // The column applies to top alone and is clamped to it: with 5 columns, 7 becomes 4 and -1
    // becomes 0.
    return at.isValid() ? at.siblingAtColumn(std::max(0, std::min(column, top->columnCount(at.parent()) - 1))) : at;
}

}  // namespace zeter
