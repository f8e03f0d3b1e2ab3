#pragma once
// The columns of a database grid as the layouts see them: the model's column list (field,
// caption; a field may repeat) in the header's visual order, with the header's widths and
// hidden sections. Applying a list rebuilds the model's columns (no refetch) and sets the
// header; it never makes a second model.

#include <QString>

#include <vector>

class QTableView;
class QWidget;

namespace zeter {
class DatasetTableModel;
}

namespace zeter::grids {

struct def_col_rec {
    bool d_visible = true;
    QString d_title;
    QString d_field;
    int d_width = 0;
};

DatasetTableModel* dataset_model(const QTableView* grid);
// The grid's columns in visual order; empty without a dataset model.
std::vector<def_col_rec> grid_columns(const QTableView* grid);
// Replaces the grid's columns; a column whose field the dataset lacks is left out.
void apply_grid_columns(QTableView* grid, const std::vector<def_col_rec>& columns);
// The dataset has the field, or has no fields defined yet.
bool dataset_accepts_field(const QTableView* grid, const QString& field);
// The field names of the grid's dataset.
QStringList dataset_field_names(const QTableView* grid);
// The form a grid sits on: the nearest window or embedded form above it.
QWidget* form_of(QWidget* w);

}  // namespace zeter::grids
