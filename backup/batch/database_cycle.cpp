#include "backup/batch/database_cycle.h"

#include "admin/stall_watch.h"
#include "backup/backup_engine.h"
#include "backup/gbak_progress.h"
#include "backup/batch/database_activity.h"
#include "backup/batch/database_users.h"
#include "backup/batch/row_counts.h"
#include "backup/restore_verification.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/files/archive_folder_share.h"
#include "core/files/file_helpers.h"
#include "core/files/unzip_files.h"
#include "core/lookups/past_year_search.h"
#include "core/state/company_state.h"
#include "core/state/past_years.h"
#include "core/system/atomic_file.h"
#include "core/system/journal_owner.h"
#include "core/system/private_files.h"
#include "core/system/system_error_text.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace zeter {

namespace {

QString padded(int n, int width) { return QString::number(n).rightJustified(width, u'0'); }

// A rename that never overwrites; a read-only source is made writable and tried again.
bool rename_forced(const QString& from, const QString& to) {
    if (QFile::rename(from, to)) return true;
    if (!QFileInfo::exists(from) || QFileInfo::exists(to)) return false;
    QFile::setPermissions(from, QFile::permissions(from) | QFileDevice::WriteOwner);
    return QFile::rename(from, to);
}

bool remove_forced(const QString& path) {
    if (!QFileInfo::exists(path)) return true;
    if (QFile::remove(path)) return true;
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    return QFile::remove(path);
}

// A second name of the same file, on the same file system.
bool link_file(const QString& from, const QString& to) {
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The companies and the shared database hold the users with their password hashes, a
// company's data database its program users and contacts with their passwords: their
// backups, which stay in the data and company folders, are the owner's alone. Others' are
// like their database.
std::optional<FileAccess> backup_access(const CycleDatabase& db) {
    if (db.kind == u'F' || db.kind == u'S' || db.kind == u'V') return FileAccess{};
    return std::nullopt;
}

bool same_file(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

BatchCycleRun::BatchCycleRun(BatchChoices choices, QString installation_folder, BatchLog& log)
    : choices_(std::move(choices)),
      installation_folder_(std::move(installation_folder)),
      log_(log),
      archiver_(installation_folder_, installation_folder_ + QStringLiteral("merko.ini")) {}

// A step reached while the cancel question waits runs inside the question's own wait, under
// it: it cannot wait for the answer, so it does not begin.
bool BatchCycleRun::cancelled() const { return splash && (splash->Cancelled || splash->Asking); }

bool BatchCycleRun::stopped_before_step(const Item& item) {
    if (!cancelled()) return false;
    plain(QStringLiteral("Prekinjeno: ") + item.text + QStringLiteral(" - baza je ostala nespremenjena."));
    return true;
}

void BatchCycleRun::error(Item& item, const QString& text) {
    log_.line(text, true);
    item.error = true;
    errors_ = true;
    previous_error_ = true;
}

void BatchCycleRun::plain(const QString& text) { log_.line(text); }

void BatchCycleRun::success(Item& item, const QString& text) {
    log_.line(text, previous_error_);
    previous_error_ = item.error;
}

void BatchCycleRun::error_lines(Item& item, const QString& label) {
    for (const QString& l : archiver_.SplObvErrSx) error(item, item.text + u'\n' + label + QStringLiteral(": ") + l);
}

QStringList BatchCycleRun::users_of(const Item& item, const QString& file_name) {
    const DatabaseUsers users = database_users(item.db.company, file_name, choices_.sysdba_password);
    if (users.result == UsersCheck::None) return {};
    if (users.result == UsersCheck::Unknown)
        return {QStringLiteral("Ne morem preveriti, ali je baza v uporabi: ") + users.error};
    return QStringList{QStringLiteral("Baza je v uporabi pri ") + padded(users.count, 2) +
                       QStringLiteral(" uporabnikih:")} +
           users.lines;
}

bool BatchCycleRun::in_use(Item& item, const QString& file_name, const QString& first_line) {
    const QStringList users = users_of(item, file_name);
    if (users.isEmpty()) return false;
    error(item, first_line + u'\n' + users.first());
    for (qsizetype i = 1; i < users.size(); ++i) plain(users[i]);
    return true;
}

namespace {

// The backups and restores a database's cycle runs.
int engine_runs_of(BatchMode mode) {
    switch (cycle_kind(mode)) {
    case CycleKind::Archive:
    case CycleKind::Restore: return 1;
    case CycleKind::ArchiveRestore:
    case CycleKind::Reindex: return 2;
    }
    return 1;
}

}  // namespace

void BatchCycleRun::company_run(int company, const QString& name, int year) {
    Q_UNUSED(name);
    const BatchMode mode = choices_.mode;
    // The company's databases in order; the share done goes to the progress as their
    // backups and restores report it, and whole after each.
    std::vector<CycleDatabase> planned;
    const auto run_planned = [&] {
        for (std::size_t i = 0; i < planned.size() && !cancelled(); ++i) {
            const double count = double(planned.size());
            EngineRunsProgress progress(archiver_.engine_runs(), engine_runs_of(mode));
            archiver_.run_share = [&, i](double share) {
                if (progress.advance(archiver_.engine_runs(), share) && company_progress)
                    company_progress((double(i) + progress.share()) / count);
            };
            cycle(planned[i]);
            archiver_.run_share = {};
            if (company_progress) company_progress(double(i + 1) / count);
        }
    };
    if (year > 0) {
        if (choices_.data) planned.push_back({u'V', company, year});
        if (choices_.attachments) planned.push_back({u'P', company, year});
        run_planned();
        return;
    }
    const CycleNames data_names = cycle_names({u'V', company, 0}, installation_folder_);
    // A data database that is not there (restored anew) has no users to ask about.
    const bool data_there = data_names.server_folder || QFileInfo::exists(data_names.database_folder + data_names.database_name);
    if (choices_.data && !choices_.embedded && data_there) {
        Item item{{u'V', company, 0}, data_names, {}};
        const QString first = QStringLiteral("Reindeks podatkovne baze podjetja ") + padded(company, 3) +
                              QStringLiteral(" NI uspelo!");
        if (in_use(item, item.names.database_name, first)) return;
    }
    std::vector<int> years;
    bool current = choices_.current_year;
    if (mode == BatchMode::ReindexCompany) {
        current = !choices_.year_boxes || choices_.current_year;
        if (choices_.year_boxes) years = choices_.chosen_years;
    } else if (mode == BatchMode::RenameByRestore || mode == BatchMode::ArchiveRestoreSysdba) {
        current = true;
    }
    if (mode != BatchMode::ReindexCompany && choices_.past_years) {
        current_company().exe_dir = installation_folder_;
        if (mode == BatchMode::RestoreFb50) {
            const QString folder = installation_folder_ + QString::number(company) + u'/';
            for (const QString& f : QDir(folder).entryList({QStringLiteral("Arh-*.zip")}, QDir::Files)) {
                const int y = f.mid(4, 4).toInt();
                if (y > 2000 && y <= 9999 && std::find(years.begin(), years.end(), y) == years.end()) years.push_back(y);
            }
            std::sort(years.rbegin(), years.rend());
        } else {
            past_year_databases().clear();
            find_past_year_databases(company);
            for (size_t i = 1; i < past_year_databases().size(); ++i) years.push_back(past_year_databases()[i].Leto);
        }
    }
    if (current) {
        if (choices_.data) planned.push_back({u'V', company, 0});
        if (choices_.attachments) planned.push_back({u'P', company, 0});
        if (choices_.documents) planned.push_back({u'D', company, 0});
    }
    for (int y : years) {
        if (y <= 0) continue;
        if (choices_.data) planned.push_back({u'V', company, y});
        if (choices_.attachments) planned.push_back({u'P', company, y});
    }
    run_planned();
}

void BatchCycleRun::rename_old_file(const CycleDatabase& db) {
    const CycleNames n = cycle_names(db, installation_folder_);
    if (n.server_folder) return;
    const QString old_path = n.database_folder + n.old_name;
    const QString new_path = n.database_folder + n.database_name;
    if (!QFileInfo::exists(old_path) || QFileInfo::exists(new_path)) return;
    if (rename_forced(old_path, new_path)) {
        ++renamed_;
        plain(QStringLiteral("Datoteka ") + old_path + QStringLiteral(" je preimenovana v ") + new_path + u'.');
        return;
    }
    Item item{db, n, cycle_item_text(db, choices_.mode)};
    error(item, QStringLiteral("Ne morem preimenovati datoteke \"") + old_path + u'"');
}

void BatchCycleRun::recover(const CycleDatabase& db) {
    Item item{db, cycle_names(db, installation_folder_), cycle_item_text(db, choices_.mode)};
    if (item.names.server_folder) return;
    if (recover_interrupted_reindex(item) && holds_data_folder) remove_leftovers(item);
}

bool BatchCycleRun::cycle(const CycleDatabase& db) {
    Item item{db, cycle_names(db, installation_folder_), cycle_item_text(db, choices_.mode)};
    const CycleNames& n = item.names;
    stall_step(item.text);
    const BatchMode mode = choices_.mode;
    if (splash && splash->Active) splash->SetText(item.text, true);
    // The text's events may bring the confirmed cancel: the database is not begun.
    if (cancelled()) return false;

    const bool obeyed = n.server_folder || recover_interrupted_reindex(item);
    // What killed runs left of this database's naming; only while no other run can be at work.
    if (holds_data_folder && obeyed) remove_leftovers(item);
    for (const QString& temporary : {n.first_temporary, n.second_temporary}) {
        if (!QFileInfo::exists(n.database_folder + temporary)) continue;
        error(item, QStringLiteral("Datoteka ") + n.database_folder + temporary + QStringLiteral(" že obstaja!\n") +
                        QStringLiteral("Reindeks baze se izvaja v ozadju ali pa zadnji postopek reindeksa ni bil "
                                       "v celoti zaključen."));
        plain(item.text + QStringLiteral(" NI uspelo (prekinjeno zaradi varnosti podatkov)!"));
        return false;
    }

    QString source = n.database_name;
    if (mode == BatchMode::RenameByRestore && !n.server_folder) {
        if (QFileInfo::exists(n.database_folder + n.old_name)) source = n.old_name;
        else if (!QFileInfo::exists(n.database_folder + n.database_name)) source = n.old_name;
    }
    const bool source_exists = QFileInfo::exists(n.database_folder + source);
    if (mode == BatchMode::RestoreFb50) {
        if (QFileInfo::exists(n.database_folder + n.database_name)) return true;
    } else {
        const QChar k = db.kind;
        const bool always = (db.year == 0 && (k == u'V' || k == u'D' || k == u'F')) ||
                            (k == u'S' && mode == BatchMode::RestoreNewServer);
        if (!always && !source_exists) return true;
    }

    // Nobody may work in a database that is rebuilt; one that cannot be checked counts as
    // in use. The embedded engine reads structures the server cannot: there is no check.
    // A missing database (restored anew) has no users.
    if (!choices_.embedded && source_exists && in_use(item, source, item.text + QStringLiteral(" NI uspelo!")))
        return false;

    switch (cycle_kind(mode)) {
    case CycleKind::Archive: return archive(item);
    case CycleKind::Restore: return restore(item);
    case CycleKind::ArchiveRestore: {
        if (!archive(item) || stopped_before_step(item) || !restore(item)) return false;
        success(item, item.text + QStringLiteral(" Uspešno!"));
        return true;
    }
    case CycleKind::Reindex: return n.server_folder ? reindex_on_server(item) : reindex_in_folder(item, source);
    }
    return false;
}

QString BatchCycleRun::zip_path(const Item& item) const {
    const BatchMode mode = choices_.mode;
    if (mode == BatchMode::ArchiveAlone || mode == BatchMode::RestoreAlone) return choices_.alone_file;
    const bool old_structure = choices_.embedded && !archiver_.ArhivBazaInfo.ErrMsg.isEmpty() &&
                               (mode == BatchMode::ArchiveOldServer || mode == BatchMode::ArchiveRestoreNewServer);
    const QString tag = zip_version_tag(choices_.version_code, old_structure);
    return cycle_zip_name(item.db, item.names.zip_word, zip_naming(mode), tag);
}

bool BatchCycleRun::zip(Item& item, const QString& zip_name) {
    const QString folder = item.names.company_folder;
    const QString zip_file = QFileInfo(zip_name).isAbsolute() ? zip_name : folder + zip_name;
    const QString backup = folder + item.names.backup_file;
    if (!QFileInfo::exists(backup)) {
        error(item, item.text + QStringLiteral(" NI uspelo!\nDatoteka ") + backup + QStringLiteral(" ne obstaja."));
        return false;
    }
    // The previous archive stays until the new one has been read back under its name; the
    // archive is no wider than the backup, which is no wider than its database.
    QString why;
    const ArchiveFolderShare share(zip_file);
    if (zip_backup_file(backup, zip_file, access_like(backup), &why)) return true;
    if (choices_.errors_on_screen) show_error(why);
    error(item, QStringLiteral("Napaka-Obvestilo: ") + why);
    return false;
}

bool BatchCycleRun::unzip(Item& item, const QString& zip_name) {
    const QString folder = item.names.company_folder;
    const QString zip_file = QFileInfo(zip_name).isAbsolute() ? zip_name : folder + zip_name;
    if (!QFileInfo::exists(zip_file)) {
        error(item, item.text + QStringLiteral(" NI uspelo!\nDatoteka ") + zip_file + QStringLiteral(" ne obstaja."));
        return false;
    }
    remove_forced(folder + item.names.backup_file);
    const QString result = unzip_files(item.names.backup_file, zip_file, folder);
    const QString backup = folder + item.names.backup_file;
    const bool unpacked = result == QLatin1String("OK") && QFileInfo::exists(backup);
    // The unpacked backup is no wider than the archive it came from.
    int mode_error = 0;
    if (unpacked && restrict_file(backup, access_like(zip_file), &mode_error)) return true;
    const QString why = unpacked ? QStringLiteral("%1: %2").arg(backup, system_error_text(mode_error))
                        : result == QLatin1String("OK")
                            ? QStringLiteral("V arhivu ni datoteke ") + item.names.backup_file + u'.'
                            : result;
    if (choices_.errors_on_screen) show_error(why, QStringLiteral("Napaka pri odpiranju arhiva:"));
    error(item, QStringLiteral("Napaka-Obvestilo: ") + why);
    error(item, item.text + QStringLiteral(" NI uspelo!\nNapaka pri odzipanju podatkov."));
    return false;
}

bool BatchCycleRun::archive(Item& item) {
    const CycleNames& n = item.names;
    const BatchMode mode = choices_.mode;
    const bool check = mode == BatchMode::ArchiveOldServer || mode == BatchMode::ArchiveRestoreNewServer;
    archiver_.ArhivBazaInfo = {};
    archiver_.backup_access = backup_access(item.db);
    stall_step(item.text + QStringLiteral(": arhiviranje ") + n.database_folder + n.database_name);
    if (archiver_.backup_database(
            n.company_folder, n.database_name, item.db.company, choices_.sysdba_password, n.backup_file,
            {.show_messages = choices_.errors_on_screen, .check_first = check, .embedded = choices_.embedded})) {
        if (stopped_before_step(item)) return false;
        const TPodatkiIBInfo& info = archiver_.ArhivBazaInfo;
        new_structure_ = check && (info.major_version > 11 || (info.major_version == 11 && info.minor_version >= 2));
        const QString zip_name = zip_path(item);
        if (!zip(item, zip_name)) {
            error(item, item.text + QStringLiteral(" NI uspelo!\nNapaka pri zipanju podatkov."));
            return false;
        }
        if (cycle_kind(mode) == CycleKind::Archive) {
            const QString made = QFileInfo(zip_name).isAbsolute() ? zip_name : n.company_folder + zip_name;
            archives_ << made;
            plain(item.text + QStringLiteral(" je bilo uspešno: ") + made + u'.');
        }
        return true;
    }
    QString text = QStringLiteral("Napaka pri arhiviranju podatkov");
    if (!QFileInfo::exists(n.database_folder + n.database_name))
        text += QStringLiteral(" - baza ne obstaja (") + n.database_folder + n.database_name + u')';
    if (check && !archiver_.ArhivBazaInfo.ErrMsg.isEmpty())
        text += QStringLiteral("!\nOpis napake: ") + archiver_.ArhivBazaInfo.ErrMsg;
    error(item, item.text + QStringLiteral(" NI uspelo!\n") + text + u'.');
    error_lines(item, QStringLiteral("Možna napaka pri arhiviranju"));
    return false;
}

bool BatchCycleRun::restore(Item& item) {
    const CycleNames& n = item.names;
    const BatchMode mode = choices_.mode;
    const QString zip_name = zip_path(item);
    // Restoring what is missing: with neither the database nor its archive, the company
    // never had that database.
    const QString zip_file = QFileInfo(zip_name).isAbsolute() ? zip_name : n.company_folder + zip_name;
    if (mode == BatchMode::RestoreFb50 && !QFileInfo::exists(zip_file)) {
        plain(item.text + QStringLiteral(" preskočeno: podjetje te baze nima (ni ne baze ne arhiva ") + zip_file +
              QStringLiteral(")."));
        return true;
    }
    stall_step(item.text + QStringLiteral(": razširjanje arhiva ") + zip_name);
    if (!unzip(item, zip_name) || stopped_before_step(item)) return false;
    stall_step(item.text + QStringLiteral(": restavriranje ") + n.database_folder + n.database_name);
    const bool fix = choices_.fix_charset && !(mode == BatchMode::ArchiveRestoreNewServer && new_structure_);
    // After this cycle's own backup, the rows it wrote.
    archiver_.restore_rows = cycle_kind(mode) == CycleKind::ArchiveRestore ? archiver_.last_backup_rows : std::nullopt;
    const bool ok = archiver_.restore_database(n.company_folder, n.database_name, item.db.company, n.backup_file,
                                               {.fix_charset = fix, .show_messages = choices_.errors_on_screen});
    if (!ok) {
        error(item, item.text + QStringLiteral(" NI uspelo!\nNapaka pri restavriranju podatkov."));
        error_lines(item, QStringLiteral("Možna napaka pri restavriranju"));
        return false;
    }
    if (mode == BatchMode::RestoreNewServer || mode == BatchMode::RestoreFb50 ||
        mode == BatchMode::ArchiveRestoreNewServer)
        plain(item.text + QStringLiteral(" je bilo uspešno."));
    return true;
}

void BatchCycleRun::put_original_back(Item& item, const QString& source) {
    const CycleNames& n = item.names;
    const QString folder = n.database_folder;
    remove_forced(folder + n.second_temporary);
    if (!QFileInfo::exists(folder + n.first_temporary)) return;
    // Kept by a second name while the original stayed under its own.
    if (same_file(folder + n.first_temporary, folder + source)) {
        remove_forced(folder + n.first_temporary);
        return;
    }
    if (rename_forced(folder + n.first_temporary, folder + source)) return;
    error(item, QStringLiteral("Ne morem preimenovati datoteke ") + folder + n.first_temporary +
                    QStringLiteral(" nazaj v datoteko ") + folder + source + u'!');
}

bool BatchCycleRun::recover_interrupted_reindex(Item& item) {
    const CycleNames& n = item.names;
    const QString folder = n.database_folder;
    const QString first = folder + n.first_temporary;
    const QString target = folder + n.database_name;
    struct stat st {};
    // The renaming mode's original had another name: left to the guard.
    if (choices_.mode == BatchMode::RenameByRestore || ::lstat(QFile::encodeName(first).constData(), &st) != 0)
        return true;
    // The first temporary is the run's journal: it is the database, which the group may
    // write, but only its owner made it or may move it.
    if (const QString problem = journal_owner_problem(first, st, true); !problem.isEmpty()) {
        plain(QStringLiteral("Prekinjen reindeks: ") + problem);
        return false;
    }
    if (!S_ISREG(st.st_mode)) return true;
    const QFileInfo held_name(target);
    // A running cycle holds the lock of its empty database file and of the database it
    // backs up; a killed one holds nothing.
    if ((held_name.exists() && database_file_held(target)) || database_file_held(first)) return true;
    if (same_file(first, target)) {
        // Killed before the new database took the name: the old one stands there as it was.
        if (!remove_forced(first)) return true;
        remove_forced(folder + n.second_temporary);
        remove_restore_leftovers(folder, {n.second_temporary});
        plain(QStringLiteral("Prekinjen reindeks: baza ") + target + QStringLiteral(" je ostala nespremenjena, datoteka ") +
              first + QStringLiteral(" je pobrisana."));
        return true;
    }
    if (held_name.exists() && held_name.size() != 0) {
        // Killed after the new database took the name and before the old one went: the old
        // one goes only when the new one holds every row it had, else both stay for the guard.
        // A first temporary that is no database is not a reindex's: the guard tells it.
        QString why;
        const auto old_rows = database_row_counts(item.db.company, n.first_temporary, choices_.sysdba_password, &why);
        if (!old_rows) return true;
        const auto new_rows = database_row_counts(item.db.company, n.database_name, choices_.sysdba_password, &why);
        if (new_rows) why = row_count_difference(*old_rows, *new_rows);
        if (!why.isEmpty() || !remove_forced(first)) {
            plain(QStringLiteral("Prekinjen reindeks: baza ") + target + QStringLiteral(" se ne ujema z datoteko ") + first +
                  QStringLiteral(" (") + why + QStringLiteral("), obe ostaneta."));
            return true;
        }
        if (item.db.year > 0) remove_forced(n.company_folder + n.backup_file);
        plain(QStringLiteral("Prekinjen reindeks: baza ") + target + QStringLiteral(" ima vse zapise, datoteka ") + first +
              QStringLiteral(" je pobrisana."));
        return true;
    }
    if (!remove_forced(target) || !remove_forced(folder + n.second_temporary) || !rename_forced(first, target)) {
        error(item, QStringLiteral("Ne morem preimenovati datoteke ") + first + QStringLiteral(" nazaj v datoteko ") +
                        target + u'!');
        return true;
    }
    remove_restore_leftovers(folder, {n.second_temporary});
    plain(QStringLiteral("Prekinjen reindeks: datoteka ") + first + QStringLiteral(" je vrnjena v datoteko ") + target +
          u'.');
    return true;
}

void BatchCycleRun::remove_leftovers(const Item& item) {
    const CycleNames& n = item.names;
    const QString report = QFileInfo(n.backup_file).completeBaseName() + QStringLiteral(".rpt");
    QStringList names{n.backup_file, report, QStringLiteral("restavriraj.rpt")};
    const QString zip = zip_path(item);
    if (!QFileInfo(zip).isAbsolute()) remove_archive_leftovers(n.company_folder + zip);
    remove_atomic_leftovers(n.company_folder, names);
    remove_unzip_leftovers(n.company_folder);
    if (!n.server_folder) remove_restore_leftovers(n.database_folder, {n.database_name, n.second_temporary});
}

// One reindex in the database's folder: its names, the watch on other users and the rows
// the original had. The database stays under its name until the rebuilt one takes it in
// one rename; the first temporary keeps the old one until the new one has shown every row.
// An old name (".gdb") that no program opens moves aside instead.
struct BatchCycleRun::Reindex {
    Reindex(Item& it, const QString& from, const QString& location, const QString& password)
        : item(it),
          source(from),
          original(it.names.database_folder + from),
          first(it.names.database_folder + it.names.first_temporary),
          second(it.names.database_folder + it.names.second_temporary),
          target(it.names.database_folder + it.names.database_name),
          in_place(from == it.names.database_name),
          location(location),
          activity(it.db.company, it.names.database_name, password, location) {}
    Item& item;
    const QString source, original, first, second, target;
    const bool in_place;
    // Watched from before the row count to the swap: anybody who comes in meanwhile may
    // write what the backup lacks. All of it the way the backup reaches the database, so
    // that one engine numbers the attachments.
    const QString location;
    DatabaseActivity activity;
    std::optional<QMap<QString, qint64>> before;
};

// The original kept under the first temporary (a second name of it, in place); else why not.
bool BatchCycleRun::keep_original(Reindex& r) {
    const bool kept = r.in_place ? link_file(r.original, r.first) : rename_forced(r.original, r.first);
    if (kept) return true;
    error(r.item, QStringLiteral("Ne morem preimenovati datoteke ") + r.original + QStringLiteral(" v datoteko ") + r.first + u'.');
    if (!QFileInfo::exists(r.original)) {
        plain(QStringLiteral("Datoteka ") + r.original + QStringLiteral(" ne obstaja!"));
        return false;
    }
    const QStringList users = users_of(r.item, r.source);
    if (users.isEmpty()) plain(QStringLiteral("Verjetno je nekdo v programu!"));
    else plain(QString(users.first()).replace(QLatin1String("Baza je"), QLatin1String("Podatkovna baza je"))
                   .replace(QLatin1String("uporabnikih:"), QLatin1String("uporabnikih.")));
    for (qsizetype i = 1; i < users.size(); ++i) plain(users[i]);
    return false;
}

// The run stops: the original back under its name, the reason logged.
bool BatchCycleRun::reindex_failed(Reindex& r, const QString& why) {
    r.activity.release();
    put_original_back(r.item, r.source);
    error(r.item, r.item.text + QStringLiteral(" NI uspelo!\n") + why);
    return false;
}

// The original's rows counted and backed up with nobody else in it.
bool BatchCycleRun::back_up_original(Reindex& r) {
    const CycleNames& n = r.item.names;
    const int company = r.item.db.company;
    const QString backed_up = r.in_place ? n.database_name : n.first_temporary;
    if (const QString used = r.in_place ? r.activity.start() : QString(); !used.isEmpty()) return reindex_failed(r, used);
    QString why;
    r.before = database_row_counts(company, backed_up, choices_.sysdba_password, &why, r.in_place ? r.location : QString());
    r.activity.count_own(1);
    if (!r.before) return reindex_failed(r, QStringLiteral("Baze ni mogoče odpreti: ") + why);
    archiver_.backup_access = backup_access(r.item.db);
    const bool backed = archiver_.backup_database(n.company_folder, backed_up, company, choices_.sysdba_password,
                                                  n.backup_file, {.show_messages = choices_.errors_on_screen});
    r.activity.count_own(1);  // the backup's one attachment
    if (!backed) {
        reindex_failed(r, QStringLiteral("Napaka pri arhiviranju podatkov."));
        error_lines(r.item, QStringLiteral("Možna napaka pri arhiviranju"));
        return false;
    }
    // Anybody who came in by now: no need to build what would not replace the database.
    if (const QString used = r.in_place ? r.activity.look(false) : QString(); !used.isEmpty()) return reindex_failed(r, used);
    if (choices_.zip && !cancelled() && !zip(r.item, zip_path(r.item)))
        error(r.item, r.item.text + QStringLiteral(" NI uspelo!\nNapaka pri zipanju podatkov."));
    return true;
}

bool BatchCycleRun::reindex_cancelled(Reindex& r) {
    if (!cancelled()) return false;
    r.activity.release();
    put_original_back(r.item, r.source);
    return stopped_before_step(r.item);
}

// The new database under the second temporary, with every row the original had.
bool BatchCycleRun::build_new(Reindex& r) {
    const CycleNames& n = r.item.names;
    archiver_.restore_rows = r.before;
    if (!archiver_.restore_database(
            n.company_folder, n.second_temporary, r.item.db.company, n.backup_file,
            {.fix_charset = choices_.fix_charset, .show_messages = choices_.errors_on_screen})) {
        reindex_failed(r, QStringLiteral("Napaka pri restavriranju podatkov."));
        error_lines(r.item, QStringLiteral("Možna napaka pri restavriranju"));
        return false;
    }
    if (const QString used = r.in_place ? r.activity.look(true) : QString(); !used.isEmpty()) return reindex_failed(r, used);
    return true;
}

// One rename: under the name stands the old database or the whole new one. The old one
// goes only once the new one opens under its name with the same rows.
bool BatchCycleRun::swap_in(Reindex& r) {
    const CycleNames& n = r.item.names;
    // No wider than the database it replaces (first holds that one now).
    restrict_file(r.second, replacing_database_access(r.first));
    const bool replaced =
        r.in_place ? rename_over(r.second, r.target) : !QFileInfo::exists(r.target) && rename_forced(r.second, r.target);
    r.activity.release();
    if (!replaced) {
        error(r.item, QStringLiteral("Ne morem preimenovati datoteke ") + r.second + QStringLiteral("\nv datoteko ") + r.target +
                          u'!');
        put_original_back(r.item, r.source);
        return false;
    }
    QString why;
    const auto after = database_row_counts(r.item.db.company, n.database_name, choices_.sysdba_password, &why);
    const QString difference = after ? row_count_difference(*r.before, *after) : why;
    if (!difference.isEmpty()) {
        if (r.in_place) rename_over(r.first, r.target);
        else if (!rename_forced(r.target, r.second)) remove_forced(r.target);
        put_original_back(r.item, r.source);
        error(r.item, r.item.text + QStringLiteral(" NI uspelo!\nNova baza se ne ujema s staro: ") + difference);
        return false;
    }
    if (!remove_forced(r.first)) {
        error(r.item, QStringLiteral("Ne morem pobrisati datoteke ") + r.first);
        return false;
    }
    return true;
}

bool BatchCycleRun::reindex_in_folder(Item& item, const QString& source) {
    const CycleNames& n = item.names;
    Reindex r(item, source, archiver_.backup_location(item.db.company, n.database_name), choices_.sysdba_password);
    if (!keep_original(r) || reindex_cancelled(r) || !back_up_original(r) || reindex_cancelled(r) || !build_new(r) ||
        reindex_cancelled(r) || !swap_in(r))
        return false;
    if (item.db.year > 0) remove_forced(n.company_folder + n.backup_file);
    success(item, item.text + QStringLiteral(" Uspešno!"));
    if (!r.in_place) {
        ++renamed_;
        plain(QStringLiteral("Baza ") + r.original + QStringLiteral(" je preimenovana v ") + r.target + u'.');
    }
    return true;
}

bool BatchCycleRun::reindex_on_server(Item& item) {
    const CycleNames& n = item.names;
    const int company = item.db.company;
    QString why;
    const auto before = database_row_counts(company, n.database_name, choices_.sysdba_password, &why);
    if (!before) {
        error(item, item.text + QStringLiteral(" NI uspelo!\nBaze ni mogoče odpreti: ") + why);
        return false;
    }
    archiver_.backup_access = backup_access(item.db);
    if (!archiver_.backup_database(n.company_folder, n.database_name, company, choices_.sysdba_password, n.backup_file,
                                   {.show_messages = choices_.errors_on_screen})) {
        error(item, item.text + QStringLiteral(" NI uspelo!\nNapaka pri arhiviranju podatkov."));
        error_lines(item, QStringLiteral("Možna napaka pri arhiviranju"));
        return false;
    }
    if (stopped_before_step(item)) return false;
    if (choices_.zip && !zip(item, zip_path(item)))
        error(item, item.text + QStringLiteral(" NI uspelo!\nNapaka pri zipanju podatkov."));
    if (stopped_before_step(item)) return false;

    const QString second_path = archiver_.database_folder(company, false) + n.second_temporary;
    auto drop_second = [&] {
        const DatabaseLogin& login = choices_.sysdba_password.isEmpty() ? database_login(current_company().ib_user)
                                                                        : database_login(TUporabnik::Sysdba);
        drop_database(second_path, login.user,
                      choices_.sysdba_password.isEmpty() ? login.password : choices_.sysdba_password);
    };
    // A trial restore proves the backup before the database itself is replaced.
    archiver_.restore_rows = before;
    if (!archiver_.restore_database(
            n.company_folder, n.second_temporary, company, n.backup_file,
            {.fix_charset = choices_.fix_charset, .show_messages = choices_.errors_on_screen})) {
        drop_second();
        error(item, item.text + QStringLiteral(" NI uspelo!\nNapaka pri restavriranju podatkov."));
        error_lines(item, QStringLiteral("Možna napaka pri restavriranju"));
        return false;
    }
    const auto trial = database_row_counts(company, n.second_temporary, choices_.sysdba_password, &why);
    const QString difference = trial ? row_count_difference(*before, *trial) : why;
    if (!difference.isEmpty()) {
        drop_second();
        error(item, item.text + QStringLiteral(" NI uspelo!\nNova baza se ne ujema s staro: ") + difference);
        return false;
    }
    if (stopped_before_step(item) || in_use(item, n.database_name, item.text + QStringLiteral(" NI uspelo!"))) {
        drop_second();
        return false;
    }
    archiver_.restore_rows = before;
    if (!archiver_.restore_database(
            n.company_folder, n.database_name, company, n.backup_file,
            {.fix_charset = choices_.fix_charset, .show_messages = choices_.errors_on_screen})) {
        // The verified trial copy stays: the database may not be what it was.
        error(item, item.text + QStringLiteral(" NI uspelo!\nNapaka pri restavriranju podatkov."));
        error_lines(item, QStringLiteral("Možna napaka pri restavriranju"));
        return false;
    }
    drop_second();
    success(item, item.text + QStringLiteral(" Uspešno!"));
    return true;
}

}  // namespace zeter
