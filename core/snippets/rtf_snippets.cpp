/*
 * Lists, adds, replaces, reads and deletes rows of RTF_TEXT. Listing yields just ids and names;
 * the id then selects the row for the other calls, and the text is fetched by read_rtf_snippet.
 * Adding and replacing send their values as parameters, so RTF text needs no quoting, while the
 * listing quotes its two texts into the statement.
 */
#include "core/snippets/rtf_snippets.h"

#include "core/db/query.h"
#include "core/settings/program_parameters.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/text/sql_literals.h"

namespace zeter {

QString rtf_snippet_order(int sort) {
    switch (sort) {
    case 1:
        return QStringLiteral(" ORDER BY IME_TEXTA");
    case 2:
        return QStringLiteral(" ORDER BY AUTO_ID");
    case 3:
        return QStringLiteral(" ORDER BY IME_TEXTA DESC");
    case 4:
        return QStringLiteral(" ORDER BY AUTO_ID DESC");
    default:
        return {};
    }
}

std::optional<std::vector<RtfSnippet>> list_rtf_snippets(const QString& program, const QString& form) {
    // Starts at 0, for which rtf_snippet_order gives no ORDER BY; the rows then come in whatever
    // order the database returns.
    QVariant sort = 0;
    get_program_parameter(QStringLiteral("SORT_RTF_TEXT"), sort);
    const QString sql = "select * from RTF_TEXT where IME_PROGRAMA=" + sql_quote(program) +
                        " and IME_FORME=" + sql_quote(form) + rtf_snippet_order(sort.toInt());
    std::unique_ptr<db::Query> q;
    if (!odpri_q(sql, q, QString()))
        return std::nullopt;
    std::vector<RtfSnippet> out;
    for (q->first(); !q->eof(); q->next())
        out.push_back({static_cast<int>(q->field("AUTO_ID").as_integer()), q->field("IME_TEXTA").as_string()});
    return out;
}

std::optional<int> add_rtf_snippet(const QString& program, const QString& form, const QString& name,
                                   const QString& rtf) {
    // The id comes from the RETURNING clause, so a statement that ran but gave back no valid id
    // also counts as a failure.
    SqlResult r;
    if (!execute_sql_params("insert into RTF_TEXT (IME_PROGRAMA, IME_FORME, IME_TEXTA, TEXT) values (?, ?, ?, ?) "
                            "returning AUTO_ID",
                            {{{}, program}, {{}, form}, {{}, name}, {{}, rtf}}, {}, true, 0, &r) ||
        r.returned.empty() || !r.returned[0].isValid())
        return std::nullopt;
    return r.returned[0].toInt();
}

bool replace_rtf_snippet(int auto_id, const QString& program, const QString& form, const QString& name,
                         const QString& rtf) {
    // An update that matches no row is no SQL error, so the affected row count is what reveals
    // that the row is gone.
    SqlResult r;
    return execute_sql_params("update RTF_TEXT set IME_PROGRAMA = ?, IME_FORME = ?, IME_TEXTA = ?, TEXT = ? "
                              "where AUTO_ID = ?",
                              {{{}, program}, {{}, form}, {{}, name}, {{}, rtf}, {{}, auto_id}}, {}, true, 0, &r) &&
           r.rows_affected == 1;
}

std::optional<QString> read_rtf_snippet(int auto_id) {
    std::unique_ptr<db::Query> q;
    // The emptiness test relies on the short circuit: it runs only after the query was opened.
    if (!odpri_q("select * from RTF_TEXT where AUTO_ID=" + QString::number(auto_id), q, QString()) || q->is_empty())
        return std::nullopt;
    return q->field("TEXT").as_string();
}

bool delete_rtf_snippet(int auto_id) {
    QString error;
    // Success is judged by the error text alone, so deleting an id that no longer exists also
    // returns true.
    execute_sql_ex("delete from RTF_TEXT where AUTO_ID=" + QString::number(auto_id), true, {}, false, 0, &error);
    return error.isEmpty();
}

}  // namespace zeter
