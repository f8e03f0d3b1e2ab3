#include "backup/auto_archive/auto_archive.h"

#include "admin/batch_operations.h"
#include "admin/company_connections.h"
#include "admin/company_register.h"
#include "admin/data_folder.h"
#include "admin/files/archive_progress.h"
#include "admin/map_setting.h"
#include "admin/program_globals.h"
#include "backup/auto_archive/archive_rotation.h"
#include "backup/copies/notice_mail.h"
#include "backup/database_archiver.h"
#include "backup/later_removals.h"
#include "backup/run_exclusion.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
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
#include "core/system/log_file.h"
#include "core/system/private_files.h"
#include "core/system/run_lock.h"
#include "core/text/date_text.h"
#include "core/text/win1250.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <memory>
#include <optional>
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
bool wants_archive(int company, bool all_companies, bool& opened) {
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

bool append_log(const QString& path, const QString& entry) {
    QFile f;
    if (!open_log_file(f, path, LogOpen::Append, nullptr, 0666)) return false;
    const QByteArray bytes = to_win1250(entry);
    return f.write(bytes) == bytes.size() && f.flush();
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

AutoArchiveResult auto_archive_companies(const ArchiveRequest& request, const AutoArchiveRun& run) {
    AutoArchiveResult result;
    const int from = request.from < 1 ? 0 : request.from;
    const int to = request.to < 1 ? from : request.to;
    const QDateTime now = run.now ? run.now() : QDateTime::currentDateTime();
    const QString data = with_slash(installation_folder());
    const QString ini = settings_ini_path();
    QString& log = result.log_text;
    // One run at a time per data folder: two would undo each other's pending archive and
    // journal. A lock that cannot be made at all (a read-only folder) stops nothing, but
    // then no leftover is touched.
    RunLock lock;
    if (!lock.acquire(data_folder_lock_path(data), kLockWaitMs) && lock.busy()) {
        result.error = QStringLiteral("Arhiviranje podatkovne mape %1 že poteka v drugem programu; ta zagon ne arhivira.")
                           .arg(data);
        const QString entry = kNewLine + format_date_time_seconds(encode_date_time(now)) + u'\t' + result.error + kNewLine;
        result.log_written = append_log(auto_archive_log_path(), entry);
        return result;
    }
    QString map;
    bool settings_ok = QFileInfo(ini).isFile();
    if (!settings_ok) {
        log += kNewLine + QStringLiteral("V podatkovni mapi ") + data + QStringLiteral(" ni datoteke merko.ini.");
    } else {
        try {
            const RegisterSettings s = read_ini_settings(ini);
            map = s.map;
            const MapCheck checked = apply_map_setting(map, s.ip, s.linux_dir, true);
            if (!checked.ok) {
                settings_ok = false;
                QString text = checked.message;
                log += kNewLine + text.replace(kNewLine, QStringLiteral(" "));
            }
        } catch (const IniFileError& e) {
            settings_ok = false;
            log += kNewLine + QString::fromUtf8(e.what());
        }
        read_section_value(ini, QStringLiteral("LOKALNI_ARHIV"), QStringLiteral("0"));
    }
    bool any_failed = !settings_ok;

    db::Connection firme(QStringLiteral("BAZA_FIRME"));
    std::unique_ptr<db::Query> companies;
    if (settings_ok) {
        try {
            CompanyDatabaseRequest r;
            r.company = 0;
            r.file_name = database_file_name(QStringLiteral("firme.fdb"), -1);
            open_company_database(firme, r);
            firme.open();
        } catch (const db::DbException&) {
            log += kNewLine + QStringLiteral("Ne morem odpreti ") + database_file_name(QStringLiteral("ZAVIZ.FDB"), -1);
            any_failed = true;
        }
    }
    if (firme.connected()) {
        QString where;
        dodaj_pogoj(u'I', QStringLiteral("SIFRA>=#"), from, where);
        dodaj_pogoj(u'I', QStringLiteral("SIFRA<=#"), to, where);
        OdpriQOptions o;
        o.connection_name = firme.name();
        o.show_errors = false;
        if (!odpri_q(QStringLiteral("SELECT * FROM ZAVIZ ") + where + QStringLiteral(" ORDER BY SIFRA"), companies, o)) {
            log += kNewLine + QStringLiteral("Ne morem odpreti ") + database_file_name(QStringLiteral("ZAVIZ.FDB"), -1);
            any_failed = true;
            companies.reset();
        }
    }

    std::vector<int> numbers;
    if (companies) {
        const int col = companies->field_index(QStringLiteral("SIFRA"));
        for (const db::Row& row : companies->rows())
            if (col >= 0) numbers.push_back(row[static_cast<std::size_t>(col)].toInt());
        companies.reset();
    }

    TSplash spl;
    spl.Init(QStringLiteral("Trenutek ..."), true);
    spl.AllowCancel();
    // The backups that the new ones replace are deleted while the next ones are written.
    LaterRemovals old_backups;
    DatabaseArchiver archiver(data, ini);
    archiver.old_backups = &old_backups;
    const bool by_gbak = archive_mode() != 0;

    for (const int n : numbers) {
        spl.SetText(QStringLiteral("Trenutek ..."));
        const QString company_folder = data + QString::number(n) + u'/';
        const Kind kinds[] = {
            {company_database_path(-1, n), QStringLiteral("kopija.mrk")},
            {attachments_database_path(-1, n), QStringLiteral("kopija_priloge.mrk")},
            {documents_database_path(n), QStringLiteral("kopija_dokumenti") + QStringLiteral(".mrk")},
        };
        const QString data_name = current_company().DBPath.isEmpty()
                                      ? QString::number(n) + u'/' + kinds[0].file
                                      : with_slash(current_company().ServerPath) + kinds[0].file;

        const QString target = !request.folder.isEmpty() && QFileInfo(request.folder).isDir()
                                   ? with_slash(QFileInfo(request.folder).absoluteFilePath())
                                   : company_folder;
        // What a killed run left (a partial archive, a rotation half done, a backup's
        // temporary) is put right first, also when this run cannot open the database.
        if (lock.held()) {
            recover_interrupted_archive(target, n);
            remove_atomic_leftovers(company_folder, backup_leftover_names());
        }

        bool opened = false;
        const bool takes_part = wants_archive(n, request.all_companies, opened);
        if (!opened) {
            log += kNewLine + QStringLiteral("Ne morem odpreti ") + data_name;
            result.failed << n;
            any_failed = true;
            continue;
        }
        if (!takes_part) continue;

        log += kNewLine + QStringLiteral("Arhiviranje ") + company_folder + u':';
        spl.SetText(QStringLiteral("Arhiviram datoteko: ") + data_name + QStringLiteral(" ..."));
        if (spl.Cancelled) {
            if (run.interactive) show_info(QStringLiteral("Prekinili ste arhiviranje..."));
            log += QStringLiteral(" Prekinjeno!");
            result.cancelled = true;
            break;
        }
        if (!company_database_exists(n, data))
            log += kNewLine + QStringLiteral("-datoteka \"") + data_name + QStringLiteral("\" ne obstaja!");

        const FileAccess access =
            access_like(current_company().DBPath.isEmpty() ? company_folder + kinds[0].file : QString());
        // Unpacked, the backups are no wider than the database.
        const unsigned entry_mode = static_cast<unsigned>(access.file_mode);
        const QString daily = target + daily_archive_name(n, now.date());
        const QDate daily_day = file_day(daily);
        const bool done_today = daily_day.isValid() && daily_day >= now.date();
        if (done_today && !request.rewrite) {
            log += QStringLiteral(" Arhiv na ta dan že obstaja!");
            continue;
        }

        KindOutcome outcome[3] = {KindOutcome::NotTried, KindOutcome::NotTried, KindOutcome::NotTried};
        QStringList reasons;
        int add_failures = 0;
        int write_failures = 0;
        QString zip_error;
        const QString pending = pending_archive_path(target, n);
        // Each backup is compressed while the engine writes it, and on while the next one
        // is written; the archive is put together from the compressed parts once every
        // backup is done. A backup that fails leaves nothing of itself in the archive.
        ParallelZipWriter zip(pending);
        for (int k = 0; k < 3; ++k) {
            if (k > 0 && outcome[k - 1] != KindOutcome::Done) break;
            if (k > 0 && !database_present(company_folder, kinds[k].file, n)) {
                outcome[k] = KindOutcome::Absent;
                break;
            }
            const QString file = company_folder + kinds[k].backup;
            std::optional<std::size_t> part;
            if (add_failures == 0)
                archiver.backup_temp_file_started = [&](const QString& temp) {
                    part = zip.follow({file, kinds[k].backup, entry_mode}, temp);
                };
            const bool ok = archiver.backup_database(company_folder, kinds[k].file, n, QString(), kinds[k].backup, false,
                                                     false, false, false);
            archiver.backup_temp_file_started = {};
            outcome[k] = ok ? KindOutcome::Done : KindOutcome::Failed;
            if (!ok) reasons << archiver.SplObvErrSx;
            const bool exists = ok && QFileInfo(file).isFile();
            if (part) zip.end_following(*part, exists);
            if (!ok || add_failures > 0) continue;
            if (!exists) {
                ++add_failures;
                zip_error = QStringLiteral("%1 ne obstaja").arg(file);
                continue;
            }
            if (!part) zip.add({file, kinds[k].backup, entry_mode});
        }
        const QString number = number_suffix(n);
        if (outcome[0] != KindOutcome::Done)
            log += kNewLine + (by_gbak ? QStringLiteral("-napaka pri arhiviranju podatkovne baze (n2-problem pri GBAK-u)")
                                       : QStringLiteral("-napaka pri arhiviranju podatkovne baze (n2-verjetno je problem v MAP-u)")) +
                   number;

        if (outcome[0] == KindOutcome::Done && add_failures == 0) {
            // The writer has reopened and checked the archive (entries, lengths, CRCs).
            // An archive without the attachments or documents it should hold pushes no
            // complete monthly archive out: it then only takes the day's place.
            const bool incomplete = outcome[1] == KindOutcome::Failed || outcome[2] == KindOutcome::Failed;
            // The window shows the entry being zipped and the share written, and stays alive.
            ArchiveProgress zip_progress(spl);
            zip_progress.set_zip_file(daily);
            const QStringList names = zip.entry_names();
            zip_progress.zip_written(0, names);
            bool written = zip.finish(&zip_error, [&](double share) { zip_progress.zip_written(share, names); });
            int mode_error = 0;
            if (written && !restrict_file(pending, access, &mode_error)) {
                written = false;
                zip_error = QStringLiteral("%1: %2").arg(pending, QString::fromLocal8Bit(std::strerror(mode_error)));
            }
            if (!written || !publish_daily_archive(target, n, now, done_today, &zip_error, incomplete)) {
                ++write_failures;
                QFile::remove(pending);
            } else {
                // The archive is verified and in place: the uncompressed backups it holds go.
                for (int k = 0; k < 3; ++k)
                    if (outcome[k] == KindOutcome::Done) QFile::remove(company_folder + kinds[k].backup);
            }
        }

        if (outcome[0] != KindOutcome::Done) {
            log += kNewLine + QStringLiteral("-napaka pri arhiviranju podatkovne baze (n3-napaka pri arhivu)") + number;
        } else if (add_failures > 0) {
            log += kNewLine + QStringLiteral("-napaka pri arhiviranju podatkovne baze (n4-napaka pri zipanju)") + number;
        } else if (write_failures > 0) {
            log += kNewLine + QStringLiteral("-napaka pri arhiviranju podatkovne baze (n5-napaka pri zipanju)") + number;
        } else if (outcome[1] == KindOutcome::Failed) {
            log += kNewLine + QStringLiteral("-napaka pri arhiviranju baze prilog") + number;
        } else if (outcome[2] == KindOutcome::Failed) {
            log += kNewLine + QStringLiteral("-napaka pri arhiviranju baze dokumentov") + number;
        } else if (outcome[1] == KindOutcome::Done && outcome[2] == KindOutcome::Done) {
            log += QStringLiteral(" Arhiv-OK (Merko, Priloge in Dokumenti)");
        } else if (outcome[1] == KindOutcome::Done) {
            log += QStringLiteral(" Arhiv-OK (Merko-Baza in Baza-Priloge)");
        } else {
            log += QStringLiteral(" Arhiv-OK (Merko-Baza)");
        }
        if (!zip_error.isEmpty()) reasons << zip_error;
        for (QString& r : reasons) {
            r = r.trimmed().replace(kNewLine, QStringLiteral(" ")).replace(u'\n', u' ');
            if (!r.isEmpty()) log += kNewLine + QStringLiteral("  ") + r;
        }
        const bool archived = outcome[0] == KindOutcome::Done && add_failures == 0 && write_failures == 0;
        if (archived) result.archived << n;
        if (!archived || outcome[1] == KindOutcome::Failed || outcome[2] == KindOutcome::Failed) {
            result.failed << n;
            any_failed = true;
        }
    }
    spl.Done();
    firme.close();

    if (log.isEmpty()) {
        result.ok = !any_failed;
        return result;
    }
    log = QStringLiteral("MAP=") + map + log;
    const QString log_path = auto_archive_log_path();
    const QString entry = kNewLine + format_date_time_seconds(encode_date_time(now)) + u'\t' + log + kNewLine;
    result.log_written = append_log(log_path, entry);
    if (!result.log_written) {
        result.error = QStringLiteral("Dnevnika ") + log_path + QStringLiteral(" ni mogoče zapisati.");
        return result;
    }
    bool mail_ok = true;
    const QString address = settings_ok ? read_section_value(ini, QStringLiteral("EMAIL_ARHIV"), QString()) : QString();
    if (!address.isEmpty()) {
        const TransferResult sent = send_smtp_notice(address, QStringLiteral("Obvestilo o arhiviranju"), log, QString());
        result.mail_sent = sent.ok;
        QString outcome = QStringLiteral("Obvestilo o arhiviranju poslano na ") + address;
        if (!sent.ok) {
            mail_ok = false;
            QString why = sent.error.trimmed();
            why.replace(kNewLine, QStringLiteral(" ")).replace(u'\n', u' ');
            result.error = QStringLiteral("Obvestila o arhiviranju ni mogoče poslati na ") + address + QStringLiteral(": ") + why;
            outcome = result.error;
        }
        // The entry above was written before the mail: its outcome follows it.
        append_log(log_path, QStringLiteral("  ") + outcome + kNewLine);
    }
    result.ok = !any_failed && mail_ok;
    return result;
}

}  // namespace zeter
