/*
 * Finds the databases of the data folder tree and converts them one after another, backing each up
 * with the old gbak and restoring it in its own place. archive_restore_old_databases takes the
 * folder lock, opens the log and starts the stall guard before it collects the list, and OldRun
 * then works through that list. OldRun writes its counters straight into the result, which feeds
 * the report mails and goes back to the caller. A failed database is logged and counted, and the
 * run moves on to the next. The log has to be closed before each report, because the mail is given
 * the log's path.
 */
#include "backup/old_server/old_databases_run.h"

#include "admin/firebird_versions.h"
#include "backup/backup_engine.h"
#include "backup/batch/batch_log.h"
#include "backup/batch/cycle_names.h"
#include "backup/copies/notice_mail.h"
#include "backup/old_server/old_structure_transfer.h"
#include "admin/stall_watch.h"
#include "core/net/curl_transfer.h"
#include "core/paths/folder_slash.h"
#include "core/system/private_files.h"
#include "core/system/data_folder_lock.h"
#include "core/ui/message_marks.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace zeter {

namespace {

const QString kTitle = QStringLiteral("Arhiv-Restore (FB-Embedded / FB-4.0)");

// Text that is not a number, or a name too short to reach the position, gives 0, which callers
// read as "none". "V0012" from position 1 with length 4 gives 12.
int number_at(const QString& text, int position, int length) {
    bool ok = false;
    const int n = text.mid(position, length).toInt(&ok);
    return ok ? n : 0;
}

// A folder that does not exist simply adds nothing. The filter ignores case, as QDir does by
// default, so "FIRME.FDB" is found too.
void add_folder(std::vector<TArhResBaza>& list, const QString& folder, int company, bool server_folder) {
    const QDir dir(folder);
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.fdb")}, QDir::Files, QDir::Name)) {
        TArhResBaza e;
        e.Mapa = with_slash(folder);
        e.FileName = f.fileName();
        e.Size = f.size();
        e.Firma = company;
        e.SkritaMapa = server_folder;
        // Runs after the folder's company is set, so that a company number in the file name can
        // replace it.
        classify_database_file(e);
        list.push_back(e);
    }
}

// Kind V with company 12 and year 2020 gives the words, then " podatkov podjetja 12 za leto 2020"
// and the file's path in brackets. A file of no known kind is worded like V.
QString item_text(const QString& words, const TArhResBaza& e) {
    QString text = words;
    switch (e.Katera.unicode()) {
    case 'D': text += QStringLiteral(" dokumentov podjetja"); break;
    case 'F': text += QStringLiteral(" ZAVIZ"); break;
    case 'P': text += QStringLiteral(" prilog podjetja"); break;
    case 'S': text += QStringLiteral(" SKUPNA"); break;
    default: text += QStringLiteral(" podatkov podjetja"); break;
    }
    if (e.Firma > 0) text += u' ' + QString::number(e.Firma);
    if (e.Leto > 0) text += QStringLiteral(" za leto ") + QString::number(e.Leto);
    return text + QStringLiteral(" (") + e.Mapa + e.FileName + u')';
}

// "Arh-" [year "-"] word [company "-"] "Fb" + version ".zip"; the companies database's word
// is its own base name.
QString zip_name_of(const TArhResBaza& e, const QString& base_folder) {
    const CycleDatabase db{e.Katera.isNull() ? QChar(u'V') : e.Katera, e.Firma, e.Leto};
    QString word;
    if (e.Katera == u'F') {
        // "FIRME.fdb" gives "Firme": lower case throughout, spaces removed, then a capital first
        // letter.
        word = QFileInfo(e.FileName).completeBaseName().toLower().remove(u' ');
        if (!word.isEmpty()) word[0] = word[0].toUpper();
    } else {
        word = cycle_names(db, base_folder).zip_word;
    }
    // IntVer was read before the restore, so the tag names the structure the backup came from:
    // code 21 gives "Fb21".
    const QString tag = QStringLiteral("Fb") + QString::number(e.IntVer).rightJustified(2, u'0');
    return cycle_zip_name(db, word, e.Firma > 0 ? ZipNaming::Numbered : ZipNaming::Plain, tag);
}

// The backup normally lies beside its database. One from the server data folder goes under the
// data folder instead, by company: "V0012-2020-MERKO.fdb" of company 12 is backed up to
// "12/V0012-2020-MERKO.mrk" there. base_folder must end in "/", as the name is appended directly.
QString backup_path_of(const TArhResBaza& e, const QString& base_folder) {
    const QString name = QFileInfo(e.FileName).completeBaseName() + QStringLiteral(".mrk");
    if (!e.SkritaMapa) return e.Mapa + name;
    return base_folder + (e.Firma > 0 ? QString::number(e.Firma) + u'/' : QString()) + name;
}

// Keeps references to the choices and the result, so both must outlive it; the splash may be null.
// The report timer starts at construction, so the first report during the run comes no sooner than
// one full interval later.
class OldRun {
public:
    OldRun(const OldDatabasesChoices& choices, const QString& base_folder, TSplash* splash, OldDatabasesResult& result)
        : choices_(choices), base_(base_folder), splash_(splash), result_(result) {
        last_report_.start();
    }

    bool open_log(bool rewrite) { return log_.open(result_.log_path, rewrite); }
    void close_log() { log_.close(); }
    // A line of the run and the empty line after it.
    void line(const QString& text) {
        log_.line(text);
        log_.line(QString());
    }
    void header() {
        const QString range = choices_.from > 0
                                  ? QStringLiteral("Podjetja: %1-%2;  ").arg(choices_.from).arg(choices_.to)
                                  : QStringLiteral("Vsa Podjetja;  ");
        log_.header(kTitle, range + QStringLiteral("Vse Baze;  "));
    }

    void run(std::vector<TArhResBaza>& list);
    void report(int percent, bool finished);
    int handled() const { return handled_; }

private:
    bool cancelled() const { return splash_ && splash_->Cancelled; }
    // Moves the progress bar by one; an empty text leaves the wording on the splash as it is.
    void step(const QString& text) {
        if (!splash_ || !splash_->Active) return;
        if (!text.isEmpty()) splash_->SetText(text, true);
        splash_->StepProgress(0, {.step = true});
    }
    void error(const QString& text) {
        ++result_.counters.errors;
        line(text);
    }
    void one(TArhResBaza& e);

    const OldDatabasesChoices& choices_;
    QString base_;
    TSplash* splash_;
    OldDatabasesResult& result_;
    BatchLog log_;
    QElapsedTimer last_report_;
    int handled_ = 0;
};

void OldRun::run(std::vector<TArhResBaza>& list) {
    // Backup, optional ZIP and restore are one step each, so 10 databases with ZIP make a bar of
    // 30.
    const int steps = choices_.zip ? 3 : 2;
    if (splash_ && splash_->Active) {
        splash_->SetText(QStringLiteral("Arhiv-Restore..."), true);
        splash_->AllowCancel(QStringLiteral("&Prekinitev"));
        splash_->StepProgress(int(list.size()) * steps, {.reset = true});
    }
    const bool reports = !choices_.report_address.trimmed().isEmpty() && choices_.report_minutes > 0;
    for (size_t i = 0; i < list.size(); ++i) {
        TArhResBaza& e = list[i];
        step(QStringLiteral("Arhiv-Restore baze: ") + e.Mapa + e.FileName);
        // Checked before the work and again after it. A database whose turn had not begun is not
        // counted in handled_, while one interrupted after its backup is.
        if (cancelled()) break;
        // No report goes out before there is something to tell. The qint64 keeps a large number of
        // minutes from overflowing: 5 minutes are 300000 ms, but 40000 would no longer fit an int.
        if (reports && result_.counters.processed > 0 &&
            last_report_.elapsed() >= qint64(choices_.report_minutes) * 60000) {
            // Closed so that the mail gets a complete file, then reopened without rewriting so
            // that the later lines follow the earlier ones.
            log_.close();
            // Only the databases before this one count as done: at index 5 of 20 the report says
            // 25%.
            report(int(std::lround(100.0 * double(i) / double(list.size()))), false);
            log_.open(result_.log_path, false);
        }
        one(e);
        ++handled_;
        if (cancelled()) break;
    }
    result_.cancelled = cancelled();
}

// Takes one database through backup, optional ZIP and restore. Each failure is logged where it
// happens and ends the work on this database only, apart from a failed ZIP, after which the
// restore still follows.
void OldRun::one(TArhResBaza& e) {
    const QString path = e.Mapa + e.FileName;
    e.IntVer = database_file_version_code(path);
    // Codes 10 to 25 are converted. Those above 29 are logged as already new, and the rest, among
    // them 0 for a file that is no database, are passed over without a line or a count.
    if (e.IntVer < 10 || e.IntVer > 25) {
        if (e.IntVer > 29) {
            ++result_.counters.new_structure;
            ++result_.counters.processed;
            line(item_text(QStringLiteral("Baza"), e) + QStringLiteral(" že v novi verziji ") +
                 firebird_version_name(e.IntVer) + u'.');
        }
        return;
    }
    // Counted before the tool is looked up, so a database that fails for want of the old gbak
    // still makes the log worth showing.
    ++result_.counters.processed;
    const QString backup = backup_path_of(e, base_);
    const QString archive_item = item_text(QStringLiteral("Arhiviranje baze"), e);
    stall_step(archive_item);
    const QString gbak = old_server_gbak();
    if (gbak.isEmpty()) {
        error(archive_item + QStringLiteral(" NI uspelo!\n") + old_server_missing_text(e.IntVer));
        return;
    }
    // Only these backups go to a folder that may not exist yet; the others lie beside a file that
    // was just found.
    if (e.SkritaMapa) QDir().mkpath(QFileInfo(backup).absolutePath());
    // Filled with the row counts of the backup and handed to the restore, which compares the new
    // database with them.
    QMap<QString, qint64> rows;
    const StructureTransferOutcome archived = backup_old_structure(path, backup, gbak, rows);
    if (!archived.ok) {
        error(archive_item + QStringLiteral(" NI uspelo!\nNapaka pri arhiviranju podatkov.\nOpis napake: ") +
              archived.error_text);
        return;
    }
    ++result_.counters.archived;
    bool zipped = false;
    if (choices_.zip) {
        step({});
        QString why;
        const QString zip = QFileInfo(backup).absolutePath() + u'/' + zip_name_of(e, base_);
        // A failed ZIP is an error of its own but no reason to stop, as the restore reads the
        // unzipped backup.
        zipped = zip_backup_file(backup, zip, access_like(backup), &why);
        if (zipped) {
            ++result_.counters.compressed;
        } else {
            error(archive_item + QStringLiteral(" NI uspelo!\nNapaka pri zipanju podatkov.\nNapaka-Obvestilo: ") + why);
        }
    }
    // The last point where cancelling leaves the database as it was. The backup, and the ZIP if
    // made, stay on disk.
    if (cancelled()) return;
    step({});
    const QString restore_item = item_text(QStringLiteral("Restavriranje baze"), e);
    stall_step(restore_item);
    // The target is the database's own path, so success puts the new structure in place of the
    // old. On failure the backup file is kept.
    const StructureTransferOutcome restored = restore_new_structure(backup, path, rows);
    if (!restored.ok) {
        error(restore_item + QStringLiteral(" NI bilo uspešno.\nOpis napake: ") + restored.error_text);
        return;
    }
    ++result_.counters.restored;
    line(restore_item + QStringLiteral(" je bilo uspešno."));
    // The unzipped backup goes only when the ZIP holds it and the restore succeeded; in every
    // other case it stays.
    if (zipped) QFile::remove(backup);
}

// Without an address, or with 0 minutes, no mail is sent at all, the final one included.
void OldRun::report(int percent, bool finished) {
    if (choices_.report_address.trimmed().isEmpty() || choices_.report_minutes <= 0) return;
    const TransferResult sent = send_smtp_notice(choices_.report_address.trimmed(), old_run_report_subject(percent),
                                                 old_run_report_body(result_.counters, percent, finished),
                                                 result_.log_path);
    // A later successful mail does not clear this, so the caller still hears of a report that
    // failed along the way.
    if (!sent.ok) result_.mail_error = sent.error;
    // Restarted after a failure as well, so an unreachable mail server is tried once per interval
    // and not before every database.
    last_report_.restart();
}

}  // namespace

void classify_database_file(TArhResBaza& e) {
    const QString name = e.FileName.toUpper();
    e.Katera = QChar();
    const std::pair<const char*, char> tests[] = {{"ZAVIZ", 'F'}, {"FIRME", 'F'}, {"SKUPNA", 'S'},   {"MERKO", 'V'},
                                                  {"PODATKI", 'V'}, {"PRILOGE", 'P'}, {"DOKUMENTI", 'D'}};
    // There is no early exit, so the last matching word of the table decides: a name with both
    // "SKUPNA" and "PRILOGE" becomes P.
    for (const auto& [word, kind] : tests)
        if (name.contains(QLatin1String(word))) e.Katera = QChar(kind);
    // Kinds other than V and P keep the company their folder gave them and get no year.
    if (e.Katera != u'V' && e.Katera != u'P') return;
    if (name.startsWith(u'V')) {
        // "V0012-2020-MERKO.FDB" gives company 12 from positions 1 to 4 and year 2020 from
        // positions 6 to 9. Without a valid company number the folder's one stays and the year is
        // not read.
        const int company = number_at(name, 1, 4);
        if (company > 0) {
            e.Firma = company;
            e.Leto = number_at(name, 6, 4);
        }
    } else if (name.startsWith(u'2')) {
        // "2019MERKO.FDB" carries only a year; the company remains that of the folder.
        e.Leto = number_at(name, 0, 4);
    }
}

std::vector<TArhResBaza> collect_old_run_databases(const QString& base_folder, const QString& server_folder,
                                                   int from, int to, TSplash* splash) {
    std::vector<TArhResBaza> all;
    add_folder(all, base_folder, 0, false);
    const QDir base(base_folder);
    // Goes one level deep only. Subfolder "12" gives company 12, while a name that is no positive
    // number gives 0.
    for (const QString& sub : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = with_slash(base_folder) + sub;
        if (splash && splash->Active) splash->SetText(QStringLiteral("Pregledovanje podatkov - mapa: ") + folder);
        bool numeric = false;
        const int company = sub.toInt(&numeric);
        add_folder(all, folder, numeric && company > 0 ? company : 0, false);
    }
    if (!server_folder.isEmpty()) add_folder(all, server_folder, 0, true);

    std::vector<TArhResBaza> taken;
    for (TArhResBaza& e : all) {
        e.IntVer = 0;
        // A range of 3 to 3 takes company 3 and every F and S file; 5 to 0 takes company 5 and all
        // above it. Other files without a company number pass only when the range starts at 0.
        if (e.Katera == u'F' || e.Katera == u'S' || (e.Firma >= from && (to == 0 || e.Firma <= to)))
            taken.push_back(e);
    }
    // The stable sort keeps the order of collection within a company, by folder and then by name.
    // Company 0 comes first.
    std::stable_sort(taken.begin(), taken.end(),
                     [](const TArhResBaza& a, const TArhResBaza& b) { return a.Firma < b.Firma; });
    return taken;
}

QString old_run_report_subject(int percent) { return kTitle + QStringLiteral(" (%1%)").arg(percent); }

// The total is the number of databases found, not of those handled so far, so in a report during
// the run the other figures may add up to less.
QString old_run_report_body(const OldDatabasesCounters& c, int percent, bool finished) {
    const QString rule(60, u'-');
    QStringList lines;
    lines << (finished ? kTitle + QStringLiteral(" je končan.") : kTitle + QStringLiteral(" - %1%").arg(percent))
          << QString() << rule << QStringLiteral("Vseh podatkovnih baz: %1.").arg(c.entries) << rule
          << QStringLiteral("Uspešno arhiviranih: %1,").arg(c.archived)
          << QStringLiteral("Uspešno kompresiranih: %1,").arg(c.compressed)
          << QStringLiteral("Uspešno restavriranih: %1.").arg(c.restored) << rule;
    if (c.new_structure > 0) lines << QStringLiteral("Baze v novi strukturi: %1,").arg(c.new_structure);
    lines << QStringLiteral("Napake pri Arhiv-Restore: %1.").arg(c.errors);
    return lines.join(kCrLf);
}

OldDatabasesResult archive_restore_old_databases(const OldDatabasesChoices& choices, const QString& base_folder,
                                                 const QString& server_folder, TSplash* splash) {
    OldDatabasesResult result;
    const QString base = with_slash(base_folder);
    result.log_path = base + QStringLiteral("ArhResEmbedFb4.txt");
    // The archives and batch runs of the data folder write the same folders.
    DataFolderLock lock;
    const QString busy = lock.take(base, kTitle);
    if (!busy.isEmpty()) {
        show_error(busy);
        return result;
    }
    OldRun run(choices, base, splash, result);
    // Both early exits leave opened false and the counters at 0, which tells the caller that
    // nothing was done.
    if (!run.open_log(choices.clear_log)) {
        show_error(QStringLiteral("Ne morem odpreti (kreirati) datoteke \"") + result.log_path + QStringLiteral("\"!"));
        return result;
    }
    result.opened = true;
    // Every wait on a server or gbak below has its bound; at the limit the reason ends the log.
    const QString log_path = result.log_path;
    StallGuard guard(stall_limit_ms(), {kTitle + QStringLiteral(" -"), QStringLiteral("postopek je prekinjen")},
                     [log_path](const QString& reason) { append_stall_reason(log_path, reason); });
    // Collected only after the guard is in place, so the search through the folders is watched as
    // well.
    std::vector<TArhResBaza> list = collect_old_run_databases(base, server_folder, choices.from, choices.to, splash);
    result.counters.entries = int(list.size());
    if (list.empty()) {
        show_warning(QStringLiteral("Ne najdem podatkovnih baz za Arhiv-Restore!"));
    } else {
        run.header();
        run.run(list);
    }
    run.close_log();
    const int entries = result.counters.entries;
    // A run cancelled after 8 of 20 databases reports 40%. An empty list reports 100%, which also
    // avoids dividing by zero.
    run.report(entries > 0 ? int(std::lround(100.0 * run.handled() / entries)) : 100, true);
    return result;
}

}  // namespace zeter
