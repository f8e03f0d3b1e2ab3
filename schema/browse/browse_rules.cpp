/*
 * Rules on plain strings for browsing a database: which SQL counts as a query, who may run
 * statements that name protected tables, how a table list is filtered, where a mapped database
 * file lies, and how a statement is written for a log. The functions keep no state beyond one
 * constant list, so they can be called in any order. Statement checks work on the text alone,
 * without parsing it.
 */
#include "schema/browse/browse_rules.h"

#include "core/crypto/scramble_text.h"
#include "core/files/base64_text.h"
#include "core/paths/oracle_names.h"
#include "core/paths/server_paths.h"
#include "core/sql/secret_masking.h"

namespace zeter {

const QStringList& protected_table_names() {
    // Names must be in upper case, since protected_sql_allowed looks for them in upper-cased SQL.
    static const QStringList names{
        QStringLiteral("UPORABNIK"),          QStringLiteral("LOGDAT"),
        QStringLiteral("QO_PARAGON_SPR"),     QStringLiteral("QO_PARAGON_KNJIZBA_SPR"),
        QStringLiteral("QO_PARAGON_PLACILO_SPR"), QStringLiteral("PREJEMEK_SPR"),
        QStringLiteral("PREJEMEK_P_SPR"),     QStringLiteral("PREJEMEK_C_SPR"),
        QStringLiteral("QO_RACUN_SPR"),       QStringLiteral("QO_RACUN_KNJIZBA_SPR"),
    };
    return names;
}

namespace {

QString first_six(const QString& sql) { return sql.trimmed().left(6).toUpper(); }

}  // namespace

bool is_query_text(const QString& sql) {
    const QString start = first_six(sql);
    // EXECUT is EXECUTE cut to the six letters compared, so EXECUTE PROCEDURE and EXECUTE BLOCK
    // both count.
    return start == QLatin1String("SELECT") || start == QLatin1String("EXECUT");
}

bool begins_with_select(const QString& sql) { return first_six(sql) == QLatin1String("SELECT"); }

bool protected_sql_allowed(const QString& sql, const QString& sql_admin_user, const QString& user) {
    const QString text = sql.trimmed().toUpper();
    // A name matches anywhere in the text, also inside a longer identifier.
    const bool touches = std::any_of(protected_table_names().begin(), protected_table_names().end(),
                                     [&](const QString& name) { return text.contains(name); });
    if (!touches || text.left(6) == QLatin1String("SELECT")) return true;
    // An empty admin name matches nobody, even when user is empty too.
    return !sql_admin_user.isEmpty() && sql_admin_user == user;
}

TableFilter table_filter(const QString& text) {
    const QString t = text.toUpper().trimmed();
    const qsizetype blank = t.indexOf(u' ');
    if (blank < 0) return {t, {}};
    // Only the first blank splits: "kon  to x" gives KON and "TO X". Both parts must then occur in
    // a table's name, in any order; an empty part accepts every name.
    return {t.left(blank).trimmed(), t.mid(blank + 1, 100).trimmed()};
}

bool table_matches(const QString& table, const TableFilter& filter) {
    const QString name = table.toUpper();
    if (!filter.first.isEmpty() && !name.contains(filter.first)) return false;
    if (!filter.second.isEmpty() && !name.contains(filter.second)) return false;
    return true;
}

QStringList filter_tables(const QStringList& tables, const QString& text) {
    const TableFilter filter = table_filter(text);
    QStringList out;
    for (const QString& t : tables)
        if (table_matches(t, filter)) out << t;
    return out;
}

QString one_line_sql(const QString& sql) {
    QString s = sql;
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

QString live_update_table(const QString& sql) {
    // Line breaks and tabs become blanks first, so a FROM at the end of a line is still found and
    // the table name ends at a blank.
    QString text = one_line_sql(sql.toUpper().trimmed());
    text.replace(u'\t', u' ');
    const qsizetype from = text.indexOf(QLatin1String("FROM "));
    if (from < 0) return {};
    const QString rest = text.mid(from + 5).trimmed();
    return strip_schema(rest.section(u' ', 0, 0));
}

QString mapped_database_path(const QString& map_in, const QString& file_in, bool linux_server, QString* error) {
    if (!map_in.isEmpty() && file_in.contains(QLatin1String("\\\\"))) {
        if (error)
            *error = QStringLiteral("V primeru vnešenega MAP ime datoteke ne sme vsebovati\r\n \"\\\\\" "
                                    "in dela imena poti, ki je zajet v MAP.");
        return {};
    }
    // Without a MAP the file is opened where it was picked, in this machine's own form.
    if (map_in.trimmed().isEmpty()) return file_in.trimmed();
    const QString map = to_backslashes(map_in.trimmed());
    QString file = to_backslashes(file_in.trimmed());
    // The drive gives way to the map: X:\data with C:\baze\a.fdb gives X:\data\baze\a.fdb.
    if (file.size() > 1 && file.at(1) == u':') file = file.mid(2);
    const QString path = map + file;
    return linux_server ? to_slashes(path) : path;
}

// Cycles 0, 2, 4 and back to 0; any other value also goes to 0.
int next_decimals(int decimals) { return decimals == 0 ? 2 : decimals == 2 ? 4 : 0; }

// Names the setting next_decimals would switch to, not the current one: 0 gives the caption for 2.
QString decimals_caption(int decimals) {
    switch (decimals) {
    case 0:
        return QStringLiteral("Zneski 2 decimalke");
    case 2:
        return QStringLiteral("Zneski 4 decimalke");
    default:
        return QStringLiteral("Zneski X decimalk");
    }
}

QString logged_statement_text(const QString& sql, bool base64) {
    // Secrets are masked while the text is still readable; scrambling comes after.
    const QString scrambled = scramble_text(one_line_sql(mask_secrets(sql)), false);
    return base64 ? base64_encode_text(scrambled) : scrambled;
}

}  // namespace zeter
