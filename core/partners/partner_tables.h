#pragma once
// Small database helpers of the partner data: the VAT-group code list and the range of
// an integer column.

#include <QString>

namespace zeter {

// The code of the VAT group with the ident in PARTNER_SKUPINA_DDV (default connection),
// created as the largest code + 1 when missing; texts are cut to 100 characters, the
// ident to 20. When another workstation takes the same code first, the next one is
// tried. 0 for an empty ident or when the table cannot be read or written (reported).
int find_or_add_vat_group(const QString& ident, const QString& name, const QString& address, const QString& post,
                          const QString& second_name);

// COALESCE(MIN(column), 0) and COALESCE(MAX(column), 0) of the table on the named
// database; a condition without "WHERE" gets "where " in front. Table and column must be
// plain identifiers. False (minimum and maximum 0) when the query fails.
bool column_min_max(const QString& table, const QString& column, int& minimum, int& maximum,
                    const QString& database_name = {}, const QString& condition = {});

}  // namespace zeter
