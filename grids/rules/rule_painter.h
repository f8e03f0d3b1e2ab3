#pragma once
// The colouring of one grid by its rules: the grid's rule table, the formula-error flag,
// and the painter installed on the grid (a delegate on a database grid, the cell-style
// hook on a cx grid view). The form's own painting runs before the rules when
// BarvajZePobarvane is set, else after them.

#include "grids/rules/colour_rules.h"

#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <vector>

class QTableView;

namespace zeter {
class DatasetTableModel;
}

namespace zeter::grids {

class CxGridView;

// The tables keep colours as the platform's BGR integers.
QColor colour_from_bgr(int bgr);
int bgr_from_colour(const QColor& colour);

struct CellColours {
    QColor text;
    QColor background;
};

class GridColouring {
public:
    explicit GridColouring(RuleGrid grid) : grid_(grid) {}
    ~GridColouring();

    RuleGrid grid() const { return grid_; }
    bool BarvajZePobarvane = false;
    bool formula_error = false;
    std::vector<ColourRule> rules;  // the grid's rule table, by SIFRA

    // LoadColourRules: with program parameters, the main form's cache and BARVANJE_GRIDOV,
    // the rules of the grid for this workstation and user; the painter is installed when
    // there are any. Clears the formula-error flag.
    void load(const QString& form_key, const QString& grid_key, const QString& station, const QString& user);
    // Installs the painter (once); the form's own painter is kept and put back when the
    // colouring ends.
    void install(QTableView* grid);
    void install(CxGridView* view);
    bool installed() const { return installed_; }

    // The colours of the cell of `field` in the dataset's row; none when no rule matches
    // (or the formula-error flag stops the colouring). The last matching rule wins.
    std::optional<CellColours> colours(const db::Dataset& dataset, int row, const QString& field,
                                       const QStringList* columns = nullptr);

private:
    RuleGrid grid_;
    bool installed_ = false;
    bool listing_shown_ = false;
    QPointer<QStyledItemDelegate> delegate_;
    QPointer<QTableView> view_;
    QPointer<QAbstractItemDelegate> previous_delegate_;  // put back at the end
    QPointer<CxGridView> cx_view_;
    std::function<void(const QModelIndex&, QStyleOptionViewItem&)> previous_hook_;
    QPointer<DatasetTableModel> model_;  // for the formula listing, which runs after the painting
};

}  // namespace zeter::grids
