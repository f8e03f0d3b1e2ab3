#pragma once
// The check of SQL text that users type and the program runs to read with: a free filter
// condition of a code list, the query of a grid's extra columns. A read-only transaction
// stops writes to tables but not everything else a reading statement can do: GEN_ID and
// NEXT VALUE FOR move sequences (a negative step moves a key generator back),
// RDB$SET_CONTEXT sets session variables, EXECUTE runs blocks and statements, and a
// stored procedure or PSQL function runs whatever it holds. Such text is refused, also
// where the server would never evaluate it (a probe "... AND 1=0" still runs sequences
// in its select list and sub-selects).

#include <QString>

namespace zeter {

enum class UserSqlKind {
    // A boolean expression pasted into a WHERE: also no ";", no comment, balanced quotes and
    // parentheses, and no data- or structure-changing word outside literals.
    Condition,
    // A whole statement the server prepares (and the caller checks to be a SELECT).
    Select,
};

// Why the text is refused by its words alone; empty when accepted. A leading "WHERE" is
// part of a condition.
QString user_sql_text_error(const QString& text, UserSqlKind kind);

// The text check, then the catalogue of the connection (empty = the default one): no name
// in the text may be a stored procedure or a PSQL function. Empty when accepted.
QString user_sql_error(const QString& text, UserSqlKind kind, const QString& connection_name = {});

}  // namespace zeter
