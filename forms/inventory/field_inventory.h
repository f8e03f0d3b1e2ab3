#pragma once
// The field inventory of a form ("Izvoz podatkov o vnosnih poljih"): every entry field
// with its name, label, database table and field, field type and length, tab, position
// and size, and the items of drop-down lists, collected into an in-memory table, listed
// through the report object and stored in the company table API_AKTIVNA_POLJA, where
// other programs read which fields a form offers.

#include <QString>

class QWidget;

namespace zeter {

namespace memdata {
class MemDataset;
}

struct FieldInventoryOptions {
    bool write_to_database = false;  // "Zapiši podatke v bazo"
    int output = -1;                 // the report output (TForm_ekran's output value)
    QString spreadsheet_file;        // not empty: the listing goes to this spreadsheet file
    bool show_all = false;           // "Prikažem vsa polja": label rows and positions too
};

// Defines and opens the collection table (fields, index IN0 on IND_ZAVIHEK;ZGORAJ;LEVO).
void create_field_inventory_table(memdata::MemDataset& table);

// Steps 2 and 3: one row per examined control. Returns the error text ("Napaka pri
// kompomenti " + name per control that could not be read).
QString collect_form_fields(QWidget* form, memdata::MemDataset& table);
// Gives rows without a label the text of the label left of them on the same tab.
void fill_missing_field_labels(memdata::MemDataset& table);

// The listing's lines (a header line, then one line per visible row).
QStringList field_inventory_listing(memdata::MemDataset& table, bool show_all);
// The database step, one transaction: false when API_AKTIVNA_POLJA does not exist (after
// its message) or a statement failed (the export is then undone whole).
bool store_field_inventory(QWidget* form, memdata::MemDataset& table);

// The whole tool as the base forms' menu item runs it.
void export_form_fields(QWidget* form, bool listing);
// The same with the options given (no dialog).
void export_form_fields(QWidget* form, bool listing, const FieldInventoryOptions& options);

}  // namespace zeter
