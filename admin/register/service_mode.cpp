/*
 * Turns service mode on or off by writing a station name and a warning text into two databases,
 * and reads that state back. A non-empty station means on, so both the dialog and the new values
 * follow from what was read first. The shared database is opened for each call and closed again,
 * while the companies connection belongs to the form and may be absent. The switch runs one
 * transaction on each database and undoes the first commit by hand if the second fails. The log
 * row and the panel colour follow only after both are stored.
 */
#include "admin/register/service_mode.h"

#include "admin/main_form.h"
#include "admin/register/archive_log.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/startup/company_databases.h"
#include "core/ui/messages.h"
#include "paramdialog/ekran/form_ekran.h"
#include "schema/companies/named_parameters.h"

#include <QApplication>
#include <QPalette>
#include <QSysInfo>

#include <memory>

namespace zeter {

namespace {

const QString kStationParam = QStringLiteral("SERVIS_OBDELAVE_ZETER");
const QString kTextParam = QStringLiteral("SERVIS_OBDELAVE_BESEDILO");

// Returns null when the database cannot be opened; the caller owns the connection. Exceptions
// other than DbException pass through.
std::unique_ptr<db::Connection> open_shared_database() {
    auto c = std::make_unique<db::Connection>(QStringLiteral("BAZA_SKUPNA"));
    try {
        CompanyDatabaseRequest request;
        request.file_name = QStringLiteral("skupna.fdb");
        open_company_database(*c, request);
        c->open();
    } catch (const db::DbException&) {
        return nullptr;
    }
    return c;
}

// Station and text are taken as a pair: an empty station in the first table makes both come from
// the second, so a text never appears beside a station from the other table. Trimming turns the
// blank that store_param writes for an empty value back into empty, which means off.
ServiceModeState read_state(const QString& connection) {
    ServiceModeState s;
    s.readable = true;
    s.station = read_db_sk_param(kStationParam, connection).trimmed();
    s.text = read_db_sk_param(kTextParam, connection).trimmed();
    if (s.station.isEmpty()) {
        s.station = read_db_param(kStationParam, connection).trimmed();
        s.text = read_db_param(kTextParam, connection).trimmed();
    }
    return s;
}

// Writes one named parameter (a blank for an empty value) on the connection; false with
// the server's text when it could not.
bool store_param(const QString& table, const QString& key, const QString& name, const QString& value,
                 const QString& connection, QString* error) {
    // The error pointer must not be null here, since both failure branches write through it.
    const SqlParams params{{QStringLiteral("NAZIV"), name},
                           {QStringLiteral("VREDNOST"), value.isEmpty() ? QStringLiteral(" ") : value}};
    SqlResult result;
    // Table and column names cannot be bound as parameters, so they are put into the SQL text;
    // name and value stay bound.
    if (!execute_sql_params(QStringLiteral("update %1 set VREDNOST=:VREDNOST where %2=:NAZIV").arg(table, key), params,
                            connection, false, 0, &result)) {
        *error = table + u'.' + name + QStringLiteral(": ") + result.error;
        return false;
    }
    // No row updated means the parameter does not exist yet, and the insert below creates it.
    if (result.rows_affected > 0) return true;
    if (!execute_sql_params(QStringLiteral("insert into %1 (%2, VREDNOST) values (:NAZIV, :VREDNOST)").arg(table, key), params,
                            connection, false, 0, &result)) {
        *error = table + u'.' + name + QStringLiteral(": ") + result.error;
        return false;
    }
    return true;
}

}  // namespace

// Only the part before the first dot is kept, in capitals: "pc7.office.local" gives "PC7".
QString service_mode_station() {
    return QSysInfo::machineHostName().section(u'.', 0, 0).toUpper();
}

// When the database does not open, the station is empty just as when the mode is off; only the
// readable flag tells the two apart.
ServiceModeState read_service_mode() {
    const auto shared = open_shared_database();
    if (!shared) return {};
    ServiceModeState s = read_state(shared->name());
    shared->close();
    return s;
}

void show_service_mode_colour(Tform_zeti_v2& form, bool on) {
    QWidget* panel = form.program_panel();
    QPalette p = panel->palette();
    // Off goes back to the application's button colour, not to the colour the panel had before.
    p.setColor(QPalette::Window, on ? QColor(Qt::red) : QApplication::palette().color(QPalette::Button));
    panel->setPalette(p);
    panel->setProperty("service_mode", on);
    panel->update();
}

// The state read at the start decides the direction: this call always proposes the opposite. Each
// early return closes the shared connection and leaves both databases unchanged.
void switch_service_mode(Tform_zeti_v2& form) {
    const auto shared = open_shared_database();
    if (!shared) {
        show_error(QStringLiteral("Skupne podatkovne baze ni mogoče odpreti: servisnih obdelav ni mogoče preklopiti."));
        return;
    }
    const QString station = service_mode_station();
    const ServiceModeState state = read_state(shared->name());
    const bool on = !state.station.isEmpty();
    bool ticked = false;
    QString text = state.text;
    {
        paramdialog::TForm_ekran dialog(&form, on ? QStringLiteral("Servisne obdelave - Izklop")
                                                  : QStringLiteral("Servisne obdelave - Vklop"));
        if (on) {
            dialog.dodaj_text(QStringLiteral("Servisne obdelave so vklopljene (postaja: ") + state.station +
                              QStringLiteral(")."));
            dialog.dodaj_text(QString::fromUtf8("Dostop do podatkov in delo z Merko programi je onemogočeno."));
        } else {
            dialog.dodaj_text(QStringLiteral("Pozor! Servisne obdelave niso vklopljene."));
            dialog.dodaj_text(QString::fromUtf8("Z vklopom servisnih obdelav bo onemogočeno delo z Merko programi."));
        }
        dialog.dodaj_text(QStringLiteral(" "));
        dialog.dodaj_text(QStringLiteral("-"));
        dialog.dodaj_text(QStringLiteral(" "));
        dialog.add_checkbox(on ? QStringLiteral("Izklop servisnih obdelav")
                               : QStringLiteral("Vklop servisnih obdelav (postaja: ") + station + u')',
                            ticked, false, true);
        dialog.dodaj_text(QStringLiteral(" "));
        dialog.add_memo_string(QStringLiteral("Besedilo opozorila"), text);
        // The box starts unticked, so confirming the dialog without ticking it counts as
        // cancelling.
        if (dialog.ShowModal() == paramdialog::kPrekini || !ticked) {
            shared->close();
            return;
        }
    }
    // The parameters hold up to 150 characters; a longer warning is refused before anything changes.
    if (!on && text.trimmed().size() > 150) {
        shared->close();
        show_error(QStringLiteral("Besedilo opozorila je lahko dolgo največ 150 znakov."));
        return;
    }
    const QString firme = form.baza_firme() ? form.baza_firme()->name() : QString();
    const QString value = on ? QString() : station;
    const QString warning = on ? QString() : text.trimmed();
    // Both databases change, or neither: the programs read the shared one, this form the other.
    QString error;
    db::Connection* firme_c = firme.isEmpty() ? nullptr : db::find_connection(firme);
    // Read again after the dialog, which may have stood open for a long time; these values are the
    // ones put back if the second commit fails.
    const ServiceModeState before = read_state(shared->name());
    // Without a transaction on either the values would be stored one by one: none is.
    const bool firme_open = !firme_c || start_unit_transaction(firme_c, &error);
    // The shared transaction is tried only once the companies one is open or not needed. The two
    // flags later tell which of them has to be rolled back.
    const bool shared_open = firme_open && start_unit_transaction(shared.get(), &error);
    // The chain stops at the first failure, so the error text is that of the step that failed.
    bool ok =
        shared_open &&
        (!firme_c ||
         (store_param(QStringLiteral("PARAM"), QStringLiteral("NAZIV"), kStationParam, value, firme, &error) &&
          store_param(QStringLiteral("PARAM"), QStringLiteral("NAZIV"), kTextParam, warning, firme, &error))) &&
        store_param(QStringLiteral("SK_PARAM"), QStringLiteral("OPIS"), kStationParam, value, shared->name(), &error) &&
        store_param(QStringLiteral("SK_PARAM"), QStringLiteral("OPIS"), kTextParam, warning, shared->name(), &error);
    if (!ok) {
        if (shared_open) rollback_transaction(shared.get());
        if (firme_c && firme_open) rollback_transaction(firme_c);
    } else if (!commit_transaction(shared.get(), false, &error)) {
        ok = false;
        if (firme_c) rollback_transaction(firme_c);
    } else if (firme_c && !commit_transaction(firme_c, false, &error)) {
        ok = false;
        // The shared database gets its values back.
        QString ignored;
        // The shared transaction is already committed, so the old values are written as new
        // updates. Their errors go into a separate string to keep the commit error for the
        // message.
        store_param(QStringLiteral("SK_PARAM"), QStringLiteral("OPIS"), kStationParam, before.station, shared->name(), &ignored);
        store_param(QStringLiteral("SK_PARAM"), QStringLiteral("OPIS"), kTextParam, before.text, shared->name(), &ignored);
    }
    if (!ok) {
        shared->close();
        show_error((on ? QStringLiteral("Servisnih obdelav ni bilo mogoče izklopiti.\r\n\r\n")
                       : QStringLiteral("Servisnih obdelav ni bilo mogoče vklopiti.\r\n\r\n")) +
                   error);
        return;
    }
    shared->close();
    ArchiveLogEntry log;
    log.task = on ? QStringLiteral("Servisne obdelave (Izklop)") : QStringLiteral("Servisne obdelave (Vklop)");
    // The station logged is the one doing the switching, which on switching off may differ from
    // the one that had set the mode.
    log.text = (on ? QStringLiteral("Izklop servisnih obdelav (postaja: ") : QStringLiteral("Vklop servisnih obdelav (postaja: ")) +
               station + u')';
    // The result is not used: the switch is already committed and stands even if the log row
    // fails.
    if (!firme.isEmpty()) write_archive_log(firme, log);
    // The variable still holds the state before the switch, so the colour takes its opposite.
    show_service_mode_colour(form, !on);
    if (on)
        show_info(QStringLiteral("Servisne obdelave so izklopljene!"));
    else
        show_warning(QStringLiteral("Servisne obdelave so vklopljene (postaja: ") + station + QStringLiteral(")!"));
}

}  // namespace zeter
