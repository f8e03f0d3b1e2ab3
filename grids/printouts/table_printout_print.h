#pragma once
// Printing a table printout over its grid's dataset: the range selections asked before
// printing (remembered when asked to), the conditions and the ordering of the in-memory
// query over the dataset (values as bound parameters), the subtotal levels as group
// headings, and the listing through the report object.

#include "core/text/date_text.h"
#include "forms/interfaces/param_dialog.h"
#include "grids/printouts/printout_store.h"

#include <QVariantList>

#include <array>

namespace zeter {
class PForm;
}

namespace zeter::grids {

class Tform_tiskanje_iz_tabel;

struct TablePrintoutRange {
    int tip = 0;    // IZBIRA_OBMOCJA: 1 from-to, 2 one value, 3 one value always applied
    int vrsta = 0;  // the field's class: 1 text, 2 integer, 3 amount, 4 date, 0 none
    QString str1, str2;
    int int1 = 0, int2 = 0;
    CurrencyValue cur1 = 0, cur2 = 0;
    DateValue dat1 = 0, dat2 = 0;
    QString sifrant;
    QString polje;
    QString opis;
    int zs = 0;
};

struct TablePrintoutGroup {
    bool razlic = false;
    QString polje;
    QString opis;
    QString order;  // the fields of the level's columns, comma-separated
};

struct CollectedColumns {
    std::vector<PrintoutColumn> columns;  // those whose field the dataset has and may show
    QString field_list;                   // " * " when none
    std::vector<TablePrintoutRange> ranges;
};
CollectedColumns collect_printout_columns(const std::vector<PrintoutColumn>& stored, const db::Dataset& dataset,
                                          const FieldBan& ban);

// "1.234,5", "1234.5" and "1,5" alike; none for a text that is no number.
std::optional<double> read_amount(const QString& text);

struct RangeConditions {
    QString where;  // "WHERE ..." or empty; "?" stands for each value
    QVariantList params;
};
RangeConditions build_range_conditions(const std::vector<TablePrintoutRange>& ranges);
// What "Shrani vrednosti izbire " keeps of each range: the ends that have a value.
std::vector<RangeDefault> range_defaults_of(const std::vector<TablePrintoutRange>& ranges);
// A range has a remembered or chosen value.
bool range_has_value(const TablePrintoutRange& r);

std::array<TablePrintoutGroup, 3> printout_groups(const std::vector<PrintoutColumn>& columns);
// " ORDER BY ..." or empty.
QString printout_ordering(const std::vector<PrintoutColumn>& columns, const std::array<TablePrintoutGroup, 3>& groups);
QStringList add_range_headings(const std::vector<TablePrintoutRange>& ranges);

// The listing of the dataset (already queried and ordered) through the report; false when
// the report could not start.
struct PrintoutRun {
    PrintoutHeader header;
    std::vector<PrintoutColumn> columns;
    std::vector<TablePrintoutRange> ranges;
    QString tekst1;
    QString tekst2;
    int output = 0;
    bool grid_preview = false;
};
bool list_table_printout(PForm& report, db::Dataset& data, const PrintoutRun& run);

// The F5 of the list form.
void tiskanje_tabele_na_tisklnik(Tform_tiskanje_iz_tabel& list, const PrintoutHeader& header);

}  // namespace zeter::grids
