/*
 * Reads and writes single rows of a parameter table, found by name and, for a per-user value, by
 * the owner that current_owner() takes from the company state and the workstation. Reading and
 * writing both take their WHERE text from selection(), so they match rows by the same rule. A
 * write first looks for the row and then runs either an UPDATE or an INSERT that sets all six
 * value columns. The SQL text and the parameter list grow side by side, because each placeholder
 * needs its entry in the list.
 */
#include "webservices/cloud/named_values.h"

#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/system/workstation.h"
#include "core/ui/messages.h"

#include <memory>

namespace zeter::cloud {

namespace {

const QString kTable = QStringLiteral("TQ_PARAM");

struct Owner {
    QString user;
    int user_id = 0;
    QString station;
};

// Both texts are cut to 20 characters here, ahead of matching and inserting alike, so a value
// stored under a longer name is found again by the same cut text.
Owner current_owner() {
    const TPodatkiPodjetja& cc = current_company();
    return {cc.user.left(20), cc.user_id, station_name().left(20)};
}

// The WHERE text of the value and its parameters (besides IME). A per-user value is
// matched on the owner's parts that are set; a shared one only on rows without owner.
QString selection(bool per_user, const Owner& owner, SqlParams& params) {
    QString where = QStringLiteral(" WHERE IME = :IME");
    if (!per_user)
        return where + QStringLiteral(" AND COALESCE(TRIM(UPORABNIK), '') = '' AND COALESCE(ID_UPORABNIK, 0) = 0"
                                      " AND COALESCE(TRIM(POSTAJA), '') = ''");
    // An unset part is left out of the condition, not compared with an empty one: user ANA, id 0
    // and station PC1 give conditions on UPORABNIK and POSTAJA only.
    if (!owner.user.trimmed().isEmpty()) {
        where += QStringLiteral(" AND UPORABNIK = :UPORABNIK");
        params.push_back({QStringLiteral("UPORABNIK"), owner.user});
    }
    if (owner.user_id != 0) {
        where += QStringLiteral(" AND ID_UPORABNIK = :ID_UPORABNIK");
        params.push_back({QStringLiteral("ID_UPORABNIK"), owner.user_id});
    }
    if (!owner.station.trimmed().isEmpty()) {
        where += QStringLiteral(" AND POSTAJA = :POSTAJA");
        params.push_back({QStringLiteral("POSTAJA"), owner.station});
    }
    return where;
}

// The rows of the value, opened; none when the table is missing or the query failed.
std::unique_ptr<db::Query> open_value(const QString& columns, const QString& name, bool per_user) {
    SqlParams params{{QStringLiteral("IME"), name}};
    const QString where = selection(per_user, current_owner(), params);
    QStringList list;
    // The query helper takes a flat list of name, value, name, value, all as text, so a user id of
    // 7 goes in as "7".
    for (const SqlParam& p : params) list << p.name << p.value.toString();
    std::unique_ptr<db::Query> q;
    // A null pointer means the query failed, an empty query that there is no such row;
    // named_value_set() depends on the difference.
    if (!odpri_q_param("SELECT " + columns + " FROM " + kTable + where, q, list)) return nullptr;
    return q;
}

QVariant text_value(const QString& text) { return text.isEmpty() ? QStringLiteral(" ") : text; }

}  // namespace

QDateTime named_value_get_datetime(const QString& name, bool per_user, const QDateTime& default_value) {
    if (name.isEmpty() || !table_exists(kTable)) return default_value;
    std::unique_ptr<db::Query> q = open_value(QStringLiteral("VREDNOST_DATETIME"), name, per_user);
    // The default covers a failed query as well as a missing row. A row whose column is NULL goes
    // on and gives an invalid date-time instead, so a cleared value differs from one never stored.
    if (!q || q->is_empty()) return default_value;
    q->first();
    const db::Field f = q->field(QStringLiteral("VREDNOST_DATETIME"));
    return f.is_null() ? QDateTime() : f.as_date_time();
}

// Goes through the general write, so the row's other value columns are reset too: texts to one
// blank, numbers to 0, the date to NULL.
void named_value_set_datetime(const QString& name, bool per_user, const QDateTime& value) {
    named_value_set(name, QString(), 0, QDate(), value, 0.0, QString(), per_user);
}

bool named_value_set(const QString& name, const QString& text, qint64 integer, const QDate& date,
                     const QDateTime& date_time, double real, const QString& long_text, bool per_user) {
    if (name.isEmpty()) return false;
    if (!table_exists(kTable)) {
        show_error(QStringLiteral("Tabela %1 ne obstaja; vrednost %2 ni shranjena.").arg(kTable, name));
        return false;
    }
    std::unique_ptr<db::Query> existing = open_value(QStringLiteral("IME"), name, per_user);
    // A failed look-up must not count as "no row", or the INSERT below could add a second row for
    // the same value.
    if (!existing) return false;
    const bool exists = !existing->is_empty();
    existing.reset();

    SqlParams values{{QStringLiteral("VREDNOST_STR"), text_value(text)},
                     {QStringLiteral("VREDNOST_INT"), integer},
                     {QStringLiteral("VREDNOST_DATE"), date.isValid() ? QVariant(date) : QVariant()},
                     {QStringLiteral("VREDNOST_DATETIME"), date_time.isValid() ? QVariant(date_time) : QVariant()},
                     {QStringLiteral("VREDNOST_REAL"), real},
                     {QStringLiteral("VREDNOST_BLOB"), text_value(long_text)}};
    const Owner owner = current_owner();
    QString sql;
    SqlParams params;
    if (exists) {
        sql = "UPDATE " + kTable +
              " SET VREDNOST_STR = :VREDNOST_STR, VREDNOST_INT = :VREDNOST_INT, VREDNOST_DATE = :VREDNOST_DATE, "
              "VREDNOST_DATETIME = :VREDNOST_DATETIME, VREDNOST_REAL = :VREDNOST_REAL, VREDNOST_BLOB = :VREDNOST_BLOB";
        // The six values and IME go in first; selection() then appends the owner's entries to the
        // same list. Their names differ from the VREDNOST_ ones, so no entry hides another.
        params = values;
        params.push_back({QStringLiteral("IME"), name});
        sql += selection(per_user, owner, params);
    } else {
        QString columns = QStringLiteral("IME, VREDNOST_STR, VREDNOST_INT, VREDNOST_DATE, VREDNOST_DATETIME, "
                                         "VREDNOST_REAL, VREDNOST_BLOB");
        QString marks = QStringLiteral(":IME, :VREDNOST_STR, :VREDNOST_INT, :VREDNOST_DATE, :VREDNOST_DATETIME, "
                                       ":VREDNOST_REAL, :VREDNOST_BLOB");
        params = values;
        // IME stands first in the text but after the values in the list: entries belong to
        // placeholders by name, not by position.
        params.push_back({QStringLiteral("IME"), name});
        // A shared row names no owner columns at all; where they stay NULL, the COALESCE tests in
        // selection() find the row again.
        if (per_user) {
            columns += QStringLiteral(", UPORABNIK, ID_UPORABNIK, POSTAJA");
            marks += QStringLiteral(", :UPORABNIK, :ID_UPORABNIK, :POSTAJA");
            params.push_back({QStringLiteral("UPORABNIK"), text_value(owner.user)});
            params.push_back({QStringLiteral("ID_UPORABNIK"), owner.user_id});
            params.push_back({QStringLiteral("POSTAJA"), text_value(owner.station)});
        }
        sql = "INSERT INTO " + kTable + " (" + columns + ") VALUES (" + marks + ")";
    }
    return execute_sql_params(sql, params);
}

}  // namespace zeter::cloud
