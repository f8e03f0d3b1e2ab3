#pragma once
// Generic insert and update of one row from name/value pairs: element 2k is a field
// name (any case), element 2k+1 its value; a pair with an empty name is ignored. Each
// value is written as an SQL literal by the declared type of its field, taken from the
// table definitions or, for tables that no definition lists, from the database's
// metadata. Failures are shown in error boxes; statement errors by the executor.

#include <QString>
#include <QVariantList>

namespace zeter {

struct TDatoteke;

// Two U+02D9: a field with this value receives none and is left out of the statement.
QString absent_value_marker();

// False (after the message) for a partner code of more than eight digits.
bool check_partner_code_length(const QVariantList& pairs);

// Inserts one row. show_errors is the executor's show-errors switch; second_switch has
// no effect; the database is a connection name (empty: the current company database);
// defs may be null (the program's definitions). Fields of type B, I, C, V and R that no
// pair names are written too (0, a quoted blank, 0). Dates (D, T) are given as SQL date
// literals such as '01.02.2023'; a quoted empty or blank text means no date.
void dodaj_zapis(const QString& table, const QVariantList& pairs, int show_errors = 1, int second_switch = 0,
                 const QString& database_name = {}, const TDatoteke* defs = nullptr);
void dodaj_zapis_wrapper(const QString& table, const QVariantList& pairs, int show_errors = 1,
                         int second_switch = 0, const QString& database_name = {}, const TDatoteke* defs = nullptr);

// Updates the rows the WHERE text selects (" where " is put in front when it has none);
// only the definitions are consulted, never the metadata.
void popravi_zapis(const QString& table, const QVariantList& pairs, const QString& where, int show_errors = 1,
                   const QString& database_name = {}, const TDatoteke* defs = nullptr);

// Updates when the WHERE text finds a row, else inserts; an empty WHERE text inserts.
void insert_or_update_record(const QString& table, const QVariantList& pairs, const QString& where,
                             int show_errors = 1, const QString& database_name = {},
                             const TDatoteke* defs = nullptr);

}  // namespace zeter
