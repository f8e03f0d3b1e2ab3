/*
 * Reads and writes single rows of name and value tables; the PARAM and SK_PARAM functions only fix
 * the table and key column for the two general ones. Reading and writing both go through
 * stored_value, so a write first looks up what is there and then inserts, updates or does nothing.
 * Trailing blanks never count, neither in the value handed back nor in the comparison before an
 * update.
 */
#include "schema/companies/named_parameters.h"

#include "core/db/query.h"
#include "core/paths/merko_ini.h"
#include "core/sql/executor.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/ui/messages.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <optional>

namespace zeter {

namespace {

// Table and key column are joined into the SQL text, where a parameter cannot stand, so each
// caller checks them here first. On a bad name a box is shown, the read gives an empty text and
// the write stores nothing.
bool plain_names(const QString& table, const QString& key_column) {
    if (is_sql_identifier(table) && is_sql_identifier(key_column)) return true;
    show_error("Neveljavno ime tabele ali polja parametrov: " + table + "." + key_column);
    return false;
}

// The stored value of the name's first row; nullopt when there is none or reading failed.
std::optional<QString> stored_value(const QString& name, const QString& connection_name, const QString& table,
                                    const QString& key_column) {
    // The parameter takes the name's own length: a name longer than the column matches
    // no row instead of failing as a truncated value.
    const QString key = "CAST(:NAZIV AS VARCHAR(" + QString::number(std::max<qsizetype>(1, name.size())) +
                        ") CHARACTER SET WIN1250)";
    // For a name of 11 characters the key reads CAST(:NAZIV AS VARCHAR(11)); an empty name still
    // gets length 1, because a zero length is not valid SQL.
    std::unique_ptr<db::Query> q;
    if (!odpri_q_param("select VREDNOST from " + table + " where " + key_column + "=" + key, q,
                       {QStringLiteral("NAZIV"), name}, connection_name) ||
        q->is_empty())
        return std::nullopt;
    q->first();
    return q->field(0).as_string();
}

// CHAR columns hand their values back padded; the empty text is stored as one blank.
QString without_padding(QString text) {
    while (text.endsWith(u' ')) text.chop(1);
    return text;
}

}  // namespace

QString read_param_value(const QString& name, const QString& connection_name, const QString& table,
                         const QString& key_column) {
    if (!plain_names(table, key_column)) return {};
    // Only a named connection is checked for the table; on the default one the query runs straight
    // away.
    if (!connection_name.isEmpty() && !table_exists(table, connection_name)) return {};
    // A missing row and a stored blank both come back as an empty text, so the caller cannot tell
    // them apart.
    return without_padding(stored_value(name, connection_name, table, key_column).value_or(QString()));
}

QString read_db_param(const QString& name, const QString& connection_name) {
    return read_param_value(name, connection_name, QStringLiteral("PARAM"), QStringLiteral("NAZIV"));
}

QString read_db_sk_param(const QString& name, const QString& connection_name) {
    return read_param_value(name, connection_name, QStringLiteral("SK_PARAM"), QStringLiteral("OPIS"));
}

QString write_param_value(const QString& name, const QString& value, const QString& connection_name,
                          const QString& table, const QString& key_column) {
    if (!plain_names(table, key_column)) return value;
    const std::optional<QString> stored = stored_value(name, connection_name, table, key_column);
    const QString text = value.isEmpty() ? QStringLiteral(" ") : value;
    const SqlParams params{{QStringLiteral("NAZIV"), name}, {QStringLiteral("VREDNOST"), text}};
    // Both sides are compared without padding: a stored "DA   " equals a new "DA", and a blank
    // column equals an empty value, so neither causes an update.
    if (!stored)
        execute_sql_params("insert into " + table + " (" + key_column + ", VREDNOST) values (:NAZIV, :VREDNOST)", params,
                           connection_name);
    else if (without_padding(*stored) != without_padding(text))
        execute_sql_params("update " + table + " set VREDNOST=:VREDNOST where " + key_column + "=:NAZIV", params,
                           connection_name);
    // The caller gets the value as passed, not the blank stored in place of an empty one.
    return value;
}

QString write_db_param(const QString& name, const QString& value, const QString& connection_name) {
    return write_param_value(name, value, connection_name, QStringLiteral("PARAM"), QStringLiteral("NAZIV"));
}

QString write_db_sk_param(const QString& name, const QString& value, const QString& connection_name) {
    return write_param_value(name, value, connection_name, QStringLiteral("SK_PARAM"), QStringLiteral("OPIS"));
}

QString read_ini_db_path(const QString& ini_file) {
    if (ini_file.isEmpty() || !QFileInfo(ini_file).isFile()) return {};
    return read_ini_value(ini_file, QStringLiteral("DBPath"), QStringLiteral("PARAMS"));
}

}  // namespace zeter
