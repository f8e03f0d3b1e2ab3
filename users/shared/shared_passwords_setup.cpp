/*
 * Moves the users of the companies' own databases into one shared user table and rebuilds their
 * rights per company, inside one transaction on the companies connection.
 * setup_shared_passwords_v2 drives it: it asks about users already stored, writes the switch, then
 * has take_company read one company database after another. There merge_user folds rows with the
 * same name into one list entry, while the rights stay one row per source row. The list is then
 * sorted, stored as hashes and printed, with new_user_password replacing passwords that differed
 * or could not be read. The commit comes last, so a cancel or failure before it undoes switch,
 * rights and users together.
 */
#include "users/shared/shared_passwords_setup.h"

#include "admin/company_connections.h"
#include "admin/data_folder.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "core/crypto/password_scramble.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/merko_ini.h"
#include "core/registration/registration_points.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/report_object.h"
#include "users/policy/vp_gesla.h"
#include "users/shared/shared_user_base.h"

#include "core/ui/user_interaction.h"

#include <openssl/rand.h>

#include <QSet>

#include <algorithm>
#include <memory>

namespace zeter {

namespace {

// Lower bound whatever the policy says: a policy length of 4 still gives 6 characters, a length of
// 10 gives 10.
constexpr int kMinGeneratedLength = 6;

QString text_of(db::Query& q, const char* field) { return q.field(QLatin1String(field)).as_string(); }

// One company: its tax number and identifier into ZAVIZ, its rights rows into
// UPORABNIK_PRAVICE, its users into the gathered list. False when its database does not
// open or a statement fails: its users would be left without rights.
bool take_company(int number, const QString& company_name, const QString& conn, std::vector<TRecUporabniki>& users,
                  bool& had_users, QString& error) {
    // Two connections are in play: c reads the company's database, conn names the companies
    // database that takes the writes. conn must be the connection holding the caller's
    // transaction, or a later failure could not undo these rows.
    std::unique_ptr<db::Connection> c;
    connect_company_database(number, c, false, u'M');
    // Disconnects on each return path, also after a failed open. It is declared after c and before
    // the queries, so the queries are destroyed first, then the connection is closed.
    struct Closer {
        std::unique_ptr<db::Connection>& c;
        ~Closer() { disconnect_company_database(c); }
    } closer{c};
    if (!c || !c->connected()) {
        error = company_not_open_text(number, company_name);
        return false;
    }
    const QString cn = c->name();
    // Keeps the text of a failed statement in error; the caller shows it after rolling back.
    auto run = [&](const QString& sql, const SqlParams& params) {
        SqlResult r;
        if (execute_sql_params(sql, params, conn, true, 0, &r)) return true;
        error = r.error;
        return false;
    };
    if (table_exists(QStringLiteral("PARAM"), cn)) {
        // Pairs a key of the company's PARAM with its column in ZAVIZ: the value under
        // DAVCNA_STEVILKA goes to DAVCNA, the one under BAZA_UNIQ_GUID to GUID.
        for (const auto& [opis, column] : {std::pair{"DAVCNA_STEVILKA", "DAVCNA"}, std::pair{"BAZA_UNIQ_GUID", "GUID"}}) {
            std::unique_ptr<db::Query> q;
            // A value that cannot be read is only skipped; the failed update below stops the whole
            // set-up.
            if (!odpri_q_param(QStringLiteral("select VREDNOST from PARAM where OPIS=:OPIS"), q,
                               {QStringLiteral("OPIS"), QLatin1String(opis)}, cn))
                continue;
            const QString value = q->eof() ? QString() : text_of(*q, "VREDNOST").trimmed();
            // An empty value must not overwrite what ZAVIZ already holds.
            if (value.isEmpty()) continue;
            // A column name cannot be a bound parameter, so it is put into the text; it comes only
            // from the fixed pairs above.
            if (!run(QStringLiteral("update ZAVIZ set %1=:V where SIFRA=:SIFRA").arg(QLatin1String(column)),
                     {{QStringLiteral("V"), value}, {QStringLiteral("SIFRA"), number}}))
                return false;
        }
    }
    // A company without its own user table is a success with nothing to take, and its rights rows
    // are not touched.
    if (!table_exists(QStringLiteral("UPORABNIK"), cn)) return true;
    // Set once the table exists, even when it has no rows. The caller uses it to choose between
    // printing the list and discarding it.
    had_users = true;
    if (!run(QStringLiteral("delete from UPORABNIK_PRAVICE where FIRMA=:FIRMA"), {{QStringLiteral("FIRMA"), number}}))
        return false;
    // These columns may be missing, and naming a missing one would fail the whole select. The same
    // three flags guard the reads in the loop, so a column and its read must be added or removed
    // together.
    const bool win = field_exists(QStringLiteral("WIN_USER"), QStringLiteral("UPORABNIK"), cn);
    const bool printouts = field_exists(QStringLiteral("DOVOLJENI_IZPISI"), QStringLiteral("UPORABNIK"), cn);
    const bool sql_code = field_exists(QStringLiteral("SIFRA_SQL_STAVKA"), QStringLiteral("UPORABNIK"), cn);
    QString columns = QStringLiteral("NAZIV, IME_PROGRAMA, GESLO, MENUJI, OPOMBE");
    if (win) columns += QStringLiteral(", WIN_USER");
    if (printouts) columns += QStringLiteral(", DOVOLJENI_IZPISI");
    if (sql_code) columns += QStringLiteral(", SIFRA_SQL_STAVKA");
    std::unique_ptr<db::Query> q;
    if (!odpri_q(QStringLiteral("select ") + columns + QStringLiteral(" from UPORABNIK order by NAZIV"), q, cn)) {
        error = QStringLiteral("Uporabnikov podjetja %1 ni mogoče prebrati.").arg(number);
        return false;
    }
    for (q->first(); !q->eof(); q->next()) {
        const QString name = text_of(*q, "NAZIV").trimmed();
        const QString program = text_of(*q, "IME_PROGRAMA").trimmed();
        const QString win_user = win ? text_of(*q, "WIN_USER").trimmed() : QString();
        QString menus = text_of(*q, "MENUJI").trimmed();
        // Blank menu rights are stored as "+0", so the column is not left empty for the copied
        // row.
        if (menus.isEmpty()) menus = QStringLiteral("+0");
        const QString notes = text_of(*q, "OPOMBE").trimmed();
        const QString allowed = printouts ? text_of(*q, "DOVOLJENI_IZPISI") : QString();
        const qint64 code = sql_code ? q->field(QStringLiteral("SIFRA_SQL_STAVKA")).as_integer() : 0;
        const QString scrambled = text_of(*q, "GESLO");
        // The shape is tested before unscrambling, and the key depends on the row's program. Hence
        // merge_user compares clear texts, not the stored ones. A malformed value goes on as an
        // empty text with known false.
        const bool known = is_well_formed_scramble(scrambled);
        const QString plain = known ? unscramble_with_program_key(scrambled, program_number(program), 20) : QString();
        // One list entry per name, but one rights row per source row: a user with three programs
        // in this company adds 3 to Stevilo and gets three rows in UPORABNIK_PRAVICE.
        merge_user(users, name, win_user, plain, known);
        if (!run(QStringLiteral("insert into UPORABNIK_PRAVICE (FIRMA, NAZIV, IME_PROGRAMA, MENUJI, OPOMBE, "
                                "DOVOLJENI_IZPISI, SIFRA_SQL_STAVKA) values (:FIRMA, :NAZIV, :IME_PROGRAMA, :MENUJI, "
                                ":OPOMBE, :DOVOLJENI_IZPISI, :SIFRA_SQL_STAVKA)"),
                 {{QStringLiteral("FIRMA"), number},
                  {QStringLiteral("NAZIV"), name},
                  {QStringLiteral("IME_PROGRAMA"), program},
                  {QStringLiteral("MENUJI"), menus},
                  {QStringLiteral("OPOMBE"), notes},
                  {QStringLiteral("DOVOLJENI_IZPISI"), allowed},
                  {QStringLiteral("SIFRA_SQL_STAVKA"), code}}))
            return false;
    }
    return true;
}

// Turns version 2 on and version 3 off. It opens no transaction itself: without the caller's, a
// failure at the second name would leave the first one stored.
bool write_switch_on(const QString& conn) {
    for (const auto& [name, value] : {std::pair{"SKUPNA_GESLA_UPORABNIKOV", "1"}, std::pair{"SKUPNA_GESLA_V3", "0"}})
        if (!write_register_param(QLatin1String(name), QLatin1String(value), conn)) return false;
    return true;
}

}  // namespace

// Names are compared exactly, so "Ana" and "ANA" stay two entries. Rows for one name with the
// passwords X1, X1, Y2 end as Stevilo 3, Geslo X1, Geslo2 Y2 and DifGeslo true.
void merge_user(std::vector<TRecUporabniki>& users, const QString& name, const QString& win_user,
                const QString& password, bool password_known) {
    // Supplies the empty element 0 when the caller passes an empty list; the search starts at 1
    // and would otherwise miss the first user.
    if (users.empty()) users.emplace_back();
    for (std::size_t i = 1; i < users.size(); ++i) {
        TRecUporabniki& u = users[i];
        if (u.Naziv != name) continue;
        ++u.Stevilo;
        // An empty login says nothing and is ignored. The first non-empty one becomes WinUser and
        // stays; a different one later goes to WinUser2, where the latest wins.
        if (!win_user.isEmpty() && win_user != u.WinUser) {
            if (u.WinUser.isEmpty()) {
                u.WinUser = win_user;
            } else {
                u.WinUser2 = win_user;
                u.DifWinUser = true;
            }
        }
        // An unknown password sets the flag even if both texts are empty. The flag is not cleared
        // again, so one deviating row is enough for a new password.
        if (!password_known || password != u.Geslo) {
            u.Geslo2 = password;
            u.DifGeslo = true;
        }
        return;
    }
    TRecUporabniki u;
    u.Naziv = name;
    u.WinUser = win_user;
    u.Geslo = password;
    // A single row already needs a new password when its own could not be read.
    u.DifGeslo = !password_known;
    u.Stevilo = 1;
    users.push_back(u);
}

QString random_password(int n) {
    static const char symbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString out;
    while (out.size() < n) {
        unsigned char bytes[32];
        // A failure in a later round also drops the characters gathered so far; callers test for
        // the empty result, not for a short one.
        if (RAND_bytes(bytes, int(sizeof bytes)) != 1) return {};
        for (unsigned char b : bytes) {
            if (b >= 252) continue;  // 252 = 7 * 36: the rest would favour the first symbols
            // Byte 10 gives A, 35 gives Z, and 36 starts again at 0.
            out.append(QLatin1Char(symbols[b % 36]));
            // Stops in mid-buffer once the length is reached; the unused bytes are dropped.
            if (out.size() == n) break;
        }
    }
    return out;
}

QString new_user_password(const QString& user_name, const TRecParamGesla& policy) {
    const int length = std::max(kMinGeneratedLength, int(policy.min_dolzina));
    // The limit ends the search when the policy cannot be met with digits and capital letters; the
    // caller gets an empty text and stops the set-up.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString p = random_password(length);
        if (p.isEmpty()) return {};
        // An empty answer from the check means the password is accepted; otherwise it is the
        // reason for refusing it.
        if (check_new_password(user_name, p, policy).isEmpty()) return p;
    }
    return {};
}

// Judges the shape only and unscrambles nothing: a length of 84 passes, 82 fails because it does
// not divide by 4, and one character outside the codes 64 to 107 fails the text. An empty GESLO
// fails too, so its user gets a new password.
bool is_well_formed_scramble(const QString& scrambled) {
    if (scrambled.size() < 80 || scrambled.size() % 4 != 0) return false;
    for (QChar ch : scrambled)
        if (ch.unicode() < 64 || ch.unicode() > 107) return false;
    return true;
}

bool setup_shared_passwords_v2(Tform_zeti_v2& form) {
    const QString conn = register_connection_name(form);
    db::Connection* firme = db::find_connection(conn);
    if (!firme) return false;
    // Users already in the table (their rights deleted, or left by the other scheme) keep
    // their rows and passwords: only the rights are set up, and users not there yet added.
    QSet<QString> kept;
    {
        // The inner block closes this query before the transaction on the same connection begins.
        std::unique_ptr<db::Query> q;
        if (!odpri_q(QStringLiteral("select NAZIV from UPORABNIK_PODATKI"), q, conn)) return false;
        // Trimmed, because the insert loop looks the names up trimmed.
        for (q->first(); !q->eof(); q->next()) kept.insert(text_of(*q, "NAZIV").trimmed());
    }
    // Asked before the transaction and the progress window exist, so a refusal has nothing to
    // undo.
    if (!kept.isEmpty() &&
        !ask_confirmation(QStringLiteral("Tabela UPORABNIK_PODATKI že vsebuje uporabnike (%1), pravic uporabnikov "
                                         "pa še ni.\r\n\r\nAli želite nastaviti samo pravice uporabnikov iz podjetij?"
                                         "\r\nObstoječi uporabniki in njihova gesla ostanejo nespremenjeni.")
                              .arg(kept.size()),
                          QStringLiteral("Skupna gesla uporabnikov (V2)"), false))
        return false;
    // Obtained before the first write: without a report the new passwords could not be handed
    // over.
    std::unique_ptr<PForm> report = create_report_object();
    if (!report) {
        show_warning(point_unavailable("report_object"));
        return false;
    }
    TRecParamGesla policy;
    load_password_policy(policy, conn);

    TSplash splash;
    splash.Init(QStringLiteral("Trenutek..."), true);
    splash.AllowCancel(QStringLiteral("&Prekinitev"));
    splash.SetText(QStringLiteral("Nastavitev skupne baze uporabnikov..."), true);
    std::unique_ptr<memdata::MemDataset> companies = form.query_companies(1, users::kLastCompany, false);
    // Taken over before the first company database is looked up; an empty DBEXT keeps the
    // extension in use.
    const QString ext = read_ini_value(settings_ini_path(), QStringLiteral("DBEXT"));
    if (!ext.isEmpty()) current_company().dbExt = ext;
    if (!companies || companies->record_count() < 1) {
        splash.Done();
        show_warning(QStringLiteral("Za skupna gesla uporabnikov (V2) mora biti nastavljeno vsaj 1 podjetje!"));
        return false;
    }

    QString no_transaction;
    const bool in_transaction = start_unit_transaction(firme, &no_transaction);
    // The common way out once the progress window is open. It rolls back before showing the
    // message, so the transaction does not stay open while the user reads. The in_transaction test
    // covers the case where the start itself failed.
    auto fail = [&](const QString& text) {
        if (in_transaction) rollback_transaction(firme);
        report->Discard();
        splash.Done();
        show_error(QStringLiteral("Skupna gesla uporabnikov (V2) niso vklopljena; nič ni bilo shranjeno.") +
                   (text.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + text));
        return false;
    };
    if (!in_transaction) return fail(no_transaction);
    if (!write_switch_on(conn)) return fail({});
    // Rights are rebuilt from nothing, also for the kept users; only UPORABNIK_PODATKI keeps its
    // old rows.
    if (!execute_sql_params(QStringLiteral("delete from UPORABNIK_PRAVICE"), {}, conn)) return fail({});

    // Starts with the empty element 0, so that users.begin() + 1 is valid in the sort even when no
    // company yields a user.
    std::vector<TRecUporabniki> users(1);
    bool had_users = false;
    const int total = companies->record_count();
    int done = 0;
    for (companies->first(); !companies->eof(); companies->next()) {
        splash.SetProgress(++done, total);
        // Tested before each company, so one already begun is finished first; the rollback in
        // fail() then undoes it as well.
        if (splash.Cancelled) return fail(QStringLiteral("Nastavitev je bila prekinjena."));
        const int number = int(companies->field(QStringLiteral("SIFRA")).as_integer());
        const QString name = companies->field(QStringLiteral("NAZIV")).as_string().trimmed();
        // A listed company without a database is passed over; one whose database exists but does
        // not open ends the set-up in take_company.
        if (!company_database_exists(number, installation_folder())) continue;
        splash.SetText(QStringLiteral("Prepis uporabnikov v skupno bazo: (%1) ").arg(number) + name +
                           QStringLiteral("..."),
                       true);
        // Lets the window handle a click on the cancel button while the loop runs.
        user_interaction().process_events();
        QString error;
        if (!take_company(number, name, conn, users, had_users, error)) return fail(error);
    }
    // Catches a cancel made during the last company, which the test at the top of the loop no
    // longer sees.
    if (splash.Cancelled) return fail(QStringLiteral("Nastavitev je bila prekinjena."));

    // Leaves element 0 in place. Names that differ only in case compare equal here and keep the
    // order in which they were gathered.
    std::stable_sort(users.begin() + 1, users.end(), [](const TRecUporabniki& a, const TRecUporabniki& b) {
        return QString::localeAwareCompare(a.Naziv.toUpper(), b.Naziv.toUpper()) < 0;
    });

    // The report columns get the addresses of these variables, so they must hold the current
    // user's values before each PrintRecord.
    int zap = 0, zapisov = 0;
    QString user, win_user, changed;
    if (!report->Init(-1, false, QStringLiteral("Nastavitev skupnih gesel uporabnikov"), QString(), 1, 0, 12, false))
        return fail({});
    report->SetOutputPrinter(false, 0);
    report->SetGraphicAndPdf(0);  // the clear passwords go to paper only, whatever the slot copies
    report->AddIntegerColumn(1, QStringLiteral("Zap."), 5, &zap, 0, nullptr, {});
    report->AddTextColumn(1, QStringLiteral("Uporabnik"), 20, &user, 0, nullptr, {});
    report->AddTextColumn(1, QStringLiteral("Win-User"), 20, &win_user, 0, nullptr, {});
    report->AddTextColumn(1, QStringLiteral("Spremenjeno geslo"), 20, &changed, 0, nullptr, {});
    report->AddIntegerColumn(1, QStringLiteral("Zapisov"), 8, &zapisov, 0, nullptr, {});
    for (std::size_t i = 1; i < users.size(); ++i) {
        const TRecUporabniki& u = users[i];
        QString password = u.Geslo;
        // Without this, the previous user's new password would be printed beside the next name.
        changed.clear();
        zap = int(i);
        user = u.Naziv;
        win_user = u.WinUser;
        // The number of source rows merged into this user, over companies and programs.
        zapisov = u.Stevilo;
        // A user already stored is listed without a new password and not inserted again, even if
        // the companies' passwords differ.
        if (kept.contains(u.Naziv.trimmed())) {
            report->PrintRecord();
            continue;
        }
        // Users with one common, readable password keep it; only the others get a new one, and
        // only those show it in the list.
        if (u.DifGeslo) {
            password = new_user_password(u.Naziv, policy);
            if (password.isEmpty()) return fail(QStringLiteral("Novega gesla ni bilo mogoče določiti."));
            changed = password;
        }
        SqlResult r;
        // Only the hash reaches the table. OBV_SPR_GESLA is 1 exactly for the users who were given
        // a new password.
        if (!execute_sql_params(QStringLiteral("insert into UPORABNIK_PODATKI (NAZIV, WIN_USER, GESLO, OBV_SPR_GESLA) "
                                               "values (:NAZIV, :WIN_USER, :GESLO, :OBV)"),
                                {{QStringLiteral("NAZIV"), u.Naziv},
                                 {QStringLiteral("WIN_USER"), u.WinUser},
                                 {QStringLiteral("GESLO"), password_hash(password)},
                                 {QStringLiteral("OBV"), u.DifGeslo ? 1 : 0}},
                                conn, true, 0, &r))
            return fail(r.error);
        report->PrintRecord();
    }
    if (had_users)
        report->EndListing();
    else
        report->Discard();
    splash.Done();
    // The printed list is the new passwords' only copy: without it nothing is stored.
    if (had_users && !report->Finish()) {
        rollback_transaction(firme);
        show_error(QStringLiteral("Skupna gesla uporabnikov (V2) niso vklopljena; nič ni bilo shranjeno.\r\n"
                                  "Seznam novih gesel ni bil izpisan."));
        return false;
    }
    QString error;
    // The list is already out at this point, so after a failed commit the message must declare it
    // void.
    if (!commit_transaction(firme, false, &error)) {
        show_error(QStringLiteral("Skupna gesla uporabnikov (V2) niso vklopljena; nič ni bilo shranjeno.\r\n"
                                  "Izpisani seznam gesel ne velja.\r\n\r\n") +
                   error);
        return false;
    }
    return true;
}

}  // namespace zeter
