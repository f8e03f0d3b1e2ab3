/*
 * Asks the user what a batch run should do and returns it as BatchChoices. ask_batch_choices
 * resets the choices and passes them to one of four dialogs: one company, a range with the SYSDBA
 * login, a range of all companies, or a single register database. Each dialog binds its fields to
 * members of the choices or to locals, shows the form, and reads them once ShowModal returns. The
 * range and register dialogs show the same form again until the entries pass their checks, then
 * bring the values into the form the run gets. False means cancelled or refused, and the choices
 * are then not to be used.
 */
#include "backup/batch/batch_dialog.h"

#include "backup/batch/cycle_names.h"
#include "backup/batch/database_users.h"
#include "admin/database_version_lines.h"
#include "admin/firebird_versions.h"
#include "core/lookups/past_year_search.h"
#include "core/server/server_info.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/state/past_years.h"
#include "core/ui/messages.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QFileInfo>

namespace zeter {

namespace {

// The kinds matter only to the two modes for a single database, where F selects ZAVIZ and anything
// else SKUPNA. The switch has no default, so a mode without a case here gets an empty caption.
QString caption_of(BatchMode mode, const QString& kinds) {
    const QString word = kinds.contains(u'F') ? QStringLiteral("ZAVIZ") : QStringLiteral("SKUPNA");
    switch (mode) {
    case BatchMode::ReindexCompany: return QStringLiteral("Reindex podatkovne baze podjetja");
    case BatchMode::RenameByRestore: return QStringLiteral("Preimenovanje baze v končnico FDB (Arhiv/Restore)");
    case BatchMode::ArchiveRestoreSysdba: return QStringLiteral("Arhiv/Restore podatkov za iKavo");
    case BatchMode::ReindexAll: return QStringLiteral("Reindeks podatkov vseh podjetij (Arhiv/Restore)");
    case BatchMode::ArchiveOldServer: return QStringLiteral("Arhiviranje vseh podjetij (stara ver. Firebird)");
    case BatchMode::RestoreNewServer: return QStringLiteral("Restavriranje vseh podjetij (nova ver. Firebird)");
    case BatchMode::ArchiveRestoreNewServer: return QStringLiteral("Arhiv-Restore vseh podjetij (nova ver. Firebird)");
    case BatchMode::ArchiveAlone: return QStringLiteral("Arhiviranje podatkovne baze ") + word;
    case BatchMode::RestoreAlone: return QStringLiteral("Restavriranje podatkovne baze ") + word;
    case BatchMode::RestoreFb50: return QStringLiteral("Restavriranje vseh podjetij (Firebird-5.0)");
    }
    return {};
}

QString clear_log_caption(BatchMode mode) {
    return QStringLiteral("Pobriši vsebino datoteke ") + batch_log_name(mode);
}

const QString kZipCaption = QStringLiteral("Arhiv shrani v ZIP (Ime-Zap-Datum-Ura)");

void zip_explanation(paramdialog::TForm_ekran& d) {
    d.dodaj_text(QStringLiteral("(Arhivi podatkovnih baz se bodo shranili v ZIP datoteke"));
    d.dodaj_text(QStringLiteral("z unikatnim imenom Arh-Ime-Zap-Datum-Ura-VerFb.zip.)"));
}

// The on-disk structure line of one database of the company ("12.0 (Firebird-3.0)"), and
// the information read; empty when it cannot be read.
QString structure_of(const CycleNames& names, TPodatkiIBInfo* read = nullptr) {
    // Filled locally and copied to the caller only on success, so after a failed read the caller's
    // record is as it was and the empty text is the sign to go by.
    TPodatkiIBInfo info;
    if (read_server_info(info, nullptr, names.database_folder + names.database_name, false) < 0) return {};
    if (read) *read = info;
    return server_version_text(info, true, true);
}

// Unlike the range dialogs, this one examines the company's databases before it asks: it refuses
// when neither the data nor the attachments database opens, or when others are or may be
// connected. What it finds then decides which boxes appear and which are ticked. The form is shown
// once, as no entry in it needs checking.
bool one_company(const BatchDialogContext& ctx, BatchChoices& c) {
    const int n = ctx.company;
    const QString heading = QStringLiteral("Reindeks podjetja: (%1) ").arg(n) + ctx.company_name;
    current_company().exe_dir = ctx.installation_folder;
    // The list of past years is shared by the whole program; it is emptied before the search so
    // that no year of a previously handled company can be offered for this one.
    past_year_databases().clear();
    find_past_year_databases(n);

    const CycleNames data = cycle_names({u'V', n, 0}, ctx.installation_folder);
    const CycleNames attachments = cycle_names({u'P', n, 0}, ctx.installation_folder);
    const CycleNames documents = cycle_names({u'D', n, 0}, ctx.installation_folder);
    const bool data_ok = database_opens(n, data.database_name, {});
    const bool attachments_ok = database_opens(n, attachments.database_name, {});
    // One of the two is enough to go on; the box of the one that did not open just starts
    // unticked. The documents database has no say in this.
    if (!data_ok && !attachments_ok) {
        show_warning(heading + QStringLiteral("\r\nReindex podatkovne baze ni možno, ker je podatkovna baza za to "
                                              "podjetje\r\nv novejši verziji FB ali pa še ne obstaja (neuspel "
                                              "priklop na bazo)!"));
        return false;
    }
    const DatabaseUsers users = database_users(n, data.database_name, {});
    // Only a definite None goes on. A check that failed refuses the reindex just as found users
    // do, since it cannot show that the database is free.
    if (users.result != UsersCheck::None) {
        QString text = heading + QStringLiteral("\r\n");
        if (users.result == UsersCheck::Unknown)
            text += QStringLiteral("Reindex podatkovne baze ni možno, ker ne morem preveriti, ali je v bazi še kdo: ") +
                    users.error;
        else
            text += QStringLiteral("Reindex podatkovne baze ni možno, ker je poleg vas v isti podatkovni bazi še %1 "
                                   "uporabnikov!")
                        .arg(users.count);
        for (const QString& l : users.lines) text += QStringLiteral("\r\n") + l;
        show_warning(text);
        return false;
    }
    // Existence and opening are kept apart: a missing file gets no box at all, while one that
    // exists but does not open gets a box that starts unticked.
    const bool documents_exist = QFileInfo::exists(documents.database_folder + documents.database_name);
    const bool documents_ok = documents_exist && database_opens(n, documents.database_name, {});
    TPodatkiIBInfo data_info;
    const QString data_structure = data_ok ? structure_of(data, &data_info) : QString();
    const QString attachments_structure = attachments_ok ? structure_of(attachments) : QString();
    const QString documents_structure = documents_ok ? structure_of(documents) : QString();
    // The text is tested first because data_info holds nothing read when the database did not open
    // or its information could not be read.
    const bool old_structure = !data_structure.isEmpty() && fix_charset_by_default(data_info);

    paramdialog::TForm_ekran d(nullptr, caption_of(BatchMode::ReindexCompany, {}));
    add_database_version_lines(d, ctx.server_code, data_structure, attachments_structure, documents_structure, true,
                               ctx.companies_database);
    d.dodaj_text(heading);
    if (ctx.server_code > 24)
        d.add_checkbox(QStringLiteral("Popravi kodno tabelo (FixFssCharSet)"), c.fix_charset, old_structure);
    d.add_checkbox(QStringLiteral("Reindeks baze MERKO"), c.data, data_ok);
    d.add_checkbox(QStringLiteral("Reindeks baze PRILOGE"), c.attachments, attachments_ok);
    if (documents_exist) d.add_checkbox(QStringLiteral("Reindeks baze DOKUMENTI"), c.documents, documents_ok);
    // Entry 0 gets no box with a year; the current-year box stands in its place. Entries 2024,
    // 2023 and 2022 give the current-year box and boxes for 2023 and 2022. With fewer than two
    // entries there is nothing to choose between, so year_boxes is false and no year box appears.
    const std::vector<TPastYearDatabase> years = past_year_databases();
    // The form writes into these elements, so they need fixed addresses until ShowModal has
    // returned. The loops stop at 64, which leaves room for 63 past years; older entries beyond
    // that are not offered.
    bool year_values[64] = {};
    c.year_boxes = years.size() >= 2;
    if (c.year_boxes) {
        d.add_checkbox(QStringLiteral("Reindeks baz tekočega leta"), c.current_year, true);
        for (size_t i = 1; i < years.size() && i < 64; ++i)
            d.add_checkbox(QStringLiteral("Reindeks baz za leto %1").arg(years[i].Leto), year_values[i], false);
    }
    d.add_checkbox(QStringLiteral("Reindeks tudi baza ZAVIZ"), c.companies_db, false);
    d.add_checkbox(QStringLiteral("Reindeks tudi baza SKUPNA"), c.shared_db, false);
    d.add_checkbox(kZipCaption, c.zip, true);
    zip_explanation(d);
    d.add_checkbox(QStringLiteral("Obvestilo o napakah javi tudi na zaslon"), c.errors_on_screen, true);
    d.add_checkbox(clear_log_caption(BatchMode::ReindexCompany), c.clear_log, false);
    if (d.ShowModal() == paramdialog::kPrekini) return false;
    c.chosen_years.clear();
    // Must run over the same indexes as the loop that made the boxes, so that each tick is matched
    // with its own year.
    for (size_t i = 1; i < years.size() && i < 64; ++i)
        if (year_values[i]) c.chosen_years.push_back(years[i].Leto);
    // The run works on a range, so one company is a range of one: company 12 gives 12 to 12.
    c.from = c.to = n;
    return true;
}

// Both ends of the range start at the selected company, so confirming without a change handles
// that company alone. Here the end has to be a real number: a zero, which all_companies takes as
// open, is refused.
bool sysdba_range(const BatchDialogContext& ctx, BatchChoices& c) {
    paramdialog::TForm_ekran d(nullptr, caption_of(BatchMode::ArchiveRestoreSysdba, {}));
    add_database_version_lines(d, ctx.server_code, QString(), QString(), QString(), true, ctx.companies_database);
    d.dodaj_text(QStringLiteral("Pri Arhiv/Restore podatkov podjetij za iKavo se baze arhivirajo"));
    d.dodaj_text(QStringLiteral("z uporabnikom SysDba in restavrirajo z uporabnikom Merko."));
    d.dodaj_text(QStringLiteral("-"));
    d.add_integer(QStringLiteral("Od številke podjetja"), c.from, ctx.company);
    d.add_integer(QStringLiteral("Do številke podjetja"), c.to, ctx.company);
    d.add_password(QStringLiteral("Geslo uporabnika SYSDBA"), c.sysdba_password,
                   database_login(TUporabnik::Sysdba).password, 20);
    if (ctx.server_code > 24) d.add_checkbox(QStringLiteral("Popravi kodno tabelo (FixFssCharSet)"), c.fix_charset, false);
    d.add_checkbox(QStringLiteral("Reindeks baze MERKO"), c.data, true);
    d.add_checkbox(QStringLiteral("Reindeks baze PRILOGE"), c.attachments, false);
    d.add_checkbox(QStringLiteral("Reindeks baz preteklega leta"), c.past_years, false);
    d.add_integer(QStringLiteral("Preteklo leto za reindeks baz"), c.past_year, 0);
    d.dodaj_text(QStringLiteral("(Pri reindeksu podatkovnih baz preteklega leta se bodo"));
    d.dodaj_text(QStringLiteral("reindeksirale samo podatkovne baze za izbrano preteklo leto)."));
    d.add_checkbox(QStringLiteral("Reindeks tudi baza ZAVIZ"), c.companies_db, false);
    d.add_checkbox(QStringLiteral("Reindeks tudi baza SKUPNA"), c.shared_db, false);
    d.add_checkbox(QStringLiteral("Obvestilo o napakah javi tudi na zaslon"), c.errors_on_screen, true);
    d.add_checkbox(clear_log_caption(BatchMode::ArchiveRestoreSysdba), c.clear_log, false);
    // The checks run from top to bottom and only the first failure is reported, with the address
    // of the bound variable telling the form which field it concerns. The later range test can
    // therefore rely on both numbers being positive.
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return false;
        if (c.from <= 0) d.javi_napako(QStringLiteral("Nastavi od katere številke podjetja!"), &c.from);
        else if (c.to <= 0) d.javi_napako(QStringLiteral("Nastavi do katere številke podjetja!"), &c.to);
        else if (c.to < c.from) d.javi_napako(QStringLiteral("Prva številka podjetja večja od druge!"), &c.to);
        else if (c.sysdba_password.trimmed().isEmpty())
            d.javi_napako(QStringLiteral("Vnesi geslo uporabnika SYSDBA!"), &c.sysdba_password);
        else if (c.past_years && (c.past_year < 2000 || c.past_year > 2199))
            d.javi_napako(QStringLiteral("Vnesi preteklo leto (v obdobju med 2000 in 2199)!"), &c.past_year);
        else if (!c.data && !c.attachments && !c.companies_db && !c.shared_db)
            d.javi_napako(QStringLiteral("Ni izbranih baz za Arhiv/Restore!"), &c.data);
        else break;
    }
    // A year typed without ticking the box must not reach the run: 2019 with the box unticked
    // becomes 0.
    if (!c.past_years) c.past_year = 0;
    c.sysdba_password = c.sysdba_password.trimmed();
    return true;
}

// One form serves several modes. The flags at the top decide which fields it has and how they
// start; a field that is not added leaves its choice at the value from the reset, or gets it after
// the loop.
bool all_companies(BatchMode mode, const BatchDialogContext& ctx, BatchChoices& c) {
    const QString action = batch_action_word(mode);
    const bool admin = mode == BatchMode::ArchiveOldServer || mode == BatchMode::RestoreNewServer ||
                       mode == BatchMode::ArchiveRestoreNewServer || mode == BatchMode::RestoreFb50;
    const bool years = mode != BatchMode::RenameByRestore && mode != BatchMode::ReindexAll;
    // Given kinds replace the mode's own defaults. With "F" only the ZAVIZ box starts ticked; with
    // "VP" the data, attachments and, where offered, both year boxes do. With no kinds, data and
    // attachments start ticked, and the rest follows all_on, apart from the current year, which
    // starts ticked too.
    const bool by_kinds = !ctx.kinds.isEmpty();
    const bool v = ctx.kinds.contains(u'V');
    const bool all_on = mode == BatchMode::ArchiveOldServer || mode == BatchMode::RestoreNewServer ||
                        mode == BatchMode::ArchiveRestoreNewServer;
    int version_index = 0;
    QString admin_password;

    paramdialog::TForm_ekran d(nullptr, caption_of(mode, ctx.kinds));
    add_database_version_lines(d, ctx.server_code, QString(), QString(), QString(), true, ctx.companies_database);
    if (mode == BatchMode::RestoreFb50) {
        d.dodaj_text(QStringLiteral("Restavriranje manjkajočih podatkovnih baz vseh podjetij (Firebird-5.0)"));
        d.dodaj_text(QStringLiteral("iz ZIP arhivskih datotek v mapah podjetij (Arh-Leto-Baza-Firma-Fb25.zip)."));
        d.dodaj_text(QStringLiteral("-"));
    }
    // A run over all companies offers the whole register, first to last company.
    const int start = current_company().izbrano_podjetje > 0 ? current_company().izbrano_podjetje : ctx.company;
    // A register of companies 1 to 250 offers 1 to 250. If the bounds are missing or reversed,
    // both fields start at the chosen company instead.
    const bool whole = ctx.first_company > 0 && ctx.last_company >= ctx.first_company;
    d.add_integer(QStringLiteral("Od številke podjetja"), c.from, whole ? ctx.first_company : start);
    d.add_integer(QStringLiteral("Do številke podjetja"), c.to, whole ? ctx.last_company : start);
    if (mode == BatchMode::ArchiveOldServer) {
        // May be left empty: no check below asks for it, unlike in sysdba_range.
        d.add_password(QStringLiteral("Geslo uporabnika SYSDBA"), c.sysdba_password, QString(), 20);
        d.dodaj_text(QStringLiteral("(Vnos gesla za arhiviranje podatkovnih baz z uporabnikom SYSDBA.)"));
    }
    if ((mode == BatchMode::RenameByRestore || mode == BatchMode::ReindexAll || mode == BatchMode::RestoreNewServer ||
         mode == BatchMode::ArchiveRestoreNewServer) &&
        ctx.server_code >= 25)
        d.add_checkbox(QStringLiteral("Popravi kodno tabelo (FixFssCharSet)"), c.fix_charset,
                       ctx.server_code == 25 && mode != BatchMode::ReindexAll);
    d.add_checkbox(action + QStringLiteral("baze MERKO"), c.data, by_kinds ? v : true, false, !by_kinds || v);
    d.add_checkbox(action + QStringLiteral("tudi baza PRILOGE"), c.attachments, by_kinds ? ctx.kinds.contains(u'P') : true,
                   false, !by_kinds || v);
    if (years) {
        d.add_checkbox(action + QStringLiteral("podatkov tekočega leta"), c.current_year, by_kinds ? v : true, false,
                       !by_kinds || v);
        d.add_checkbox(action + QStringLiteral("tudi baze pretekla leta"), c.past_years, by_kinds ? v : all_on, false,
                       !by_kinds || v);
    }
    d.add_checkbox(action + QStringLiteral("tudi baza ZAVIZ"), c.companies_db, by_kinds ? ctx.kinds.contains(u'F') : all_on);
    d.add_checkbox(action + QStringLiteral("tudi baza SKUPNA"), c.shared_db, by_kinds ? ctx.kinds.contains(u'S') : all_on);
    int code = ctx.server_code;
    if (mode == BatchMode::RestoreNewServer) {
        // A call with kinds preselects archive version 25 whatever the server is; otherwise the
        // server's own version is preselected. The user can change either.
        if (by_kinds) code = 25;
        d.add_combobox(QStringLiteral("Verzija FB arhiva"), firebird_version_items(), version_index,
                       firebird_version_index(code));
    }
    if (mode == BatchMode::RenameByRestore || mode == BatchMode::ReindexAll) {
        d.add_checkbox(kZipCaption, c.zip, true);
        zip_explanation(d);
    }
    d.add_checkbox(QStringLiteral("Obvestilo o napakah javi tudi na zaslon"), c.errors_on_screen,
                   mode != BatchMode::ArchiveRestoreNewServer);
    d.add_checkbox(clear_log_caption(mode), c.clear_log, false);
    if (admin) d.add_password(QStringLiteral("Geslo uporabnika Admin"), admin_password, QString(), 20);
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return false;
        // An end of 0 passes here because it means no upper limit; it is replaced after the loop.
        const QString range = check_range(c.from, c.to, true);
        if (!range.isEmpty()) d.javi_napako(range, &c.to);
        else if (!c.data && !c.attachments && !c.companies_db && !c.shared_db)
            d.javi_napako(QStringLiteral("Ni izbranih baz za ") + action + QStringLiteral("podatkov!"), &c.data);
        else if (mode == BatchMode::RestoreNewServer && version_index <= 0)
            d.javi_napako(QStringLiteral("Nastavi Firebird verzijo arhiva!"), &version_index);
        else if (admin && !check_admin_password(admin_password).isEmpty())
            d.javi_napako(check_admin_password(admin_password), &admin_password);
        else break;
    }
    // Modes without year boxes always work on the current year, which has to be set here because
    // no field did it.
    if (!years) c.current_year = true;
    // Turns open ends into real numbers: 0 to 0 becomes 1 to 5000, 3 to 0 becomes 3 to 5000, and
    // an end of 6000 is cut to 5000.
    if (c.from < 1) c.from = 1;
    if (c.to < 1 || c.to > 5000) c.to = 5000;
    // The version means the archive's when restoring: the chosen one for RestoreNewServer and a
    // fixed 25 for RestoreFb50. Elsewhere it is the server's.
    c.version_code = mode == BatchMode::RestoreNewServer ? firebird_version_by_index(version_index)
                     : mode == BatchMode::RestoreFb50    ? 25
                                                         : ctx.server_code;
    c.sysdba_password = c.sysdba_password.trimmed();
    return true;
}

// Handles exactly one of the two register databases, so the company databases are switched off and
// there is no range to ask for. Kinds with F select ZAVIZ; any others, even none, select SKUPNA.
bool one_register_database(BatchMode mode, const BatchDialogContext& ctx, BatchChoices& c) {
    c.data = c.attachments = c.documents = false;
    c.companies_db = ctx.kinds.contains(u'F');
    c.shared_db = !c.companies_db;
    const QString word = c.companies_db ? QStringLiteral("ZAVIZ") : QStringLiteral("SKUPNA");
    const bool archive = mode == BatchMode::ArchiveAlone;
    const QString backup = QStringLiteral("kopija_") + word.toLower() + QStringLiteral(".mrk");
    QString admin_password;
    paramdialog::TForm_ekran d(nullptr, caption_of(mode, ctx.kinds));
    add_database_version_lines(d, ctx.server_code, QString(), QString(), QString(), true, ctx.companies_database);
    d.add_edit(archive ? QStringLiteral("Datoteka za arhiviranje") : QStringLiteral("Datoteka za restavriranje"),
               c.alone_file, ctx.installation_folder + QStringLiteral("Arh-") + (c.companies_db ? "Firme" : "Skupna") +
                                 QStringLiteral(".zip"));
    d.dodaj_text(archive ? QStringLiteral("(ZIP datoteka za arhiviranje datoteke \"") + backup + QStringLiteral("\")")
                         : QStringLiteral("(ZIP datoteka, ki vsebuje arhivsko datoteko \"") + backup +
                               QStringLiteral("\")"));
    d.add_checkbox(QStringLiteral("Popravi kodno tabelo (FixFssCharSet)"), c.fix_charset, false);
    d.add_checkbox(QStringLiteral("Obvestilo o napakah javi tudi na zaslon"), c.errors_on_screen, true);
    d.add_checkbox(clear_log_caption(mode), c.clear_log, false);
    d.add_password(QStringLiteral("Geslo uporabnika Admin"), admin_password, QString(), 20, true);
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return false;
        QString zip = c.alone_file.trimmed();
        // The extension is forced to .zip: "Arh-Firme.7z" becomes "Arh-Firme.zip", and "a.b.zip"
        // stays as it is because only the last suffix is dropped. A bare name gets "./" in front,
        // the current folder. The existence checks below use this name, not the typed one.
        if (!zip.isEmpty()) zip = QFileInfo(zip).path() + u'/' + QFileInfo(zip).completeBaseName() + QStringLiteral(".zip");
        const QString what = QStringLiteral("Datoteka za ") + batch_action_word(mode) + word;
        if (!check_admin_password(admin_password).isEmpty())
            d.javi_napako(check_admin_password(admin_password), &admin_password);
        else if (zip.isEmpty() || (archive && QFileInfo::exists(zip)))
            d.javi_napako(what + QStringLiteral(" že obstaja!"), &c.alone_file);
        else if (!archive && !QFileInfo::exists(zip))
            d.javi_napako(what + QStringLiteral(" ne obstaja!"), &c.alone_file);
        else {
            // Stored only when all checks have passed, so after a refusal the variable still holds
            // what the user typed.
            c.alone_file = zip;
            break;
        }
    }
    return true;
}

}  // namespace

// Returns the message to show, or an empty text when the range is good. From 5 to 3 is refused; 5
// to 0 is accepted only when the caller takes 0 as an open end.
QString check_range(int from, int to, bool to_may_be_zero) {
    if (to < from && !(to_may_be_zero && to == 0)) return QStringLiteral("Prva številka podjetja večja od druge!");
    return {};
}

// An empty result means the password was accepted. A blank entry gets a prompt of its own, so the
// refusal text appears only for a password that was really typed.
QString check_admin_password(const QString& password) {
    if (password.trimmed().isEmpty()) return QStringLiteral("Vnesite geslo uporabnika Admin!");
    if (!is_batch_admin_password(password)) return admin_password_refusal(true);
    return {};
}

// True for structure 11.0 and 11.1 only; 11.2 and every other major version leave the box
// unticked.
bool fix_charset_by_default(const TPodatkiIBInfo& data_database) {
    return data_database.major_version == 11 && (data_database.minor_version == 0 || data_database.minor_version == 1);
}

bool ask_batch_choices(BatchMode mode, const BatchDialogContext& context, BatchChoices& choices) {
    // The reset comes first, since no dialog sets every member: what a form does not offer keeps
    // its initial value rather than one from an earlier run.
    choices = {};
    choices.mode = mode;
    choices.version_code = context.server_code;
    switch (mode) {
    case BatchMode::ReindexCompany: return one_company(context, choices);
    case BatchMode::ArchiveRestoreSysdba: return sysdba_range(context, choices);
    case BatchMode::ArchiveAlone:
    case BatchMode::RestoreAlone: return one_register_database(mode, context, choices);
    // A mode not named above lands in the range dialog, so a new mode with different needs must
    // get its own case.
    default: return all_companies(mode, context, choices);
    }
}

}  // namespace zeter
