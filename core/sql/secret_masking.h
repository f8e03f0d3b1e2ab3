#pragma once
// Passwords in SQL text never reach a file, a box, the monitor or the activity log:
// statements and the server's messages about them are masked here first.

#include <QString>
#include <QStringList>

namespace zeter {

// The statement with the value after every PASSWORD keyword replaced by ***, in any of
// the server's spellings: blanks, comments or "=" between (or nothing), quoted 'x',
// q'{x}', x'hex', the doubled quotes of a statement inside a literal, and an unquoted
// word; the same for the value given to a password column (GESLO = 'x').
QString mask_secrets(const QString& sql);
// The values mask_secrets hides, in order.
QStringList secrets_of(const QString& sql);
// A server message about a statement: the statement's secrets are hidden wherever the
// message repeats them as a word (the server quotes a token it does not know), and any
// statement text in it is masked as well.
QString mask_secret_message(const QString& message, const QString& sql);
// A column that holds a password or a key (the words masked above: GESLO, BAZAGESLO,
// DABL_CERT_PASS, PASSWORD), by its name with or without a table or alias and quotes.
// No grid, chooser, printout, export or search offers such a column.
bool is_secret_column(const QString& name);

}  // namespace zeter
