/*
 * Moves rows of DOKUMENT_VEZA and SKEN_POSTA from an old code to a new one, with one update
 * statement per call. The two link changes also filter by program and TIP, where an empty program
 * stands for the current one and TIP 0 for no filter; the two mail changes filter only by the
 * column's old value. Each change opens its own StoreTransaction and hands it to finish, which
 * logs the row count and ends the unit.
 */
#include "scanning/links/code_followers.h"

#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

#include <QStringList>

namespace zeter::scanning {

namespace {

// The log row is written inside the transaction, so a failed log write undoes the moved rows too;
// when no row moved, nothing is logged. -1 is kept for failure, so a negative row count comes back
// as 0.
int finish(StoreTransaction& tr, qint64 rows, const QString& what, QString* error) {
    if (tr.ok() && rows > 0) {
        QString e;
        if (!write_scan_log({}, what + ": " + QString::number(rows), 0, 0, QStringLiteral("002"), {}, 0, {}, 0, {}, &e))
            tr.fail(e);
    }
    if (!tr.finish()) {
        if (error) *error = tr.error();
        return -1;
    }
    return int(std::max<qint64>(rows, 0));
}

}  // namespace

// The match is exact and case-sensitive: "PARTNER" passes, "partner" does not.
bool is_scan_mail_code_column(const QString& column) {
    static const QStringList columns{"PARTNER", "SM",          "SM2",     "SM3",          "DELAVEC",
                                     "JQ_SIFRA", "CUQ_DELAVEC", "ARTIKEL", "KLASIFIKACIJA"};
    return columns.contains(column);
}

// Text without a quote at both ends comes back unchanged. The literal of a single blank means
// empty text, so change_document_link_text_number does nothing for it.
QString unquote_sql_literal(const QString& value) {
    if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\'')) {
        QString inner = value.mid(1, value.size() - 2);
        inner.replace(QLatin1String("''"), QLatin1String("'"));
        return inner == QLatin1String(" ") ? QString() : inner;
    }
    return value;
}

int change_document_link_number(const QString& program, int TIP, qint64 old_number, qint64 new_number,
                                QString* error) {
    // 0 stands for no number; without this check all links with STEVILKA 0 could be given one
    // number.
    if (old_number == 0 || new_number == 0) return 0;
    const QString prog = win1250_text(program.isEmpty() ? current_program_code() : program);
    StoreTransaction tr;
    qint64 rows = 0;
    QString where = QStringLiteral(" where D.STEVILKA=?");
    // Bound by position: the new number belongs to the set part, so it comes before the old one.
    // Program and TIP follow in the order their conditions are appended.
    SqlParams params{{{}, new_number}, {{}, old_number}};
    if (!prog.isEmpty()) {
        where += QStringLiteral(" and D.IME_PROGRAMA=?");
        params.push_back({{}, prog});
    }
    if (TIP != 0) {
        where += QStringLiteral(" and D.TIP=?");
        params.push_back({{}, TIP});
    }
    tr.exec("update DOKUMENT_VEZA D set D.STEVILKA=?" + where, params, &rows);
    return finish(tr, rows, "Sprememba številke povezav " + prog + " " + QString::number(old_number) + " -> " +
                                QString::number(new_number), error);
}

int change_document_link_text_number(const QString& program, int TIP, const QString& old_text,
                                     const QString& new_text, QString* error) {
    const QString from = win1250_text(unquote_sql_literal(old_text));
    const QString to = win1250_text(unquote_sql_literal(new_text));
    if (from.isEmpty() || to.isEmpty()) return 0;
    const QString prog = win1250_text(program.isEmpty() ? current_program_code() : program);
    // For program QO with TIP 2 the text goes into ARTIKEL as well. The filter does not look at
    // ARTIKEL, so its old content is overwritten whatever it was.
    const bool article = prog.toUpper() == QLatin1String("QO") && TIP == 2;
    QString sql = article ? QStringLiteral("update DOKUMENT_VEZA set CSTEVILKA=?, ARTIKEL=? where CSTEVILKA=?")
                          : QStringLiteral("update DOKUMENT_VEZA set CSTEVILKA=? where CSTEVILKA=?");
    SqlParams params{{{}, to}};
    if (article) params.push_back({{}, to});
    params.push_back({{}, from});
    if (!prog.isEmpty()) {
        sql += QStringLiteral(" and IME_PROGRAMA=?");
        params.push_back({{}, prog});
    }
    if (TIP != 0) {
        sql += QStringLiteral(" and TIP=?");
        params.push_back({{}, TIP});
    }
    StoreTransaction tr;
    qint64 rows = 0;
    tr.exec(sql, params, &rows);
    return finish(tr, rows, "Sprememba številke povezav " + prog + " " + from + " -> " + to, error);
}

int change_scan_mail_number_field(const QString& column, qint64 old_value, qint64 new_value, QString* error) {
    if (column.isEmpty()) return 0;
    // The column name is joined into the statement, since a name cannot be bound as a parameter;
    // only names from the list get that far.
    if (!is_scan_mail_code_column(column)) {
        if (error) *error = "Stolpca " + column + " ni mogoče spremeniti.";
        return -1;
    }
    StoreTransaction tr;
    qint64 rows = 0;
    tr.exec("update SKEN_POSTA S set S." + column + "=? where S." + column + "=?", {{{}, new_value}, {{}, old_value}},
            &rows);
    return finish(tr, rows,
                  "Sprememba " + column + " " + QString::number(old_value) + " -> " + QString::number(new_value), error);
}

int change_scan_mail_text_field(const QString& column, const QString& old_value, const QString& new_value,
                                QString* error) {
    if (column.isEmpty()) return 0;
    if (!is_scan_mail_code_column(column)) {
        if (error) *error = "Stolpca " + column + " ni mogoče spremeniti.";
        return -1;
    }
    const QString from = win1250_text(unquote_sql_literal(old_value));
    const QString to = win1250_text(unquote_sql_literal(new_value));
    StoreTransaction tr;
    qint64 rows = 0;
    tr.exec("update SKEN_POSTA S set S." + column + "=? where S." + column + "=?", {{{}, to}, {{}, from}}, &rows);
    return finish(tr, rows, "Sprememba " + column + " " + from + " -> " + to, error);
}

}  // namespace zeter::scanning
