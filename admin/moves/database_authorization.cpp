/*
 * Binds a company's database to the register by copying the identifier in its PARAM table into the
 * GUID of its ZAVIZ row. authorize_company_database is a chain of tests that returns at the first
 * one to settle the matter, with a step and a text; the command then picks the kind of box from
 * the step. The password login comes late in the chain, so the user is asked only when there is
 * something to write. Its outcome is kept in the form's flag, and a login that has succeeded is
 * not asked for again.
 */
#include "admin/moves/database_authorization.h"

#include "admin/delete/company_delete.h"
#include "admin/main_form.h"
#include "admin/moves/move_paths.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/registration/registration_points.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "schema/companies/named_parameters.h"

#include <QFileInfo>

namespace zeter {

namespace {

constexpr long kMissingDatabase = 335544344;  // I/O error during "open": no such file

// A failed query, a missing row and a blank GUID all give an empty text. The caller needn't tell
// them apart: none equals a filled identifier, and a missing row shows up later, when the update
// changes nothing.
QString register_guid(int company, const QString& firme_connection) {
    std::unique_ptr<db::Query> q;
    if (!odpri_q_param(QStringLiteral("select GUID from ZAVIZ where SIFRA=:SIFRA"), q,
                       {QStringLiteral("SIFRA"), QString::number(company)}, firme_connection) ||
        q->is_empty())
        return {};
    q->first();
    return q->field(0).as_string().trimmed();
}

// The company and its database file, for the boxes that would leave the user guessing.
QString which_database(const QString& company_text, const QString& file) {
    return QStringLiteral("\r\n\r\nPodjetje: ") + company_text + QStringLiteral("\r\nPodatkovna baza: ") + file;
}

}  // namespace

AuthorizationResult authorize_company_database(int company, const QString& name, const QString& firme_connection,
                                               bool* ok_user) {
    AuthorizationResult result;
    // Goes back as constructed, without a text, and the command shows no box for a company without
    // a name.
    if (name.trimmed().isEmpty()) return result;
    const QString company_text = QStringLiteral("(%1) %2").arg(QString::number(company), name.trimmed());
    // Serves the existence test and the messages; the connection itself is set up by
    // open_company_database from the company number.
    const QString local = (hidden_data_folder().isEmpty() ? company_folder(company) : hidden_data_folder()) +
                          company_database_path(-1, company);
    // Used twice, for a file found missing on disk and for one the server reports as missing, so
    // both give the same step and text.
    const auto no_database = [&] {
        result.step = AuthorizationStep::NoDatabase;
        result.text = QStringLiteral("Podatkovna baza za podjetje ") + company_text + QStringLiteral(" ne obstaja!");
        return result;
    };
    // A hidden data folder may name a server's folder: there the open tells.
    if (hidden_data_folder().isEmpty() && !QFileInfo::exists(local)) return no_database();
    const QString guid = register_guid(company, firme_connection);
    QString identifier;
    {
        // The block limits the connection to reading the identifier: it is closed before any login
        // or write to ZAVIZ. The helpers below find it by its name, through c.name().
        db::Connection c(QStringLiteral("BAZA_PODJETJE_IX"));
        try {
            CompanyDatabaseRequest r;
            r.company = company;
            open_company_database(c, r);
            c.open();
        } catch (const db::DbException& e) {
            // The same code comes for a file that is no database: only a missing one counts.
            if (e.gds_code() == kMissingDatabase && e.message().contains(QLatin1String("No such file"), Qt::CaseInsensitive))
                return no_database();
            result.step = AuthorizationStep::NotOpened;
            result.text = QStringLiteral("Podatkovne baze za podjetje ") + company_text +
                          QStringLiteral(" ni mogoče odpreti!\r\n\r\n") + e.message();
            return result;
        }
        // Without a PARAM table the identifier stays empty, and the case ends as NoIdentifier just
        // like a blank value.
        if (table_exists(QStringLiteral("PARAM"), c.name()))
            identifier = read_param_value(QStringLiteral("BAZA_UNIQ_GUID"), c.name(), QStringLiteral("PARAM"),
                                          QStringLiteral("OPIS"))
                             .trimmed();
        c.close();
    }
    // Has to come before the comparison with guid: with both still empty they would be equal, and
    // a database never bound would be reported as already authorized.
    if (identifier.isEmpty()) {
        result.step = AuthorizationStep::NoIdentifier;
        result.text = QStringLiteral("V podatkovni bazi v parametrih še ni zapisanih podatkov!") +
                      which_database(company_text, local) +
                      QStringLiteral("\r\nIdentifikator baze (BAZA_UNIQ_GUID v tabeli PARAM) zapiše poslovni program "
                                     "Merko, ko prvič dela s to bazo. Zaženite ga na tej bazi in avtorizacijo ponovite.");
        return result;
    }
    // Both sides are trimmed, so blanks around the stored values don't matter; upper and lower
    // case do.
    if (identifier == guid) {
        result.step = AuthorizationStep::AlreadyBound;
        result.text = QStringLiteral("Podatkovna baza je že avtorizirana in avtorizacija ni potrebna!") +
                      which_database(company_text, local);
        return result;
    }
    bool local_ok = false;
    // Refers to the caller's flag when there is one, so a login that succeeds here still counts at
    // the next call. With a null pointer the local flag is used and the login is asked for every
    // time.
    bool& ok = ok_user ? *ok_user : local_ok;
    if (!ok && !shared_password_login_available()) {
        // The administrator's login is not there to ask: say so rather than blame the user.
        result.step = AuthorizationStep::Refused;
        point_unavailable("admin.shared_password_login");
        result.text = QStringLiteral("Avtorizacija podatkovne baze ni mogoča!\r\n\r\n"
                                     "Prijava skrbnika skupnih gesel ni na voljo.");
        return result;
    }
    // Skipped when the flag is already true; otherwise the login's answer goes straight into it,
    // also when it is a refusal.
    if (!ok) ok = run_shared_password_login(QStringLiteral("Avtorizacija podatkovne baze"));
    if (!ok) {
        result.step = AuthorizationStep::Refused;
        result.text = QStringLiteral("Avtorizacija podatkovne baze ni dovoljena!\r\n\r\nUporabnik ") + current_company().user +
                      QStringLiteral(" nima dovolj pravic.");
        return result;
    }
    SqlResult r;
    // An update that runs but finds no row counts as a failure too. r.error is then empty and the
    // message carries no further explanation.
    if (!execute_sql_params(QStringLiteral("update ZAVIZ set GUID=:GUID where SIFRA=:SIFRA"),
                            {{QStringLiteral("GUID"), identifier}, {QStringLiteral("SIFRA"), company}}, firme_connection,
                            false, 0, &r) ||
        r.rows_affected <= 0) {
        result.step = AuthorizationStep::WriteFailed;
        result.text = QStringLiteral("Avtorizacije podatkovne baze ni mogoče zapisati v ZAVIZ!") +
                      (r.error.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + r.error);
        return result;
    }
    result.step = AuthorizationStep::Written;
    result.text = QStringLiteral("Podatkovna baza podjetja ") + company_text +
                  QStringLiteral(" je avtorizirana.\r\n\r\nSpremenjenih zapisov v ZAVIZ: %1.").arg(r.rows_affected);
    return result;
}

void database_authorization_command(Tform_zeti_v2& form) {
    const int company = form.selected_company();
    if (company <= 0) return;
    const QString name = form.mtFirme().field(QStringLiteral("NAZIV")).as_string();
    const QString firme = form.baza_firme() ? form.baza_firme()->name() : QString();
    // Passes the form's own flag, which is what lets one login serve several companies in a row.
    const AuthorizationResult r = authorize_company_database(company, name, firme, &form.OkUserSkupnaGesla);
    switch (r.step) {
    case AuthorizationStep::NoName:
        return;
    case AuthorizationStep::Refused:
    case AuthorizationStep::Written:
        show_info(r.text);
        return;
    case AuthorizationStep::NotOpened:
    case AuthorizationStep::WriteFailed:
        show_error(r.text);
        return;
    // Takes the remaining steps, which changed nothing but tell the user something: no database,
    // no identifier yet, or already bound.
    default:
        show_warning(r.text);
    }
}

}  // namespace zeter
