#pragma once
// The listings of a dataset's fields with the values of its current row, which the
// colouring formulas, the extra columns and their entry form offer when a field name is
// wrong: a dialog with the output choice, then a report of two columns "Polje" and
// "Podatek v polju".

#include <QString>

class QWidget;

namespace zeter::db {
class Dataset;
}

namespace zeter::grids {

// The value of field i of the current row as the listings show it: texts and integers as
// they are, numbers as amounts, dates as DD.MM.YYYY, other kinds empty.
QString listing_value(const db::Dataset& dataset, int field);

// False when the dialog was cancelled, no report could be made or its output failed.
bool show_field_listing(QWidget* parent, const QString& dialog_caption, const QString& title,
                        const QString& heading, const db::Dataset& dataset);

// A formula's placeholder names a missing field (not_numeric false) or a text field.
void show_formula_field_listing(const db::Dataset& dataset, const QString& field, bool not_numeric);
// A placeholder of an extra column's SQL names a missing field.
void show_missing_field_listing(const db::Dataset& dataset, const QString& field);

}  // namespace zeter::grids
