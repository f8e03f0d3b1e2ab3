#pragma once
// The console's saved statements: the code list mxs_sql_stavki, picked as F1 picks in
// a code field, and the statement text of the picked code.

#include <QString>

class QWidget;

namespace zeter {

// The statement of a code on the connection; a null text when there is none.
QString saved_statement_text(const QString& code, const QString& connection);
// The code list mxs_sql_stavki (SIFRA, NAZIV) in the registry, added with the registry's
// default chooser when no library registered it.
void register_saved_statements_list();
// Lets the user pick a saved statement; a null text when nothing was picked.
QString pick_saved_statement(QWidget* owner, const QString& connection);

}  // namespace zeter
