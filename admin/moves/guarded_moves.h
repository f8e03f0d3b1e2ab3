#pragma once
// Moving the files of a company as one unit. The databases among them are checked for
// other users first and held shut down through the Firebird services while their files
// move; a file moves by a rename, or across file systems by a verified copy whose
// original goes only once the copy has opened as a database. Any failure puts every file
// back where it was and brings the databases online there again. A journal written
// before the first move lets the next start finish or undo a run that a kill cut short.

#include "core/db/connection.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zeter {

struct PlannedMove {
    QString source;  // local paths
    QString target;
    bool database = false;
    // A database's connection at its source, as the connection rules define it.
    db::ConnectionDefinition definition;
};

enum class MoveOutcome { Failed, Renamed, Copied };

// Renames source to target without replacing anything; across file systems a verified
// copy (the source stays).
MoveOutcome rename_or_copy(const QString& source, const QString& target, QString* error,
                           const std::atomic<bool>* stop = nullptr);
using FileMover = std::function<MoveOutcome(const QString& source, const QString& target, QString* error)>;

// The database location ("host/port:path" or a local path) of a file moved from
// local_source (whose location is source_location) to local_target: the server sees the
// target under the prefix it sees the source under.
QString moved_location(const QString& local_source, const QString& source_location, const QString& local_target);

// The connection definition of a company's database file (file name as the rules take it).
db::ConnectionDefinition company_database_definition(int company, const QString& file_name);

// Empty when nobody else uses any of the databases (read as SYSDBA, who sees every
// user) and each could be examined; else the lines that name the users
// ("- MERKO, postaja (ip), proces") and the databases that could not be examined.
QString databases_in_use(const std::vector<PlannedMove>& moves, int company, const QString& company_name);

// The line before the files a failed put-back left where they are.
inline constexpr char kPutBackFailure[] = "Teh datotek ni bilo mogoče vrniti na njihovo mesto:";
// The reason of a run the user cancelled.
inline constexpr char kMovesCancelled[] = "Premik je bil prekinjen.";
// How long a move may go on after a close request (SIGTERM) before its process ends.
inline constexpr int kMoveCloseLimitMs = 10000;
// The reason of a run whose data folder lock file was removed or replaced under it.
inline constexpr char kLockLost[] = "Zaklep podatkovne mape je med premikom izginil ali bil zamenjan; premik ne velja.";

// A connection definition as a journal keeps it (no password), and back with the
// SYSDBA login.
QJsonObject journal_definition(const db::ConnectionDefinition& definition);
db::ConnectionDefinition journal_definition_of(const QJsonObject& object);

// Tests stop a run at a point as a kill would: the hook throws, and the run neither
// puts anything back nor touches its journal after it. Points: "move" after each file
// moved, "moved" once every database opened at its new place, "commit" when the caller's
// own unit has committed.
using MoveKillHook = std::function<void(const QString& point)>;
void set_move_kill_hook(MoveKillHook hook);

class GuardedMoves {
public:
    explicit GuardedMoves(FileMover mover = {});
    ~GuardedMoves();  // puts back what was neither committed nor rolled back
    GuardedMoves(const GuardedMoves&) = delete;
    GuardedMoves& operator=(const GuardedMoves&) = delete;

    // The journal (path, the caller's kind and its own facts for the recovery), written
    // before the first move and removed once the moves are committed or all put back.
    void set_journal(const QString& path, const QString& kind, const QJsonObject& extra = {});
    void add(PlannedMove move);
    const std::vector<PlannedMove>& planned() const { return moves_; }
    // Each file moves on a thread of its own while the calling thread runs progress:
    // before each move and every few milliseconds while one runs, with the move's index.
    // Its false cancels the run (a copy under way stops), and all is put back.
    using Progress = std::function<bool(std::size_t index)>;
    void set_progress(Progress progress) { progress_ = std::move(progress); }

    // Checks that no target exists, shuts the databases down, moves every file, brings
    // the databases online at their new places and opens each there. On failure all is
    // put back and false told with the reason.
    bool run(QString* error);
    // Deletes the originals of copied files; the moves stand. Called once the caller's
    // own unit (register, settings) has committed.
    void commit();
    // Everything back to its source, the databases online there. A copy goes only while
    // its original stands whole at the source; a renamed file found at its source alone
    // is back already. The journal is removed or rewritten only while it is this run's.
    // Empty when all stands at its source; else the text that names each file left and
    // where it lies. KeepJournal::Yes leaves the journal as it is even when every file came
    // back: the caller's own part did not, and the next start puts it back by the journal.
    enum class KeepJournal { No, Yes };
    QString roll_back(KeepJournal keep = KeepJournal::No);
    // Whether the journal file is still the one this run last wrote (true without a
    // journal): a run that lost its data folder's lock asks before it acts on the moves.
    bool journal_is_own() const;
    // Forgets the moves without touching a file or the journal: another run has taken
    // them over.
    void abandon();
    // The text of the last put-back that failed (empty when it did not).
    const QString& roll_back_failure() const { return roll_back_failure_; }

private:
    struct Done {
        std::size_t index;
        MoveOutcome outcome;
        qint64 source_size;  // the source's size when it moved
    };
    bool shut_down(const PlannedMove& m, QString* error);
    bool bring_online(const db::ConnectionDefinition& definition, const QString& location, QString* error);
    bool write_journal(const QString& phase, QString* error);
    MoveOutcome move_one(std::size_t index, QString* error);
    void kill_point(const QString& point);

    FileMover mover_;
    Progress progress_;
    std::atomic<bool> stop_{false};
    std::vector<PlannedMove> moves_;
    std::vector<Done> done_;
    std::vector<std::size_t> shut_;  // databases shut down at their sources
    bool open_ = false;
    bool killed_ = false;
    QString roll_back_failure_;
    QString journal_;
    QString journal_kind_;
    QJsonObject journal_extra_;
    QString journal_run_;    // this run's mark in its journal
    QString journal_phase_;  // the phase this run wrote last
};

// The journal's phases: the files are moving (a recovery undoes them), have all moved
// while the caller's unit runs (the caller's decider tells), or stand (a recovery
// finishes: the originals of copies go).
inline constexpr char kJournalMoving[] = "moving";
inline constexpr char kJournalMoved[] = "moved";
inline constexpr char kJournalCommitted[] = "committed";

// What a kind of run tells the recovery of its journal in phase "moved".
struct JournalKind {
    // Whether the caller's unit committed; nullopt (with the reason) when it cannot tell.
    std::function<std::optional<bool>(const QJsonObject& extra, QString* error)> committed;
    // The caller's own part of the put-back or of the finish (settings, register rows);
    // false with the reason when it failed.
    std::function<bool(const QJsonObject& extra, QString* error)> after_undo;
    std::function<bool(const QJsonObject& extra, QString* error)> after_finish;
};

struct JournalRecovery {
    bool found = false;     // there was a journal
    bool finished = false;  // the run was finished (else undone)
    bool ok = false;        // and the journal is gone; else it stays for the next start
    bool unproven = false;  // the journal is not whole: nothing of it was applied
    bool refused = false;   // this user does not obey it (whose, or who may write it): nothing was applied
    QString text;           // what was done, or what is left where
};

// Finishes or undoes the run the journal at path describes: files moved back or their
// copies' originals removed, the databases online where they now lie. Extra keys the
// recovery itself reads: "remove_if_empty_on_undo" and "remove_if_empty_on_finish"
// (folders). Only a journal this user wrote is obeyed (journal_owner.h), and only when each
// file it would delete or write (the sources, and the settings file "ini_file") lies under
// one of places, reached without a link, and every other path it names is absolute with no
// "." or ".." part; else nothing of it is applied.
JournalRecovery recover_journal(const QString& path, const std::map<QString, JournalKind>& kinds,
                                const QStringList& places);

}  // namespace zeter
