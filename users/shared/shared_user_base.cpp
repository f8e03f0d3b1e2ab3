/*
 * Keeps the shared user base in the companies database: its switch, the names with access to
 * databases added later, and a copy of the companies' users. SharedUserBaseOnOff takes the
 * settings in a dialog, checks the Admin password, stores them through write_shared_user_base and,
 * when switched on, lets copy_company_users run copy_one_company_users for the chosen range. In
 * UPORABNIK the rows with FIRMA 0 are the access names and the rows with a company number are
 * copies, so each part is replaced without touching the other. The settings are one transaction
 * and each company is another, so a company that fails does not undo the rest.
 */
#include "users/shared/shared_user_base.h"

#include "admin/company_connections.h"
#include "admin/data_folder.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/merko_ini.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "paramdialog/ekran/form_ekran.h"
#include "schema/companies/named_parameters.h"
#include "users/shared/shared_passwords_entry.h"

#include "core/ui/user_interaction.h"
#include <QTableView>

#include <array>
#include <memory>

namespace zeter {

namespace {

// The dialog shows this many name fields and indexes the list from access_users up to it, so that
// list must have exactly this length.
constexpr int kAccessUsers = 15;

bool switch_on(const QString& connection_name) {
    // The padding makes at(0) valid and turns a missing value into "0000000000", which reads as
    // off. Only the first character counts: "1" is on, "0" and "N" are off.
    const QString value = read_db_param(QStringLiteral("SKUPNA_BAZA_UPORABNIKOV"), connection_name)
                              .leftJustified(10, u'0');
    const QChar c = value.at(0);
    return !(c == u' ' || c == u'0' || c == u'N');
}

}  // namespace

// Gives an empty name while the companies database is not connected; setup_shared_passwords_v2
// looks the connection up by this name before it writes.
QString register_connection_name(Tform_zeti_v2& form) {
    return form.baza_firme() && form.baza_firme()->connected() ? form.baza_firme()->name() : QString();
}

QString company_not_open_text(int company, const QString& name) {
    return QStringLiteral("Baze podjetja (%1) ").arg(company) + name +
           QStringLiteral(" ni mogoče odpreti (poškodovana ali zaklenjena baza).");
}

// Returns 1 when the users were copied, 0 when there is nothing to copy (no database or no user
// table) and -1 on failure. The caller reports only negative results, so a company without users
// is not shown as an error.
int copy_one_company_users(int company, const QString& conn) {
    if (!company_database_exists(company, installation_folder())) return 0;
    std::unique_ptr<db::Connection> c;
    connect_company_database(company, c, false, u'M');
    // Closes the company database on each way out. The query on it is declared later and therefore
    // destroyed earlier, while the connection still exists.
    struct Closer {
        std::unique_ptr<db::Connection>& c;
        ~Closer() { disconnect_company_database(c); }
    } closer{c};
    if (!c || !c->connected()) return -1;
    // The column's check finds the table too; the table is asked apart only without it.
    const bool win_user = field_exists(QStringLiteral("WIN_USER"), QStringLiteral("UPORABNIK"), c->name());
    // Without a user table the function ends before the delete, so copies made earlier for this
    // company stay.
    if (!win_user && !table_exists(QStringLiteral("UPORABNIK"), c->name())) return 0;
    std::unique_ptr<db::Query> users;
    // The source is opened before the transaction starts, so a table that cannot be read leaves
    // the old copies in place.
    if (!odpri_q(QStringLiteral("select NAZIV, IME_PROGRAMA") + (win_user ? QStringLiteral(", WIN_USER") : QString()) +
                     QStringLiteral(" from UPORABNIK order by NAZIV"),
                 users, c->name()))
        return -1;
    db::Connection* firme = db::find_connection(conn);
    if (!firme) return -1;
    // Without a transaction every row would commit alone: a failure halfway would leave the
    // company half-copied. Refused instead.
    if (!start_unit_transaction(firme)) return -1;
    // Removes this company's earlier copies, so that a repeated run replaces them instead of
    // doubling them.
    bool ok = execute_sql_params(QStringLiteral("delete from UPORABNIK where FIRMA=:FIRMA"),
                                 {{QStringLiteral("FIRMA"), company}}, conn);
    // One prepared insert for all the company's users.
    db::Query insert;
    const QString insert_sql = QStringLiteral(
        "insert into UPORABNIK (FIRMA, NAZIV, IME_PROGRAMA, WIN_USER) values (:FIRMA, :NAZIV, :IME_PROGRAMA, :WIN_USER)");
    // The first failed insert clears ok and ends the loop; the rollback below then brings the
    // deleted copies back.
    for (users->first(); ok && !users->eof(); users->next())
        ok = execute_sql_params(
            insert, insert_sql,
            {{QStringLiteral("FIRMA"), company},
             {QStringLiteral("NAZIV"), users->field(QStringLiteral("NAZIV")).as_string()},
             {QStringLiteral("IME_PROGRAMA"), users->field(QStringLiteral("IME_PROGRAMA")).as_string()},
             {QStringLiteral("WIN_USER"),
              win_user ? users->field(QStringLiteral("WIN_USER")).as_string() : QString()}},
            conn, true, 0, nullptr);
    // A refused commit counts as a failure of the company, not as a copy.
    if (ok) return commit_transaction(firme) ? 1 : -1;
    rollback_transaction(firme);
    return -1;
}

// Changes the row if there is one, otherwise adds it. It starts no transaction, so callers that
// write several values open one around it.
bool write_register_param(const QString& name, const QString& value, const QString& connection_name) {
    SqlResult r;
    if (!execute_sql_params(QStringLiteral("update PARAM set VREDNOST=:V where NAZIV=:N"),
                            {{QStringLiteral("V"), value}, {QStringLiteral("N"), name}}, connection_name, true, 0, &r))
        return false;
    // No changed row means that the name is not in PARAM yet, and the insert follows.
    if (r.rows_affected > 0) return true;
    return execute_sql_params(QStringLiteral("insert into PARAM (NAZIV, VREDNOST) values (:N, :V)"),
                              {{QStringLiteral("N"), name}, {QStringLiteral("V"), value}}, connection_name);
}

// Returns exactly kAccessUsers names, padded with empty ones; rows beyond that number are ignored.
// A query that fails gives the same result as an empty table: "MERKO" followed by 14 empty names.
QStringList access_users(const QString& connection_name) {
    QStringList names;
    std::unique_ptr<db::Query> q;
    // AUTO_ID order is meant to bring the names back in the order in which write_shared_user_base
    // inserted them.
    if (odpri_q(QStringLiteral("select * from UPORABNIK where FIRMA=0 order by AUTO_ID"), q, connection_name))
        for (q->first(); !q->eof() && names.size() < kAccessUsers; q->next())
            names << q->field(QStringLiteral("NAZIV")).as_string().trimmed();
    while (names.size() < kAccessUsers) names << QString();
    // Applies whenever the first name is empty, even if later ones are filled.
    if (names[0].isEmpty()) names[0] = QStringLiteral("MERKO");
    return names;
}

// Replaces the switch and the access names together. The names are rewritten also when the base is
// switched off, so they are there when the dialog opens again.
bool write_shared_user_base(bool on, const QStringList& names, const QString& connection_name) {
    db::Connection* firme = db::find_connection(connection_name);
    if (!firme || !start_unit_transaction(firme)) return false;
    bool ok = write_register_param(QStringLiteral("SKUPNA_BAZA_UPORABNIKOV"),
                                   on ? QStringLiteral("1") : QStringLiteral("0"), connection_name);
    if (ok) ok = execute_sql_params(QStringLiteral("delete from UPORABNIK where FIRMA=0"), {}, connection_name);
    for (const QString& n : names) {
        if (!ok) break;
        const QString name = n.trimmed();
        // Empty fields are not stored, so names move up: with only fields 1 and 3 filled, the next
        // dialog shows them in fields 1 and 2.
        if (name.isEmpty()) continue;
        ok = execute_sql_params(
            QStringLiteral("insert into UPORABNIK (FIRMA, NAZIV, IME_PROGRAMA) values (0, :NAZIV, 'ADMIN')"),
            {{QStringLiteral("NAZIV"), name}}, connection_name);
    }
    if (ok) return commit_transaction(firme);
    rollback_transaction(firme);
    return false;
}

bool copy_company_users(Tform_zeti_v2& form, int from, int to) {
    const QString conn = register_connection_name(form);
    TSplash splash;
    splash.Init(QStringLiteral("Trenutek..."), true);
    splash.AllowCancel(QStringLiteral("&Prekinitev"));
    splash.SetText(QStringLiteral("Nastavitev skupne baze uporabnikov..."), true);
    const QString ext = read_ini_value(settings_ini_path(), QStringLiteral("DBEXT"));
    // Set before the loop looks for the first company database; an empty DBEXT changes nothing.
    if (!ext.isEmpty()) current_company().dbExt = ext;
    std::unique_ptr<memdata::MemDataset> companies = form.query_companies(from, to, false);
    if (!companies) return false;
    const int total = companies->record_count();
    int done = 0;
    QStringList failed;
    for (companies->first(); !companies->eof(); companies->next()) {
        // A cancel ends the run between two companies; those already copied stay, as each has its
        // own commit.
        if (splash.Cancelled) break;
        splash.SetProgress(++done, total);
        const int number = int(companies->field(QStringLiteral("SIFRA")).as_integer());
        const QString name = companies->field(QStringLiteral("NAZIV")).as_string().trimmed();
        splash.SetText(QStringLiteral("Prepis uporabnikov v skupno bazo: (%1) ").arg(number) + name +
                           QStringLiteral("..."),
                       true);
        // Gives the window the chance to take a click on the cancel button, which the test at the
        // top of the loop then sees.
        user_interaction().process_events();
        // A failed company is only noted and the loop goes on; the names appear in one message
        // after the progress window is closed.
        if (copy_one_company_users(number, conn) < 0) failed << QStringLiteral("(%1) ").arg(number) + name;
    }
    splash.Done();
    if (!failed.isEmpty())
        show_error(QStringLiteral("Uporabnikov teh podjetij ni bilo mogoče prepisati v skupno bazo:\r\n") +
                   failed.join(QStringLiteral("\r\n")));
    return failed.isEmpty();
}

// The dialog writes into the local variables, and nothing is stored until the range and the
// password have passed. Switching off takes the same password as switching on.
void SharedUserBaseOnOff(Tform_zeti_v2& form) {
    const QString conn = register_connection_name(form);
    QStringList initial = access_users(conn);
    std::array<QString, kAccessUsers> names;
    bool on = switch_on(conn);
    // Zero means no limit on that side; the real limits are put in just before copying.
    int from = 0, to = 0;
    QString password;
    // Counts over the rounds of the loop below. An empty password or a wrong range does not add to
    // it.
    int wrong = 0;
    {
        // The dialog lives only in this block, so it is gone before the progress window of the
        // copying opens.
        paramdialog::TForm_ekran d(&form, QStringLiteral("Vklop (izklop) skupne baze uporabnikov podjetij"));
        d.dodaj_text(QStringLiteral("Nastavitev skupne baze uporabnikov podjetij"), 0, 0, false, true);
        d.dodaj_text(QStringLiteral("Vklop skupne baze uporabnikov preverja uporabnike vseh podjetij."));
        d.dodaj_text(QStringLiteral("Preverjanje uporabnikov podjetij lahko traja tudi nekaj minut."));
        d.dodaj_text(QString());
        d.add_checkbox(QStringLiteral("Skupna baza uporabnikov in gesel"), on, on);
        d.add_sif_firma(QStringLiteral("Nastavitev uporabnikov od podjetja"), from, 0);
        d.add_sif_firma(QStringLiteral("Nastavitev uporabnikov do podjetja"), to, 0);
        d.dodaj_text(QString());
        d.add_password(QStringLiteral("Geslo uporabnika Admin"), password, QString(), 20);
        d.dodaj_text(QString());
        d.dodaj_text(QStringLiteral("Uporabniki s pravico dostopa do naknadno dodanih baz"), 0, 0, false, true);
        for (int i = 0; i < kAccessUsers; ++i)
            d.add_edit(QStringLiteral("Uporabniško ime za dostop (%1)").arg(i + 1), names[std::size_t(i)], initial[i], 20);
        for (;;) {
            if (d.ShowModal() == paramdialog::kPrekini) return;
            // Capitals and small letters count as the same, because the check gets the text in
            // capitals.
            const QString typed = password.trimmed().toUpper();
            // An end of 0 passes as open: 5 to 3 is refused, while 5 to 0 is accepted and runs
            // from company 5 to the last one.
            if (to > 0 && to < from) {
                d.javi_napako(QStringLiteral("Prva številka podjetja večja od druge!"), &to);
                continue;
            }
            if (typed.isEmpty()) {
                d.javi_napako(QStringLiteral("Vnesite geslo uporabnika Admin!"), &password);
                continue;
            }
            if (!is_admin_password(typed)) {
                // With the limit of 5 the first four wrong entries return to the dialog; the fifth
                // closes it with nothing changed.
                if (++wrong >= kMaxWrongServicePasswords) {
                    show_warning(admin_password_refusal());
                    return;
                }
                d.javi_napako(admin_password_refusal(), &password);
                continue;
            }
            break;
        }
    }
    QStringList entered;
    for (const QString& n : names) entered << n;
    if (!write_shared_user_base(on, entered, conn)) {
        show_error(QStringLiteral("Nastavitve skupne baze uporabnikov ni bilo mogoče shraniti."));
        return;
    }
    // Set only after the commit, so the running program follows what is stored.
    current_company().skupna_baza_uporabnikov = on;
    // Switching off ends here: the copied company users stay in UPORABNIK, since only the rows
    // with FIRMA 0 were replaced.
    if (!on) return;
    // Turns the open limits into real ones: 0 and 0 become 1 and users::kLastCompany, and an end
    // beyond the last company is cut back to it.
    if (from < 1) from = 1;
    if (to < 1 || to > users::kLastCompany) to = users::kLastCompany;
    // The result is not needed here, as copy_company_users itself names the companies that failed;
    // the switch stays on in that case.
    copy_company_users(form, from, to);
    if (form.grid()) form.grid()->setFocus();
}

}  // namespace zeter
