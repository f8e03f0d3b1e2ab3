#pragma once
// The rich-text snippets of table RTF_TEXT: named RTF texts kept per program and per
// form in the company database, listed, saved, replaced, read and deleted. Failures are
// reported by the SQL helpers; the calls return false (or nothing) then.

#include <QString>

#include <optional>
#include <vector>

namespace zeter {

struct RtfSnippet {
    int auto_id = 0;
    QString name;  // IME_TEXTA
};

// The ORDER BY of the program parameter SORT_RTF_TEXT: 1 by name, 2 by id, 3 by name
// descending, 4 by id descending, anything else none (with a leading blank).
QString rtf_snippet_order(int sort);

// The snippets of a program's form, ordered by SORT_RTF_TEXT; nullopt when the table
// cannot be read.
std::optional<std::vector<RtfSnippet>> list_rtf_snippets(const QString& program, const QString& form);

// A new row; its AUTO_ID (given by the database) or nullopt.
std::optional<int> add_rtf_snippet(const QString& program, const QString& form, const QString& name,
                                   const QString& rtf);
// The row of auto_id takes the program, form, name and text; false when it failed or
// the row is gone.
bool replace_rtf_snippet(int auto_id, const QString& program, const QString& form, const QString& name,
                         const QString& rtf);
// The TEXT of the row; nullopt when it cannot be read or the row is gone.
std::optional<QString> read_rtf_snippet(int auto_id);
bool delete_rtf_snippet(int auto_id);

}  // namespace zeter
