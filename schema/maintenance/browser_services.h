#pragma once
// Two repairs the database browser offers on its own connection: joining a second
// column's text onto a first column in every row of a table, and switching off the
// version check that an interrupted upgrade left on, with the program's recorded version
// set back by one step.

#include <QString>

#include <functional>

namespace zeter {

struct JoinColumns {
    QString table;
    QString first;
    QString second;
    bool with_blank = false;  // "Vmes vstavim presledek "
    bool upper_case = false;  // "Vse spremenim v velike črke "
};

// The joined value: cut to the first column's size (0: no limit), upper-cased on request.
QString joined_value(const QString& first, const QString& second, int size, bool with_blank, bool upper_case);
// Joins the columns row by row on the connection; false (shown) when the names are no
// plain identifiers or the table cannot be read. Failing updates are shown and skipped.
bool join_two_columns(const JoinColumns& job, const QString& connection);
// Asks for the table and the columns, then joins them.
void zdruzi_dve_polji(const QString& connection);
// The browser's button: "Niste povezani na bazo!" without an open connection.
void SestaviDvePoljiClick(const QString& connection);

// 2024.10 gives 2024.09, 5.23 gives 5.22; a text whose last character is no digit, or a
// 0 after a 0 or a non-digit, stays.
QString previous_version(const QString& version);

// The statement whose rows show the version parameters of every program.
QString version_parameters_sql();
// Lists the programs with PREVERJAM_VERZIJO on, lets the user choose and repairs them.
// show_query runs a query in the browser's grid (the memo and F9 of the browser).
void ServisPreverjamVerzijoClick(const QString& connection, const std::function<void(const QString& sql)>& show_query);

}  // namespace zeter
