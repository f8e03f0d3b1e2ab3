#pragma once
// Rewrites of the SQL that callers write for queries over in-memory datasets into
// what SQLite runs. Strings, quoted names and comments are never touched.

#include <QString>

#include <optional>
#include <vector>

namespace zeter::memdata {

struct SqlToken {
    enum Kind { Space, Comment, String, QuotedName, Word, DateLiteral, Other };
    Kind kind;
    int start;
    int length;
};

std::vector<SqlToken> tokenize_sql(const QString& sql);

// #dd.mm.yyyy# (in `date_format`, optionally with a time) becomes the ISO text the
// date columns hold: '2024-03-05' or '2024-03-05 13:04:00.000'.
std::optional<QString> rewrite_date_literals(const QString& sql, const QString& date_format, QString* error);

// Every inner join (JOIN, INNER JOIN, NATURAL JOIN) becomes a LEFT JOIN, so that rows
// of the left side without a match stay in the result. CROSS, LEFT, RIGHT and FULL
// joins and comma joins stay as written.
QString make_inner_joins_left(const QString& sql);

// True when nothing but blanks, comments and ";" is left.
bool is_blank_sql(const QString& sql);

}  // namespace zeter::memdata
