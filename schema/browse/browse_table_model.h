#pragma once
// The console's grid model: the binding layer's table model with the decimals the
// console's button chooses for real numbers (0: the fields' own display).

#include "forms/binding/dataset_table_model.h"

namespace zeter {

class BrowseTableModel : public DatasetTableModel {
public:
    using DatasetTableModel::DatasetTableModel;

    void set_decimals(int decimals);
    int decimals() const { return decimals_; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int decimals_ = 0;
};

}  // namespace zeter
