#pragma once
// The search for a company's databases of closed business years: from the files of the
// company folder, or by probing the server year by year. It fills past_year_databases()
// (entry 0 the current year, then past years, latest first) and last_closed_year().

#include <QString>

class QDate;

namespace zeter {

// The newest closed business year of the running program; 9999 = every year is closed.
int& last_closed_year();

// Company 0 or less: the current one. The folder, when given, is scanned instead of the
// company's. Nothing happens while the list already holds entries. Returns false (and
// leaves the list with entry 0 only) when the folder to scan does not exist; a database
// that cannot be opened counts as missing.
bool find_past_year_databases(int company = 0, const QString& folder = {}, bool check_attachments = false,
                              bool all_years = false);
// The same as on a given day (the current year comes from it).
bool find_past_year_databases_on(const QDate& today, int company, const QString& folder, bool check_attachments,
                                 bool all_years);

// The largest closed year the activity-log rows "ZAKLJ..." name: SIFRA, else the number
// OPIS ends in, else the numbers above 2000 in OPIS; 0 when none.
int closed_year_from_log_row(const QString& sifra, const QString& opis);

}  // namespace zeter
