/*
 * Backs up and restores a company's Firebird database through the services API or gbak. The
 * company calls find the database folder, split it into server and path with address_of, fill a
 * job with the login and options, run it through run_shown and turn the outcome into messages and
 * a bool in finish. The by-path calls take the paths as given and end in finish_by_path. Results
 * also go out through shared variables such as SplObvErrSx, spl_obvestilo and ib_server_name, so
 * the order in which they are cleared and set matters to callers.
 */
#include "backup/database_archiver.h"

#include "admin/files/archive_progress.h"
#include "backup/backup_engine.h"
#include "backup/backup_header.h"
#include "backup/gbak_progress.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/fbtools/firebird_tools.h"
#include "core/paths/ini_values.h"
#include "core/paths/local_disk.h"
#include "core/server/server_info.h"
#include "core/settings/settings.h"
#include "core/ui/qt/center_form.h"
#include "core/ui/messages.h"
#include "core/ui/qt/qt_splash_view.h"
#include "core/ui/splash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QWidget>

#include <memory>
#include <utility>

namespace zeter {

namespace {

const QString kArchiveError = QStringLiteral(
    "Med kopiranje je prišlo do napake!\r\nVerjetno je nekdo v mreži v programu ali pa Vi niste zaprli vseh oken!");
const QString kRestoreError = QStringLiteral(
    "Med restavriranjem je prišlo do napake!\r\nVerjetno je nekdo v mreži v programu ali pa Vi niste zaprli vseh oken!");

// A folder of this system ("/...") always takes "/", a server's folder its server's separator.
QChar separator_of(const QString& folder) { return folder.startsWith(u'/') ? QChar(u'/') : path_separator(); }

// An empty folder stays empty, since a separator added to it would name a root folder. Either
// slash at the end counts as closed.
QString with_separator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder;
    return folder + separator_of(folder);
}

bool names_this_computer(QString host) {
    // Firebird allows a port or service after the host, so "localhost/3051" is compared as
    // "localhost".
    const qsizetype slash = host.indexOf(u'/');
    if (slash >= 0) host = host.left(slash);
    host = host.trimmed();
    return host.compare(u"localhost", Qt::CaseInsensitive) == 0 || host == u"127.0.0.1" ||
           host.compare(computer_name(), Qt::CaseInsensitive) == 0;
}

// The progress window of one call: the shared one, or one of its own with show_progress.
class CallProgress {
public:
    CallProgress(TSplash* shared, bool own, const QString& text) {
        if (own) {
            own_ = std::make_unique<TSplash>();
            own_->Init(text);
            splash_ = own_.get();
        } else {
            // A shared window that is missing or not active leaves splash_ null; the lines are
            // then still counted but shown nowhere.
            splash_ = shared && shared->Active ? shared : nullptr;
            if (splash_) splash_->SetText(text, true);
        }
        text_ = text;
    }
    ~CallProgress() {
        // Closes the call's own window on every way out; a shared one stays open for whoever
        // opened it.
        if (own_) own_->Done();
    }

    // A services run has started: its lines need the larger window.
    void enlarge() {
        if (!enlarged_ && splash_) enlarge_progress_window(*splash_);
        // Set even without a window, so the size is looked at once in a call and not at each line.
        enlarged_ = true;
    }
    CallProgress(const CallProgress&) = delete;
    CallProgress& operator=(const CallProgress&) = delete;

    // After the 12th line and then every 10th, as the log grows: the last four lines so shown.
    void line(const QString& l) {
        if (++count_ > 10) {
            count_ = 1;
            const QString shown = lines_.add(l);
            if (splash_) splash_->SetText(text_ + QStringLiteral("\r\n") + shown);
        }
    }

private:
    std::unique_ptr<TSplash> own_;
    TSplash* splash_ = nullptr;
    QString text_;
    ProgressLines lines_;
    int count_ = -1;
    bool enlarged_ = false;
};

}  // namespace

void enlarge_progress_window(TSplash& splash) {
    auto* view = dynamic_cast<QtSplashView*>(splash.view());
    QWidget* window = view ? view->window() : nullptr;
    // Returns for a view that is not a Qt one and for a window already large enough, so calling it
    // again neither resizes nor moves the window.
    if (!window || (window->width() >= 560 && window->height() >= 360)) return;
    window->setFixedSize(560, 360);  // the window is made of a fixed size
    // The picture and its texts take the larger window: a path and the tool's lines stand
    // whole, broken into lines where they are wider.
    if (auto* panel = window->findChild<QWidget*>(QStringLiteral("LogoPanel"))) {
        panel->setGeometry(5, 0, window->width() - 10, window->height() - 5);
        for (const char* name : {"TextLabel", "Text2Label"}) {
            auto* label = panel->findChild<QLabel*>(QString::fromLatin1(name));
            if (!label) continue;
            label->setWordWrap(true);
            // Keeps the label's left margin on the right as well: the panel is 560 - 10 = 550
            // wide, so a label at x = 10 gets 530. With the width fixed first, adjustSize can only
            // change the height to fit the wrapped text.
            label->setFixedWidth(panel->width() - 2 * label->x());
            label->adjustSize();
        }
    }
    // Resizing keeps the top left corner where it was, so the window is centred on the main form
    // again; without a main form it stays in place.
    if (const QWidget* form = main_form()) {
        const QRect f = form->frameGeometry();
        window->move(f.left() + (f.width() - window->width()) / 2, f.top() + (f.height() - window->height()) / 2);
    }
}

// A request from the caller wins whatever the file is. Otherwise the fix needs ver_fb_25 and a
// backup that is not in the new format; a file that does not exist counts as not new, and its
// header is then not read.
bool charset_fix_applies(bool asked, const TPodatkiIBInfo& server, const QString& backup_path) {
    const bool new_format = server.ver_firebird && QFileInfo::exists(backup_path) && is_new_format_backup(backup_path);
    return asked || (server.ver_fb_25 && !new_format);
}

// 0 selects the services API and any other value gbak. A setting that is absent or not a number
// reads as 0, so services are the default.
int archive_mode() { return read_setting(QString(), QStringLiteral("Način arhiviranja"), 0).toInt(); }

// The installation folder should end with a separator, because local_database_folder appends the
// company number straight to it. An empty settings_ini means no MAP is looked up.
DatabaseArchiver::DatabaseArchiver(QString installation_folder, QString settings_ini)
    : installation_folder_(std::move(installation_folder)), settings_ini_(std::move(settings_ini)) {}

// An empty result means no mapping. A missing ini name and an ini that cannot be read both give
// it, so callers fall back to the unmapped folder instead of failing.
QString DatabaseArchiver::map_setting() const {
    if (settings_ini_.isEmpty()) return {};
    QString map;
    try {
        ini_value_read_write(settings_ini_, kIniRead, QStringLiteral("MAP"), map, QStringLiteral("PARAMS"), QString());
    } catch (const IniFileError&) {
        return {};
    }
    return map.trimmed();
}

// The company's ServerPath wins when DBPath is set; next comes MAP joined with the server's form
// of the installation folder, and last the installation folder itself. An embedded run ignores
// MAP, as it opens the files without a server.
QString DatabaseArchiver::database_folder(int company, bool embedded) const {
    const TPodatkiPodjetja& c = current_company();
    const QString map = embedded ? QString() : map_setting();
    QString base = installation_folder_;
    if (!map.isEmpty()) {
        QString on_server = installation_folder_;
        path_on_server(on_server);
        base = map + on_server;
    }
    if (!c.DBPath.isEmpty()) base = c.ServerPath;
    base = with_separator(base);
    // Only the common layout has a folder for each company: "/srv/zeter/" and company 12 give
    // "/srv/zeter/12/". Company 0 means the base folder, and a company with its own DBPath gets no
    // number.
    if (company > 0 && c.DBPath.isEmpty()) base += QString::number(company) + separator_of(base);
    // A folder of this system keeps its own separators whatever the server writes.
    return base.startsWith(u'/') ? base : to_server_path(base);
}

// Gives the folder as this machine opens it, or an empty string when the database lies on another
// host or its path is not absolute here.
QString DatabaseArchiver::local_database_folder(int company) {
    if (current_company().DBPath.isEmpty())
        return installation_folder_ + (company > 0 ? QString::number(company) + u'/' : QString());
    // The "x" serves as a file name: address_of works on a database path, and absolutePath() below
    // drops the last part again, so "/data/12/x" gives "/data/12/".
    const DatabaseAddress a = address_of(database_folder(company, false) + QStringLiteral("x"), false);
    if (a.local_path.isEmpty() || !QDir::isAbsolutePath(a.local_path)) return {};
    return QFileInfo(a.local_path).absolutePath() + u'/';
}

// Empty without a MAP. With a MAP of "srv:", "/data/a.fdb" becomes "srv:/data/a.fdb".
QString DatabaseArchiver::server_address_of(const QString& local_path) const {
    const QString map = map_setting();
    if (map.isEmpty()) return {};
    // A path of this system keeps its own separators whatever the server writes.
    if (local_path.startsWith(u'/')) return map + local_path;
    QString on_server = local_path;
    path_on_server(on_server);
    return map + on_server;
}

// Finds the folder in which the server sees the backup file. An empty result makes the callers
// leave server_backup_file unset.
QString DatabaseArchiver::server_backup_folder(const DatabaseAddress& database, const QString& database_file,
                                               int company, bool embedded) {
    const TPodatkiPodjetja& c = current_company();
    // A database of this machine is backed up by the in-process engine, which writes where
    // this program reads: a server's form of the folder would be a path of no one's.
    if (database.server.isEmpty()) return {};
    // The backup goes beside the database, so the file name is cut off the end:
    // "/data/12/merko.fdb" less the 9 characters of "merko.fdb" leaves "/data/12/". This relies on
    // database.path ending with database_file, as both callers build it.
    if (c.DBPath.isEmpty()) return database.path.left(database.path.size() - database_file.size());
    const QString map = embedded ? QString() : map_setting();
    QString base = installation_folder_;
    if (!map.isEmpty()) {
        QString on_server = installation_folder_;
        path_on_server(on_server);
        base = map + on_server;
    }
    base = with_separator(map_drive_path(base));
    if (company > 0) base += QString::number(company) + separator_of(base);
    // The folder takes the same route as the database path, so the server name is split off and
    // only the path on the server is returned.
    const DatabaseAddress folder = address_of(base.startsWith(u'/') ? base : to_server_path(base), embedded);
    return folder.server.isEmpty() && database.server.isEmpty() ? QString() : folder.path;
}

// Splits a database path into server and path. An empty server means the path is opened directly,
// and local_path is filled only when this machine can reach the file itself. An embedded run does
// not look for a server name at all.
DatabaseAddress DatabaseArchiver::address_of(const QString& database_path, bool embedded) {
    DatabaseAddress a;
    QString server;
    ServerProtocol protocol = ServerProtocol::Local;
    const QString p = database_path.trimmed();
    // A path of this system has no server part; "/" ahead of any ":" is a local folder.
    if (!embedded && !p.startsWith(u'/')) split_database_path(server, protocol, p);
    // Every call overwrites these two shared variables, even one that only asks for a folder or
    // location, so they describe the last path parsed and not necessarily the last database used.
    ib_server_name = server;
    ib_server_protokol = protocol;
    if (protocol == ServerProtocol::Tcp) {
        a.server = server;
        // Skips the server and the colon: for "srv:/data/a.fdb" the server has 3 characters and
        // the path starts at index 4.
        a.path = p.mid(server.size() + 1);
        // A server on this computer still keeps its server part, so the connection goes through
        // it, while local_path lets file access skip it.
        if (names_this_computer(server) && QDir::isAbsolutePath(a.path)) a.local_path = a.path;
    } else {
        // Named pipes and SPX do not exist here: the path is opened as it stands.
        a.path = p;
        a.local_path = p;
    }
    return a;
}

namespace {

// What tells a backup from a restore in the messages.
struct Direction {
    QString not_ib;           // the company's database is not a Firebird one
    QString gbak_text;        // the progress window's text with gbak
    QString services_text;    // ... with the services API, before the file's path
    QString warning;          // before each line the engine flagged
    QString failure;          // the box after a failure
    QString failure_by_path;  // the same for the by-path calls, before the engine's text
};

// The strings are matched to the fields of Direction by position, so a new field needs its text at
// the same place in both objects. kArchiveError and kRestoreError must stay above, as objects at
// this level are initialised in the order they are written.
const Direction kBackup{QStringLiteral("Kopiranje ni mogoče (ni IB baza)!"),
                        QStringLiteral("Trenutek, arhiviram podatke..."),
                        QStringLiteral("Trenutek, arhiviram podatke ... \r\n\r\nDatoteka za arhiv:  "),
                        QStringLiteral("Možna napaka pri arhiviranju:\r\n"), kArchiveError,
                        QStringLiteral("Med arhiviranjem je prišlo do napake!\r\nOpis napake: ")};
const Direction kRestore{QStringLiteral("Restavriranje ni mogoče (ni IB baza)"),
                         QStringLiteral("Trenutek, restavriram podatke..."),
                         QStringLiteral("Trenutek, restavriram podatke ... \r\n\r\nDatoteka za arhiv:  "),
                         QStringLiteral("Možna napaka pri restavriranju:\r\n"), kRestoreError,
                         QStringLiteral("Med restavriranjem je prišlo do napake!\r\nOpis napake: ")};

using EngineRun = std::function<BackupOutcome(const BackupLineSink&)>;

}  // namespace

// Runs the engine with a line sink that feeds the shared status text, the share of work done and
// the progress window. The sink refers to locals of this call, so an engine must not keep it after
// run returns.
BackupOutcome DatabaseArchiver::run_shown(bool show_progress, bool shows_lines, const QString& text,
                                          const EngineRun& run) {
    CallProgress progress(spl, show_progress, text);
    GbakProgress tables;
    ++engine_runs_;
    return run([&](const QString& l) {
        spl_obvestilo = l;
        // The share is worked out for both engines, even when the lines themselves are not shown.
        if (tables.add_line(l) && run_share) run_share(tables.share());
        // With gbak the window keeps its opening text and size; spl_obvestilo has the latest line
        // all the same.
        if (!shows_lines) return;
        // Done at the first line and not at the start, so a run that fails before reporting
        // anything leaves the window small.
        progress.enlarge();
        progress.line(l);
    });
}

// The services API needs no program file, so only gbak is looked up. When it is not found the
// reason goes to SplObvErrSx even with messages off, which lets a silent caller still read it.
bool DatabaseArchiver::prepare_engine(BackupEngine engine, QString& gbak, bool show_messages) {
    if (engine != BackupEngine::Gbak) return true;
    gbak = firebird_tool_path(FirebirdTool::Gbak);
    if (!gbak.isEmpty()) return true;
    SplObvErrSx << QStringLiteral("Napaka pri zagonu programa gbak");
    if (show_messages) show_error(SplObvErrSx.last());
    return false;
}

// Keeps the outcome in the shared variables whether or not boxes are allowed, then shows it if
// they are.
bool DatabaseArchiver::finish(const BackupOutcome& out, bool restore, bool show_messages) {
    const Direction& d = restore ? kRestore : kBackup;
    if (!out.lines.isEmpty()) spl_obvestilo = out.lines.last();
    SplObvErrSx << out.error_lines;
    // The engine's general text is added only when it flagged no lines, so a failure always leaves
    // at least one entry without repeating itself.
    if (!out.ok && out.error_lines.isEmpty()) SplObvErrSx << out.error_text;
    if (show_messages) {
        // Flagged lines are shown after a successful run too: they are warnings, and the result
        // stays true.
        for (const QString& l : out.error_lines) show_warning(d.warning + l);
        if (!out.ok) show_error(d.failure + QStringLiteral("\r\n\r\n") + out.error_text);
    }
    return out.ok;
}

// Leaves SplObvErrSx and spl_obvestilo alone, unlike finish, so with messages off the caller
// learns only success or failure.
bool DatabaseArchiver::finish_by_path(const BackupOutcome& out, bool restore, bool show_messages) {
    const Direction& d = restore ? kRestore : kBackup;
    if (show_messages) {
        for (const QString& l : out.error_lines) show_warning(d.warning + l);
        // The closing box appears only if no flagged line was shown before it; finish shows both.
        if (!out.ok && out.error_lines.isEmpty()) show_error(d.failure_by_path + out.error_text);
    }
    return out.ok;
}

bool DatabaseArchiver::backup_database(const QString& folder, const QString& database_file, int company,
                                       const QString& password, const QString& backup_file,
                                       const BackupOptions& options) {
    // The options are copied because embedded may change below.
    auto [show_progress, show_messages, check_first, embedded] = options;
    const TPodatkiPodjetja& c = current_company();
    QString db_folder = database_folder(company, embedded);
    // Cleared before the first return, so a refused backup cannot leave an earlier run's errors,
    // row counts or database name to be taken for its own.
    SplObvErrSx.clear();
    last_backup_rows.reset();
    last_backup_database.clear();
    if (c.driver != u'I') {
        if (show_messages) show_error(kBackup.not_ib);
        return false;
    }
    const QString client_folder = QDir(folder).absolutePath() + u'/';
    // The engine's report is kept only where the command line asks for it (ARHREPORT); an
    // earlier one goes either way.
    const QString report = client_folder + QFileInfo(backup_file).completeBaseName() + QStringLiteral(".rpt");
    QFile::remove(report);
    if (check_first) {
        read_server_info(ArhivBazaInfo, nullptr, db_folder + database_file, false);
        // An embedded run was asked for in case the server is out of reach: it stays on only if
        // reading the server's information left an error message.
        embedded = embedded && !ArhivBazaInfo.ErrMsg.isEmpty();
        if (embedded) db_folder = database_folder(company, true);
    }

    const DatabaseLogin& login = database_login(c.ib_user);
    BackupJob job;
    job.engine = archive_mode() == 0 ? BackupEngine::Services : BackupEngine::Gbak;
    job.database = address_of(db_folder + database_file, embedded);
    // Names the file itself where this machine can open it, otherwise the full connection string.
    // It is set before the run, so it is known after a failure too.
    last_backup_database =
        job.database.local_path.isEmpty() ? job.database.connection_string() : job.database.local_path;
    job.backup_file = client_folder + backup_file;
    job.user = login.user;
    job.password = login.password;
    if (command_switches().archive_report_switch) job.report_file = report;
    job.timeout_ms = timeout_ms;
    job.temp_file_started = backup_temp_file_started;
    job.old_backups = old_backups;
    job.file_access = backup_access;
    // Stops before any window opens or engine starts when gbak is missing.
    if (!prepare_engine(job.engine, job.gbak, show_messages)) return false;
    QString text = kBackup.gbak_text;
    if (job.engine == BackupEngine::Services) {
        // A password given by the caller belongs to Sysdba, so the user changes with it. It is
        // used with services only; gbak keeps the company's login.
        if (!password.isEmpty()) {
            job.user = database_login(TUporabnik::Sysdba).user;
            job.password = password;
        }
        // The server may know the backup folder under another path than this program does, so its
        // own form goes into the job beside backup_file.
        const QString server_folder = server_backup_folder(job.database, database_file, company, embedded);
        if (!server_folder.isEmpty()) job.server_backup_file = server_folder + backup_file;
        text = kBackup.services_text + job.backup_file;
    }
    const BackupOutcome out = run_shown(show_progress, job.engine == BackupEngine::Services, text,
                                        [&](const BackupLineSink& sink) { return run_backup(job, sink); });
    // Row counts are kept only from a successful run, since the lines of a broken one would cover
    // just part of the tables. A later restore can be given counts to expect through restore_rows.
    last_backup_rows = out.ok ? backup_written_rows(out.lines) : std::nullopt;
    return finish(out, false, show_messages);
}

// Tells where a backup would read from without starting one. It uses the non-embedded address, as
// a backup does by default steps of database_folder and address_of.
QString DatabaseArchiver::backup_location(int company, const QString& database_file) {
    return address_of(database_folder(company, false) + database_file, false).connection_string();
}

bool DatabaseArchiver::restore_database(const QString& folder, const QString& database_file, int company,
                                        const QString& backup_file, const RestoreOptions& options) {
    const auto [show_progress, fix_charset, show_messages, embedded] = options;
    TPodatkiPodjetja& c = current_company();
    const QString db_folder = database_folder(company, embedded);
    SplObvErrSx.clear();
    if (c.driver != u'I') {
        if (show_messages) show_error(kRestore.not_ib);
        return false;
    }
    const QString client_folder = QDir(folder).absolutePath() + u'/';
    // Kept only where the command line asks for it (RESREPORT).
    const QString report = client_folder + QStringLiteral("restavriraj.rpt");
    QFile::remove(report);
    // The version flags that decide the character-set fix are the server's as it is now.
    db::Connection* companies = db::find_connection(QStringLiteral("MERKO_FIRME"));
    // Must come before the fix is decided below. Without an open MERKO_FIRME connection the flags
    // already held in IBInfo are used.
    if (companies && companies->connected()) refresh_company_server_info(companies, false);
    const QString backup_path = client_folder + backup_file;
    const bool fix = charset_fix_applies(fix_charset, c.IBInfo, backup_path);

    const DatabaseLogin& login = database_login(c.ib_user);
    RestoreJob job;
    job.engine = archive_mode() == 0 ? BackupEngine::Services : BackupEngine::Gbak;
    job.database = address_of(db_folder + database_file, embedded);
    job.backup_file = backup_path;
    job.user = login.user;
    job.password = login.password;
    // An empty name means the restore leaves the character set alone.
    job.fix_charset = fix ? QStringLiteral("WIN1250") : QString();
    if (command_switches().restore_report_switch) job.report_file = report;
    job.timeout_ms = timeout_ms;
    // Taken and emptied in one step, so counts meant for this backup cannot carry over to the next
    // restore.
    job.expected_rows = std::exchange(restore_rows, std::nullopt);
    if (!prepare_engine(job.engine, job.gbak, show_messages)) return false;
    QString text = kRestore.gbak_text;
    if (job.engine == BackupEngine::Services) {
        // As in a backup, the server gets the file's path in its own form; gbak is given only the
        // path seen from here.
        const QString server_folder = server_backup_folder(job.database, database_file, company, embedded);
        if (!server_folder.isEmpty()) job.server_backup_file = server_folder + backup_file;
        text = kRestore.services_text + backup_path;
    }
    const BackupOutcome out = run_shown(show_progress, job.engine == BackupEngine::Services, text,
                                        [&](const BackupLineSink& sink) { return run_restore(job, sink); });
    return finish(out, true, show_messages);
}

// Only the login comes from the current company. The engine setting, time-out, report and
// old-backup options are not passed on, so the job runs with the defaults of BackupJob, and there
// is no check of the company's driver.
bool DatabaseArchiver::backup_database_by_path(bool show_progress, const QString& database_path,
                                               const QString& backup_path, bool embedded, bool show_messages) {
    const DatabaseLogin& login = database_login(current_company().ib_user);
    BackupJob job;
    job.database = address_of(database_path, embedded);
    job.backup_file = backup_path;
    job.user = login.user;
    job.password = login.password;
    const BackupOutcome out = run_shown(show_progress, true, kBackup.services_text + backup_path,
                                        [&](const BackupLineSink& sink) { return run_backup(job, sink); });
    return finish_by_path(out, false, show_messages);
}

// The character-set fix follows the caller's flag alone, without looking at the server's version
// or the file's format as restore_database does. restore_rows is neither used nor emptied here.
bool DatabaseArchiver::restore_database_by_path(bool show_progress, const QString& database_path,
                                                const QString& backup_path, bool fix_charset, bool show_messages) {
    const DatabaseLogin& login = database_login(current_company().ib_user);
    RestoreJob job;
    job.database = address_of(database_path, false);
    job.backup_file = backup_path;
    job.user = login.user;
    job.password = login.password;
    job.fix_charset = fix_charset ? QStringLiteral("WIN1250") : QString();
    const BackupOutcome out = run_shown(show_progress, true, kRestore.services_text + backup_path,
                                        [&](const BackupLineSink& sink) { return run_restore(job, sink); });
    return finish_by_path(out, true, show_messages);
}

}  // namespace zeter
