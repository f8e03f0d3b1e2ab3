/*
 * Carries out the commands of the company list form: adding and changing companies, filling
 * optional columns, printing, saving, leaving, the menus and the server user installs. Edits go
 * into the in-memory dataset behind the grid and only mark the form as modified;
 * save_register_edits later passes that dataset on to be written to the ZAVIZ table, the ini file
 * or both. The view commands walk the same dataset, moving its current row, and return to the
 * starting company at the end. Printing takes its rows from form.query_companies and not from the
 * dataset.
 */
#include "admin/register/company_commands.h"

#include "admin/company_connections.h"
#include "admin/company_register.h"
#include "admin/data_folder.h"
#include "admin/delete/company_delete.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/register/company_entry_form.h"
#include "admin/register/register_commands.h"
#include "admin/register/register_save.h"
#include "admin/server_users.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/files/help_file.h"
#include "core/identity/tax_number.h"
#include "core/lookups/past_year_search.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/ini_values.h"
#include "core/registration/registration_points.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "core/state/past_years.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/form_hooks.h"
#include "paramdialog/ekran/form_ekran.h"
#include "schema/column_report.h"
#include "schema/companies/company_register_row.h"
#include "schema/companies/named_parameters.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <functional>

namespace zeter {

namespace {

void pop_menu(Tform_zeti_v2& form, QMenu* menu, const QString& button_id) {
    QWidget* button = form.command_button(button_id);
    // Left edge of the button, just above the bottom panel; the menu does not block.
    const QPoint at = button ? button->mapTo(&form, QPoint(8, 0)) : QPoint(8, 0);
    // The menu's top is placed its own height above the panel, so that it opens upwards: with the
    // panel at 600 and a menu 150 high it starts at 450. A missing button only changes the left
    // edge, to 8.
    const QPoint where = form.mapToGlobal(QPoint(at.x(), form.buttons_panel()->y() - menu->sizeHint().height()));
    menu->popup(where);
    form.grid()->setFocus();
}

// The installs set the driver of the company state for their server; the form goes on
// with its own afterwards.
template <class Install>
void install_server_user(Install install) {
    TPodatkiPodjetja& cc = current_company();
    // These are copies, not references, because the install may overwrite the same fields of the
    // shared company state.
    const QString driver_name = cc.driver_name;
    const QChar driver = cc.driver;
    install();
    cc.driver_name = driver_name;
    cc.driver = driver;
}

QString program_name() {
    const QString name = current_company().ime_programa;
    return name.isEmpty() ? QStringLiteral("Zeter") : name;
}

QString text_of(memdata::MemDataset& t, const char* field) {
    return t.field(QLatin1String(field)).value().toString();
}

bool column_visible(Tform_zeti_v2& form, const char* field) {
    return !form.grid()->isColumnHidden(form.mtFirme().field_index(QLatin1String(field)));
}

void show_column(Tform_zeti_v2& form, const QString& field) {
    form.grid()->setColumnHidden(form.mtFirme().field_index(field), false);
}

// The grid shows the working copy again and stands on the company.
void refresh_grid(Tform_zeti_v2& form, int company, bool best_fit) {
    form.model()->reload();
    // A company of 0 leaves the position alone; reload_company_list uses this and then moves to
    // the first row itself.
    if (company > 0) form.go_to_company(company);
    if (best_fit) form.grid()->resizeColumnsToContents();
    form.grid()->setFocus();
}

// Adding or editing a company refits the column widths only while one of these two optional
// columns is shown; otherwise the present widths stay.
bool best_fit_wanted(Tform_zeti_v2& form) {
    return column_visible(form, "DAVCNA") || column_visible(form, "PRETEKLA_LETA");
}

// Writes into the current row through write; false (with the dataset's reason shown) when
// refused.
bool store_in_current_row(memdata::MemDataset& t, const std::function<bool()>& write) {
    if (!t.edit()) {
        show_error(t.last_error());
        return false;
    }
    if (!write()) {
        // The reason is read before cancel(), so that cancelling cannot replace it.
        const QString error = t.last_error();
        t.cancel();
        show_error(error);
        return false;
    }
    if (!t.post()) {
        // The edit must also be cancelled after a refused post, or the row would stay in edit
        // state for the next command.
        show_error(t.last_error());
        t.cancel();
        return false;
    }
    return true;
}

// Stops at the first refused field; the caller above then cancels the edit, so the row does not
// keep only some of the values.
bool store_in_current_row(memdata::MemDataset& t, const std::vector<std::pair<const char*, QVariant>>& values) {
    return store_in_current_row(t, [&] {
        for (const auto& [field, value] : values)
            if (!t.set_value(QLatin1String(field), value)) return false;
        return true;
    });
}

bool store_row(memdata::MemDataset& t, const CompanyRegisterRow& row) {
    return store_in_current_row(t, [&] { return set_company_register_row(t, row); });
}

// Every value other than 1 and 2, an empty parameter included, is shown as kind 0.
QString archive_kind_text(const QString& value) {
    const QString v = value.trimmed();
    if (v == QLatin1String("1")) return QStringLiteral("1-Dnevno (teden)");
    if (v == QLatin1String("2")) return QStringLiteral("2-Dnevno (mesec)");
    return QStringLiteral("0-Brez arhiviranja");
}

// The codes are the same as above but stand for other schedules: here 2 is weekly, there it is
// daily over a month.
QString attachments_archive_kind_text(const QString& value) {
    const QString v = value.trimmed();
    if (v == QLatin1String("1")) return QStringLiteral("1-Dnevno (kot MQ)");
    if (v == QLatin1String("2")) return QStringLiteral("2-Tedensko");
    return QStringLiteral("0-Brez arhiva prilog");
}

// Runs the step for every row of the working copy under the progress window until it
// is cancelled, then goes back to the company that was current.
template <class Step>
void for_each_company(Tform_zeti_v2& form, const QString& second_text, Step step) {
    memdata::MemDataset& t = form.mtFirme();
    // Must be read before the loop, because move_to changes the current row that it is taken from.
    const int current = form.selected_company();
    TSplash spl;
    spl.Init(QStringLiteral("Trenutek..."));
    spl.SetText(QStringLiteral("Branje podatkov..."), true);
    spl.AllowCancel(QStringLiteral("&Prekinitev"));
    if (!second_text.isEmpty()) spl.SetText(second_text, true);
    const int count = t.record_count();
    spl.StepProgress(count);
    // Cancelling is looked at between rows, so the row in work is finished and the rows already
    // done keep their new values. The steps may change the current row but must not add or remove
    // rows, as the count is taken once.
    for (int i = 0; i < count && !spl.Cancelled; ++i) {
        if (!t.move_to(i)) break;
        step(t, static_cast<int>(t.field(QStringLiteral("SIFRA")).as_integer()));
        spl.StepProgress(0, {.step = true});
    }
    spl.Done();
    // Runs after a cancel as well, since the current row has moved by then.
    refresh_grid(form, current, true);
}

}  // namespace

void new_company(Tform_zeti_v2& form) {
    // Without the list the number check of the entry cannot run: stop with the error.
    auto query = form.query_companies(0, 0, false);
    if (!query) return;
    Tform_zeti_v2_vnos entry(&form);
    entry.TmpFirma = form.selected_company();
    // The form gets a bare pointer; the query is owned here and has to outlive exec().
    entry.qxFirme = query.get();
    entry.exec();
    // An Izhod of 0 means the entry was accepted; any other value adds nothing and only returns
    // the focus to the grid.
    if (entry.Izhod == 0) {
        memdata::MemDataset& t = form.mtFirme();
        const int number = entry.number();
        CompanyRegisterRow row;
        row.number = number;
        row.name = entry.edNaziv->text().trimmed();
        row.tax_number = entry.edDavcna->text().trimmed();
        // The three steps stop at the first refusal, and the cancel below then drops the half-made
        // row. The form is marked modified only when all of them succeed.
        if (t.append() && set_company_register_row(t, row) && t.post()) {
            form.set_modified(true);
        } else {
            const QString error = t.last_error();
            t.cancel();
            show_error(error);
        }
        refresh_grid(form, number, best_fit_wanted(form));
        return;
    }
    form.grid()->setFocus();
}

void edit_company(Tform_zeti_v2& form) {
    memdata::MemDataset& t = form.mtFirme();
    const int number = form.selected_company();
    // Leaves when no company is selected or its number is above the last one allowed.
    if (number <= 0 || number > kLastCompany) return;
    int shown_number = number;
    QString naziv = text_of(t, "NAZIV");
    QString davcna = text_of(t, "DAVCNA");
    paramdialog::TForm_ekran dialog(&form, QStringLiteral("Urejanje naziva podjetja"));
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.add_integer(QString::fromUtf8("Številka podjetja"), shown_number, number, {}, false, false, false);
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.add_edit(QStringLiteral("Naziv podjetja"), naziv, naziv, 0, true);
    dialog.add_edit(QString::fromUtf8("Davčna številka"), davcna, davcna, 12);
    // The dialog comes back with a message at the faulty field until the input is valid or the
    // user cancels. The name is required; the tax number may be empty, but one that is filled in
    // must pass the check.
    for (;;) {
        if (dialog.ShowModal() == paramdialog::kPrekini) {
            form.grid()->setFocus();
            return;
        }
        if (naziv.trimmed().isEmpty()) {
            dialog.javi_napako(QStringLiteral("Vnesi naziv podjetja!"), &naziv);
        } else if (!davcna.trimmed().isEmpty() && !is_valid_tax_number(davcna.trimmed())) {
            dialog.javi_napako(QString::fromUtf8("Pravilno vnesi davčno številko.\r\n") + tax_number_rule(), &davcna);
        } else {
            break;
        }
    }
    // Starts from the whole current row, so the fields the dialog does not offer are written back
    // unchanged.
    CompanyRegisterRow row = company_register_row(t);
    row.name = naziv;
    row.tax_number = davcna;
    if (store_row(t, row)) form.set_modified(true);
    refresh_grid(form, number, best_fit_wanted(form));
}

void toggle_inactive(Tform_zeti_v2& form) {
    memdata::MemDataset& t = form.mtFirme();
    const int number = form.selected_company();
    if (t.is_empty()) return;
    CompanyRegisterRow row = company_register_row(t);
    // Any non-zero flag counts as inactive and becomes 0.
    row.inactive = row.inactive == 0 ? 1 : 0;
    if (store_row(t, row)) form.set_modified(true);
    refresh_grid(form, number, false);
    form.grid()->viewport()->update();
}

void show_name_view(Tform_zeti_v2& form) {
    for (const QString& f : company_register_column_names(&CompanyRegisterColumn::name_view)) show_column(form, f);
    for_each_company(form, QString(), [](memdata::MemDataset& t, int company) {
        std::unique_ptr<db::Connection> c;
        connect_company_database(company, c, false, u'M');
        // The early return skips the disconnect below; the connection object is released with its
        // unique_ptr.
        if (!c->connected()) return;  // a database that does not open leaves its row as it was
        auto param = [&](const char* name) {
            return read_param_value(QLatin1String(name), c->name(), QStringLiteral("PARAM"), QStringLiteral("OPIS")).trimmed();
        };
        // A database without the PARAM table also leaves its row unchanged.
        const bool has_params = table_exists(QStringLiteral("PARAM"), c->name());
        if (has_params) {
            std::vector<std::pair<const char*, QVariant>> values = {
                {"OPIS", param("NAZIV_PODJETJA")},
                {"MATICNA", param("MATICNA_STEVILKA")},
                {"TIP_ARHIV", archive_kind_text(param("TIP_VARNOSTNI_ARHIV"))},
                {"TIP_ARH_PRILOGE", attachments_archive_kind_text(param("TIP_VAR_ARH_PRILOGE"))}};
            // The register's tax number stays when the company's parameters have none.
            const QString tax = param("DAVCNA_STEVILKA");
            if (!tax.isEmpty()) values.emplace_back("DAVCNA", tax);
            // The result is not used: a refused row has already shown its reason, and the walk
            // goes on with the next company.
            store_in_current_row(t, values);
        }
        // Each company is disconnected before the next one is opened, so the walk does not pile up
        // connections.
        disconnect_company_database(c);
    });
}

QString past_years_text(int company) {
    // The folders are only read: the program's current folder stays as it is.
    if (!QFileInfo(installation_folder() + QString::number(company)).isDir()) return {};
    // Points the shared company state at the data folder before the search, which takes only the
    // number as its argument. The value stays set afterwards.
    current_company().exe_dir = installation_folder();
    // The list is shared by the program, so it is emptied before the search and again after it;
    // otherwise years of one company could show up with another.
    past_year_databases().clear();
    find_past_year_databases(company);
    const std::vector<TPastYearDatabase>& years = past_year_databases();
    QStringList parts;
    // Entry 0 is left out: with the years 2024, 2023 and 2022 in the list the text is "2023,
    // 2022", and a single entry gives an empty text.
    for (std::size_t i = 1; i < years.size(); ++i) parts << QString::number(years[i].Leto);
    past_year_databases().clear();
    return parts.join(QStringLiteral(", "));
}

void show_past_years_view(Tform_zeti_v2& form) {
    show_column(form, QStringLiteral("PRETEKLA_LETA"));
    for_each_company(form, QStringLiteral("Pretekla leta..."), [](memdata::MemDataset& t, int company) {
        // A company without a folder gets an empty text, which also clears what the column showed
        // before.
        store_in_current_row(t, {{"PRETEKLA_LETA", past_years_text(company)}});
    });
}

bool reload_company_list(Tform_zeti_v2& form) {
    db::Connection* c = form.baza_firme();
    if (!c || !c->connected()) return false;
    // The visible columns are noted before loading, because they decide which views are filled
    // again for the new rows.
    const bool names = column_visible(form, "OPIS");
    const bool past_years = column_visible(form, "PRETEKLA_LETA");
    if (!load_companies_from_zaviz(c->name(), form.mtFirme())) return false;
    refresh_grid(form, 0, false);
    // Has to come before the views: each of them returns to the company that was current when it
    // began, which makes the first row the final position.
    form.mtFirme().first();
    if (names) show_name_view(form);
    if (past_years) show_past_years_view(form);
    return true;
}

void print_companies(Tform_zeti_v2& form) {
    bool with_past_years = false;
    int output = 0;
    {
        paramdialog::TForm_ekran dialog(&form, QStringLiteral("Izpis seznama podjetij"));
        dialog.add_checkbox(QStringLiteral("Prikaz podatkov preteklih let"), with_past_years, false);
        dialog.dodaj_text(QStringLiteral(" "));
        dialog.add_izhod_ekran_grid(QStringLiteral("Kam izpis"), output);
        if (dialog.ShowModal() == paramdialog::kPrekini) return;
    }
    auto q = form.query_companies(1, kLastCompany, true);
    if (!q) return;
    int name_width = 40;
    int opis_width = 0;
    bool with_maticna = false;
    // The first pass only measures. The name column is as wide as the longest name but at least
    // 40, so a name of 52 characters gives 52; the two optional columns appear only when some row
    // has text for them.
    for (q->first(); !q->eof(); q->next()) {
        name_width = std::max(name_width, int(text_of(*q, "NAZIV").trimmed().size()));
        opis_width = std::max(opis_width, int(text_of(*q, "OPIS").trimmed().size()));
        with_maticna = with_maticna || !text_of(*q, "MATICNA").trimmed().isEmpty();
    }
    std::vector<std::pair<QString, int>> columns = {{QString::fromUtf8("Štev."), 5},
                                                    {QStringLiteral("Naziv podjetja"), name_width},
                                                    {QStringLiteral("Neaktiv."), 8}};
    if (opis_width > 0) columns.emplace_back(QStringLiteral("Naziv podjetja (parametri)"), std::max(opis_width, 26));
    if (with_maticna) columns.emplace_back(QString::fromUtf8("Matična št."), 12);
    columns.emplace_back(QString::fromUtf8("Davčna št."), 10);
    if (with_past_years) columns.emplace_back(QStringLiteral("Podatki preteklih let"), 40);
    ColumnReport report(output, QStringLiteral("Seznam podjetij"), columns);
    if (!report.ok()) return;
    report.header();
    // The second pass prints. The cells must follow the same conditions and order as the column
    // list above, or the values would slide under the wrong headings.
    for (q->first(); !q->eof(); q->next()) {
        const int number = q->field(QStringLiteral("SIFRA")).value().toInt();
        const QString name = text_of(*q, "NAZIV").trimmed();
        // Rows without a number or name are not printed, though they took part in the measuring.
        if (number <= 0 || name.isEmpty()) continue;
        QStringList cells = {QString::number(number).rightJustified(5), name,
                             q->field(QStringLiteral("NEAKTIVNA")).value().toInt() != 0 ? QStringLiteral("Da") : QString()};
        if (opis_width > 0) cells << text_of(*q, "OPIS").trimmed();
        if (with_maticna) cells << text_of(*q, "MATICNA").trimmed();
        cells << text_of(*q, "DAVCNA").trimmed();
        if (with_past_years) cells << past_years_text(number);
        report.row(cells);
    }
    report.finish();
}

void save_and_leave(Tform_zeti_v2& form) {
    const TPodatkiPodjetja& cc = current_company();
    // The login is asked for only while shared passwords are in use and it has not yet been
    // passed; the form keeps the result, so a second save does not ask again.
    if ((cc.skupna_gesla_uporabnikov || cc.skupna_gesla_v3) && !form.OkUserSkupnaGesla) {
        form.OkUserSkupnaGesla = run_shared_password_login(QStringLiteral("Shranjevanje podatkov podjetij"));
        if (!form.OkUserSkupnaGesla) {
            show_info(QStringLiteral("Shranjevanje podatkov podjetij ni dovoljeno!\r\n\r\nUporabnik ") + cc.user +
                      QStringLiteral(" nima dovolj pravic."));
            return;
        }
    }
    if (!ask_confirmation(QStringLiteral("Ali shranim instalacijo podjetij?"))) return;
    // The form is left only after a successful save; after a failure it stays open with its edits.
    if (save_register_edits(form)) form.leave(0);
}

bool save_register_edits(Tform_zeti_v2& form) {
    RegisterSaveRequest request;
    request.to_database = form.ok_tabela_firme && form.baza_firme() && form.baza_firme()->connected();
    request.connection_name = form.baza_firme() ? form.baza_firme()->name() : QString();
    // The ini file is written when the first word is INI in any letter case, or when the table
    // cannot be used. Started with INI and a usable table, both are requested; without arguments
    // value(0) is empty and only the table is.
    request.to_ini = program_globals().arguments.value(0).compare(QLatin1String("INI"), Qt::CaseInsensitive) == 0 ||
                     !request.to_database;
    request.ini_file = settings_ini_path();
    request.data_folder = installation_folder();
    QString error;
    TSplash spl;
    spl.Init(QStringLiteral("Trenutek..."));
    const bool saved = save_company_register(form.mtFirme(), request, &spl, &error);
    // The progress window is closed before any message below is shown.
    spl.Done();
    if (!saved) {
        // The edits stay on screen; the user may try again or leave with Esc.
        show_error(error);
        return false;
    }
    // A save that reached only the ini file still counts as saved: the flag is cleared, the user
    // is told which file holds the change, and true is returned, so save_and_leave goes on to
    // close the form.
    form.set_modified(false);
    if (!request.to_database)
        show_error(QStringLiteral("Seznam podjetij ni zapisan v register podjetij (tabela ZAVIZ). ") +
                   form.register_unusable_reason() + QStringLiteral("\r\nSprememba je shranjena samo v datoteki ") +
                   request.ini_file + u'.');
    return true;
}

void open_data_menu(Tform_zeti_v2& form) {
    extract_help_file(program_name());
    pop_menu(form, form.data_menu(), QStringLiteral("data_menu"));
}

void open_misc_menu(Tform_zeti_v2& form) {
    pop_menu(form, form.misc_menu(), QStringLiteral("misc_menu"));
}

void leave_without_saving(Tform_zeti_v2& form) {
    // Nothing is written on this path; changes not yet saved exist only in the working copy.
    if (ask_confirmation(QStringLiteral("Ali prekinem instalacijo podjetij?"))) form.leave();
}

void open_help(Tform_zeti_v2& form) {
    (void)form;
    extract_help_file(program_name());
    // The hook may be unset, in which case a message naming it is shown instead of the help.
    if (form_hooks().show_help_topic) {
        form_hooks().show_help_topic(0);
        return;
    }
    show_info(QStringLiteral("Pomoč (F1): ") + point_unavailable("form_hooks.show_help_topic"));
}

void install_merko_user_fb(Tform_zeti_v2& form) {
    (void)form;
    install_server_user([] {
        // A cancelled question gives no parameters, and then nothing is installed; the driver
        // fields are put back either way.
        if (const auto p = ask_server_user_params(u'F', false)) add_merko_server_user_as_asked(u'F', *p);
    });
}

void install_merko_user_ib(Tform_zeti_v2& form) {
    (void)form;
    install_server_user([] {
        if (const auto p = ask_server_user_params(u'I', false)) add_merko_server_user_as_asked(u'I', *p);
    });
}

void install_public_user(Tform_zeti_v2& form) {
    (void)form;
    install_server_user([] {
        // The same F server as the first install, but asked with true and handed to the public
        // user's own function.
        if (const auto p = ask_server_user_params(u'F', true)) add_public_server_user_as_asked(*p);
    });
}

}  // namespace zeter
