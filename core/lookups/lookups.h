#pragma once
// Names of codes and tests of keys: the name of a code in a registered code list, a
// column of the row a key finds, whether a key or a document number is taken, the
// country code of an abbreviation. Failures are shown in error boxes; a lookup whose SQL
// fails is reported by the opening helpers and returns its starting result. Codes and
// key values reach SQL as literals or parameters; names of fields and tables must be
// plain identifiers.

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace zeter {

// The name of a code ("???" for a missing one when marks are on, else empty). Width
// above 0 cuts and pads the result to that width. Empty database name: the one the
// table definitions record for the code list. Empty fields: the descriptor's (default
// SIFRA and NAZIV); remember_fields writes the given ones into the descriptor.
QString code_list_name(const QString& code_list, const QVariant& code, int width = 0, bool not_found_marks = false,
                       const QString& database_name = {}, const QString& name_field = {},
                       const QString& code_field = {}, bool remember_fields = false);

// The text of value_column in the row of table whose key_column equals key (quoted for
// key type "C", else as an integer). An integer key of 0 or an empty text looks nothing up.
QString table_value_by_key(const QString& table, const QVariant& key, const QString& value_column,
                           const QString& key_column, bool not_found_marks = false, const QString& database_name = {},
                           const QString& key_type = QStringLiteral("I"));

// The name through key number n of the code list's table (index TABLE + n, e.g.
// PARTNER1), or through the code list's own key fields for n = 0.
QString code_list_name_by_key(int key_number, const QString& code_list, const QVariant& value1,
                              const QVariant& value2 = {}, int width = 0, bool not_found_marks = false,
                              const QString& database_name = {});

// Whether a row has key n of the table's definition equal to the values (up to five,
// one per key field; a zero date matches no row).
bool key_exists(int key_number, const QString& table, const QVariantList& values, const QString& database_name = {});
bool record_exists_by_key(const QVariant& value, const QString& table, const QString& database_name = {});

// Whether a document (year, number as text) exists; false at once for an empty number,
// year 0 or no table.
bool document_number_exists(const QString& number, int year, const QString& table, const QString& database_name = {},
                            const QString& number_field = QStringLiteral("STEVILKA"),
                            const QString& year_field = QStringLiteral("LETO"));

// SIFRA of DRZAVA for KRATICA; 705 (Slovenia) when there is none.
int country_code_by_abbreviation(const QString& abbreviation);

}  // namespace zeter
