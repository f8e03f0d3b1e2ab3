#pragma once
// How far one backup or restore has come, from its verbose lines (gbak's, with their
// "gbak:" prefix, or the services API's, without). The metadata phase names every table
// ("writing table X" / "restoring table X") before the data phase writes or restores
// them one by one ("... data for table X", then "N records written" / "N records
// restored"). The share is the tables whose data is done out of the tables and one more
// part for what follows the data (indexes, triggers, privileges): it never goes back and
// never reaches 1; the end of the run is its caller's to tell.

#include <QString>

namespace zeter {

class GbakProgress {
public:
    // tables: how many tables the run will write, when known beforehand (0: from the
    // metadata lines).
    explicit GbakProgress(int tables = 0) : known_tables_(tables) {}

    // One output line (or several, cut at "\n"); true when the share grew.
    bool add_line(const QString& line);
    // 0 until the first table's data is done, then below 1.
    double share() const { return share_; }

private:
    int known_tables_ = 0;
    int metadata_tables_ = 0;
    int data_started_ = 0;
    int data_done_ = 0;
    double share_ = 0;
};

// The share of a piece of work of `runs` backups and restores, one after the other, from
// the share each reports: the k-th run (0-based) covers k/runs to (k+1)/runs. Never goes
// back and stays below 1; the work's end is its caller's to tell.
class EngineRunsProgress {
public:
    // runs_before: the archiver's engine_runs() before the work begins.
    EngineRunsProgress(int runs_before, int runs) : runs_before_(runs_before), runs_(runs < 1 ? 1 : runs) {}

    // engine_runs: the archiver's count now, run_share that run's; true when the share grew.
    bool advance(int engine_runs, double run_share);
    double share() const { return share_; }

private:
    int runs_before_;
    int runs_;
    double share_ = 0;
};

}  // namespace zeter
