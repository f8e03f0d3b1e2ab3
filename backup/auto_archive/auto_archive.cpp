#include "backup/auto_archive/auto_archive.h"

#include "admin/batch_operations.h"
#include "admin/company_connections.h"
#include "admin/company_register.h"
#include "admin/data_folder.h"
#include "admin/files/archive_progress.h"
#include "admin/map_setting.h"
#include "admin/program_globals.h"
#include "admin/stall_watch.h"
#include "backup/auto_archive/archive_rotation.h"
#include "backup/copies/notice_mail.h"
#include "backup/database_archiver.h"
#include "backup/later_removals.h"
#include "backup/restore_unit.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/db/server_answer.h"
#include "core/files/zip_files.h"
#include "core/net/curl_transfer.h"
#include "core/paths/database_names.h"
#include "core/paths/folder_slash.h"
#include "core/paths/ini_values.h"
#include "core/sql/conditions.h"
#include "core/sql/db_error_log.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "core/system/atomic_file.h"
#include "core/system/data_folder_lock.h"
#include "core/system/leftover_trees.h"
#include "core/system/log_file.h"
#include "core/system/private_files.h"
#include "core/system/system_error_text.h"
#include "core/text/date_text.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

namespace zeter {

namespace {

const QString kNewLine = QStringLiteral("\r\n");
const QString kSection = QStringLiteral("AVTOMATSKI_ARHIV");

// One database of a company that the archive backs up.
struct Kind {
    QString file;    // the database's file name
    QString backup;  // the backup file in the company folder
};

enum class KindOutcome { NotTried, Absent, Done, Failed };

// The database of a kind other than data exists: its file in the company folder, or in
// the server data folder mode a test connection.
bool database_present(const QString& company_folder, const QString& file, int company) {
    if (current_company().DBPath.isEmpty()) return QFileInfo::exists(company_folder + file);
    return company_database_ok(file, -1, company, {});
}

// Whether the company takes part: its data database has PARAM and, unless all
// companies, VARNOSTNI_ARHIV of SKUPNI is above 0. false with opened = false when the
// database does not open.
// The program's own reason for not opening a database (another lock folder's claim, no
// safe lock folder): the archive log tells it; the engine's reasons go to the error log.
QString own_refusal(const db::DbException& e) { return e.gds_code() == 0 ? QStringLiteral(": ") + e.message() : QString(); }

bool wants_archive(int company, bool all_companies, bool& opened, QString& refusal, QString& trouble) {
    db::Connection c(QStringLiteral("ARHIV_BAZA_") + archive_company_code(company));
    opened = false;
    try {
        CompanyDatabaseRequest r;
        r.company = company;
        open_company_database(c, r);
        c.open();
    } catch (const db::DbException& e) {
        // The archive log names the database; the engine's reason goes to the error log.
        log_connection_error(db::DbException::class_name(), e.message());
        refusal = own_refusal(e);
        trouble = db::server_trouble_text(e, c.definition().param(QStringLiteral("DATABASE")));
        c.close();
        return false;
    }
    opened = true;
    bool wants = table_exists(QStringLiteral("PARAM"), c.name(), company);
    if (wants && !all_companies) {
        db::Query q;
        q.set_connection(&c);
        q.set_param_create(true);
        q.set_sql(QStringLiteral("select VREDNOST from PARAM where OPIS = :OPIS and IME_PROGRAMA = :PROGRAM"));
        q.set_param(QStringLiteral("OPIS"), QStringLiteral("VARNOSTNI_ARHIV"));
        q.set_param(QStringLiteral("PROGRAM"), QStringLiteral("SKUPNI"));
        wants = false;
        try {
            q.open();
            if (!q.is_empty()) {
                q.first();
                wants = q.field(QStringLiteral("VREDNOST")).as_string().trimmed().replace(u',', u'.').toDouble() > 0;
            }
        } catch (const db::DbException&) {
            wants = false;
        }
    }
    c.close();
    return wants;
}

// The log is UTF-8 throughout; every user of the data folder's group writes it.
bool append_log(const QString& path, const QString& entry, QString* error = nullptr) {
    QFile f;
    if (!open_log_file(f, path, LogOpen::Append, error, 0666, LogSharing::FolderGroup)) return false;
    const QByteArray bytes = entry.toUtf8();
    if (f.write(bytes) == bytes.size() && f.flush()) return true;
    if (error) *error = QStringLiteral("Zapis na disk ni uspel.");
    return false;
}

QString read_section_value(const QString& ini, const QString& key, const QString& default_value) {
    QString value;
    try {
        ini_value_read_write(ini, kIniRead, key, value, kSection, default_value);
    } catch (const IniFileError&) {
        return default_value;
    }
    return value.trimmed();
}

QString number_suffix(int company) { return QStringLiteral(" (") + QString::number(company) + u')'; }

// How long a second run waits for the one in progress before it gives up.
constexpr int kLockWaitMs = 5000;

// The partial backups and reports a killed run leaves in a company folder.
QStringList backup_leftover_names() {
    QStringList names;
    for (const char* base : {"kopija", "kopija_priloge", "kopija_dokumenti"})
        names << QString::fromLatin1(base) + QStringLiteral(".mrk") << QString::fromLatin1(base) + QStringLiteral(".rpt");
    return names;
}

}  // namespace

QString auto_archive_log_path() { return with_slash(installation_folder()) + QStringLiteral("AvtoArhiv.log"); }

namespace {

// The MAP a stalled run's log entry names, once it is read.
struct StallState {
    std::mutex mutex;
    QString map;
};

// What every company of a run shares.
struct RunScope {
    const ArchiveRequest& request;
    const AutoArchiveRun& run;
    QDateTime now;
    QString data;  // the data folder, with its slash
    bool lock_held = false;
    bool by_gbak = false;
    DatabaseArchiver* archiver = nullptr;
    TSplash* spl = nullptr;
    StallGuard* watch = nullptr;
    QStringList* server_troubles = nullptr;  // what a server's trouble was, once each
};

void add_trouble(QStringList* troubles, const QString& text) {
    if (troubles && !text.isEmpty() && !troubles->contains(text)) troubles->append(text);
}

struct CompanyOutcome {
    bool archived = false;  // its new archive is in place
    bool failed = false;
    bool cancelled = false;
};

// One company's three databases and where they are seen.
struct CompanyFiles {
    QString folder;     // the company folder, with its slash
    QString target;     // where its archives are written
    QString data_name;  // the data database as the log names it
    Kind kinds[3];
};

CompanyFiles company_files(const RunScope& scope, int n) {
    CompanyFiles f;
    f.folder = scope.data + QString::number(n) + u'/';
    f.kinds[0] = {company_database_path(-1, n), QStringLiteral("kopija.mrk")};
    f.kinds[1] = {attachments_database_path(-1, n), QStringLiteral("kopija_priloge.mrk")};
    f.kinds[2] = {documents_database_path(n), QStringLiteral("kopija_dokumenti") + QStringLiteral(".mrk")};
    f.data_name = current_company().DBPath.isEmpty() ? QString::number(n) + u'/' + f.kinds[0].file
                                                     : with_slash(current_company().ServerPath) + f.kinds[0].file;
    const QString& folder = scope.request.folder;
    f.target = !folder.isEmpty() && QFileInfo(folder).isDir() ? with_slash(QFileInfo(folder).absoluteFilePath()) : f.folder;
    return f;
}

// The backups of one company, compressed into its pending archive as they are written.
struct BackupSet {
    KindOutcome outcome[3] = {KindOutcome::NotTried, KindOutcome::NotTried, KindOutcome::NotTried};
    QStringList databases;  // the database files backed up
    bool outside = false;   // one of them outside the company folder (DBPATH)
    QStringList reasons;
    int add_failures = 0;
    int write_failures = 0;
    QString zip_error;
    bool data_done() const { return outcome[0] == KindOutcome::Done; }
    bool part_failed() const { return outcome[1] == KindOutcome::Failed || outcome[2] == KindOutcome::Failed; }
};

// A database backed up, and whether it lies outside the company folder: a path setting put
// it there, and the log names it so that a changed setting is seen.
void note_database(const CompanyFiles& f, const QString& database, BackupSet& set) {
    set.databases << database;
    const QFileInfo local(database);
    const bool in_folder = local.isAbsolute() && QDir::cleanPath(local.absolutePath()) == QDir::cleanPath(f.folder);
    if (!in_folder && (local.isAbsolute() || !current_company().DBPath.isEmpty())) set.outside = true;
}

// Data, then attachments, then documents, each only after the one before it worked. Each
// backup is compressed while the engine writes it, and on while the next one is written;
// a backup that fails leaves nothing of itself in the archive.
void back_up_kinds(const RunScope& scope, const CompanyFiles& f, int n, unsigned entry_mode, ParallelZipWriter& zip,
                   BackupSet& set) {
    DatabaseArchiver& archiver = *scope.archiver;
    for (int k = 0; k < 3; ++k) {
        if (k > 0 && set.outcome[k - 1] != KindOutcome::Done) break;
        if (k > 0 && !database_present(f.folder, f.kinds[k].file, n)) {
            set.outcome[k] = KindOutcome::Absent;
            break;
        }
        const QString file = f.folder + f.kinds[k].backup;
        scope.watch->step(QStringLiteral("Arhiviranje ") + f.folder + QStringLiteral(": varnostna kopija ") + f.kinds[k].file);
        std::optional<std::size_t> part;
        archiver.backup_temp_file_started = [&](const QString& temp) {
            stall_follow(temp);
            if (set.add_failures == 0) part = zip.follow({file, f.kinds[k].backup, entry_mode}, temp);
        };
        const bool ok = archiver.backup_database(f.folder, f.kinds[k].file, n, QString(), f.kinds[k].backup, {});
        archiver.backup_temp_file_started = {};
        set.outcome[k] = ok ? KindOutcome::Done : KindOutcome::Failed;
        if (!ok) set.reasons << archiver.SplObvErrSx;
        if (ok) note_database(f, archiver.last_backup_database, set);
        const bool exists = ok && QFileInfo(file).isFile();
        if (part) zip.end_following(*part, exists);
        if (!ok || set.add_failures > 0) continue;
        if (!exists) {
            ++set.add_failures;
            set.zip_error = QStringLiteral("%1 ne obstaja").arg(file);
            continue;
        }
        if (!part) zip.add({file, f.kinds[k].backup, entry_mode});
    }
}

// Writes and checks the pending archive, then publishes it: the older archives rotate on
// (the week-old daily file to its weekly place before the new one takes its name), and
// only then the new one is the day's. A day's archive that a rewrite would replace by one
// that lacks part of what it should hold stays as it is.
void publish_archive(const RunScope& scope, const CompanyFiles& f, int n, const FileAccess& access, bool done_today,
                     ParallelZipWriter& zip, BackupSet& set) {
    const QString pending = pending_archive_path(f.target, n);
    const QString daily = f.target + daily_archive_name(n, scope.now.date());
    if (done_today && set.part_failed()) {
        zip.finish();
        remove_file_in(f.target, QFileInfo(pending).fileName());
        set.reasons << QStringLiteral("Arhiv %1 ostane, kakršen je bil: novi ni popoln.").arg(daily);
        return;
    }
    scope.watch->step(QStringLiteral("Arhiviranje ") + f.folder + QStringLiteral(": zapis arhiva ") + daily);
    stall_follow(pending);
    // The window shows the entry being zipped and the share written, and stays alive.
    ArchiveProgress zip_progress(*scope.spl);
    zip_progress.set_zip_file(daily);
    const QStringList names = zip.entry_names();
    zip_progress.zip_written(0, names);
    // The writer reopens and checks the archive (entries, lengths, CRCs).
    bool written = zip.finish(&set.zip_error, [&](double share) {
        stall_touch();
        zip_progress.zip_written(share, names);
    });
    int mode_error = 0;
    if (written && !restrict_file(pending, access, &mode_error)) {
        written = false;
        set.zip_error = QStringLiteral("%1: %2").arg(pending, system_error_text(mode_error));
    }
    if (!written || !publish_daily_archive(f.target, n, scope.now, done_today, &set.zip_error)) {
        ++set.write_failures;
        remove_file_in(f.target, QFileInfo(pending).fileName());
        return;
    }
    // The archive is verified and in place: the uncompressed backups it holds go.
    for (int k = 0; k < 3; ++k)
        if (set.outcome[k] == KindOutcome::Done) remove_file_in(f.folder, f.kinds[k].backup);
}

QString databases_outside_text(const BackupSet& set) {
    return QStringLiteral(" iz baz zunaj mape podjetja: ") + set.databases.join(QStringLiteral(", "));
}

// The end of the company's log line and the reasons below it.
QString outcome_text(const BackupSet& set, int n, bool by_gbak) {
    const QString number = number_suffix(n);
    QString text;
    if (!set.data_done())
        text += kNewLine + (by_gbak ? QStringLiteral("-napaka pri arhiviranju podatkovne baze (n2-problem pri GBAK-u)")
                                    : QStringLiteral("-napaka pri arhiviranju podatkovne baze (n2-verjetno je problem v MAP-u)")) +
                number;
    if (!set.data_done())
        text += kNewLine + QStringLiteral("-napaka pri arhiviranju podatkovne baze (n3-napaka pri arhivu)") + number;
    else if (set.add_failures > 0)
        text += kNewLine + QStringLiteral("-napaka pri arhiviranju podatkovne baze (n4-napaka pri zipanju)") + number;
    else if (set.write_failures > 0)
        text += kNewLine + QStringLiteral("-napaka pri arhiviranju podatkovne baze (n5-napaka pri zipanju)") + number;
    else if (set.outcome[1] == KindOutcome::Failed)
        text += kNewLine + QStringLiteral("-napaka pri arhiviranju baze prilog") + number;
    else if (set.outcome[2] == KindOutcome::Failed)
        text += kNewLine + QStringLiteral("-napaka pri arhiviranju baze dokumentov") + number;
    else if (set.outcome[1] == KindOutcome::Done && set.outcome[2] == KindOutcome::Done)
        text += QStringLiteral(" Arhiv-OK (Merko, Priloge in Dokumenti)");
    else if (set.outcome[1] == KindOutcome::Done)
        text += QStringLiteral(" Arhiv-OK (Merko-Baza in Baza-Priloge)");
    else
        text += QStringLiteral(" Arhiv-OK (Merko-Baza)");
    if (set.data_done() && set.outside) text += databases_outside_text(set);
    QStringList reasons = set.reasons;
    if (!set.zip_error.isEmpty()) reasons << set.zip_error;
    for (QString& r : reasons) {
        r = r.trimmed().replace(kNewLine, QStringLiteral(" ")).replace(u'\n', u' ');
        if (!r.isEmpty()) text += kNewLine + QStringLiteral("  ") + r;
    }
    return text;
}

// A restore of the company that a kill left half done is finished (or undone) before its
// databases are archived; said in the log, and in a box when someone watches the run (on
// the error output when not).
void finish_interrupted_restore(const RunScope& scope, const CompanyFiles& f, int n, QString& log) {
    QString databases = f.folder;
    if (!current_company().DBPath.isEmpty())
        databases = DatabaseArchiver(scope.data, settings_ini_path()).local_database_folder(n);
    const QString told =
        recover_company_restore(n, f.folder, databases.isEmpty() ? f.folder : databases, {f.kinds[0].file, f.kinds[1].file});
    if (told.isEmpty()) return;
    const QString line = QString(told).replace(kNewLine, QStringLiteral(" "));
    log += kNewLine + line;
    // A run nobody watches (the night's, the tray's) waits on no box.
    if (scope.run.interactive)
        show_warning(told);
    else
        std::fputs((line + u'\n').toUtf8().constData(), stderr);
}

// The backups, the archive and the company's lines of the log.
CompanyOutcome archive_one_company(const RunScope& scope, int n, QString& log) {
    CompanyOutcome result;
    scope.spl->SetText(QStringLiteral("Trenutek ..."));
    const CompanyFiles f = company_files(scope, n);
    // A run that stalls leaves nothing of this company's archive behind.
    const StallCleanup partial([folder = f.folder, target = f.target, n] {
        remove_file_in(target, QFileInfo(pending_archive_path(target, n)).fileName());
        remove_atomic_leftovers(target, archive_leftover_names(n));
        remove_atomic_leftovers(folder, backup_leftover_names());
    });
    scope.watch->step(QStringLiteral("Arhiviranje ") + f.folder + QStringLiteral(": odpiranje ") + f.data_name);
    // What a killed run left (a partial archive, a rotation half done, a backup's
    // temporary) is put right first, also when this run cannot open the database.
    if (scope.lock_held) {
        const QString unresolved = recover_interrupted_archive(f.target, n);
        if (!unresolved.isEmpty()) {
            log += kNewLine + unresolved;
            if (!scope.run.interactive) std::fputs((unresolved + u'\n').toUtf8().constData(), stderr);
            result.failed = true;
            return result;
        }
        remove_atomic_leftovers(f.folder, backup_leftover_names());
        finish_interrupted_restore(scope, f, n, log);
    }
    bool opened = false;
    QString refusal;
    QString trouble;
    const bool takes_part = wants_archive(n, scope.request.all_companies, opened, refusal, trouble);
    add_trouble(scope.server_troubles, trouble);
    if (!opened) {
        log += kNewLine + QStringLiteral("Ne morem odpreti ") + f.data_name + refusal;
        result.failed = true;
        return result;
    }
    if (!takes_part) return result;

    log += kNewLine + QStringLiteral("Arhiviranje ") + f.folder + u':';
    scope.spl->SetText(QStringLiteral("Arhiviram datoteko: ") + f.data_name + QStringLiteral(" ..."));
    if (scope.spl->Cancelled) {
        if (scope.run.interactive) show_info(QStringLiteral("Prekinili ste arhiviranje..."));
        log += QStringLiteral(" Prekinjeno!");
        result.cancelled = true;
        return result;
    }
    if (!company_database_exists(n, scope.data))
        log += kNewLine + QStringLiteral("-datoteka \"") + f.data_name + QStringLiteral("\" ne obstaja!");

    const FileAccess access = access_like(current_company().DBPath.isEmpty() ? f.folder + f.kinds[0].file : QString());
    const QDate daily_day = file_day(f.target + daily_archive_name(n, scope.now.date()));
    const bool done_today = daily_day.isValid() && daily_day >= scope.now.date();
    if (done_today && !scope.request.rewrite) {
        log += QStringLiteral(" Arhiv na ta dan že obstaja!");
        return result;
    }
    BackupSet set;
    {
        ParallelZipWriter zip(pending_archive_path(f.target, n));
        // Unpacked, the backups are no wider than the database.
        back_up_kinds(scope, f, n, static_cast<unsigned>(access.file_mode), zip, set);
        if (set.data_done() && set.add_failures == 0) publish_archive(scope, f, n, access, done_today, zip, set);
    }
    log += outcome_text(set, n, scope.by_gbak);
    // A run nobody watches says it on its output too.
    if (set.data_done() && set.outside && !scope.run.interactive)
        std::fputs((QStringLiteral("Arhiviranje ") + f.folder + u':' + databases_outside_text(set) + u'\n')
                       .toUtf8()
                       .constData(),
                   stderr);
    result.archived = set.data_done() && set.add_failures == 0 && set.write_failures == 0 &&
                      !(done_today && set.part_failed());
    result.failed = !result.archived || set.part_failed();
    return result;
}

// merko.ini's MAP checked into map; false (with the log's line) when the run cannot go on.
bool read_run_settings(const QString& ini, const QString& data, QString& map, QString& log) {
    if (!QFileInfo(ini).isFile()) {
        log += kNewLine + QStringLiteral("V podatkovni mapi ") + data + QStringLiteral(" ni datoteke merko.ini.");
        return false;
    }
    bool ok = true;
    try {
        const RegisterSettings s = read_ini_settings(ini);
        map = s.map;
        const MapCheck checked = apply_map_setting(map, s.ip, s.linux_dir, true);
        if (!checked.ok) {
            ok = false;
            QString text = checked.message;
            log += kNewLine + text.replace(kNewLine, QStringLiteral(" "));
        }
    } catch (const IniFileError& e) {
        ok = false;
        log += kNewLine + QString::fromUtf8(e.what());
    }
    read_section_value(ini, QStringLiteral("LOKALNI_ARHIV"), QStringLiteral("0"));
    return ok;
}

// A company number asked for that the register does not hold: the run archives nothing.
QString missing_companies_text(int from, int to) {
    if (to <= from) return QStringLiteral("Podjetje ") + QString::number(from) + QStringLiteral(" ne obstaja.");
    return QStringLiteral("Podjetij s številkami od ") + QString::number(from) + QStringLiteral(" do ") +
           QString::number(to) + QStringLiteral(" ni.");
}

// The numbers of ZAVIZ in the range, in order; false (with the log's line) when the
// companies database or its table does not open, or when a range asked for holds no
// company (then `missing` says so).
bool company_numbers(int from, int to, std::vector<int>& numbers, QString& log, QString& missing,
                     QStringList& troubles) {
    const QString cannot_open = kNewLine + QStringLiteral("Ne morem odpreti ") + database_file_name(QStringLiteral("ZAVIZ.FDB"), -1);
    db::Connection firme(QStringLiteral("BAZA_FIRME"));
    try {
        CompanyDatabaseRequest r;
        r.company = 0;
        r.file_name = database_file_name(QStringLiteral("firme.fdb"), -1);
        open_company_database(firme, r);
        firme.open();
    } catch (const db::DbException& e) {
        // As for a company's database: the engine's reason goes to the error log.
        log_connection_error(db::DbException::class_name(), e.message());
        log += cannot_open + own_refusal(e);
        add_trouble(&troubles, db::server_trouble_text(e, firme.definition().param(QStringLiteral("DATABASE"))));
        return false;
    }
    QString where;
    dodaj_pogoj(u'I', QStringLiteral("SIFRA>=#"), from, where);
    dodaj_pogoj(u'I', QStringLiteral("SIFRA<=#"), to, where);
    OdpriQOptions o;
    o.connection_name = firme.name();
    o.show_errors = false;
    std::unique_ptr<db::Query> companies;
    if (!odpri_q(QStringLiteral("SELECT * FROM ZAVIZ ") + where + QStringLiteral(" ORDER BY SIFRA"), companies, o)) {
        log += cannot_open;
        firme.close();
        return false;
    }
    const int col = companies->field_index(QStringLiteral("SIFRA"));
    for (const db::Row& row : companies->rows())
        if (col >= 0) numbers.push_back(row[static_cast<std::size_t>(col)].toInt());
    companies.reset();
    firme.close();
    if (numbers.empty() && from > 0) {
        missing = missing_companies_text(from, to);
        log += kNewLine + missing;
        return false;
    }
    return true;
}

// Appends the run to the log and, once it is there, mails it when EMAIL_ARHIV is set.
void write_log_and_notice(AutoArchiveResult& result, const QString& map, const QString& ini, bool settings_ok,
                          const QDateTime& now) {
    QString& log = result.log_text;
    log = QStringLiteral("MAP=") + map + log;
    const QString log_path = auto_archive_log_path();
    const QString entry = kNewLine + format_date_time_seconds(encode_date_time(now)) + u'\t' + log + kNewLine;
    QString why;
    result.log_written = append_log(log_path, entry, &why);
    if (!result.log_written) {
        result.error = QStringLiteral("Dnevnika ") + log_path + QStringLiteral(" ni mogoče zapisati.") +
                       (why.isEmpty() ? QString() : u' ' + why);
        result.ok = false;
        return;
    }
    const QString address = settings_ok ? read_section_value(ini, QStringLiteral("EMAIL_ARHIV"), QString()) : QString();
    if (address.isEmpty()) return;
    const TransferResult sent = send_smtp_notice(address, QStringLiteral("Obvestilo o arhiviranju"), log, QString());
    result.mail_sent = sent.ok;
    QString outcome = QStringLiteral("Obvestilo o arhiviranju poslano na ") + address;
    if (!sent.ok) {
        result.ok = false;
        QString why = sent.error.trimmed();
        why.replace(kNewLine, QStringLiteral(" ")).replace(u'\n', u' ');
        result.error = QStringLiteral("Obvestila o arhiviranju ni mogoče poslati na ") + address + QStringLiteral(": ") + why;
        outcome = result.error;
    }
    // The entry above was written before the mail: its outcome follows it.
    append_log(log_path, QStringLiteral("  ") + outcome + kNewLine);
}

}  // namespace

AutoArchiveResult auto_archive_companies(const ArchiveRequest& request, const AutoArchiveRun& run) {
    AutoArchiveResult result;
    const int from = request.from < 1 ? 0 : request.from;
    const int to = request.to < 1 ? from : request.to;
    RunScope scope{request, run, run.now ? run.now() : QDateTime::currentDateTime(), with_slash(installation_folder())};
    const QString ini = settings_ini_path();
    // One run at a time per data folder: two would undo each other's pending archive and
    // journal. A lock that cannot be taken (a link or a FIFO in its place, a read-only
    // folder) stops the run with its reason: it never archives unguarded.
    DataFolderLock lock;
    if (const QString refused = lock.take(scope.data, QStringLiteral("arhiviranje"), kLockWaitMs); !refused.isEmpty()) {
        result.error = refused;
        const QString entry =
            kNewLine + format_date_time_seconds(encode_date_time(scope.now)) + u'\t' + result.error + kNewLine;
        result.log_written = append_log(auto_archive_log_path(), entry);
        return result;
    }
    scope.lock_held = lock.held();
    // Until the log is written (the mail has its own limit). At the limit the log and the
    // error output say where, what the run had begun goes, and the process ends: the data
    // folder's lock goes with it.
    StallState stall;
    std::optional<StallGuard> watch;
    watch.emplace(run.stall_limit_ms, StallGuard::Texts{QString(), QStringLiteral("arhiviranje je prekinjeno")},
                  [&stall, now = scope.now](const QString& reason) {
                      std::lock_guard<std::mutex> lock(stall.mutex);
                      append_log(auto_archive_log_path(), kNewLine + format_date_time_seconds(encode_date_time(now)) + u'\t' +
                                                              QStringLiteral("MAP=") + stall.map + kNewLine + reason + kNewLine);
                  });
    scope.watch = &*watch;
    QString map;
    QString& log = result.log_text;
    const bool settings_ok = read_run_settings(ini, scope.data, map, log);
    {
        std::lock_guard<std::mutex> guard(stall.mutex);
        stall.map = map;
    }
    watch->step(QStringLiteral("Odpiranje ") + database_file_name(QStringLiteral("ZAVIZ.FDB"), -1));
    std::vector<int> numbers;
    QString missing;
    bool any_failed = !settings_ok || !company_numbers(from, to, numbers, log, missing, result.server_troubles);
    result.error = missing;

    TSplash spl;
    spl.Init(QStringLiteral("Trenutek ..."), true);
    spl.AllowCancel();
    // The backups that the new ones replace are deleted while the next ones are written.
    LaterRemovals old_backups;
    DatabaseArchiver archiver(scope.data, ini);
    archiver.old_backups = &old_backups;
    scope.archiver = &archiver;
    scope.spl = &spl;
    scope.server_troubles = &result.server_troubles;
    scope.by_gbak = archive_mode() != 0;
    for (const int n : numbers) {
        const CompanyOutcome c = archive_one_company(scope, n, log);
        if (c.archived) result.archived << n;
        if (c.failed) result.failed << n;
        any_failed = any_failed || c.failed;
        if (c.cancelled) {
            result.cancelled = true;
            break;
        }
    }
    spl.Done();
    watch.reset();

    result.ok = !any_failed;
    if (!log.isEmpty()) write_log_and_notice(result, map, ini, settings_ok, scope.now);
    return result;
}

}  // namespace zeter
