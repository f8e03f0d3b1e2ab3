/*
 * Takes the user from the main form's command to a finished run over the old databases. The
 * Firebird version behind the companies connection and the embedded engine are checked first, so
 * an unsuitable installation ends before the dialog opens. The dialog then fills the choices, its
 * loop repeats until the range and the password are accepted, and the report address is stored for
 * next time. The run itself happens in archive_restore_old_databases under a splash; afterwards
 * the companies connection is reopened if needed, and a mail failure and the log are shown.
 */
#include "backup/old_server/old_databases_command.h"

#include "admin/database_version_lines.h"
#include "admin/files/program_files.h"
#include "admin/firebird_versions.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "backup/batch/batch_commands.h"
#include "backup/batch/batch_dialog.h"
#include "backup/old_server/old_databases_run.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/ini_values.h"
#include "core/server/server_info.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/mail_compose.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QTableView>

#include <optional>

namespace zeter {

namespace {

const QString kOldDatabasesSection = QStringLiteral("ARHIV_RESTORE_FB4");
const QString kAddressKey = QStringLiteral("EMAIL_ARHIV");

// An unreadable ini file gives the same empty text as a key that is not set, so report_address
// goes on to its fallback in both cases.
QString read_key(const QString& ini, const QString& section) {
    QString value;
    try {
        ini_value_read_write(ini, kIniRead, kAddressKey, value, section, QString());
    } catch (const IniFileError&) {
        return {};
    }
    return value.trimmed();
}

// The report address, that of the automatic archive when none is set.
QString report_address(const QString& ini) {
    const QString own = read_key(ini, kOldDatabasesSection);
    return own.isEmpty() ? read_key(ini, QStringLiteral("AVTOMATSKI_ARHIV")) : own;
}

// The selected company, 0 when no company of the list has a lower number; none when the
// list cannot be read (the query told its error).
std::optional<int> start_company(Tform_zeti_v2& form) {
    const int selected = form.selected_company();
    std::unique_ptr<memdata::MemDataset> companies = form.query_companies(0, 0, false);
    if (!companies) return std::nullopt;
    // One lower number is enough to stop. With company 5 selected, a list of 2, 5, 9 gives 5,
    // while a list of 5, 9 gives 0.
    for (companies->first(); !companies->eof(); companies->next())
        if (companies->field(QStringLiteral("SIFRA")).as_integer() < selected) return selected;
    return 0;
}

// The server data folder as this program sees it: DBPath without its server part.
QString server_data_folder() {
    const QString path = current_company().DBPath.trimmed();
    if (path.isEmpty()) return {};
    // "server:/data/firme" becomes "/data/firme". A path that starts with "/" is already local and
    // stays whole, even with a colon further on.
    const qsizetype colon = path.indexOf(u':');
    return colon >= 0 && !path.startsWith(u'/') ? path.mid(colon + 1) : path;
}

}  // namespace

void archive_restore_all_old_databases(Tform_zeti_v2& form) {
    const QString title = QStringLiteral("Arhiv-Restore vseh podjetij (FB-Embedded / FB-4.0)");
    auto focus_grid = [&form] {
        if (form.grid()) form.grid()->setFocus();
    };
    db::Connection* companies_connection = form.baza_firme();
    int code = 0;
    QString companies_database;
    if (companies_connection && companies_connection->connected()) {
        // The refresh comes before IBInfo is read, so the code is worked out from the current
        // server information.
        refresh_company_server_info(companies_connection, false);
        code = firebird_version_code(current_company().IBInfo);
        companies_database = companies_connection->definition().param(QStringLiteral("DATABASE"));
    }
    // The code also stays 0 when there is no open companies connection, so everything below can
    // rely on one having been open at this point.
    if (code == 0) {
        show_warning(QStringLiteral("Preverjanje verzije Firebird (Firme.fdb) ni bilo uspešno."));
        return;
    }
    if (code < 25) {
        show_warning(QStringLiteral("Nameščena je verzija ") + firebird_version_name(code) +
                     QStringLiteral(".\r\n\r\nZahtevana je verzija je Firebird-4.0!"));
        return;
    }
    QString no_engine;
    if (!ensure_firebird_embedded(true, &no_engine)) {
        show_warning(QStringLiteral("Instalacija Firebird-Embedded ni bila uspešna.\r\n") + no_engine);
        focus_grid();
        return;
    }
    const QString folder = installation_folder();
    const QString ini = folder + QStringLiteral("merko.ini");

    // The dialog's fields are tied to these variables, and javi_napako finds the field to mark by
    // the variable's address. They are declared before the dialog so that they outlive it.
    OldDatabasesChoices c;
    QString address;
    QString admin_password;
    paramdialog::TForm_ekran d(&form, title);
    d.nastavi([] { show_mail_settings_form(); }, QStringLiteral("Nastavitev pošte"), 1);
    add_database_version_lines(d, code, QString(), QString(), QString(), true, companies_database);
    const std::optional<int> start_or_none = start_company(form);
    // Leaves without a message of its own, since the failed query has already shown one.
    if (!start_or_none) {
        focus_grid();
        return;
    }
    // The same number goes into both bounds: 7 proposes company 7 alone, while 0 and 0 propose the
    // whole folder, as an upper bound of 0 means no limit.
    const int start = *start_or_none;
    d.add_integer(QStringLiteral("Od številke podjetja"), c.from, start);
    d.add_integer(QStringLiteral("Do številke podjetja"), c.to, start);
    d.dodaj_text(QStringLiteral("(Za omejitev Arhiv-Restore nastavi od-do številke podjetja.)"));
    d.add_checkbox(QStringLiteral("Arhiv shrani v ZIP datoteke (Ime-Zap-FbVer)"), c.zip, true);
    d.dodaj_text(QStringLiteral("(Arhivi podatkovnih baz se bodo shranili v ZIP datoteke"));
    d.dodaj_text(QStringLiteral("z unikatnim imenom Arh-Ime-Zap-FbVer.zip.)"));
    d.add_checkbox(QStringLiteral("Pobriši vsebino datoteke ArhResEmbedFb4.txt"), c.clear_log, false);
    d.add_edit(QStringLiteral("Pošlji poročilo na e-naslov"), address, report_address(ini));
    d.add_integer(QStringLiteral("Pošiljanje na koliko minut"), c.report_minutes, 5);
    d.add_password(QStringLiteral("Geslo uporabnika Admin"), admin_password, QString(), 20);
    // Both checks run after each confirmation, but a wrong range is reported first and the
    // password's message waits until the range is right. Cancelling is the only other way out, and
    // nothing has been written by then.
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) {
            focus_grid();
            return;
        }
        const QString range = check_range(c.from, c.to, true);
        const QString password = check_admin_password(admin_password);
        if (!range.isEmpty()) d.javi_napako(range, &c.to);
        else if (!password.isEmpty()) d.javi_napako(password, &admin_password);
        else break;
    }
    // Saved under this command's own section even when the proposal came from the automatic
    // archive, so the two addresses part from here on. An emptied field brings the automatic
    // archive's address back next time. A failed write is shown but does not stop the run.
    c.report_address = address.trimmed();
    try {
        QString written;
        ini_value_read_write(ini, kIniWrite, kAddressKey, written, kOldDatabasesSection, c.report_address);
    } catch (const IniFileError& e) {
        show_error(QString::fromUtf8(e.what()));
    }

    OldDatabasesResult result;
    {
        // The splash lives only in this block, so it is gone before the warning and the log
        // appear.
        TSplash splash;
        splash.Init(QStringLiteral("Trenutek..."));
        splash.SetText(QStringLiteral("Pregledovanje podatkov..."), true);
        result = archive_restore_old_databases(c, folder, server_data_folder(), &splash);
        splash.Done();
    }
    // The connection was open when the version was checked, so a closed one here was lost in the
    // meantime.
    if (companies_connection && !companies_connection->connected()) {
        try {
            companies_connection->open();
        } catch (const db::DbException&) {
            // Reconnected by the next operation that needs it.
        }
    }
    if (!result.mail_error.isEmpty())
        show_warning(QStringLiteral("Poročila na ") + c.report_address + QStringLiteral(" ni bilo mogoče poslati: ") +
                     result.mail_error);
    // Databases already in the new structure and failed ones count as processed too, so the log
    // also opens for a run that restored nothing. If the log could not be opened, the count is 0
    // and nothing is shown.
    if (result.counters.processed > 0) show_batch_log(result.log_path);
    focus_grid();
}

}  // namespace zeter
