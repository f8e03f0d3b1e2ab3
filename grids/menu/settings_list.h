#pragma once
// What the three settings lists of a grid (colouring rules, extra columns, table
// printouts) share: the read-only list grid with its row of buttons, the identity of the
// grid they serve, and the list shown again, after which the list grid's own saved
// layout is applied again (the list rebuilds its columns).

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QPushButton;
class QTableView;
class QWidget;

namespace zeter {
class DatasetTableModel;
class FormServices;
namespace db {
class Dataset;
class Query;
}  // namespace db
}  // namespace zeter

namespace zeter::grids {

class CxGridView;

// The list grid "grid_dat" on the model (read only, following the selection), added to
// the layout with stretch; a double click runs on_open. dark_selection: a dark blue
// selection with white text.
QTableView* make_settings_list_grid(QWidget* form, QBoxLayout* layout, DatasetTableModel& model,
                                    const std::function<void()>& on_open, bool dark_selection);
// A command of a list: a button of the row (no default button) and, when key is not 0,
// that key of the form (its vc_key), which the command takes.
struct ListCommand {
    const char* name;
    QString caption;
    int key = 0;
    std::function<void()> run;
};
void add_list_commands(FormServices& form, QHBoxLayout* row, const std::vector<ListCommand>& commands);

// The grid a list serves: its form, the form's name without a copy number and the grid's
// (or view's) name, upper-cased and at most 40 characters, and its dataset.
struct ServedGrid {
    QPointer<QWidget> forma;
    QString ime_form;
    QString ime_grid;
    db::Dataset* data_set = nullptr;
};
ServedGrid served_grid(QTableView* grid, CxGridView* gtv);

// A column of a list: its field and, when not empty, its caption (else the field's name).
struct ListField {
    QString field;
    QString caption;
};

// Shows the freshly read list (none: the model is emptied) with the given columns (empty:
// the dataset's own), on the row of the code or on the last row; then the form's handler
// of the list grid applies its saved layout again, and no column is narrower than its
// caption.
void show_settings_list(FormServices& form, QTableView* list_grid, DatasetTableModel& model,
                        std::unique_ptr<db::Query>& shown, std::unique_ptr<db::Query> fresh,
                        const std::vector<ListField>& columns, int code);

}  // namespace zeter::grids
