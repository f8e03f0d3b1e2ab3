/*
 * Carries a batch from its choices to the closing lines of its log, and picks up reindexes that an
 * earlier run left half done. Both paths take the data folder's lock first, open the log next and
 * then hand databases to a BatchCycleRun, which does the work on them and gathers the errors,
 * renames and archives. In a normal run the shared and companies databases come before the
 * companies, whose list is read only afterwards. The texts for titles, summaries and logs are
 * built from the choices alone or from the run's counts.
 */
#include "backup/batch/batch_run.h"

#include "backup/batch/batch_log.h"
#include "backup/batch/cycle_names.h"
#include "backup/batch/database_cycle.h"
#include "admin/stall_watch.h"
#include "core/db/dataset.h"
#include "core/paths/folder_slash.h"
#include "core/paths/ini_values.h"
#include "core/state/company_state.h"
#include "core/system/data_folder_lock.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace zeter {

// Only companies_db is looked at, so the shared database's word stands for every choice without
// it.
QString alone_name_word(const BatchChoices& choices) {
    return choices.companies_db ? QStringLiteral("ZAVIZ") : QStringLiteral("SKUPNA");
}

QString batch_title(const BatchChoices& choices) {
    switch (choices.mode) {
    case BatchMode::ReindexCompany: return QStringLiteral("Reindeks podatkov podjetja");
    case BatchMode::ArchiveRestoreSysdba: return QStringLiteral("Arhiv-Restore podatkov za iKavo");
    case BatchMode::RenameByRestore: return QStringLiteral("Preimenovanje v FDB (Arhiv-Restore)");
    case BatchMode::ReindexAll: return QStringLiteral("Reindeks podatkov vseh podjetij");
    case BatchMode::ArchiveOldServer: return QStringLiteral("Arhiviranje vseh podjetij (star FB)");
    case BatchMode::RestoreNewServer: return QStringLiteral("Restavriranje vseh podjetij (nov FB)");
    case BatchMode::ArchiveRestoreNewServer: return QStringLiteral("Arhiv-Restore vseh podjetij (nov FB)");
    case BatchMode::RestoreFb50: return QStringLiteral("Restavriranje vseh podjetij (FB-5.0)");
    case BatchMode::ArchiveAlone: return QStringLiteral("Arhiviranje podatkov ") + alone_name_word(choices);
    case BatchMode::RestoreAlone: return QStringLiteral("Restavriranje podatkov ") + alone_name_word(choices);
    }
    return {};
}

QString batch_no_errors_line(const BatchChoices& choices) {
    switch (choices.mode) {
    case BatchMode::ReindexCompany: return QStringLiteral("Pri Reindeksu podatkov podjetja ni bilo javljenih napak.");
    case BatchMode::ArchiveRestoreSysdba: return QStringLiteral("Pri Arhiv-Restore za iKavo ni bilo javljenih napak.");
    case BatchMode::ReindexAll: return QStringLiteral("Pri Reindeksu podatkov podjetij ni bilo javljenih napak.");
    case BatchMode::ArchiveOldServer: return QStringLiteral("Pri Arhiviranju (star FB) ni bilo javljenih napak.");
    case BatchMode::RestoreNewServer: return QStringLiteral("Pri Restavriranju (nov FB) ni bilo javljenih napak.");
    case BatchMode::ArchiveRestoreNewServer: return QStringLiteral("Pri Arhiv-Restore (nov FB) ni bilo javljenih napak.");
    case BatchMode::RestoreFb50: return QStringLiteral("Pri Restavriranju (FB-5.0) ni bilo javljenih napak.");
    case BatchMode::RenameByRestore:
        return QStringLiteral("Pri preimenovanju v FDB (Arhiv-Restore) ni bilo javljenih napak.");
    case BatchMode::ArchiveAlone:
        return QStringLiteral("Pri Arhiviranju ") + alone_name_word(choices) + QStringLiteral(" ni bilo javljenih napak.");
    case BatchMode::RestoreAlone:
        return QStringLiteral("Pri Restavriranju ") + alone_name_word(choices) +
               QStringLiteral(" ni bilo javljenih napak.");
    }
    return {};
}

// The year databases are named only when the current or the past years are chosen, since without a
// year none of them is worked on by name here. With companies_db, data and current_year alone the
// text is "Baze: Firme; Merko; ".
QString batch_databases_text(const BatchChoices& choices) {
    QString text;
    if (choices.companies_db) text += QStringLiteral("Firme; ");
    if (choices.shared_db) text += QStringLiteral("Skupna; ");
    if (choices.current_year || choices.past_years) {
        if (choices.data) text += QStringLiteral("Merko; ");
        if (choices.attachments) text += QStringLiteral("Priloge; ");
        if (choices.documents) text += QStringLiteral("Dokumenti; ");
        if (choices.past_years) text += QStringLiteral("Pretekla-Leta; ");
    }
    return text.isEmpty() ? QStringLiteral("Baze: Niso bile izbrane;") : QStringLiteral("Baze: ") + text;
}

// Only the rename mode and the two archive-only modes have a summary; the others give an empty
// text, which the caller does not log. Three renames with errors give "Preimenovanih baz v
// končnico FDB: 3. (napake so navedene zgoraj)", while with none the same remark goes before the
// full stop.
QString batch_summary_line(BatchMode mode, int renamed, qsizetype archives, bool errors) {
    const QString failed = errors ? QStringLiteral(" (napake so navedene zgoraj)") : QString();
    if (mode == BatchMode::RenameByRestore) {
        if (renamed > 0) return QStringLiteral("Preimenovanih baz v končnico FDB: %1.").arg(renamed) + failed;
        if (errors) return QStringLiteral("Nobena baza ni bila preimenovana") + failed + u'.';
        return QStringLiteral("Nobena baza ni bila preimenovana: ni bilo datotek s končnico GDB "
                              "(baze so že imele končnico FDB in so samo reindeksirane).");
    }
    if (mode == BatchMode::ArchiveOldServer || mode == BatchMode::ArchiveAlone) {
        if (archives > 0) return QStringLiteral("Narejenih arhivov: %1.").arg(archives) + failed;
        return QStringLiteral("Noben arhiv ni bil narejen") + failed + u'.';
    }
    return {};
}

// Works in two steps: collect the databases whose first temporary exists, then take the lock and
// recover them. It gives up with 0 when a company's DBPath is already set, when nothing is found,
// or when the lock or the log cannot be had. Otherwise the result counts the databases handed to
// recover(), whatever came of each.
int recover_interrupted_reindexes(const QString& installation_folder) {
    const QString data = with_slash(installation_folder);
    if (!current_company().DBPath.isEmpty()) return 0;
    // The databases whose first temporary is there, by the names a cycle gives them.
    std::vector<CycleDatabase> found;
    // Databases whose names are marked server_folder are left out before the file system is asked,
    // because the test sees only paths this machine can reach.
    const auto look = [&](const CycleDatabase& db) {
        const CycleNames n = cycle_names(db, data);
        if (!n.server_folder && QFileInfo::exists(n.database_folder + n.first_temporary)) found.push_back(db);
    };
    look({u'F', 0, 0});
    look({u'S', 0, 0});
    const QDir root(data);
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int company = entry.toInt(&number);
        // The number must turn back into the same text, so "7" is taken but "007" or "+7" is not:
        // the path built from the number would be another folder.
        if (!number || company < 1 || QString::number(company) != entry) continue;
        const QStringList temporaries =
            QDir(data + entry).entryList({QStringLiteral("*_rdx.*"), QStringLiteral("*_RDX.*")}, QDir::Files);
        if (temporaries.isEmpty()) continue;
        // Year 0 is looked at for each folder with temporaries; other years come from the file
        // names. A name starting "2019_" adds 2019 once, however many files carry it. The size
        // test keeps t[4] within the name.
        std::vector<int> years{0};
        for (const QString& t : temporaries) {
            const int year = t.left(4).toInt();
            if (t.size() > 5 && t[4] == u'_' && year > 1900 && std::find(years.begin(), years.end(), year) == years.end())
                years.push_back(year);
        }
        for (const int year : years)
            for (const QChar kind : {u'V', u'P', u'D'})
                if (year == 0 || kind != u'D') look({kind, company, year});
    }
    // Leaving here keeps an ordinary start from taking the lock or creating a log.
    if (found.empty()) return 0;
    // A run that is alive holds the data folder; its temporaries are its own.
    DataFolderLock lock;
    if (!lock.take_for_recovery(data, QStringLiteral("obnova prekinjenih reindeksiranj")).isEmpty()) return 0;
    BatchLog log;
    // Opened for appending, so the lines of the interrupted run stay above those of its recovery.
    if (!log.open(data + batch_log_name(BatchMode::ReindexCompany), false)) return 0;
    BatchChoices choices;
    choices.mode = BatchMode::ReindexCompany;
    choices.errors_on_screen = false;
    BatchCycleRun run(choices, data, log);
    // The run is told that the folder's lock is already held by its caller, here as in run_batch.
    run.holds_data_folder = lock.held();
    for (const CycleDatabase& db : found) run.recover(db);
    log.close();
    return int(found.size());
}

namespace {

// The range is written as chosen, so an open upper end shows as 0: "Podjetja: 5-0;  ".
void header_line(const BatchChoices& choices, BatchLog& log) {
    QString settings;
    if (choices.fix_charset) settings += QStringLiteral("FixFssCharSet;  ");
    settings += QStringLiteral("Podjetja: %1-%2;  ").arg(choices.from).arg(choices.to) + batch_databases_text(choices);
    log.header(batch_title(choices), settings);
}

// The installation's extension is "fdb" from here on, except for the runs that keep names.
void use_fdb_extension(BatchMode mode, const QString& installation_folder) {
    if (mode == BatchMode::ReindexCompany || mode == BatchMode::ArchiveRestoreSysdba) return;
    const QString ini = installation_folder + QStringLiteral("merko.ini");
    try {
        QString ext;
        ini_value_read_write(ini, kIniRead, QStringLiteral("DBEXT"), ext, QStringLiteral("PARAMS"), QStringLiteral("fdb"));
    } catch (const IniFileError&) {
    }
    // Set after the catch, so an ini file that cannot be used does not stop the run or change the
    // extension it works with.
    current_company().dbExt = QStringLiteral("fdb");
}

// The shared and companies databases first, as the choices ask.
void cycle_register_databases(const BatchChoices& choices, BatchCycleRun& run, const std::function<void()>& before_companies_db,
                              const std::function<void()>& after_companies_db) {
    const BatchMode mode = choices.mode;
    // True for RenameByRestore, ReindexAll, ArchiveOldServer, RestoreNewServer and RestoreFb50. A
    // new mode would rename old files too unless it is excluded here.
    const bool renames = cycle_kind(mode) != CycleKind::ArchiveRestore && mode != BatchMode::ArchiveAlone &&
                         mode != BatchMode::RestoreAlone && mode != BatchMode::ReindexCompany &&
                         mode != BatchMode::ArchiveRestoreSysdba;
    if (choices.shared_db) {
        // The rename goes before the cycle of the same database, so the cycle starts after the
        // file has its new name.
        if (renames) run.rename_old_file({u'S', 0, 0});
        run.cycle({u'S', 0, 0});
    }
    // A cancel during the shared database's cycle skips the companies database together with both
    // callbacks. Once before_companies_db has run, after_companies_db follows even if the cycle
    // was cancelled, so what the first one lets go the second can take up again.
    if (choices.companies_db && !run.cancelled()) {
        if (before_companies_db) before_companies_db();
        if (renames) run.rename_old_file({u'F', 0, 0});
        run.cycle({u'F', 0, 0});
        if (after_companies_db) after_companies_db();
    }
}

struct BatchCompany {
    int number;
    QString name;
};

// The companies of the range, in the register's order.
std::vector<BatchCompany> batch_companies(const BatchChoices& choices, db::Dataset& companies) {
    // The list stays empty for the modes that work on one register database alone, and when either
    // field is absent. Both ends of the range count, and a "to" of 0 means no upper end: from 5 to
    // 0 takes 5 and everything above.
    std::vector<BatchCompany> list;
    const int number_col = companies.field_index(QStringLiteral("SIFRA"));
    const int name_col = companies.field_index(QStringLiteral("NAZIV"));
    if (number_col < 0 || name_col < 0 || choices.mode == BatchMode::ArchiveAlone || choices.mode == BatchMode::RestoreAlone)
        return list;
    for (companies.first(); !companies.eof(); companies.next()) {
        const int n = companies.value(number_col).toInt();
        if (n < choices.from || (choices.to > 0 && n > choices.to)) continue;
        list.push_back({n, companies.value(name_col).toString().trimmed()});
    }
    return list;
}

// The bar stands at the share of the databases done: the companies before, and the part
// of this company's databases.
void cycle_companies(const BatchChoices& choices, const std::vector<BatchCompany>& list, BatchCycleRun& run, TSplash* splash) {
    const double total = double(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const BatchCompany& c = list[i];
        // Tested before each company, so after a cancel no further company is started.
        if (run.cancelled()) break;
        if (splash && splash->Active) {
            splash->SetProgress(double(i), total);
            splash->SetText(QStringLiteral("Podjetje (%1) ").arg(c.number) + c.name, true);
        }
        // The position and total are captured by value, as the callback is called from inside
        // company_run. With four companies, half of the second one done gives 1.5 of 4.
        run.company_progress = [splash, i, total](double share) {
            if (splash && splash->Active) splash->SetProgress(double(i) + share, total);
        };
        // A row without a positive number or a name is not run, but it still counts in the total,
        // so the bar moves past it.
        if (c.number > 0 && !c.name.isEmpty())
            run.company_run(c.number, c.name, choices.mode == BatchMode::ArchiveRestoreSysdba ? choices.past_year : 0);
    }
    // Cleared so that nothing later in the run can move the bar through the last company's
    // callback.
    run.company_progress = {};
}

// The closing lines: cancelled, the summary, and the words of a run without errors.
void close_batch_log(const BatchChoices& choices, BatchCycleRun& run, BatchLog& log, TSplash* splash,
                     BatchRunResult& result) {
    // A cancelled run counts as one with errors in the result, which also keeps the "no errors"
    // words out of the log and off the screen. The summary is given the run's own errors only, so
    // a cancel alone does not add the remark about errors above.
    result.cancelled = run.cancelled();
    if (result.cancelled) log.line(QStringLiteral("Postopek je bil prekinjen."), true);
    const QString summary = batch_summary_line(choices.mode, run.renamed(), run.archives().size(), run.errors());
    if (!summary.isEmpty()) log.line(summary, true);
    result.errors = run.errors() || result.cancelled;
    // The bar stands at its end under the closing word (a run of the register databases
    // alone has no companies to step through).
    if (!result.cancelled && splash && splash->Active) splash->SetProgress(1, 1);
    // The progress window is gone before the closing box: the box is the top window.
    if (splash) splash->Done();
    if (!result.errors) {
        log.line(batch_no_errors_line(choices), true);
        if (choices.errors_on_screen) show_info(batch_no_errors_line(choices));
    }
    // An empty line parts this run from the header of the next one appended.
    log.line(QString());
    log.close();
}

}  // namespace

// The folder is joined to file names as it stands, so it must end with a slash. The result tells
// the outcomes apart: busy when the lock was refused, neither busy nor opened when the log could
// not be opened, and opened once the work begins.
BatchRunResult run_batch(const BatchChoices& choices, const QString& installation_folder,
                         db::Dataset& companies, TSplash* splash,
                         const std::function<void()>& before_companies_db,
                         const std::function<void()>& after_companies_db) {
    BatchRunResult result;
    result.log_path = installation_folder + batch_log_name(choices.mode);
    // The safety archive and the restores write the same backups in the same folders.
    DataFolderLock lock;
    // An empty answer means the lock was taken; otherwise the text is the reason shown to the
    // user.
    const QString busy = lock.take(installation_folder, batch_title(choices));
    if (!busy.isEmpty()) {
        result.busy = true;
        show_error(busy);
        return result;
    }
    BatchLog log;
    // The log is opened only under the lock: with clear_log set, opening it earlier would wipe the
    // log of a run still at work in the same folder.
    if (!log.open(result.log_path, choices.clear_log)) {
        show_error(QStringLiteral("Ne morem odpreti (kreirati) datoteke \"") + result.log_path + QStringLiteral("\"!"));
        return result;
    }
    result.opened = true;
    // Every wait on a server below has its bound; at the limit the reason ends the log.
    const QString log_path = result.log_path;
    // The callback holds its own copy of the path and opens the file by name, so it does not touch
    // the log object that this function is writing through.
    StallGuard guard(stall_limit_ms(), {batch_title(choices) + QStringLiteral(" -"), QStringLiteral("postopek je prekinjen")},
                     [log_path](const QString& reason) { append_stall_reason(log_path, reason); });
    header_line(choices, log);
    use_fdb_extension(choices.mode, installation_folder);
    BatchCycleRun run(choices, installation_folder, log);
    run.splash = splash;
    // The backups and restores show their lines in the run's window, and its cancel is
    // heard while they run.
    run.archiver().spl = splash;
    run.holds_data_folder = lock.held();
    cycle_register_databases(choices, run, before_companies_db, after_companies_db);
    // The companies are read here, after the register databases and their callbacks, so the
    // dataset must be usable again once after_companies_db returns.
    cycle_companies(choices, batch_companies(choices, companies), run, splash);
    close_batch_log(choices, run, log, splash, result);
    return result;
}

}  // namespace zeter
