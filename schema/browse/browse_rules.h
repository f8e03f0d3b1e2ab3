#pragma once
// The rules of the SQL console that need no window: which statements F9 and F8 take,
// the protected-table check, the table filter, the update table of a live query, the
// path of a picked file under a MAP prefix, the decimals of amounts and the text kept of
// a statement in the activity log.

#include <QString>
#include <QStringList>

namespace zeter {

// Fragments matched anywhere in the upper-cased SQL text.
const QStringList& protected_table_names();

// F9 takes a text beginning with SELECT or EXECUT (its first six characters, any case).
bool is_query_text(const QString& sql);
// F8 refuses a text beginning with SELECT.
bool begins_with_select(const QString& sql);

// The protected-table check: a text naming none of the protected tables, or beginning
// with SELECT, is allowed; anything else only for the one administrator user named by
// the setting (empty: nobody).
bool protected_sql_allowed(const QString& sql, const QString& sql_admin_user, const QString& user);

// The filter's words: upper-cased and trimmed; with a blank the text before it and the
// next 100 characters after it.
struct TableFilter {
    QString first;
    QString second;
};
TableFilter table_filter(const QString& text);
bool table_matches(const QString& table, const TableFilter& filter);
QStringList filter_tables(const QStringList& tables, const QString& text);

// The statement on one line: every line break a blank.
QString one_line_sql(const QString& sql);

// The table a live query writes: the first word after "FROM ", without a schema
// prefix; empty when the text has no "FROM ".
QString live_update_table(const QString& sql);

// A picked database file under the MAP prefix: the drive is dropped, slashes become
// backslashes, and on a Linux server the backslashes become slashes. Without a MAP the
// file stays as picked. A name with two backslashes in a row while a MAP is set is
// refused (error set, empty).
QString mapped_database_path(const QString& map, const QString& file, bool linux_server, QString* error);

// Decimals of real numbers step 0 -> 2 -> 4 -> 0; the button names the next step.
int next_decimals(int decimals);
QString decimals_caption(int decimals);

// What the activity log keeps of a statement: the one-line text lightly scrambled (an
// obfuscation the suite's other programs read back; it is not encryption), passwords
// masked first; with base64 packed as F8 stores it.
QString logged_statement_text(const QString& sql, bool base64);

}  // namespace zeter
