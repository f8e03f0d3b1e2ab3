/*
 * Keeps the folder paths stored in the web database in step with the company databases. The
 * settings come from the shared database and are proved by a trial connection; a failed trial
 * empties the path, which makes both update functions return 0 without connecting. Each update
 * opens its own connection, loads the table into memory, works out a base folder and a company
 * number from each location, and rewrites the matching rows one at a time. Two layouts are parsed:
 * the number as the folder above MERKO.FDB, or the number after a V at the start of the file name.
 */
#include "admin/moves/web_locations.h"

#include "admin/moves/move_paths.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "schema/companies/named_parameters.h"

namespace zeter {

namespace {

// Expects upper-case text. A location without _PODATKI.FDB gives -1, which is below 8 and so
// counts as old naming too: D:\MERKO\12\MERKO.FDB is old, while D:\MERKO\V00012_PODATKI.FDB has
// the match at 15 and is new.
bool old_naming(const QString& upper) { return upper.indexOf(QLatin1String("_PODATKI.FDB")) < 8; }

// The position of MERKO.FDB when it stands after the fifth character, else -1.
qsizetype merko_file_at(const QString& upper) {
    const qsizetype at = upper.lastIndexOf(QLatin1String("MERKO.FDB"));
    // D:\MERKO.FDB has the name at 3 and is refused, because no numbered folder fits before it; in
    // D:\12\MERKO.FDB it stands at 6.
    return at >= 5 ? at : -1;
}

qsizetype file_name_at(const QString& location) {
    // Without a separator both searches give -1, so the result is 0 and the whole text counts as
    // the file name.
    return std::max(location.lastIndexOf(u'\\'), location.lastIndexOf(u'/')) + 1;
}

QString without_trailing_separator(QString s) {
    while (s.endsWith(u'\\') || s.endsWith(u'/')) s.chop(1);
    return s;
}

// The two ids stay variants, so they go back into the update's where clause just as they were
// read.
struct WebRow {
    QVariant user_id, database_id;
    QString location, name;
};

// Every row of the table; false when it cannot be read.
bool read_web_rows(db::Connection& web, std::vector<WebRow>* rows) {
    std::unique_ptr<db::Query> q;
    if (!odpri_q(QStringLiteral("select ID_UPORABNIK, ID_BAZE, LOKACIJA, NAZIV from UPORABNIK_BAZE_PRAVICE "
                                "order by ID_UPORABNIK, ID_BAZE, LOKACIJA"),
                 q, web.name()))
        return false;
    // The rows are copied out before the callers change anything, so no update runs while this
    // query is still being read.
    for (q->first(); !q->eof(); q->next())
        rows->push_back({q->value(0), q->value(1), q->field(2).as_string().trimmed(), q->field(3).as_string()});
    return true;
}

// The row at its new location under the program's own server login.
bool update_web_row(db::Connection& web, const WebRow& row, const QString& location, int number) {
    const DatabaseLogin& own = database_login(TUporabnik::Merko);
    SqlResult r;
    return execute_sql_params(QStringLiteral("update UPORABNIK_BAZE_PRAVICE set LOKACIJA=:LOKACIJA, NAZIV=:NAZIV, "
                                             "BAZAUPORABNIK=:BAZAUPORABNIK, BAZAGESLO=:BAZAGESLO "
                                             "where ID_UPORABNIK=:ID_UPORABNIK and ID_BAZE=:ID_BAZE"),
                              {{QStringLiteral("LOKACIJA"), location},
                               {QStringLiteral("NAZIV"), renumber_company_name(number, row.name)},
                               {QStringLiteral("BAZAUPORABNIK"), own.user},
                               {QStringLiteral("BAZAGESLO"), own.password},
                               {QStringLiteral("ID_UPORABNIK"), row.user_id},
                               {QStringLiteral("ID_BAZE"), row.database_id}},
                              web.name(), true, 0, &r);
}

}  // namespace

bool connect_web_database(db::Connection& c, const QString& path, QString user, QString password) {
    if (user.trimmed().isEmpty()) user = QStringLiteral("SYSDBA");
    // The default password is filled in only for SYSDBA; another user with an empty password is
    // tried with that empty password.
    if (password.isEmpty() && user.trimmed().compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0)
        password = default_admin_password();
    if (path.trimmed().isEmpty()) {
        show_warning(QStringLiteral("Parametri za WebMerko bazo še niso nastavljeni."));
        return false;
    }
    QString text;
    try {
        define_connection(u'I', TUporabnik::Sysdba, path.trimmed(), c, user.trimmed(), password);
        c.open();
    } catch (const db::DbException& e) {
        QString message = e.message();
        // Keeps what follows the last bracket, so "[a][b] text" becomes " text"; a message without
        // a bracket stays whole.
        const qsizetype bracket = message.lastIndexOf(u']');
        if (bracket >= 0) message = message.mid(bracket + 1);
        text = QStringLiteral("Napaka (Exception):\r\n") + message;
    }
    // The state of the connection decides, not the absence of an exception; an open that fails
    // silently is still warned about, with no reason after the headline.
    if (c.connected()) return true;
    show_warning(QStringLiteral("Priklop na WebMerko bazo ni uspel!\r\n") + text);
    return false;
}

WebDatabaseSettings read_web_database_settings() {
    WebDatabaseSettings s;
    {
        // The inner block ends the shared connection before the trial connection to the web
        // database is made.
        db::Connection shared(QStringLiteral("BAZA_SKUPNA"));
        try {
            CompanyDatabaseRequest r;
            r.file_name = QStringLiteral("skupna.fdb");
            open_company_database(shared, r);
            shared.open();
        } catch (const db::DbException&) {
            // When the shared database does not open, the settings go back empty and no message is
            // shown here.
            return s;
        }
        if (table_exists(QStringLiteral("SK_PARAM"), shared.name())) {
            s.path = read_db_sk_param(QStringLiteral("WEB_MERKO_V2_WEB_BAZA_SN"), shared.name()).trimmed();
            s.user = read_db_sk_param(QStringLiteral("WEB_MERKO_V2_FB_USERNAME"), shared.name()).trimmed();
            // Unlike the other three values the password is not trimmed, since spaces at its ends
            // would be part of it.
            s.password = read_db_sk_param(QStringLiteral("WEB_MERKO_V2_FB_PASSWORD"), shared.name());
            s.local_base = read_db_sk_param(QStringLiteral("WEB_MERKO_V2_LOCAL_BAZA_SN"), shared.name()).trimmed();
        }
        shared.close();
    }
    bool ok = false;
    // With either value missing the trial is skipped, so an installation without web settings gets
    // no warning.
    if (!s.path.isEmpty() && !s.local_base.isEmpty()) {
        db::Connection web(QStringLiteral("WebBazaV2"));
        ok = connect_web_database(web, s.path, s.user, s.password);
        web.close();
    }
    // The user and password stay filled; an empty path is what tells callers there is nothing to
    // update.
    if (!ok) s.path.clear(), s.local_base.clear();
    return s;
}

QString location_base_folder(const QString& location) {
    const QString upper = location.toUpper();
    if (old_naming(upper)) {
        const qsizetype at = merko_file_at(upper);
        if (at < 0) return {};
        QString folder = without_trailing_separator(location.left(at));
        while (!folder.isEmpty() && folder.back().isDigit()) folder.chop(1);
        return folder;
    }
    return location.left(file_name_at(location));
}

int location_company_number(const QString& location) {
    const QString upper = location.toUpper();
    QString digits;
    if (old_naming(upper)) {
        const qsizetype at = merko_file_at(upper);
        if (at < 0) return 0;
        const QString folder = without_trailing_separator(location.left(at));
        if (folder.size() < 5) return 0;
        // The whole last folder must be a number: 12 gives 12, while 12a fails the conversion
        // below and gives 0.
        digits = folder.mid(std::max(folder.lastIndexOf(u'\\'), folder.lastIndexOf(u'/')) + 1);
    } else {
        const QString file = upper.mid(file_name_at(upper));
        if (file.size() <= 5 || !file.startsWith(u'V')) return 0;
        // Takes at most five digits after the V and stops at the first other character:
        // V00012_PODATKI.FDB gives "00012", so 12.
        for (qsizetype i = 1; i < file.size() && i <= 5 && file.at(i).isDigit(); ++i) digits += file.at(i);
    }
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? n : 0;
}

QString renumber_company_name(int number, const QString& name) {
    const QString trimmed = name.trimmed();
    qsizetype count = 0;
    while (count < trimmed.size() && (trimmed.at(count) == u' ' || trimmed.at(count) == u'(' ||
                                      trimmed.at(count) == u')' || trimmed.at(count).isDigit()))
        ++count;
    // The leading run must be longer than two characters to count as a number prefix: "(12) " has
    // five and is replaced, while the "3 " of "3 Plus" has two and stays. A number of 0 leaves the
    // name as it is, only trimmed.
    if (count > 2 && number > 0) return QStringLiteral("(%1) ").arg(number) + trimmed.mid(count).trimmed();
    return trimmed;
}

int update_web_locations_for_company(const WebDatabaseSettings& settings, const QString& base_folder, int old_number,
                                     int new_number) {
    // Missing settings or numbers mean no work, reported as 0 and not as the -1 of a failed
    // connection or reading.
    if (settings.path.isEmpty() || base_folder.trimmed().isEmpty() || old_number <= 0 || new_number <= 0) return 0;
    db::Connection web(QStringLiteral("WebBazaV2"));
    if (!connect_web_database(web, settings.path, settings.user, settings.password)) return -1;
    std::vector<WebRow> rows;
    if (!read_web_rows(web, &rows)) return -1;
    int count = 0;
    for (const WebRow& row : rows) {
        // The base folder must come with its trailing separator: for D:\Merko\12\MERKO.FDB the
        // computed base is D:\Merko\, and D:\Merko would not match. Letter case is ignored.
        if (location_base_folder(row.location).compare(base_folder, Qt::CaseInsensitive) != 0 ||
            location_company_number(row.location) != old_number)
            continue;
        // The file keeps its name; the number moves in its folder or in its V prefix.
        const QString file = row.location.mid(file_name_at(row.location));
        const QString base = location_base_folder(row.location);
        // In the old layout the base already ends with its separator, so moving 12 to 15 turns
        // D:\Merko\12\MERKO.FDB into D:\Merko\15\MERKO.FDB. The added separator follows the kind
        // used in the base.
        const QString location = !old_naming(row.location.toUpper())
                                     ? base + hidden_name_prefix(new_number) + file.mid(hidden_name_prefix(old_number).size())
                                     : base + QString::number(new_number) +
                                           (base.contains(u'/') ? QStringLiteral("/") : QStringLiteral("\\")) + file;
        // A row that cannot be updated is left out of the count and the loop goes on, so the
        // result may be lower than the number of matching rows.
        if (update_web_row(web, row, location, new_number)) ++count;
    }
    web.close();
    return count;
}

int update_web_locations_for_hidden_folder(const WebDatabaseSettings& settings, const QString& old_base,
                                           const QString& new_base) {
    if (settings.path.isEmpty() || old_base.trimmed().isEmpty()) return 0;
    db::Connection web(QStringLiteral("WebBazaV2"));
    if (!connect_web_database(web, settings.path, settings.user, settings.password)) return -1;
    std::vector<WebRow> rows;
    if (!read_web_rows(web, &rows)) return -1;
    int count = 0;
    for (const WebRow& row : rows) {
        const QString base = location_base_folder(row.location);
        // A location with neither MERKO.FDB nor _PODATKI.FDB in it has an empty base and is passed
        // over here, as old_base is not blank.
        if (base.compare(old_base, Qt::CaseInsensitive) != 0) continue;
        const int number = location_company_number(row.location);
        // A row without a company number keeps the rest of its path: D:\Merko\X_PODATKI.FDB
        // becomes new_base followed by X_PODATKI.FDB.
        const QString location = number > 0 ? new_base + hidden_name_prefix(number) + QStringLiteral("PODATKI.FDB")
                                            : new_base + row.location.mid(base.size());
        if (update_web_row(web, row, location, number)) ++count;
    }
    web.close();
    return count;
}

}  // namespace zeter
