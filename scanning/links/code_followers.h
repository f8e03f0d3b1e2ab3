#pragma once
// Links and classified mail follow a changed code of a code list. Each change is one
// transaction: every matching row moves, or none; the count is logged.

#include <QString>

namespace zeter::scanning {

// Columns of SKEN_POSTA a code change may move.
bool is_scan_mail_code_column(const QString& column);
// A value as the code-change routine passes it: an SQL literal ('A''B') back to its text.
QString unquote_sql_literal(const QString& value);

// Each returns the rows moved, or -1 with the reason in *error.
int change_document_link_number(const QString& program, int TIP, qint64 old_number, qint64 new_number,
                                QString* error = nullptr);
int change_document_link_text_number(const QString& program, int TIP, const QString& old_text,
                                     const QString& new_text, QString* error = nullptr);
int change_scan_mail_number_field(const QString& column, qint64 old_value, qint64 new_value, QString* error = nullptr);
int change_scan_mail_text_field(const QString& column, const QString& old_value, const QString& new_value,
                                QString* error = nullptr);

}  // namespace zeter::scanning
