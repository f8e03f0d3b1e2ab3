#include "admin/moves/guarded_moves.h"

#include "admin/attachments/attachment_list.h"
#include "admin/close_request.h"
#include "admin/files/verified_move.h"
#include "admin/moves/move_journal_file.h"
#include "admin/stall_watch.h"
#include "core/db/db_error.h"
#include "core/db/services.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/table_row_counts.h"
#include "core/startup/company_databases.h"
#include "core/startup/server_logins.h"
#include "core/system/atomic_file.h"
#include "core/system/journal_owner.h"
#include "core/system/leftover_trees.h"
#include "core/system/system_error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <future>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

namespace zeter {

namespace {

bool set_error(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

struct Location {
    QString server;  // "" for the in-process engine
    QString path;    // as the server sees it
};

Location split_location(const QString& location) {
    const qsizetype colon = location.indexOf(u':');
    // A drive letter ("C:\...") is part of the path.
    if (colon > 1) return {location.left(colon), location.mid(colon + 1)};
    return {QString(), location};
}

// The administrator's: a database the program's user does not own (a restore made by
// SYSDBA) must shut down too.
db::ServiceLogin login_of(const db::ConnectionDefinition& d, const QString& server) {
    db::ConnectionDefinition sysdba = d;
    use_sysdba_login(sysdba);
    db::ServiceLogin login;
    login.server = server;
    login.user = sysdba.param(QStringLiteral("USER_NAME"));
    login.password = sysdba.param(QStringLiteral("PASSWORD"));
    return login;
}

QString text_of(const memdata::MemDataset& list, const db::Row& row, const char* field) {
    return row[static_cast<std::size_t>(list.field_index(QString::fromLatin1(field)))].toString().trimmed();
}

// Opens the database at the location and closes it again.
bool opens(const db::ConnectionDefinition& definition, const QString& location, QString* error) {
    stall_step(QStringLiteral("Odpiranje baze ") + location);
    db::Connection c(QStringLiteral("PREMIK_PREVERI"));
    c.definition() = definition;
    c.definition().set_param(QStringLiteral("DATABASE"), location);
    try {
        c.open();
        c.close();
        return true;
    } catch (const db::DbException& e) {
        return set_error(error, QStringLiteral("Podatkovne baze %1 ni mogoče odpreti: %2").arg(location, e.message()));
    }
}

// Table -> rows of the database at the location (as the administrator); nullopt when it
// does not open or a table cannot be counted.
std::optional<QMap<QString, qint64>> table_rows(const db::ConnectionDefinition& definition, const QString& location) {
    stall_step(QStringLiteral("Štetje vrstic baze ") + location);
    db::Connection c(QStringLiteral("PREMIK_PRIMERJAJ"));
    c.definition() = definition;
    c.definition().set_param(QStringLiteral("DATABASE"), location);
    return user_table_row_counts(c);
}

// Online again at the location; one online already answers with an error.
void bring_online_at(const db::ConnectionDefinition& definition, const QString& location) {
    stall_step(QStringLiteral("Vračanje v delovanje baze ") + location);
    const Location at = split_location(location);
    try {
        db::ServiceManager svc(login_of(definition, at.server));
        svc.attach();
        svc.bring_database_online(at.path);
    } catch (const db::DbException&) {
    }
}

// A close request ends a move: what moved goes back.
bool closing() { return close_request_pending() || close_signal_received(); }

MoveKillHook& kill_hook() {
    static MoveKillHook hook;
    return hook;
}

}  // namespace

QJsonObject journal_definition(const db::ConnectionDefinition& d) {
    QJsonArray params;
    for (const QString& p : d.params)
        if (!p.section(u'=', 0, 0).trimmed().startsWith(QLatin1String("PASSWORD"), Qt::CaseInsensitive)) params.append(p);
    return {{QStringLiteral("driver"), d.driver_name}, {QStringLiteral("params"), params}};
}

db::ConnectionDefinition journal_definition_of(const QJsonObject& o) {
    db::ConnectionDefinition d;
    d.driver_name = o.value(QStringLiteral("driver")).toString();
    for (const QJsonValue& p : o.value(QStringLiteral("params")).toArray()) d.params << p.toString();
    use_sysdba_login(d);
    return d;
}

void set_move_kill_hook(MoveKillHook hook) { kill_hook() = std::move(hook); }

MoveOutcome rename_or_copy(const QString& source, const QString& target, QString* error, const std::atomic<bool>* stop) {
    if (!QFileInfo(source).isFile()) {
        set_error(error, QStringLiteral("Datoteke %1 ni.").arg(source));
        return MoveOutcome::Failed;
    }
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return MoveOutcome::Renamed;
    const int code = errno;
    if (code != EXDEV) {
        set_error(
            error,
            QStringLiteral("Datoteke %1 ni mogoče prenesti v %2: %3").arg(source, target, system_error_text(code)));
        return MoveOutcome::Failed;
    }
    return copy_file_verified(source, target, error, stop) ? MoveOutcome::Copied : MoveOutcome::Failed;
}

QString moved_location(const QString& local_source, const QString& source_location, const QString& local_target) {
    const Location at = split_location(source_location);
    const QString prefix = at.server.isEmpty() ? QString() : at.server + u':';
    const QString source = QDir::fromNativeSeparators(at.path);
    if (source == local_source) return prefix + local_target;
    // The longest common tail of both paths tells which folder the server sees as ours.
    qsizetype common = 0;
    while (common < source.size() && common < local_source.size() &&
           source.at(source.size() - 1 - common).toLower() == local_source.at(local_source.size() - 1 - common).toLower())
        ++common;
    const QString local_head = local_source.left(local_source.size() - common);
    QString server_head = at.path.left(at.path.size() - common);
    if (!local_target.startsWith(local_head)) return prefix + local_target;
    QString rest = local_target.mid(local_head.size());
    if (at.path.contains(u'\\')) rest.replace(u'/', u'\\');
    return prefix + server_head + rest;
}

db::ConnectionDefinition company_database_definition(int company, const QString& file_name) {
    db::Connection c;
    CompanyDatabaseRequest r;
    r.company = company;
    r.file_name = file_name;
    open_company_database(c, r);
    return c.definition();
}

QString databases_in_use(const std::vector<PlannedMove>& moves, int company, const QString& company_name) {
    memdata::MemDataset list;
    create_attachment_list(list);
    QStringList unchecked;
    for (const PlannedMove& m : moves) {
        if (!m.database) continue;
        db::Connection c(QStringLiteral("BAZA_DIR_") + QString::number(company));
        c.definition() = m.definition;
        use_sysdba_login(c.definition());
        const AttachmentCheck check = collect_database_attachments(c, list, company, company_name);
        if (check.result == UsersCheck::Unknown)
            unchecked << QFileInfo(m.source).fileName() + QStringLiteral(": ") + check.error;
    }
    QString text;
    if (!list.is_empty()) {
        text += QStringLiteral("V podatkovnih bazah podjetja so prijavljeni uporabniki:");
        for (const db::Row& row : list.rows()) {
            QString where = text_of(list, row, "PostajaIme");
            const QString ip = text_of(list, row, "PostajaIp");
            if (!ip.isEmpty()) where = where.isEmpty() ? ip : where + QStringLiteral(" (") + ip + u')';
            QStringList parts{text_of(list, row, "FbUser")};
            if (!where.isEmpty()) parts << where;
            if (!text_of(list, row, "Process").isEmpty()) parts << text_of(list, row, "Process");
            text += QStringLiteral("\r\n- ") + parts.join(QStringLiteral(", "));
        }
    }
    if (!unchecked.isEmpty()) {
        if (!text.isEmpty()) text += QStringLiteral("\r\n\r\n");
        text += QStringLiteral("Ne morem preveriti, ali so v bazah uporabniki:\r\n") + unchecked.join(QStringLiteral("\r\n"));
    }
    return text;
}

GuardedMoves::GuardedMoves(FileMover mover) : mover_(std::move(mover)) {
    if (!mover_)
        mover_ = [this](const QString& source, const QString& target, QString* error) {
            return rename_or_copy(source, target, error, &stop_);
        };
}

MoveOutcome GuardedMoves::move_one(std::size_t index, QString* error) {
    const PlannedMove& m = moves_[index];
    stall_step(QStringLiteral("Premik datoteke ") + m.source + QStringLiteral(" v ") + m.target);
    QString why;
    std::future<MoveOutcome> task =
        std::async(std::launch::async, [this, &m, &why] { return mover_(m.source, m.target, &why); });
    // A copy's blocks are its progress (the copy tells them); a rename is at once.
    while (task.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        if ((progress_ && !stop_ && !progress_(index)) || closing()) stop_ = true;
    const MoveOutcome outcome = task.get();
    if (outcome == MoveOutcome::Failed && error) *error = why;
    return outcome;
}

GuardedMoves::~GuardedMoves() {
    // Killed, nothing more runs: the journal tells the next start.
    if (open_ && !killed_) roll_back();
}

void GuardedMoves::set_journal(const QString& path, const QString& kind, const QJsonObject& extra) {
    journal_ = path;
    journal_kind_ = kind;
    journal_extra_ = extra;
    journal_run_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool GuardedMoves::journal_is_own() const {
    if (journal_.isEmpty()) return true;
    const MoveJournalFile read = read_move_journal(journal_);
    return read.found && read.whole && read.refused.isEmpty() &&
           read.journal.value(QStringLiteral("run")).toString() == journal_run_ &&
           read.journal.value(QStringLiteral("phase")).toString() == journal_phase_;
}

void GuardedMoves::abandon() {
    done_.clear();
    shut_.clear();
    open_ = false;
}

void GuardedMoves::add(PlannedMove move) { moves_.push_back(std::move(move)); }

void GuardedMoves::kill_point(const QString& point) {
    if (!kill_hook()) return;
    killed_ = true;
    kill_hook()(point);
    killed_ = false;
}

bool GuardedMoves::write_journal(const QString& phase, QString* error) {
    if (journal_.isEmpty()) return true;
    QJsonArray moves;
    for (const PlannedMove& m : moves_) {
        QJsonObject o{{QStringLiteral("source"), m.source}, {QStringLiteral("target"), m.target},
                      {QStringLiteral("database"), m.database}};
        if (m.database) o.insert(QStringLiteral("definition"), journal_definition(m.definition));
        moves.append(o);
    }
    const QJsonObject journal{{QStringLiteral("kind"), journal_kind_},
                              {QStringLiteral("run"), journal_run_},
                              {QStringLiteral("phase"), phase},
                              {QStringLiteral("extra"), journal_extra_},
                              {QStringLiteral("moves"), moves}};
    int code = 0;
    if (write_move_journal(journal_, journal, &code)) {
        journal_phase_ = phase;
        return true;
    }
    return set_error(
        error, QStringLiteral("Dnevnika premika %1 ni mogoče zapisati: %2").arg(journal_, system_error_text(code)));
}

bool GuardedMoves::shut_down(const PlannedMove& m, QString* error) {
    stall_step(QStringLiteral("Zaustavitev baze ") + m.source);
    const Location at = split_location(m.definition.param(QStringLiteral("DATABASE")));
    try {
        db::ServiceManager svc(login_of(m.definition, at.server));
        svc.attach();
        svc.shutdown_database(at.path, 0);
        return true;
    } catch (const db::DbException& e) {
        return set_error(error, QStringLiteral("Podatkovne baze %1 ni mogoče zaustaviti: %2").arg(m.source, e.message()));
    }
}

bool GuardedMoves::bring_online(const db::ConnectionDefinition& definition, const QString& location, QString* error) {
    stall_step(QStringLiteral("Vračanje v delovanje baze ") + location);
    const Location at = split_location(location);
    try {
        db::ServiceManager svc(login_of(definition, at.server));
        svc.attach();
        svc.bring_database_online(at.path);
        return true;
    } catch (const db::DbException& e) {
        return set_error(error, QStringLiteral("Podatkovne baze %1 ni mogoče vrniti v delovanje: %2").arg(location, e.message()));
    }
}

bool GuardedMoves::run(QString* error) {
    for (const PlannedMove& m : moves_)
        if (QFileInfo(m.target).exists() || QFileInfo(m.target).isSymLink())
            return set_error(error, QStringLiteral("Datoteka %1 že obstaja.").arg(m.target));
    // The journal first: a kill from here on is finished or undone by the next start.
    if (!write_journal(QString::fromLatin1(kJournalMoving), error)) return false;
    open_ = true;
    QString why;
    for (std::size_t i = 0; i < moves_.size(); ++i) {
        if (!moves_[i].database) continue;
        if (!shut_down(moves_[i], &why)) {
            return set_error(error, why + roll_back());
        }
        shut_.push_back(i);
    }
    const QString cancelled = QString::fromUtf8(kMovesCancelled);
    for (std::size_t i = 0; i < moves_.size(); ++i) {
        if ((progress_ && !stop_ && !progress_(i)) || closing()) stop_ = true;
        if (stop_) return set_error(error, cancelled + roll_back());
        const qint64 size = QFileInfo(moves_[i].source).size();
        const MoveOutcome outcome = move_one(i, &why);
        if (outcome == MoveOutcome::Failed) return set_error(error, (stop_ ? cancelled : why) + roll_back());
        done_.push_back({i, outcome, size});
        kill_point(QStringLiteral("move"));
        if (stop_) return set_error(error, cancelled + roll_back());
    }
    // Each database at its new place: online, and it must open there.
    for (const PlannedMove& m : moves_) {
        if (!m.database) continue;
        const QString location = moved_location(m.source, m.definition.param(QStringLiteral("DATABASE")), m.target);
        if (!bring_online(m.definition, location, &why) || !opens(m.definition, location, &why)) {
            return set_error(error, why + roll_back());
        }
    }
    if (!write_journal(QString::fromLatin1(kJournalMoved), &why)) return set_error(error, why + roll_back());
    kill_point(QStringLiteral("moved"));
    return true;
}

void GuardedMoves::commit() {
    kill_point(QStringLiteral("commit"));
    // Should this mark fail, the caller's decider tells the next start that it committed.
    write_journal(QString::fromLatin1(kJournalCommitted), nullptr);
    for (const Done& d : done_)
        if (d.outcome == MoveOutcome::Copied) QFile::remove(moves_[d.index].source);
    done_.clear();
    shut_.clear();
    open_ = false;
    if (!journal_.isEmpty()) QFile::remove(journal_);
}

QString GuardedMoves::roll_back(KeepJournal keep) {
    QStringList left;
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
        const PlannedMove& m = moves_[it->index];
        const QFileInfo source(m.source), target(m.target);
        QString why;
        if (it->outcome == MoveOutcome::Copied) {
            // The copy is all there is of the file unless its original stands whole.
            if (!source.isFile() || source.isSymLink() || source.size() != it->source_size) {
                if (target.exists() || target.isSymLink())
                    left << QStringLiteral("%1 (kopija ostaja, ker izvirnika ni cele na %2)").arg(m.target, m.source);
                else
                    left << QStringLiteral("%1 (ni ne na %2 ne cele na %3)").arg(source.fileName(), m.target, m.source);
            } else if (!remove_file_in(target.absolutePath(), target.fileName())) {
                left << QStringLiteral("%1 (kopija ostaja; izvirnik je na %2)").arg(m.target, m.source);
            }
        } else if (!target.exists() && !target.isSymLink()) {
            // Put back already (by another start), or lost.
            if (!source.exists() && !source.isSymLink())
                left << QStringLiteral("%1 (ni ne na %2 ne na %3)").arg(source.fileName(), m.target, m.source);
        } else if (!move_file_keeping_target(m.target, m.source, &why)) {
            left << QStringLiteral("%1 (ni vrnjena na %2): %3").arg(m.target, m.source, why);
        }
    }
    done_.clear();
    // Online again where it is; one that came back online already answers with an error.
    for (std::size_t i : shut_) {
        const PlannedMove& m = moves_[i];
        bring_online(m.definition, m.definition.param(QStringLiteral("DATABASE")), nullptr);
    }
    shut_.clear();
    open_ = false;
    // What could not go back stays in the journal, for the next start to try again; a
    // journal another run wrote is its own.
    if (!journal_.isEmpty() && journal_is_own()) {
        if (left.isEmpty() && keep == KeepJournal::No)
            QFile::remove(journal_);
        else
            write_journal(QString::fromLatin1(kJournalMoving), nullptr);
    }
    roll_back_failure_ = left.isEmpty() ? QString()
                                        : QStringLiteral("\r\n\r\n") + QString::fromUtf8(kPutBackFailure) + QStringLiteral("\r\n") +
                                              left.join(QStringLiteral("\r\n"));
    return roll_back_failure_;
}

namespace {

// What one file of a journal shows on disk when the recovery comes to it.
struct EntryState {
    bool finish = false;          // the run is finished (else undone)
    bool at_source = false;       // something stands under the source's name
    bool at_target = false;       // and under the target's
    bool source_is_file = false;  // the source is a plain file
    bool target_is_copy = false;  // undoing, both there: the target is the source's copy (its bytes, or a database's rows)
};

// What the recovery does with it.
enum class EntryAction {
    None,               // it stands where the run leaves it
    KeepSourceNotFile,  // finishing, both there, the source no plain file: it stays, told
    RemoveOriginal,     // finishing, both there: the copy stands, its original goes
    TellNotMoved,       // finishing, only at the source: it stays there, told
    TellMissing,        // under neither name: told
    KeepOtherAtSource,  // undoing, both there, another file at the source: both stay, told
    RemoveCopy,         // undoing, both there, the target the source's copy: the copy goes
    MoveBack,           // undoing, only at the target: it moves back
};

enum class EntryCondition : char { No, Yes, Any };

struct EntryRule {
    EntryCondition finish, at_source, at_target, source_is_file, target_is_copy;
    EntryAction action;
};

// The recovery's choice per file, state on disk -> action; the first rule that fits.
namespace entry_table {
constexpr EntryCondition N = EntryCondition::No, Y = EntryCondition::Yes, A = EntryCondition::Any;
constexpr EntryRule kRules[] = {
    // finish source target source-file copy  action
    {Y, Y, Y, N, A, EntryAction::KeepSourceNotFile},
    {Y, Y, Y, Y, A, EntryAction::RemoveOriginal},
    {Y, Y, N, A, A, EntryAction::TellNotMoved},
    {Y, N, Y, A, A, EntryAction::None},
    {Y, N, N, A, A, EntryAction::TellMissing},
    {N, Y, Y, A, N, EntryAction::KeepOtherAtSource},
    {N, Y, Y, A, Y, EntryAction::RemoveCopy},
    {N, N, Y, A, A, EntryAction::MoveBack},
    {N, Y, N, A, A, EntryAction::None},
    {N, N, N, A, A, EntryAction::TellMissing},
};
}  // namespace entry_table

EntryAction entry_action(const EntryState& s) {
    const auto fits = [](EntryCondition c, bool value) {
        return c == EntryCondition::Any || (c == EntryCondition::Yes) == value;
    };
    for (const EntryRule& rule : entry_table::kRules)
        if (fits(rule.finish, s.finish) && fits(rule.at_source, s.at_source) && fits(rule.at_target, s.at_target) &&
            fits(rule.source_is_file, s.source_is_file) && fits(rule.target_is_copy, s.target_is_copy))
            return rule.action;
    return EntryAction::None;
}

bool exists(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

void remove_empty_folders(const QJsonValue& folders) {
    for (const QJsonValue& f : folders.toArray()) QDir().rmdir(f.toString());
}

struct JournalEntry {
    QString source, target;
    bool database = false;
    db::ConnectionDefinition definition;
};

struct ReadJournal {
    QString kind, phase;
    QJsonObject extra;
    std::vector<JournalEntry> entries;
};

// The content of a journal that proved itself whole; nullopt when it holds no run.
std::optional<ReadJournal> read_journal(const QJsonObject& journal) {
    if (journal.isEmpty()) return std::nullopt;
    ReadJournal j{journal.value(QStringLiteral("kind")).toString(), journal.value(QStringLiteral("phase")).toString(),
                  journal.value(QStringLiteral("extra")).toObject(), {}};
    for (const QJsonValue& v : journal.value(QStringLiteral("moves")).toArray()) {
        const QJsonObject o = v.toObject();
        JournalEntry e{o.value(QStringLiteral("source")).toString(), o.value(QStringLiteral("target")).toString(),
                       o.value(QStringLiteral("database")).toBool(), {}};
        if (e.database) e.definition = journal_definition_of(o.value(QStringLiteral("definition")).toObject());
        j.entries.push_back(e);
    }
    return j;
}

// Whether the run is finished (else undone): committed finishes, moving undoes, moved asks
// the kind; nullopt (with the reason) when it cannot tell.
std::optional<bool> finishes(const ReadJournal& j, const JournalKind& kind, QString* why) {
    if (j.phase != QLatin1String(kJournalMoved)) return j.phase == QLatin1String(kJournalCommitted);
    return kind.committed ? kind.committed(j.extra, why) : false;
}

// A database copied whole beside its original: the copy has opened, which rewrites its
// header, so its bytes differ. Both online, the same rows in every table make the copy
// the original's and the undo may drop it.
std::vector<bool> equal_database_copies(const std::vector<JournalEntry>& entries) {
    std::vector<bool> equal(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const JournalEntry& e = entries[i];
        if (!e.database || !QFileInfo(e.source).isFile() || !QFileInfo(e.target).isFile()) continue;
        const QString location = e.definition.param(QStringLiteral("DATABASE"));
        const QString copied = moved_location(e.source, location, e.target);
        bring_online_at(e.definition, location);
        bring_online_at(e.definition, copied);
        const auto original = table_rows(e.definition, location);
        const auto copy = original ? table_rows(e.definition, copied) : std::nullopt;
        equal[i] = original && copy && *original == *copy;
    }
    return equal;
}

EntryState entry_state(const JournalEntry& e, bool finish, bool equal_database) {
    EntryState s;
    s.finish = finish;
    s.at_source = exists(e.source);
    s.at_target = exists(e.target);
    s.source_is_file = QFileInfo(e.source).isFile();
    // Read only where the choice needs it: the bytes of two whole files.
    s.target_is_copy = s.at_source && s.at_target && !finish && (equal_database || same_file_content(e.source, e.target));
    return s;
}

// Carries the action out; what stays where is told into left.
void apply_entry_action(const JournalEntry& e, bool finish, EntryAction action, QStringList& left) {
    QString why;
    switch (action) {
        case EntryAction::None:
            return;
        case EntryAction::KeepSourceNotFile:
            left << QStringLiteral("%1 (ni datoteka; ostaja)").arg(e.source);
            return;
        case EntryAction::KeepOtherAtSource:
            left << QStringLiteral("%1 (ni vrnjena na %2, kjer je druga datoteka)").arg(e.target, e.source);
            return;
        case EntryAction::RemoveOriginal:
            if (!QFile::remove(e.source))
                left << QStringLiteral("%1 (izvirnika kopije %2 ni mogoče pobrisati)").arg(e.source, e.target);
            return;
        case EntryAction::TellNotMoved:
            left << QStringLiteral("%1 (ni prenesena na %2)").arg(e.source, e.target);
            return;
        case EntryAction::TellMissing:
            left << QStringLiteral("%1 (ni ne na %2 ne na %3)")
                        .arg(QFileInfo(finish ? e.target : e.source).fileName(), e.source, e.target);
            return;
        case EntryAction::RemoveCopy:
            if (!QFile::remove(e.target)) left << QStringLiteral("%1 (kopija ostaja; izvirnik je na %2)").arg(e.target, e.source);
            return;
        case EntryAction::MoveBack:
            if (!move_file_keeping_target(e.target, e.source, &why))
                left << QStringLiteral("%1 (ni vrnjena na %2): %3").arg(e.target, e.source, why);
            return;
    }
}

// Each database online where it now lies; one online already answers with an error.
void bring_entries_online(const std::vector<JournalEntry>& entries) {
    for (const JournalEntry& e : entries) {
        if (!e.database) continue;
        const QString location = e.definition.param(QStringLiteral("DATABASE"));
        const bool moved = exists(e.target) && !exists(e.source);
        bring_online_at(e.definition, moved ? moved_location(e.source, location, e.target) : location);
    }
}

QString left_text(const QString& path, bool finish, const QStringList& left) {
    return (finish ? QStringLiteral("Prekinjenega premika ni bilo mogoče v celoti dokončati (dnevnik %1 ostaja).")
                   : QStringLiteral("Prekinjenega premika ni bilo mogoče v celoti razveljaviti (dnevnik %1 ostaja)."))
               .arg(path) +
           QStringLiteral("\r\n\r\n") + QString::fromUtf8(kPutBackFailure) + QStringLiteral("\r\n") +
           left.join(QStringLiteral("\r\n"));
}

// The first path of the journal that leads outside its places, or through a link; empty
// when there is none. A file deleted or written on finishing (a source, the settings) lies
// under places; a target (another installation's folder, a hidden folder not yet in the
// settings) and a folder removed when empty are absolute, with no "." or ".." part.
QString stray_path(const ReadJournal& j, const QStringList& places) {
    QStringList reached;
    for (const JournalEntry& e : j.entries) {
        if (!path_under(e.source, places)) return e.source;
        reached << e.target;
    }
    if (const QJsonValue ini = j.extra.value(QStringLiteral("ini_file"));
        ini.isString() && !path_under(ini.toString(), places))
        return ini.toString();
    for (const char* key : {"remove_if_empty_on_undo", "remove_if_empty_on_finish"})
        for (const QJsonValue& f : j.extra.value(QLatin1String(key)).toArray()) reached << f.toString();
    for (const QString& path : reached) {
        QString bare = path;
        while (bare.size() > 1 && bare.endsWith(u'/')) bare.chop(1);
        if (!bare.startsWith(u'/') || QDir::cleanPath(bare) != bare) return path;
    }
    return {};
}

}  // namespace

JournalRecovery recover_journal(const QString& path, const std::map<QString, JournalKind>& kinds,
                                const QStringList& places) {
    JournalRecovery r;
    const MoveJournalFile read = read_move_journal(path);
    if (!read.found) return r;
    r.found = true;
    if (!read.refused.isEmpty()) {
        r.refused = true;
        r.text = read.refused;
        return r;
    }
    if (!read.whole) {
        r.unproven = true;
        r.text = unproven_move_journal_text(path);
        return r;
    }
    const std::optional<ReadJournal> journal = read_journal(read.journal);
    const auto known = journal ? kinds.find(journal->kind) : kinds.end();
    if (known == kinds.end()) {
        r.text = QStringLiteral("Dnevnika prekinjenega premika %1 ni mogoče prebrati; ostaja, kot je.").arg(path);
        return r;
    }
    if (const QString stray = stray_path(*journal, places); !stray.isEmpty()) {
        r.refused = true;
        r.text = QStringLiteral(
                     "Dnevnik prekinjenega premika %1 navaja datoteko %2, ki ni v podatkovni mapi %3 ali je "
                     "dosegljiva le prek simbolne povezave, zato ga program ne uporabi in ne spremeni ničesar. "
                     "Preverite datoteke, ki jih dnevnik navaja, in ga pobrišite.")
                     .arg(path, stray, places.join(QStringLiteral(", ")));
        return r;
    }
    QString why;
    const std::optional<bool> finish = finishes(*journal, known->second, &why);
    if (!finish) {
        r.text = QStringLiteral("Prekinjenega premika ni mogoče ne dokončati ne razveljaviti (dnevnik %1 ostaja): %2").arg(path, why);
        return r;
    }
    r.finished = *finish;
    const std::vector<JournalEntry>& entries = journal->entries;
    const std::vector<bool> equal = *finish ? std::vector<bool>(entries.size(), false) : equal_database_copies(entries);
    // One answer per journal entry: the loop below reads them by the entry's index.
    Q_ASSERT(equal.size() == entries.size());
    QStringList left;
    for (std::size_t i = entries.size(); i-- > 0;) {
        const JournalEntry& e = entries[i];
        // An unfinished copy is only a temporary of the target's folder.
        remove_atomic_leftovers(QFileInfo(e.target).absolutePath(), {QFileInfo(e.target).fileName()});
        apply_entry_action(e, *finish, entry_action(entry_state(e, *finish, equal[i])), left);
    }
    bring_entries_online(entries);
    if (left.isEmpty()) {
        const auto& after = *finish ? known->second.after_finish : known->second.after_undo;
        if (after && !after(journal->extra, &why)) left << why;
    }
    remove_empty_folders(journal->extra.value(*finish ? QStringLiteral("remove_if_empty_on_finish")
                                                      : QStringLiteral("remove_if_empty_on_undo")));
    if (!left.isEmpty()) {
        r.text = left_text(path, *finish, left);
        return r;
    }
    if (!QFile::remove(path)) {
        r.text = QStringLiteral("Dnevnika premika %1 ni mogoče pobrisati.").arg(path);
        return r;
    }
    r.ok = true;
    r.text = *finish ? QStringLiteral("Prekinjeni premik podatkovnih baz je bil dokončan.")
                     : QStringLiteral("Prekinjeni premik podatkovnih baz je bil razveljavljen; vse datoteke so na svojih prejšnjih mestih.");
    return r;
}

}  // namespace zeter
