#pragma once
// Moving the files of a company as one unit. The databases among them are checked for
// other users first and held shut down through the Firebird services while their files
// move; a file moves by a rename, or across file systems by a verified copy whose
// original goes only once the copy has opened as a database. Any failure puts every file
// back where it was and brings the databases online there again.

#include "core/db/connection.h"

#include <QString>
#include <QStringList>

#include <functional>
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
MoveOutcome rename_or_copy(const QString& source, const QString& target, QString* error);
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

class GuardedMoves {
public:
    explicit GuardedMoves(FileMover mover = {});
    ~GuardedMoves();  // puts back what was neither committed nor rolled back
    GuardedMoves(const GuardedMoves&) = delete;
    GuardedMoves& operator=(const GuardedMoves&) = delete;

    void add(PlannedMove move);
    const std::vector<PlannedMove>& planned() const { return moves_; }

    // Checks that no target exists, shuts the databases down, moves every file, brings
    // the databases online at their new places and opens each there. On failure all is
    // put back and false told with the reason.
    bool run(QString* error);
    // Deletes the originals of copied files; the moves stand.
    void commit();
    // Everything back to its source, the databases online there. Empty when all came
    // back; else the text that names each file left and where it lies.
    QString roll_back();
    // The text of the last put-back that failed (empty when it did not).
    const QString& roll_back_failure() const { return roll_back_failure_; }

private:
    struct Done {
        std::size_t index;
        MoveOutcome outcome;
    };
    bool shut_down(const PlannedMove& m, QString* error);
    bool bring_online(const db::ConnectionDefinition& definition, const QString& location, QString* error);

    FileMover mover_;
    std::vector<PlannedMove> moves_;
    std::vector<Done> done_;
    std::vector<std::size_t> shut_;  // databases shut down at their sources
    bool open_ = false;
    QString roll_back_failure_;
};

}  // namespace zeter
