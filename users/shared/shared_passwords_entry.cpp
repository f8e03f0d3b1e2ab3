/*
 * Runs the main form's commands for the shared user base: switching it on and off, opening its
 * administration and checking the administrator's login. A command passes through the switch
 * dialog, which returns a code; when that is positive, the register is saved, the site's program
 * codes are collected and the V2 or V3 opener receives them. The lasting switches are parameters
 * read through the register's connection, while the state of the running program sits in
 * current_company() and form.OkUserSkupnaGesla. The openers and the first set-up are exchangeable
 * function objects, and register_shared_passwords ties the commands to the main form.
 */
#include "users/shared/shared_passwords_entry.h"

#include "admin/company_connections.h"
#include "admin/family_codes.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "core/startup/service_passwords.h"
#include "admin/settings_write.h"
#include "admin/shared_password_mode.h"
#include "core/crypto/password_scramble.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/registration/registration_points.h"
#include "core/settings/settings.h"
#include "core/sql/open_helpers.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "paramdialog/ekran/form_ekran.h"
#include "schema/companies/named_parameters.h"
#include "users/admin/vp_skupna_gesla.h"
#include "users/policy/vp_gesla.h"
#include "users/shared/shared_passwords_setup.h"
#include "users/shared/shared_user_base.h"
#include "users/shared/sysdba_password.h"
#include "admin/delete/company_delete.h"
#include "admin/register/register_commands.h"
#include "admin/start_logins.h"

#include <QTableView>

#include <memory>
#include <utility>

namespace zeter {

namespace {

// The static inside the function is created at the first call, so it can be used while other
// static objects are still being initialised. It stays empty until set_v3_administration_opener is
// called.
V3AdministrationOpener& v3_opener() {
    static V3AdministrationOpener opener;
    return opener;
}

// Unlike the V3 opener this one starts with a working default.
V2AdministrationOpener& v2_opener() {
    static V2AdministrationOpener opener = [](const QStringList& codes) { show_user_administration_v2(codes); };
    return opener;
}

V2FirstSetup& v2_setup() {
    static V2FirstSetup setup;
    return setup;
}

// Exists for its side effect: the two points are enrolled during static initialisation. The
// lambdas look at the function objects when they are asked, so a function set later still counts
// as present.
const bool points_enrolled = [] {
    enrol_registration_point("users.v3_administration", [] { return bool(v3_opener()); });
    enrol_registration_point("users.v2_first_setup", [] { return bool(v2_setup()); });
    return true;
}();

QString version_mark(int version) { return QStringLiteral("(V%1)").arg(version); }

// A query that cannot be opened counts as 0, so a missing table looks the same as an empty one.
int count_of(const QString& sql, const QString& connection_name) {
    std::unique_ptr<db::Query> q;
    if (!odpri_q(sql, q, connection_name)) return 0;
    return int(q->field(QStringLiteral("STEVILO")).as_integer());
}

void focus_grid(Tform_zeti_v2& form) {
    if (form.grid()) form.grid()->setFocus();
}

// The label shows the stored switches; the run-time flags stay as the switch set them.
void refresh_label(Tform_zeti_v2& form) {
    TPodatkiPodjetja& cc = current_company();
    const bool v2 = cc.skupna_gesla_uporabnikov, v3 = cc.skupna_gesla_v3;
    form.show_shared_password_mode();
    cc.skupna_gesla_uporabnikov = v2;
    cc.skupna_gesla_v3 = v3;
}

QString verzije_user() {
    return read_setting(QString(), QStringLiteral("VERZIJE_USER"), QString(), false, RegistryRoot::CurrentUser)
        .toString();
}

QString no_rights_text() {
    return QStringLiteral("Shranjevanje podatkov podjetij ni dovoljeno!\r\n\r\nUporabnik ") + current_company().user +
           QStringLiteral(" nima dovolj pravic.");
}

// The register's saving and the programs of the site, under the progress window.
QStringList save_register_and_read_programs(Tform_zeti_v2& form, TSplash& splash) {
    splash.SetText(QStringLiteral("Shranjevanje podjetij..."), true);
    SettingsWrite settings;
    // The register goes to the database only when its table is in order and the connection exists
    // and is open; the pointer is tested before connected() is called on it.
    settings.save_to_database = form.ok_tabela_firme && form.baza_firme() && form.baza_firme()->connected();
    write_ini_settings(form, settings, &splash);
    splash.SetText(QStringLiteral("Branje nameščenih programov..."), true);
    return SiteProgramCodes(form);
}

// The shared connection "BAZA_SKUPNA" to skupna.fdb while an administration is open.
class SharedConnectionScope {
public:
    // Without skupna.fdb no connection is made and the pointer stays null, which the destructor
    // checks. The commands declare this object just before they call the opener, so the connection
    // lasts until the opener returns.
    SharedConnectionScope() {
        if (shared_database_exists(QStringLiteral("skupna.fdb"), false)) connect_shared_database(connection_);
    }
    ~SharedConnectionScope() {
        if (connection_) disconnect_database(connection_);
    }

private:
    std::unique_ptr<db::Connection> connection_;
};

// Whether a typed service password opens the dialog; counts the wrong ones.
enum class ServiceCheck { Accepted, Retry, Closed };

// The counter belongs to the caller and so survives each Retry. An empty entry is sent back
// without being counted, and the entry that brings the count to kMaxWrongServicePasswords closes
// the dialog.
ServiceCheck check_service_password(paramdialog::TForm_ekran& dialog, QString& password, int& wrong) {
    const QString typed = password.trimmed().toUpper();
    if (typed.isEmpty()) {
        dialog.javi_napako(QStringLiteral("Vnesite geslo uporabnika Admin!"), &password);
        return ServiceCheck::Retry;
    }
    if (is_admin_password(typed)) return ServiceCheck::Accepted;
    if (++wrong >= kMaxWrongServicePasswords) {
        show_warning(admin_password_refusal());
        return ServiceCheck::Closed;
    }
    dialog.javi_napako(admin_password_refusal(), &password);
    return ServiceCheck::Retry;
}

// What confirming the V3 dialog does: it opens the administration; the stored switch is
// changed there, not here.
void add_v3_opening_notice(paramdialog::TForm_ekran& d, bool stored_on) {
    d.dodaj_text(QStringLiteral("Administracija uporabnikov in gesel (V3)"), 0, 0, false, true);
    d.dodaj_text(QString());
    d.dodaj_text(stored_on ? QStringLiteral("Skupna gesla (V3) so vklopljena.")
                           : QStringLiteral("Skupna gesla (V3) so izklopljena."));
    if (!stored_on)
        d.dodaj_text(QString::fromUtf8("Vklopite jih v administraciji z gumbom \"Skupna gesla so izklopljena (Vklop)\"."));
    d.dodaj_text(QString());
    d.dodaj_text(QString::fromUtf8("S potrditvijo (F9) se odpre administracija uporabnikov in gesel."));
}

// Returns 0 when there is no administration to open, 1 when it is to be opened and 2 when V2 was
// off before and is now wanted. first_setup becomes true only if, in that last case, no users are
// stored yet either.
int switch_shared_passwords(Tform_zeti_v2& form, int version, bool service_mode, bool* first_setup) {
    if (first_setup) *first_setup = false;
    const QString conn = register_connection_name(form);
    const bool v3_on = register_switch_on(QStringLiteral("SKUPNA_GESLA_V3"), conn);
    // V3 takes precedence: if both switches are stored as on, V2 is treated as off.
    const bool v2 = register_switch_on(QStringLiteral("SKUPNA_GESLA_UPORABNIKOV"), conn) && !v3_on;
    const bool v3 = v3_on;
    const QString mark = version_mark(version);
    // V2 being on is only pointed out when V3 is requested, and the dialog still follows. The
    // opposite case below, V3 on and V2 requested, ends here with 0.
    if (v2 && version != 2)
        show_warning(QStringLiteral("Nastavljate Skupna gesla ") + mark +
                     QStringLiteral(", še vedno pa so vklopljena Skupna gesla (V2)!"));
    if (v3 && version != 3) {
        show_warning(QStringLiteral("Za vklop Skupna gesla ") + mark +
                     QStringLiteral(" je potrebno prej izklopiti Skupna gesla (V3)!"));
        return 0;
    }
    // Version 3 counts as on whatever is stored, because its dialog only opens the administration.
    // A first switch-on can therefore happen only with version 2.
    const bool on = v2 || v3 || version == 3;
    const bool first = !on;
    // The counts are queried only for a first switch-on. One user in either version is enough to
    // make the set-up unnecessary.
    const bool no_users = first && SharedUsersCountV2(conn) < 1 && SharedUsersCountV3(conn) < 1;

    // The checkbox of the V2 dialog writes into this variable. It starts with the present state,
    // so confirming without a change keeps an active base on.
    bool check = on;
    QString password;
    int wrong = 0;
    {
        paramdialog::TForm_ekran dialog(&form, on ? QStringLiteral("Skupna baza uporabnikov ") + mark
                                                  : QStringLiteral("Vklop skupne baze uporabnikov ") + mark);
        if (!on) AddSwitchOnNotice(dialog, conn);
        if (version == 3) add_v3_opening_notice(dialog, v3_on);
        if (version == 2) {
            dialog.dodaj_text(QString());
            dialog.add_checkbox(QStringLiteral("Skupna baza uporabnikov in gesel"), check, on);
        }
        dialog.dodaj_text(QString());
        if (service_mode) {
            dialog.add_password(QStringLiteral("Geslo uporabnika Admin"), password, QString(), 20);
            dialog.dodaj_text(QString());
        }
        for (;;) {
            // Cancelling returns before any switch is written.
            if (dialog.ShowModal() == paramdialog::kPrekini) return 0;
            if (service_mode) {
                const ServiceCheck c = check_service_password(dialog, password, wrong);
                if (c == ServiceCheck::Closed) return 0;
                if (c == ServiceCheck::Retry) continue;
            }
            if (version != 2) check = true;
            form.OkUserSkupnaGesla = check;
            // Leaves at once when the base is to be on, or when it was off and stays off.
            // Switching off an active base needs two confirmations; a refusal of either shows the
            // dialog again, and refusing the first skips the second.
            if (check || !on) break;
            if (ConfirmSharedPasswordsOff(1, version) && ConfirmSharedPasswordsOff(2, version)) break;
        }
    }
    TPodatkiPodjetja& cc = current_company();
    if (version == 2) {
        // Without a first_setup pointer, as in SwitchSharedPasswords, this branch is passed over
        // and the switch is written directly.
        if (check && first && no_users && first_setup) {
            // The set-up writes the switch together with the users it gathers.
            *first_setup = true;
            return 2;
        }
        write_db_param(QStringLiteral("SKUPNA_GESLA_UPORABNIKOV"), check ? QStringLiteral("1") : QStringLiteral("0"),
                       conn);
        // The V3 switch is written too, so that the table does not hold both as on; V3 would win
        // at the next reading.
        write_db_param(QStringLiteral("SKUPNA_GESLA_V3"), QStringLiteral("0"), conn);
        // The switch-off says it was done once the register holds it (a failed write has its box).
        if (on && !check && !register_switch_on(QStringLiteral("SKUPNA_GESLA_UPORABNIKOV"), conn))
            show_info(QString::fromUtf8("Skupna baza uporabnikov (V2) je izklopljena.\r\nZa dostop do programov spet "
                                        "veljajo uporabniška gesla posameznih podatkovnih baz."));
    }
    // At most one of the two flags can be true, since version has a single value. Switching off
    // clears both.
    cc.skupna_gesla_v3 = check && version == 3;
    cc.skupna_gesla_uporabnikov = check && version == 2;
    if (!check) return 0;
    // V3 gives 1. V2 that was already on gives 1, and V2 switched on just now gives 2. The callers
    // go on to the administration for either value.
    return version == 3 ? 1 : 1 + (first ? 1 : 0);
}

// The group administrator's login dialog; on success current_company holds the user.
bool admin_login_dialog(const QString& caption, const QString& intro, QString& user, const QString& connection_name);

}  // namespace

// Returns the opener that was set before, so a caller can put it back later.
V3AdministrationOpener set_v3_administration_opener(V3AdministrationOpener opener) {
    return std::exchange(v3_opener(), std::move(opener));
}

V2AdministrationOpener set_v2_administration_opener(V2AdministrationOpener opener) {
    return std::exchange(v2_opener(), std::move(opener));
}

V2FirstSetup set_v2_first_setup(V2FirstSetup setup) { return std::exchange(v2_setup(), std::move(setup)); }

// Fails at once when neither V2 nor V3 is on. Without the dialog it only sets the account from the
// VERZIJE_USER setting as the current user and reports success; with it the result is that of
// admin_login_dialog.
bool SharedPasswordsAdminLogin(bool dialog, const QString& connection_name, const QString& caption) {
    const SharedPasswordMode mode = read_shared_password_mode(connection_name);
    if (!mode.v2 && !mode.v3) return false;
    TPodatkiPodjetja& cc = current_company();
    cc.user_id = 0;
    cc.user = verzije_user();
    if (!dialog) return true;
    QString user;
    // The dialog puts the typed name into current_company, which is why the account is set again
    // below, after success and failure alike.
    const bool ok = admin_login_dialog(
        caption.trimmed().isEmpty() ? QStringLiteral("Skupna baza uporabnikov in gesel") : caption, QString(), user,
        connection_name);
    // The administrator's login only lets the action through: the maker's account stays the user.
    cc.user_id = 0;
    cc.user = verzije_user();
    return ok;
}

// Passes no first_setup pointer, so a V2 base without users is switched on here without the set-up
// being requested.
int SwitchSharedPasswords(Tform_zeti_v2& form, int version, bool service_mode) {
    return switch_shared_passwords(form, version, service_mode, nullptr);
}

// Step 1 asks the short question; the other step names the version and explains the consequences
// before repeating it. The switch dialog needs a yes to both.
bool ConfirmSharedPasswordsOff(int step, int version) {
    const QString question = QStringLiteral("Ali zares želite narediti IZKLOP skupne baze uporabnikov?");
    const QString caption = QStringLiteral("IZKLOP skupne baze uporabnikov");
    if (step == 1) return ask_confirmation(question, caption, false);
    return ask_confirmation(QStringLiteral("Nastavili ste IZKLOP skupne baze uporabnikov ") + version_mark(version) +
                                QStringLiteral(".\r\n\r\nV primeru izklopa skupne baze uporabnikov bodo za dostop do "
                                               "programov\r\nzopet nazaj aktivirana stara uprabniška gesla po "
                                               "podatkovnih bazah.\r\n\r\n") +
                                question,
                            caption, false);
}

// A base counts as filled only when both tables have rows, hence the smaller number: 5 users with
// data but 0 with rights give 0.
int SharedUsersCountV2(const QString& connection_name) {
    return std::min(count_of(QStringLiteral("select count(NAZIV) as STEVILO from UPORABNIK_PODATKI"), connection_name),
                    count_of(QStringLiteral("select count(NAZIV) as STEVILO from UPORABNIK_PRAVICE"), connection_name));
}

// Shares the user data table with V2 and differs in the rights table, so the two counts can differ
// for the same users.
int SharedUsersCountV3(const QString& connection_name) {
    return std::min(
        count_of(QStringLiteral("select count(NAZIV) as STEVILO from UPORABNIK_PODATKI"), connection_name),
        count_of(QStringLiteral("select count(NAZIV) as STEVILO from UPORABNIK_PRAVICE_V3"), connection_name));
}

void AddSwitchOnNotice(paramdialog::TForm_ekran& d, const QString& connection_name) {
    // The notice describes the gathering of users, so it is left out as soon as either version has
    // some.
    if (SharedUsersCountV2(connection_name) > 0 || SharedUsersCountV3(connection_name) > 0) return;
    for (const char* line : {"Vklop skupne baze uporabnikov preverja uporabnike vseh podjetij.",
                             "Preverjanje uporabnikov podjetij lahko traja tudi nekaj minut.", "",
                             "Po končanem preverjanju uporabnikov bo program izpisal seznam",
                             "vseh uporabnikov. Ker ima uporabnik sedaj lahko samo eno geslo",
                             "bo program določenim uporabnikom dodelil novo spremenjeno geslo.", "",
                             "Po končani pripravi se bo izpisal seznam vseh uporabnikov.",
                             "Po izpisu seznama se bo tudi odprlo okno za pošiljanje seznama po e-pošti.", "", "-", "",
                             "Zaradi SPREMENJENIH gesel OBVEZNO IZPIŠITE seznam uporabnikov.", "", "-", ""})
        d.dodaj_text(QString::fromUtf8(line));
}

// Needs at least one company, then runs the switch dialog, the first set-up if it was requested
// and finally the administration. The grid gets the focus back at each way out.
void SkupnaGeslaUporabnikovV2(Tform_zeti_v2& form, bool service_mode) {
    if (form.mtFirme().record_count() < 1) {
        show_warning(QStringLiteral("Za skupna gesla uporabnikov (V2) mora biti nastavljeno vsaj 1 podjetje!"));
        focus_grid(form);
        return;
    }
    bool first_setup = false;
    int r = switch_shared_passwords(form, 2, service_mode, &first_setup);
    if (r == 2 && first_setup) {
        // A set-up that is not registered counts as not stored, and the warning tells the reason.
        const bool stored = v2_setup() ? v2_setup()(form) : false;
        if (!v2_setup()) show_warning(point_unavailable("users.v2_first_setup"));
        TPodatkiPodjetja& cc = current_company();
        // switch_shared_passwords returned before setting these flags in this case, so they are
        // set here from the result of the set-up.
        cc.skupna_gesla_uporabnikov = stored;
        cc.skupna_gesla_v3 = false;
        if (!stored) {
            // The dialog had already set this to true. After a failed set-up it is taken back, and
            // r = 0 keeps the administration closed.
            form.OkUserSkupnaGesla = false;
            r = 0;
        }
    }
    refresh_label(form);
    if (r > 0) {
        QStringList codes;
        {
            // The inner block ends the progress window before the administration opens; V2 does
            // not hand it on.
            TSplash splash;
            splash.Init(QStringLiteral("Trenutek ..."));
            codes = save_register_and_read_programs(form, splash);
            splash.Done();
        }
        SharedConnectionScope shared;
        if (v2_opener()) v2_opener()(codes);
    }
    focus_grid(form);
}

// Here the progress window stays open and is passed to the opener, so the loading there can go on
// showing its progress. Done() follows once the opener has returned.
void SkupnaGeslaUporabnikovV3(Tform_zeti_v2& form, bool service_mode) {
    const int r = SwitchSharedPasswords(form, 3, service_mode);
    refresh_label(form);
    if (r > 0) {
        TSplash splash;
        splash.Init(QStringLiteral("Trenutek ..."));
        const QStringList codes = save_register_and_read_programs(form, splash);
        SharedConnectionScope shared;
        if (v3_opener())
            v3_opener()(codes, &splash);
        else
            show_warning(point_unavailable("users.v3_administration"));
        splash.Done();
    }
    focus_grid(form);
}

QStringList SiteProgramCodes(Tform_zeti_v2& form) {
    // Element 0 is an empty filler, so the codes start at 1 as the administration expects.
    QStringList codes{QString()};
    const SitePrograms& programs = form.programs();
    for (int n = 1; n <= kMaxSitePrograms; ++n) {
        // Gaps are closed: with only programs 2 and 5 present the list is empty text, code of 2,
        // code of 5. A position in the list is therefore not the program's number.
        if (!programs.present[std::size_t(n)]) continue;
        const QString code = program_family_code(n);
        if (!code.isEmpty()) codes << code;
    }
    return codes;
}

// Looks at the flags of the running program, not at the stored switches.
void pudpsNastavitveSkupnaGeslaClick(Tform_zeti_v2& form) {
    const TPodatkiPodjetja& cc = current_company();
    if (!cc.skupna_gesla_uporabnikov && !cc.skupna_gesla_v3) {
        show_info(QStringLiteral("Za nastavitev parametrov za Skupna gesla\r\n\r\nmorajo Skupna gesla uporabnikov "
                                 "biti vklopljena!"));
        return;
    }
    // A successful login is kept in the form, so the next call does not ask again. The switch
    // dialog sets the same flag.
    if (!form.OkUserSkupnaGesla) form.OkUserSkupnaGesla = SharedPasswordsAdminLogin(true, register_connection_name(form));
    if (!form.OkUserSkupnaGesla) {
        show_info(no_rights_text());
        return;
    }
    edit_password_policy(register_connection_name(form));
}

// Follows the first stored switch that is on, in the order V3, V2, older shared base. This is the
// same precedence of V3 over V2 as in switch_shared_passwords.
void shared_user_base_menu(Tform_zeti_v2& form) {
    const QString conn = register_connection_name(form);
    if (register_switch_on(QStringLiteral("SKUPNA_GESLA_V3"), conn)) {
        SkupnaGeslaUporabnikovV3(form, false);
    } else if (register_switch_on(QStringLiteral("SKUPNA_GESLA_UPORABNIKOV"), conn)) {
        SkupnaGeslaUporabnikovV2(form, false);
    } else if (register_switch_on(QStringLiteral("SKUPNA_BAZA_UPORABNIKOV"), conn)) {
        SharedUserBaseOnOff(form);
    } else {
        show_info(QStringLiteral("Skupna baza uporabnikov ni vklopljena.\r\n\r\nSkupna gesla vklopite z gumbom "
                                 "\"Skupna Gesla\" (V2) ali \"Skup. gesla V3\"."));
    }
}

namespace {

// Whether the password of the user opens his user entry in one of the companies he has
// rows for in the register (old per-company scheme, passwords scrambled per program).
bool password_in_companies(const QString& name, const QString& password, const QString& conn) {
    // Expects name and password trimmed and in upper case, as admin_login_dialog passes them; the
    // unscrambled password is brought to the same form before the comparison.
    TSplash splash;
    splash.Init(QStringLiteral("Trenutek..."), true);
    splash.AllowCancel(QStringLiteral("&Prekinitev"));
    splash.SetText(QStringLiteral("Preverjanje pravic uporabnika..."), true);
    std::unique_ptr<db::Query> bounds;
    if (!odpri_q(QStringLiteral("select min(SIFRA) as SIFRA1, max(SIFRA) as SIFRA2 from ZAVIZ"), bounds, conn))
        return false;
    const qint64 lowest = bounds->field(QStringLiteral("SIFRA1")).as_integer();
    const qint64 highest = bounds->field(QStringLiteral("SIFRA2")).as_integer();
    // Without a company number above 0 there is no company to search.
    if (highest <= 0) return false;
    std::unique_ptr<db::Query> q;
    // The register first narrows the search to companies that have rows for this user, so the
    // other company databases need not be opened.
    if (!odpri_q_param(QStringLiteral("select FIRMA from UPORABNIK where FIRMA>=:F1 and FIRMA<=:F2 and "
                                      "upper(NAZIV)=:NAZIV and FIRMA in (select SIFRA from ZAVIZ) "
                                      "group by FIRMA order by FIRMA"),
                       q, {QStringLiteral("F1"), QString::number(lowest), QStringLiteral("F2"),
                           QString::number(highest), QStringLiteral("NAZIV"), name},
                       conn))
        return false;
    const int total = q->record_count();
    int done = 0;
    for (q->first(); !q->eof(); q->next()) {
        splash.SetProgress(++done, total);
        // Cancelling gives the same result as a password that was not found, and
        // admin_login_dialog then shows its wrong-password text.
        if (splash.Cancelled) return false;
        const int company = int(q->field(QStringLiteral("FIRMA")).as_integer());
        if (!company_database_exists(company, installation_folder())) continue;
        std::unique_ptr<db::Connection> c;
        connect_company_database(company, c, false, u'M');
        bool found = false;
        // A company that cannot be connected or lacks the table is passed over, and the search
        // goes on with the next one.
        if (c && c->connected() && table_exists(QStringLiteral("UPORABNIK"), c->name())) {
            std::unique_ptr<db::Query> users;
            if (odpri_q_param(QStringLiteral("select NAZIV, IME_PROGRAMA, GESLO from UPORABNIK where NAZIV=:NAZIV"),
                              users, {QStringLiteral("NAZIV"), name}, c->name())) {
                for (users->first(); !users->eof() && !found; users->next()) {
                    const QString program = users->field(QStringLiteral("IME_PROGRAMA")).as_string();
                    // The key depends on the program of the row, so the stored text has to be
                    // unscrambled row by row and cannot be compared within the query.
                    const QString plain = unscramble_with_program_key(users->field(QStringLiteral("GESLO")).as_string(),
                                                                      program_number(program), 20);
                    // The result must not be empty before it is compared, so a row without a
                    // password cannot match.
                    found = !plain.isEmpty() && plain.trimmed().toUpper() == password;
                }
            }
        }
        // Disconnects before the result is looked at, so a hit leaves no company database open
        // either.
        disconnect_company_database(c);
        if (found) return true;
    }
    return false;
}

// Rows with FIRMA=0 name the group administrators. The name must arrive trimmed and in upper case,
// because only the stored side is converted here; a failed query means no.
bool is_group_admin(const QString& name, const QString& conn) {
    std::unique_ptr<db::Query> q;
    if (!odpri_q(QStringLiteral("select * from UPORABNIK where FIRMA=0 order by AUTO_ID"), q, conn)) return false;
    for (q->first(); !q->eof(); q->next())
        if (q->field(QStringLiteral("NAZIV")).as_string().trimmed().toUpper() == name) return true;
    return false;
}

// Missing input brings the dialog back, but a complete entry is judged once: a wrong name or
// password shows a warning and ends with false.
bool admin_login_dialog(const QString& caption, const QString& intro, QString& user, const QString& connection_name) {
    QString name, password;
    paramdialog::TForm_ekran dialog(nullptr, caption);
    if (!intro.isEmpty()) dialog.dodaj_text(intro);
    dialog.dodaj_text(QString());
    dialog.add_edit(QStringLiteral("Uporabniško ime"), name, user, 20);
    dialog.add_password(QStringLiteral("Geslo uporabnika"), password, QString(), 20);
    TPodatkiPodjetja& cc = current_company();
    for (;;) {
        if (dialog.ShowModal() == paramdialog::kPrekini) return false;
        const QString n = name.trimmed().toUpper();
        const QString p = password.trimmed().toUpper();
        if (n.isEmpty()) {
            dialog.javi_napako(QStringLiteral("Vnesi uporabniško ime!"), &name);
            continue;
        }
        if (p.isEmpty()) {
            dialog.javi_napako(QStringLiteral("Vnesi geslo uporabnika!"), &password);
            continue;
        }
        // The typed name is put into current_company and user before it is checked, so both still
        // hold it after a false result.
        cc.user_id = 0;
        cc.user = n;
        user = n;
        if (is_maker_service_password(p)) {
            // This login is marked with -1, where the others have 0, and the typed name is
            // replaced by that of the maker's account.
            cc.user_id = -1;
            cc.user = maker_group_admin_name();
            user = cc.user;
            return true;
        }
        // This check needs one query on the register, so it comes before the search that opens the
        // company databases one after another.
        if (!is_group_admin(n, connection_name)) {
            show_warning(QStringLiteral("Uporabnik ni skupinski Admin-Uporabnik."));
            return false;
        }
        if (password_in_companies(n, p, connection_name)) return true;
        show_warning(QStringLiteral("Napačno geslo za skupinskega Admin-Uporabnika."));
        return false;
    }
}

}  // namespace

// Leaves the user that logged in as the current one, unlike SharedPasswordsAdminLogin, which sets
// the account back.
bool group_admin_login(QString& user, const QString& connection_name) {
    return admin_login_dialog(QStringLiteral("Skupinski Admin-Uporabnik"),
                              QStringLiteral("Nastavitev skupinskega uporabnika za instalacijo novih podjetij."), user,
                              connection_name);
}

// Until this has run, the main form's operations do not lead here and the V2 first set-up is
// empty. The commands ending in _setup differ from the plain ones only in service_mode, which
// makes the dialog ask for the service password.
void register_shared_passwords() {
    MainFormOperations& ops = main_form_operations();
    ops.shared_passwords_v2 = [](Tform_zeti_v2& form) { SkupnaGeslaUporabnikovV2(form, false); };
    ops.shared_passwords_v2_setup = [](Tform_zeti_v2& form) { SkupnaGeslaUporabnikovV2(form, true); };
    ops.shared_passwords_v3 = [](Tform_zeti_v2& form) { SkupnaGeslaUporabnikovV3(form, false); };
    ops.shared_passwords_v3_setup = [](Tform_zeti_v2& form) { SkupnaGeslaUporabnikovV3(form, true); };
    ops.shared_password_settings = [](Tform_zeti_v2& form) { pudpsNastavitveSkupnaGeslaClick(form); };
    ops.shared_user_base = [](Tform_zeti_v2& form) { shared_user_base_menu(form); };
    ops.change_sysdba = [](Tform_zeti_v2& form) { SpremembaSysdbaGesla1Click(&form); };
    // The start-up takes the path without a dialog, while the login set below shows one with the
    // action as its caption and an empty connection name.
    start_logins().shared_passwords_admin = [] { return SharedPasswordsAdminLogin(false); };
    start_logins().group_admin = [](QString& user) { return group_admin_login(user); };
    set_shared_password_login([](const QString& action) { return SharedPasswordsAdminLogin(true, {}, action); });
    set_v2_first_setup([](Tform_zeti_v2& form) { return setup_shared_passwords_v2(form); });
}

}  // namespace zeter
