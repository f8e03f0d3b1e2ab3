#include "backup/transfer/partial_transfer.h"

#include "admin/close_request.h"
#include "admin/files/company_sizes.h"
#include "admin/files/verified_move.h"
#include "admin/moves/guarded_moves.h"
#include "admin/moves/move_paths.h"
#include "admin/moves/move_recovery.h"
#include "backup/database_archiver.h"
#include "backup/disk_space.h"
#include "admin/stall_watch.h"
#include "backup/transfer/database_transfer.h"
#include "backup/transfer/transfer_faults.h"
#include "core/db/engine_messages.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/files/unique_names.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/paths/ini_values.h"
#include "core/paths/merko_ini.h"
#include "core/paths/server_names.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/system/atomic_file.h"
#include "core/system/data_folder_lock.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/text/number_text.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "core/ui/user_interaction.h"
#include "schema/companies/register_tables.h"
#include "core/paths/folder_slash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <memory>
#include <vector>

#include <fcntl.h>

namespace zeter {

using memdata::MemDataset;

namespace {

const QString kTargetRegister = QStringLiteral("BAZA_FIRME2");

QString with_trailing_slash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += u'/';
    return folder;
}

QString two_decimals(double x) { return format_amount_decimals(12, 2, x).trimmed(); }

QString drive_of(const QString& path) { return path.size() >= 2 && path[1] == u':' ? path.left(2) : QString(); }

// A file of the folder by its name in any case; empty when there is none.
QString file_in_folder(const QString& folder, const QString& name) {
    const QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& f : found)
        if (f.compare(name, Qt::CaseInsensitive) == 0) return folder + f;
    return {};
}

QString canonical(const QString& folder) {
    const QString c = QFileInfo(folder).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : c;
}

// The database extension of the installation, without the dot.
QString db_ext() {
    const QString ext = current_company().dbExt.trimmed();
    return ext.startsWith(u'.') ? ext.mid(1) : (ext.isEmpty() ? QStringLiteral("fdb") : ext);
}

// One value of the own settings file as the target's takes it: the drive of the own folder
// becomes the target's; with adapt_hidden a server-form path continues with the target
// folder and "DB" (D:\Merko\ gives D:\MerkoDB, /srv/Merko/ gives /srv/MerkoDB).
QString value_for_target(const PartialTransferFolders& f, const QString& section, const QString& key, bool adapt_hidden,
                         bool adapt_drive) {
    QString value = read_ini_value(merko_ini_file(f.StartMapa).isEmpty() ? f.StartMapa + QStringLiteral("merko.ini")
                                                                           : merko_ini_file(f.StartMapa),
                                   key, section);
    if (value.isEmpty()) return value;
    const QString from_drive = drive_of(f.StartMapa);
    const QString to_drive = drive_of(f.PrenosMapa);
    if (adapt_drive && from_drive.isEmpty() == to_drive.isEmpty()) {
        if (!from_drive.isEmpty()) {
            const qsizetype at = value.indexOf(from_drive, 0, Qt::CaseInsensitive);
            if (at >= 0) value.replace(at, from_drive.size(), to_drive);
        }
        if (adapt_hidden) {
            // After the server part stands the target's drive, or the root of a path of this system.
            const QString root = to_drive.isEmpty() ? QStringLiteral("/") : to_drive;
            const qsizetype mark = value.indexOf(u':' + root, 2, Qt::CaseInsensitive);
            if (mark >= 2) {
                QString folder = f.PrenosMapa;
                while (folder.endsWith(u'\\') || folder.endsWith(u'/')) folder.chop(1);
                value = value.left(mark + 1) + folder + QStringLiteral("DB");
            }
        }
    }
    return value;
}

// The keys a transfer writes into a target that has no settings, in their order, with
// whether a key's value follows the target's hidden folder and its drive.
struct TargetKey {
    const char* key;
    bool adapt_hidden;
    bool adapt_drive;
};
constexpr TargetKey kTargetKeys[] = {
    {"DBEXT", false, false}, {"DRIVERNAME", false, false}, {"MAP", false, true}, {"DBPATH", true, true}};

bool transfer_key(const QString& key) {
    for (const TargetKey& k : kTargetKeys)
        if (key.compare(QLatin1String(k.key), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Whether the settings file holds nothing but [PARAMS] keys a transfer writes: one that
// a run killed while writing them left (a file of an installation has more).
bool only_transfer_keys(const QString& ini_file) {
    QFile f(ini_file);
    if (f.size() > kMaxIniSize || !f.open(QIODevice::ReadOnly)) return false;
    const QStringList lines = decode_ini_bytes(f.read(kMaxIniSize)).split(u'\n');
    bool in_params = false;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[')) {
            in_params = line.compare(QLatin1String("[PARAMS]"), Qt::CaseInsensitive) == 0;
            if (!in_params) return false;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!in_params || equals < 1 || !transfer_key(line.left(equals).trimmed())) return false;
    }
    return true;
}

// The files of a company's databases in the hidden data folder: V0005_PODATKI.FDB,
// V0005_2023_PRILOGE.FDB ...
QStringList hidden_company_files(const QString& folder, int company) {
    const QString prefix = hidden_name_prefix(company);
    QStringList out;
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (f.startsWith(prefix, Qt::CaseInsensitive)) out << f;
    return out;
}

// A company's files planned as one unit of moves: every file below from goes to the same
// place below to, never over an existing one; the folders made for them are remembered,
// deepest first, to go again on an undo, and so are the source's, to go once all moved.
class CompanyMovePlan {
public:
    bool add_tree(const QString& from, const QString& to) {
        if (!QDir(to).exists()) {
            if (!QDir().mkpath(to)) {
                error_ = QStringLiteral("Mape ") + to + QStringLiteral(" ni mogoče ustvariti.");
                return false;
            }
            made_.prepend(to);
        }
        const QFileInfoList entries = QDir(from).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
        for (const QFileInfo& e : entries) {
            if (e.isDir() && !e.isSymLink()) {
                if (!add_tree(from + e.fileName() + u'/', to + e.fileName() + u'/')) return false;
                continue;
            }
            add(from + e.fileName(), to + e.fileName(), e.size());
        }
        sources_ << from;
        return true;
    }
    void add(const QString& from, const QString& to, qint64 size) {
        PlannedMove m;
        m.source = from;
        m.target = to;
        moves_.push_back(m);
        sizes_.push_back(size);
    }
    // The folders made, should nothing move.
    void remove_made() const {
        for (const QString& f : made_) QDir().rmdir(f);
    }
    QJsonArray made() const { return QJsonArray::fromStringList(made_); }
    QJsonArray sources() const { return QJsonArray::fromStringList(sources_); }
    const std::vector<PlannedMove>& moves() const { return moves_; }
    const std::vector<qint64>& sizes() const { return sizes_; }
    QString error_;

private:
    std::vector<PlannedMove> moves_;
    std::vector<qint64> sizes_;
    QStringList made_;
    QStringList sources_;  // deepest first
};

// The last file a mover handled, for the message of a failure.
struct MovedFile {
    QString from, to;
};

// A link moves as the link it is; a file by a rename, or across file systems by a
// verified copy. A test's fault stops a file as a full disk would.
MoveOutcome move_company_file(int company, const QString& step, const QString& source, const QString& target,
                              QString* error, MovedFile* last) {
    last->from = source;
    last->to = target;
    stall_step(step + QFileInfo(source).fileName());
    if (transfer_fault(QStringLiteral("company_file:%1").arg(company))) {
        if (error) *error = QStringLiteral("Prekinjeno premikanje.");
        return MoveOutcome::Failed;
    }
    if (!QFileInfo(source).isSymLink()) return rename_or_copy(source, target, error);
    const QByteArray from = QFile::encodeName(source), to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return MoveOutcome::Renamed;
    if (error) *error = QStringLiteral("Povezave ") + source + QStringLiteral(" ni mogoče prenesti.");
    return MoveOutcome::Failed;
}

// Removes the folder when nothing but empty folders is left in it.
void remove_emptied_folder(const QString& folder) {
    for (const QString& sub : QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        remove_emptied_folder(folder + sub + u'/');
    QDir().rmdir(folder);
}

// The target's full disk, when the file in the way did not fit there.
QString full_disk_line(const MovedFile& last) {
    const QString full = full_disk_text(QFileInfo(last.to).absolutePath(), QFileInfo(last.from).size());
    return full.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + full;
}

class PartialTransferRun {
public:
    PartialTransferRun(const PartialTransferFolders& f, MemDataset& mt) : f_(f), mt_(mt) {}
    PartialTransferOutcome run();

private:
    bool hidden() const { return !f_.ShareDbPath.isEmpty(); }
    bool checks_pass();
    bool take_locks();
    bool finish_interrupted_moves();
    bool stands_at_target(int n, const CompanyMovePlan& plan) const;
    QString companies_file_name() const;
    bool find_target_data_folder(bool create);
    bool prepare_target(bool settings_created);
    bool target_settings_missing() const;
    bool write_target_settings();
    bool transfer_shared_database();
    bool open_target_register();
    bool transfer_company(int n, double total_mb);
    bool insert_target_row(int n, const db::Query& own_row);
    bool insert_row(int n, const db::Query& own_row, const QString& connection, const QString& path);
    bool locks_held(int n, const char* before) const;
    bool lock_lost(int n, const db::Query& own_row, bool target_row, GuardedMoves& moves, const CompanyMovePlan& plan);
    QString company_state_text(int n, const CompanyMovePlan& plan) const;
    void set_company_journal(int n, const CompanyMovePlan& plan, GuardedMoves& moves) const;
    bool move_company_files(int n, double total_mb, const CompanyMovePlan& plan, GuardedMoves& moves,
                            MovedFile& last);
    static QString undo_company_moves(GuardedMoves& moves, const CompanyMovePlan& plan);
    void finish();

    PartialTransferFolders f_;
    MemDataset& mt_;
    DataFolderLock own_lock_, target_lock_;
    bool lock_lost_ = false;  // no further company begins
    PartialTransferOutcome out_;
    std::unique_ptr<db::Connection> target_;
    TSplash splash_;
    QString target_register_path_;
    QString start_data_;    // StartDataMapa: where the own databases are
    QString target_data_;   // PrenosDataMapa: where the target's are
    QString target_dbpath_; // the target's DBPATH with a separator (the server's view of target_data_)
};

bool PartialTransferRun::checks_pass() {
    if (f_.PrenosMapa.trimmed().isEmpty()) {
        show_error(QStringLiteral("Mapa za prenos podatkov ni nastavljena!"));
        return false;
    }
    if (!QFileInfo(f_.PrenosMapa).isDir()) {
        show_error(QStringLiteral("Izbrana mapa za prenos (") + f_.PrenosMapa + QStringLiteral(") ne obstaja!"));
        return false;
    }
    const QString start = canonical(f_.StartMapa);
    const QString target = canonical(f_.PrenosMapa);
    if (f_.StartMapa == f_.PrenosMapa || start == target) {
        show_error(QStringLiteral("Začetna mapa podatkov (") + f_.StartMapa + QStringLiteral(") je enaka\r\nizbrani mapi (") +
                   f_.PrenosMapa + QStringLiteral(") za prenos podatkov!"));
        return false;
    }
    // A target inside the own folder would be taken in by its own company folders.
    if (target.startsWith(start + u'/')) {
        show_error(QStringLiteral("Izbrana mapa za prenos (") + f_.PrenosMapa +
                   QStringLiteral(") je znotraj začetne mape podatkov (") + f_.StartMapa + QStringLiteral(")!"));
        return false;
    }
    const QString target_ini = merko_ini_file(f_.PrenosMapa);
    if (!hidden() && !target_ini.isEmpty() && !read_ini_value(target_ini, QStringLiteral("DBPATH")).trimmed().isEmpty()) {
        show_error(QStringLiteral("Izbrana mapa za prenos (") + f_.PrenosMapa +
                   QStringLiteral(") ima podatke v skriti mapi (DbPath): delni prenos vanjo ni mogoč!"));
        return false;
    }
    return true;
}

// The companies database's file name of the own installation (FIRME.FDB in the hidden folder).
QString PartialTransferRun::companies_file_name() const {
    const QString& path = f_.BazaFirmeDB;
    const QString name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
    return name.isEmpty() ? database_file_name(QStringLiteral("firme.fdb"), 0, 0) : name;
}

// The target's hidden data folder from its merko.ini; with create it is made when missing.
// No folder, or the own one, stops the run.
bool PartialTransferRun::find_target_data_folder(bool create) {
    const QString ini = merko_ini_file(f_.PrenosMapa);
    const QString map = read_ini_value(ini, QStringLiteral("MAP")).trimmed();
    const QString dbpath = read_ini_value(ini, QStringLiteral("DBPATH")).trimmed();
    const QString share = read_ini_value(ini, QStringLiteral("SHAREDBPATH")).trimmed();
    target_data_ = ini.isEmpty() ? QString()
                                 : target_data_folder(f_.PrenosMapa, companies_file_name(), map, create, share, dbpath);
    target_dbpath_ = with_server_separator(dbpath);
    if (target_data_.isEmpty()) {
        show_warning(hidden_folder_transfer_warning());
        return false;
    }
    if (canonical(target_data_) == canonical(start_data_)) {
        show_error(QStringLiteral("Skrita podatkovna mapa za prenos (") + target_data_ +
                   QStringLiteral(") je enaka skriti podatkovni mapi (") + start_data_ + QStringLiteral(") tega sistema!"));
        return false;
    }
    return true;
}

// The target's shared database by a backup and a restore under a name of the transfer's
// own beside it, which takes the name in one rename: a kill leaves no half database under
// the name, and the next run removes what it left.
bool PartialTransferRun::transfer_shared_database() {
    // What a killed run left in the folders it writes, found by its names.
    remove_transfer_leftovers(f_.StartMapa);
    remove_transfer_leftovers(target_data_);
    const QString shared_name = QStringLiteral("skupna.") + db_ext();
    if (!file_in_folder(target_data_, shared_name).isEmpty()) return true;
    const QString own = file_in_folder(start_data_, shared_name);
    if (own.isEmpty()) return true;  // nothing to take along
    const QString temp = transfer_file_name();
    const QString backup_file = temp + QStringLiteral(".mrk");
    const QString staged = temp + QStringLiteral(".") + db_ext();
    const auto remove_temporaries = [this, temp] {
        for (const QString& folder : {f_.StartMapa, target_data_}) remove_own_files(folder, temp);
    };
    const StallCleanup temporaries_gone(remove_temporaries);
    const QString file = QFileInfo(own).fileName();
    stall_step(QStringLiteral("Delni prenos: skupna baza ") + own);
    DatabaseArchiver archiver(f_.StartMapa, f_.StartMapa + QStringLiteral("merko.ini"));
    bool ok = archiver.backup_database(f_.StartMapa, file, 0, QString(), backup_file,
                                       {.show_progress = true, .show_messages = true}) &&
              archiver.restore_database_by_path(true, (hidden() ? target_dbpath_ : f_.PrenosMapa) + staged,
                                                f_.StartMapa + backup_file, false, true);
    if (ok) {
        // The give-up waits for the rename.
        StallHold hold;
        const QByteArray from = QFile::encodeName(target_data_ + staged), to = QFile::encodeName(target_data_ + file);
        ok = sync_file_and_folder(target_data_ + staged) &&
             ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
    }
    remove_temporaries();
    if (!ok)
        show_error(QStringLiteral("Skupne baze ") + own + QStringLiteral(" ni mogoče prenesti v mapo ") + target_data_ +
                   u'.');
    return ok;
}

bool PartialTransferRun::open_target_register() {
    QString path;
    bool exists = false;
    if (hidden()) {
        // The target's DBPATH and the file as it stands in its hidden folder.
        const QString found = file_in_folder(target_data_, companies_file_name());
        exists = !found.isEmpty();
        path = target_dbpath_ + (exists ? QFileInfo(found).fileName() : companies_file_name());
    } else {
        // The own companies database's path with the target folder in place of the own one.
        path = f_.BazaFirmeDB;
        const qsizetype at = path.indexOf(f_.StartMapa, 0, Qt::CaseInsensitive);
        if (at >= 0)
            path.replace(at, f_.StartMapa.size(), f_.PrenosMapa);
        else
            path = f_.PrenosMapa + QFileInfo(f_.BazaFirmeDB).fileName();
        exists = QFileInfo::exists(path);
    }
    target_register_path_ = path;
    if (!exists) {
        const DatabaseLogin& login = database_login(current_company().ib_user);
        if (!create_database(path, login.user, login.password)) return false;
    }
    target_ = std::make_unique<db::Connection>(kTargetRegister);
    define_connection(u'I', current_company().ib_user, path, *target_);
    try {
        target_->open();
    } catch (const db::DbException& e) {
        show_error(QStringLiteral("Baze podjetij ") + path + QStringLiteral(" ni mogoče odpreti.\r\n\r\n") +
                   db::engine_error_text(e.message()));
        target_.reset();
        return false;
    }
    if (!table_exists(QStringLiteral("ZAVIZ"), kTargetRegister)) {
        TDatoteke defs;
        defs.ime_programa = QStringLiteral("ZAVIZ");
        defs.ime_baze = kTargetRegister;
        define_register_tables(defs);
        const RegisterUpgradeResult up = upgrade_register_database_again(defs, kTargetRegister);
        if (!table_exists(QStringLiteral("ZAVIZ"), kTargetRegister)) {
            show_error(QStringLiteral("V bazi podjetij ") + path + QStringLiteral(" ni mogoče kreirati tabel: ") +
                       up.failed_tables.join(QStringLiteral(", ")));
            target_.reset();
            return false;
        }
    }
    return true;
}

// The target's settings written whole in one rename: the keys of a partial file that a
// killed run left stay as they are, the missing ones are added.
bool PartialTransferRun::write_target_settings() {
    const QString found = merko_ini_file(f_.PrenosMapa);
    const QString ini = found.isEmpty() ? f_.PrenosMapa + QStringLiteral("merko.ini") : found;
    const QString section = QStringLiteral("PARAMS");
    // What a run killed while it wrote them left: the writer's temporary, by its name.
    remove_atomic_leftovers(f_.PrenosMapa, {QFileInfo(ini).fileName()});
    std::vector<std::pair<QString, QString>> entries;
    for (const TargetKey& k : kTargetKeys) {
        const QString key = QString::fromLatin1(k.key);
        const QString had = found.isEmpty() ? QString() : read_ini_value(found, key, section);
        const QString value = had.isEmpty() ? value_for_target(f_, section, key, k.adapt_hidden, k.adapt_drive) : had;
        if (!value.isEmpty()) entries.emplace_back(key, value);
    }
    try {
        replace_ini_section(ini, section, entries);
        return true;
    } catch (const IniFileError& e) {
        show_error(QString::fromUtf8(e.what()));
        return false;
    }
}

bool PartialTransferRun::target_settings_missing() const {
    const QString ini = merko_ini_file(f_.PrenosMapa);
    return ini.isEmpty() || only_transfer_keys(ini);
}

bool PartialTransferRun::prepare_target(bool settings_created) {
    if (settings_created && !write_target_settings()) return false;
    if (hidden() && settings_created && !find_target_data_folder(true)) return false;
    if (!transfer_shared_database()) return false;
    stall_step(QStringLiteral("Delni prenos: baza podjetij cilja ") + f_.PrenosMapa);
    return open_target_register();
}

bool PartialTransferRun::insert_target_row(int n, const db::Query& own_row) {
    return insert_row(n, own_row, kTargetRegister, target_register_path_);
}

// The own register's row of the company, with the columns the register at connection has.
bool PartialTransferRun::insert_row(int n, const db::Query& own_row, const QString& connection, const QString& path) {
    std::unique_ptr<db::Query> target_columns;
    if (!odpri_q(QStringLiteral("select * from ZAVIZ where 1=0"), target_columns, connection)) return false;
    QStringList names, marks;
    SqlParams params;
    for (const db::FieldDef& def : target_columns->field_defs()) {
        const int own = own_row.field_index(def.name);
        if (own < 0) continue;
        names << def.name;
        marks << u':' + def.name;
        params.push_back({def.name, own_row.value(own)});
    }
    target_columns.reset();
    const QString sql = QStringLiteral("insert into ZAVIZ (") + names.join(QStringLiteral(", ")) +
                        QStringLiteral(") values (") + marks.join(QStringLiteral(", ")) + u')';
    SqlResult result;
    if (execute_sql_params(sql, params, connection, false, 0, &result) && result.error.isEmpty()) return true;
    show_error(QStringLiteral("Podjetja %1 ni mogoče vpisati v bazo podjetij ").arg(n) + path +
               QStringLiteral(".\r\n\r\n") + result.error);
    return false;
}

// Both data folders still this run's before the write named by before (a point for the tests).
bool PartialTransferRun::locks_held(int n, const char* before) const {
    return !transfer_fault(QStringLiteral("locks:%1:").arg(n) + QLatin1String(before)) && own_lock_.still_held() &&
           target_lock_.still_held();
}

// A lock of either data folder lost while the company moved: another program may work on
// it now, and a second start may have finished or undone the move by its journal. Only a
// run whose journal is still its own puts the company back: the files first, the rows only
// once every file is back. Else it changes nothing more and tells what stands where.
bool PartialTransferRun::lock_lost(int n, const db::Query& own_row, bool target_row, GuardedMoves& moves,
                                   const CompanyMovePlan& plan) {
    lock_lost_ = true;
    const QString lost =
        QStringLiteral("Podjetja %1 ne prenesem: zaklep podatkovne mape je med prenosom izginil ali bil zamenjan")
            .arg(n);
    if (!moves.journal_is_own()) {
        moves.abandon();
        show_error(lost +
                   QStringLiteral("; dnevnik premika %1 ni več dnevnik tega prenosa (premik je prevzel drug zagon), "
                                  "zato prenos ne spremeni ničesar več.\r\n\r\n")
                       .arg(move_journal_path()) +
                   company_state_text(n, plan));
        return false;
    }
    const QString left = undo_company_moves(moves, plan);
    if (!left.isEmpty()) {
        show_error(lost +
                   QStringLiteral("; njegovih datotek ni bilo mogoče vse vrniti, zato vrstici v registrih "
                                  "ostajata, kot sta.") +
                   left + QStringLiteral("\r\n\r\n") + company_state_text(n, plan));
        return false;
    }
    QString rows;
    std::unique_ptr<db::Query> still;
    if (!odpri_q_param(QStringLiteral("select SIFRA from ZAVIZ where SIFRA=:SIFRA"), still,
                       {QStringLiteral("SIFRA"), QString::number(n)}, f_.BazaFirmeCN) ||
        (still->is_empty() && !insert_row(n, own_row, f_.BazaFirmeCN, f_.BazaFirmeDB)))
        rows += QStringLiteral("\r\nPodjetja ni mogoče vrniti v register podjetij ") + f_.BazaFirmeDB + u'.';
    still.reset();
    SqlResult removed;
    if (target_row && (!execute_sql_params(QStringLiteral("delete from ZAVIZ where SIFRA=:SIFRA"),
                                           {{QStringLiteral("SIFRA"), n}}, kTargetRegister, false, 0, &removed) ||
                       !removed.error.isEmpty()))
        rows += QStringLiteral("\r\nPodjetja ni mogoče odstraniti iz baze podjetij ") + target_register_path_ + u'.';
    if (rows.isEmpty()) {
        show_error(lost + QStringLiteral("; podjetje je vrnjeno, kot je bilo."));
        return false;
    }
    show_error(lost + QStringLiteral("; njegove datoteke so vrnjene.") + rows + QStringLiteral("\r\n\r\n") +
               company_state_text(n, plan));
    return false;
}

// Where the company stands now: in which register, and where its files are.
QString PartialTransferRun::company_state_text(int n, const CompanyMovePlan& plan) const {
    const auto registered = [n](const QString& connection, const QString& path) {
        std::unique_ptr<db::Query> q;
        if (!odpri_q_param(QStringLiteral("select SIFRA from ZAVIZ where SIFRA=:SIFRA"), q,
                           {QStringLiteral("SIFRA"), QString::number(n)}, connection))
            return QStringLiteral("za bazo podjetij %1 ni znano, ali ga ima").arg(path);
        return q->is_empty() ? QStringLiteral("ni v bazi podjetij %1").arg(path)
                             : QStringLiteral("je v bazi podjetij %1").arg(path);
    };
    int at_source = 0, at_target = 0;
    QStringList nowhere;
    for (const PlannedMove& m : plan.moves()) {
        if (QFileInfo(m.target).isFile())
            ++at_target;
        else if (QFileInfo(m.source).isFile())
            ++at_source;
        else
            nowhere << m.source;
    }
    QString text =
        QStringLiteral(
            "Podjetje %1 zdaj %2 in %3.\r\nOd %4 njegovih datotek jih je %5 v mapi %6 in %7 v mapi za "
            "prenos %8.")
            .arg(n)
            .arg(registered(f_.BazaFirmeCN, f_.BazaFirmeDB), registered(kTargetRegister, target_register_path_))
            .arg(plan.moves().size())
            .arg(at_source)
            .arg(f_.StartMapa)
            .arg(at_target)
            .arg(f_.PrenosMapa);
    if (!nowhere.isEmpty())
        text += QStringLiteral("\r\nNi jih ne tu ne tam:\r\n") + nowhere.mid(0, 20).join(QStringLiteral("\r\n"));
    return text;
}

bool PartialTransferRun::transfer_company(int n, double total_mb) {
    const QString number = QString::number(n);
    const QString source = f_.StartMapa + number + u'/';
    const QString target = f_.PrenosMapa + number + u'/';
    const QString data_folder = hidden() ? start_data_ : source;
    const QString data_file =
        file_in_folder(data_folder, hidden() ? database_file_name(hidden_name_prefix(n) + QStringLiteral("PODATKI.FDB"), -1)
                                             : database_file_name(QStringLiteral("merko.fdb"), -1));
    if (data_file.isEmpty()) {
        show_error(QStringLiteral("Podjetja %1 ne prenesem: v mapi %2 ni njegove podatkovne baze.").arg(n).arg(data_folder));
        return false;
    }
    std::unique_ptr<db::Query> own_row;
    if (!odpri_q_param(QStringLiteral("select * from ZAVIZ where SIFRA=:SIFRA"), own_row,
                       {QStringLiteral("SIFRA"), number}, f_.BazaFirmeCN))
        return false;
    if (own_row->is_empty()) {
        show_error(QStringLiteral("Podjetja %1 ne prenesem: ni ga v registru podjetij (ZAVIZ).").arg(n));
        return false;
    }
    own_row->first();
    std::unique_ptr<db::Query> there;
    if (!odpri_q_param(QStringLiteral("select SIFRA from ZAVIZ where SIFRA=:SIFRA"), there,
                       {QStringLiteral("SIFRA"), number}, kTargetRegister))
        return false;
    if (!there->is_empty()) {
        show_error(QStringLiteral("Podjetja %1 ne prenesem: v izbrani mapi za prenos (%2) podjetje s to številko že obstaja!")
                       .arg(n)
                       .arg(f_.PrenosMapa));
        return false;
    }
    there.reset();
    const QStringList hidden_files = hidden() ? hidden_company_files(start_data_, n) : QStringList();
    QStringList databases;
    for (const QString& db_file : QDir(source).entryList({QStringLiteral("*.") + db_ext()}, QDir::Files | QDir::Hidden))
        databases << source + db_file;
    for (const QString& db_file : hidden_files)
        if (QFileInfo(db_file).suffix().compare(db_ext(), Qt::CaseInsensitive) == 0) databases << start_data_ + db_file;
    for (const QString& db_file : databases) {
        const TargetUse use = database_target_use(db_file);
        if (use.in_use) {
            show_error(QStringLiteral("Podjetja %1 ne prenesem: baza %2 je v uporabi.\r\n\r\n").arg(n).arg(QFileInfo(db_file).fileName()) +
                       use.reason);
            return false;
        }
    }

    CompanyMovePlan plan;
    for (const QString& name : hidden_files)
        plan.add(start_data_ + name, target_data_ + name, QFileInfo(start_data_ + name).size());
    if (!plan.add_tree(source, target)) {
        plan.remove_made();
        show_error(QStringLiteral("Podjetja %1 ne prenesem: ").arg(n) + plan.error_);
        return false;
    }
    MovedFile last;
    const QString step = QStringLiteral("Delni prenos podjetja %1: premik datoteke ").arg(n);
    GuardedMoves moves([n, step, &last](const QString& from, const QString& to, QString* error) {
        return move_company_file(n, step, from, to, error, &last);
    });
    if (!move_company_files(n, total_mb, plan, moves, last)) return false;
    // Each write below only while this run still holds both data folders.
    if (!locks_held(n, "target_row")) return lock_lost(n, *own_row, false, moves, plan);
    stall_step(QStringLiteral("Delni prenos podjetja %1: vpis v bazo podjetij").arg(n));
    if (!insert_target_row(n, *own_row)) {
        undo_company_moves(moves, plan);
        return false;
    }
    if (!locks_held(n, "own_row")) return lock_lost(n, *own_row, true, moves, plan);
    SqlResult removed;
    if (!execute_sql_params(QStringLiteral("delete from ZAVIZ where SIFRA=:SIFRA"), {{QStringLiteral("SIFRA"), n}},
                            f_.BazaFirmeCN, false, 0, &removed) ||
        !removed.error.isEmpty()) {
        execute_sql_params(QStringLiteral("delete from ZAVIZ where SIFRA=:SIFRA"), {{QStringLiteral("SIFRA"), n}},
                           kTargetRegister, false);
        const QString left = undo_company_moves(moves, plan);
        show_error(QStringLiteral("Podjetja %1 ni mogoče odstraniti iz registra podjetij.\r\n\r\n").arg(n) + removed.error +
                   left);
        return false;
    }
    if (!locks_held(n, "commit")) return lock_lost(n, *own_row, true, moves, plan);
    own_row.reset();
    moves.commit();
    remove_emptied_folder(source);
    return stands_at_target(n, plan);
}

// The journal that lets the next run or the program's start finish or undo a company
// that a kill cut short: finished when the target's register holds its row.
void PartialTransferRun::set_company_journal(int n, const CompanyMovePlan& plan, GuardedMoves& moves) const {
    QJsonObject extra{{QStringLiteral("companies"), QJsonArray{n}},
                      {QStringLiteral("other_register"), journal_definition(target_->definition())},
                      {QStringLiteral("remove_if_empty_on_undo"), plan.made()},
                      {QStringLiteral("remove_if_empty_on_finish"), plan.sources()}};
    if (db::Connection* own = db::find_connection(f_.BazaFirmeCN))
        extra.insert(QStringLiteral("own_register"), journal_definition(own->definition()));
    moves.set_journal(move_journal_path(), QString::fromLatin1(kCompanyTransferJournal), extra);
}

// Every file of the plan moved under the journal, with the company's progress; a failure
// puts all back and is told.
bool PartialTransferRun::move_company_files(int n, double total_mb, const CompanyMovePlan& plan, GuardedMoves& moves,
                                            MovedFile& last) {
    for (const PlannedMove& m : plan.moves()) {
        // The file in the way is the one the message names.
        if (last.from.isEmpty() && (QFileInfo::exists(m.target) || QFileInfo(m.target).isSymLink())) last = {m.source, m.target};
        moves.add(m);
    }
    set_company_journal(n, plan, moves);
    std::vector<double> before(plan.sizes().size() + 1, 0);
    for (std::size_t i = 0; i < plan.sizes().size(); ++i) before[i + 1] = before[i] + double(plan.sizes()[i]);
    moves.set_progress([this, total_mb, before](std::size_t index) {
        if (total_mb > 0)
            splash_.SetProgress2(before[std::min(index, before.size() - 1)] / 1048576.0 * 100.0 / total_mb, 100);
        user_interaction().process_events();
        return true;
    });
    QString error;
    if (moves.run(&error)) return true;
    plan.remove_made();
    const QString name = QFileInfo(last.from).fileName();
    show_error(QStringLiteral("Napaka pri premikanju datoteke ") + name + QStringLiteral(" (iz mape ") +
               QFileInfo(last.from).absolutePath() + QStringLiteral("/ v mapo ") + QFileInfo(last.to).absolutePath() +
               QStringLiteral(
                   "/)!\r\n\r\nVerjetno je nekdo v enem od programov ali pa datoteka na drugi lokaciji že obstaja!") +
               (error.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + error) + full_disk_line(last));
    return false;
}

// Everything back where it was; the text of what could not go back (empty when all did).
QString PartialTransferRun::undo_company_moves(GuardedMoves& moves, const CompanyMovePlan& plan) {
    const QString left = moves.roll_back();
    plan.remove_made();
    return left;
}

void PartialTransferRun::finish() {
    if (target_) target_->close();
    target_.reset();
    splash_.Done();
    show_info((out_.interrupted ? QStringLiteral("Delni prenos podatkov na drug cilj je bil prekinjen.")
                                : QStringLiteral("Delni prenos podatkov na drug cilj je končan.")) +
              QStringLiteral("\r\n\r\nSkupaj preneseno: %1 podjetij\r\nv skupni velikosti: =").arg(out_.moved) +
              two_decimals(out_.moved_mb) + QStringLiteral(" MB."));
}

// One long operation at a time in both data folders: a start of another program leaves
// this run's journal alone, and no archive or restore works on what moves.
bool PartialTransferRun::take_locks() {
    const QString what = QStringLiteral("delni prenos podatkov v ") + f_.PrenosMapa;
    QString refused = own_lock_.take(f_.StartMapa, what);
    if (refused.isEmpty()) refused = target_lock_.take(f_.PrenosMapa, QStringLiteral("delni prenos podatkov iz ") + f_.StartMapa);
    if (refused.isEmpty()) return true;
    show_error(QStringLiteral("Delni prenos podatkov na drug cilj NI uspel!\r\n") + refused);
    return false;
}

// The company moved stands whole at the target while this run still holds both folders:
// else its work was changed under it and it is not counted as transferred.
bool PartialTransferRun::stands_at_target(int n, const CompanyMovePlan& plan) const {
    QStringList wrong;
    for (const PlannedMove& m : plan.moves())
        if (!QFileInfo(m.target).isFile()) wrong << m.target + QStringLiteral(" (ni na cilju)");
    if (!own_lock_.still_held() || !target_lock_.still_held())
        wrong << QStringLiteral("zaklep podatkovne mape je med prenosom izginil ali bil zamenjan");
    if (wrong.isEmpty()) return true;
    show_error(QStringLiteral("Prenos podjetja %1 ni zanesljiv: po premiku ne stoji v celoti na cilju.\r\n").arg(n) +
               wrong.mid(0, 20).join(QStringLiteral("\r\n")));
    return false;
}

// A company move that a kill cut short is finished or undone before anything moves; one
// that cannot be stops the run, its journal kept.
bool PartialTransferRun::finish_interrupted_moves() {
    const JournalRecovery r = recover_interrupted_moves();
    if (!r.found) return true;
    if (r.ok)
        show_info(r.text);
    else
        show_warning(r.text);
    return r.ok;
}

PartialTransferOutcome PartialTransferRun::run() {
    f_.StartMapa = with_trailing_slash(f_.StartMapa);
    if (!f_.PrenosMapa.trimmed().isEmpty()) f_.PrenosMapa = with_trailing_slash(f_.PrenosMapa);
    if (hidden()) f_.ShareDbPath = with_trailing_slash(f_.ShareDbPath);
    start_data_ = hidden() ? f_.ShareDbPath : f_.StartMapa;
    target_data_ = f_.PrenosMapa;
    if (!checks_pass() || !take_locks() || !finish_interrupted_moves()) return out_;
    // A target with settings names its hidden folder now; a new one once its settings are made.
    const bool settings_created = target_settings_missing();
    if (hidden() && !settings_created && !find_target_data_folder(false)) return out_;

    const int prenos = mt_.field_index(QStringLiteral("Prenos"));
    const int number = mt_.field_index(QStringLiteral("ZapStev"));
    const int total = mt_.field_index(QStringLiteral("Skupaj"));
    int count = 0, last_selected = 0;
    double size = 0;
    const int current = mt_.position();
    for (mt_.first(); !mt_.eof(); mt_.next()) {
        if (!mt_.field(prenos).as_boolean()) continue;
        ++count;
        size += mt_.field(total).as_double();
        last_selected = int(mt_.field(number).as_integer());
    }
    mt_.move_to(current);
    if (count == 0) {
        show_warning(QStringLiteral("Ni nastavljenih podjetij za prenos podatkov!"));
        return out_;
    }
    if (!ask_confirmation(QStringLiteral("Ali zares lahko v izbrano mapo: ") + f_.PrenosMapa +
                          QStringLiteral("\r\nprenesem podatke %1 podjetij\r\nv skupni velikosti =").arg(count) +
                          two_decimals(size) + QStringLiteral(" MB ?")))
        return out_;
    out_.ran = true;
    // Every wait below has its bound: at the limit the run ends the program, and the
    // journal of a company cut short is finished or undone by the next start.
    StallGuard guard(stall_limit_ms(), {QStringLiteral("Delni prenos podatkov na drug cilj NI uspel!"),
                                        QStringLiteral("delni prenos podatkov je prekinjen")});
    guard.limit_after_close_request(kMoveCloseLimitMs);
    guard.step(QStringLiteral("Delni prenos: priprava cilja ") + f_.PrenosMapa);
    if (!prepare_target(settings_created)) {
        finish();
        return out_;
    }
    splash_.Init(QStringLiteral("Prenos podatkov na drug cilj..."), true);
    splash_.AllowCancel(QStringLiteral("&Prekinitev"));
    for (mt_.first(); !mt_.eof(); mt_.next()) {
        // Cancelled, or asked to close (SIGTERM): no further company begins.
        if (splash_.Cancelled || close_request_pending() || close_signal_received() || lock_lost_) {
            out_.interrupted = true;
            break;
        }
        if (!mt_.field(prenos).as_boolean()) continue;
        const int n = int(mt_.field(number).as_integer());
        const double mb = mt_.field(total).as_double();
        splash_.StepProgress(count, {.step = true});
        splash_.SetProgress2(0, 100);
        splash_.SetText(QStringLiteral("Prenos podatkov podjetja %1...").arg(n), true);
        transfer_fault(QStringLiteral("company:%1").arg(n));
        guard.step(QStringLiteral("Delni prenos podjetja %1: preverjanje").arg(n));
        if (transfer_company(n, mb)) {
            ++out_.moved;
            out_.moved_mb += mb;
            mt_.edit();
            mt_.set_value(prenos, false);
            mt_.post();
        }
        user_interaction().process_events();
        if (n == last_selected) break;
    }
    finish();
    return out_;
}

}  // namespace

void define_transfer_table(MemDataset& mt) {
    mt.close();
    mt.clear_field_defs();
    mt.add_field(QStringLiteral("Prenos"), db::FieldType::Boolean);
    mt.add_field(QStringLiteral("ZapStev"), db::FieldType::Integer);
    mt.add_field(QStringLiteral("Podjetje"), db::FieldType::VarChar, 80);
    mt.add_field(QStringLiteral("Direktorij"), db::FieldType::VarChar, 255);
    mt.add_field(QStringLiteral("Podatki"), db::FieldType::Double);
    mt.add_field(QStringLiteral("Podmape"), db::FieldType::Double);
    mt.add_field(QStringLiteral("Ostalo"), db::FieldType::Double);
    mt.add_field(QStringLiteral("Skupaj"), db::FieldType::Double);
    mt.open();
}

void fill_transfer_table(MemDataset& mt, MemDataset& companies, const QString& data_folder_arg,
                         const QString& server_folder, TSplash* splash) {
    const QString data_folder = with_trailing_slash(data_folder_arg);
    const int rows = companies.record_count();
    int done = 0;
    for (companies.first(); !companies.eof(); companies.next()) {
        if (splash) splash->SetProgress(++done, rows);
        const QString name = companies.field(QStringLiteral("NAZIV")).as_string().trimmed();
        if (name.isEmpty()) continue;
        const int n = int(companies.field(QStringLiteral("SIFRA")).as_integer());
        if (splash) splash->SetText(QStringLiteral("Pregled podatkov podjetja: %1...").arg(n));
        const DatabaseSizes s = company_database_sizes(data_folder, n, server_folder, 1048576);
        const double podatki = s.data + s.attachments + s.past_data + s.past_attachments;
        mt.append_record({false, n, name, data_folder + QString::number(n), podatki, s.subfolders, s.zip + s.other,
                          s.total});
    }
    mt.first();
}

QString format_megabytes(double megabytes) {
    if (std::fabs(megabytes) < 0.00001) return QStringLiteral("----");
    return two_decimals(megabytes);
}

QString hidden_folder_transfer_warning() {
    return QStringLiteral("Delni prenos na drug cilj za podatke v skritih mapah (DbPath)\r\nbrez nastavitve (Merko.ini) "
                          "parametra \"ShareDbPath\" ni možen!");
}

PartialTransferOutcome run_partial_transfer(const PartialTransferFolders& folders, MemDataset& mt) {
    PartialTransferRun run(folders, mt);
    return run.run();
}

}  // namespace zeter
