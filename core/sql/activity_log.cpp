/*
 * Writes activity records into table LOGDAT and connects changed settings to that log.
 * activity_statement builds the insert from the table definitions and the current company, or
 * gives an empty text when nothing is to be logged. log_activity runs it with the second text as a
 * parameter, while log_activity_statement returns it with everything as literals.
 * install_setting_change_logger must run before changes made by write_setting reach the log.
 */
#include "core/sql/activity_log.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/settings/setting_change_log.h"
#include "core/sql/executor.h"
#include "core/state/company_state.h"
#include "core/settings/program_parameters.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"
#include "core/text/code_pages.h"
#include "core/text/sql_literals.h"

namespace zeter {

QString sql_current_date(const QString& kind) {
    const TDatoteke* defs = table_definitions();
    // Missing definitions count as driver 'I'. The quotes are part of the result there, since it
    // is pasted into the statement as it stands: "D" or "date" gives 'TODAY', anything else 'NOW'.
    const QChar driver = defs ? defs->driver : QChar('I');
    if (driver == u'I') return kind.startsWith(u'D', Qt::CaseInsensitive) ? "'TODAY'" : "'NOW'";
    if (driver == u'O') return QStringLiteral("sysdate");
    return {};
}

QString activity_log_station(const QString& station, bool ip_connection) {
    const QString first = station.left(20);
    // Cut again after the prefix, so a 20-character station name keeps its first 17 characters
    // behind "IP:".
    return ip_connection ? ("IP:" + first).left(20) : first;
}

namespace {

// The second text needs the newer shared tables (a text comparison of versions) when
// the program's parameter store is open.
bool second_text_written(const QString& second_text) {
    if (second_text.isEmpty() || !current_company().IBInfo.ver_firebird) return false;
    if (!parameter_store_is_open()) return true;
    // Compared character by character: "1.11" passes and "1.09" does not. An empty text sorts
    // below "1.10", so the second text is then left out.
    return program_parameter_text(QStringLiteral("verzija_skupne_tabele")) >= QLatin1String("1.10");
}

}  // namespace

namespace {

// The second text goes in as a literal, or as the statement's one parameter: a
// scrambled text may hold bytes (a NUL) that no literal can carry.
QString activity_statement(const QString& task_in, const QString& sub_task, const QString& key,
                           const QString& description, const QString& second_text, bool second_as_param,
                           bool* second_written = nullptr) {
    const TDatoteke* defs = table_definitions();
    if (!defs) return {};
    const QString program = defs->ime_programa;
    if (program == QLatin1String("ZAVIZ") || program == QLatin1String("ZETER")) return {};
    const TPodatkiPodjetja& cc = current_company();
    const QString task = task_in.isEmpty() ? cc.izbran_menu : task_in;
    const QString station = activity_log_station(station_name(), cc.ip_povezava);
    const bool with_second = second_text_written(second_text);
    // Tells log_activity whether the statement holds a "?", so that it binds exactly as many
    // parameters as there are placeholders.
    if (second_written) *second_written = with_second;

    QString sql = QStringLiteral(
        "insert into LOGDAT (ime_programa, uporabnik, id_uporabnik, kdaj, opravilo, podopravilo, sifra, opis, postaja");
    if (with_second) sql += QStringLiteral(", opis2");
    sql += QStringLiteral(") values (");
    sql += sql_quote(program) + ", " + sql_quote(cc.user) + ", " + QString::number(cc.user_id) + ", ";
    sql += sql_current_date(QStringLiteral("NOW"));
    sql += ", Left(" + sql_quote(task) + ", 10)";
    sql += ", Left(" + sql_quote(sub_task) + ", 10)";
    // Only 20 characters of the key survive, which is why setting_change_record repeats a longer
    // code in the second text.
    sql += ", Left(" + sql_quote(convert_code_page(key, 1250)) + ", 20)";
    sql += ", Left(" + sql_quote(convert_code_page(description, 1250)) + ", 80)";
    sql += ", Left(" + sql_quote(station) + ", 20)";
    if (with_second) sql += second_as_param ? QStringLiteral(",?") : "," + sql_quote(second_text.left(30000));
    sql += u')';
    return sql;
}

}  // namespace

QString log_activity_statement(const QString& task, const QString& sub_task, const QString& key,
                               const QString& description, const QString& second_text) {
    return activity_statement(task, sub_task, key, description, second_text, false);
}

void log_activity(const QString& task, const QString& sub_task, const QString& key, const QString& description,
                  const QString& second_text, const QString& connection_name) {
    bool with_second = false;
    const QString sql = activity_statement(task, sub_task, key, description, second_text, true, &with_second);
    if (sql.isEmpty()) return;
    SqlParams params;
    // Pushed under the same condition that put the "?" in the statement, and with the same limit
    // of 30000 characters as the literal form.
    if (with_second) params.push_back({QString(), second_text.left(30000)});
    execute_sql_params(sql, params, connection_name, true, -1);
}

void install_setting_change_logger() {
    setting_change_logger = [](const QString& task, const QString& sub_task, const QString& code,
                               const QString& description, const QString& description2) {
        // The main connection is looked up at each change, not at installation, so the hook can be
        // installed before a connection exists. Changes made while there is none are not logged.
        const db::Connection* main = main_connection();
        if (!main) return;
        log_activity(task, sub_task, code, description, description2, main->name());
    };
}

}  // namespace zeter
