#include "schema/browse/browse_table_model.h"

#include "core/text/number_text.h"

namespace zeter {

void BrowseTableModel::set_decimals(int decimals) {
    if (decimals_ == decimals) return;
    decimals_ = decimals;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

QVariant BrowseTableModel::data(const QModelIndex& index, int role) const {
    // The format goes with the column's field: a layout may reorder or leave out fields.
    const int field = index.isValid() ? field_of_column(index.column()) : -1;
    if (role == Qt::DisplayRole && decimals_ > 0 && dataset() && field >= 0 &&
        db::is_float_type(dataset()->field_def(field).type)) {
        const QVariant value = DatasetTableModel::data(index, Qt::EditRole);
        if (!value.isValid()) return QString();
        // "#,##0.00": thousands points, a decimal comma, the chosen decimals.
        return format_amount_decimals(40, decimals_, value.toDouble()).trimmed();
    }
    return DatasetTableModel::data(index, role);
}

}  // namespace zeter
