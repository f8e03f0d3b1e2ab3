#pragma once
// The per-database cycle of a batch run: archive a database into a ZIP file, restore it
// from one, or reindex it by a backup and a restore into a new file that then takes the
// old file's name. The data is never put at risk:
//  - a leftover "_rdx" or "_rdx2" file stops the cycle of that database;
//  - a database in use, or one whose use cannot be checked, is logged and left alone;
//  - a reindex keeps the database under its name until the rebuilt one, restored and
//    verified under a name no program opens, takes it in one rename; the old one stays
//    under the first temporary name until the new one opens there with the same row
//    counts in every table, and another program that comes in at any time from the row
//    count before the backup to the swap stops it;
//  - any failure of a reindex leaves the original under its own name and deletes the
//    partial files.
// Every outcome is a line of the run's log.

#include "backup/batch/batch_log.h"
#include "backup/batch/batch_mode.h"
#include "backup/batch/cycle_names.h"
#include "backup/database_archiver.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace zeter {

class TSplash;

class BatchCycleRun {
public:
    // installation_folder: the data folder, ending in "/"; the log is open.
    BatchCycleRun(BatchChoices choices, QString installation_folder, BatchLog& log);

    // The company's databases of the chosen kinds and years (year > 0: that year only).
    void company_run(int company, const QString& name, int year);
    // One database; false when it had an error (logged).
    bool cycle(const CycleDatabase& db);
    // Gives an old ".gdb" file the database name when that is free (folder layout).
    void rename_old_file(const CycleDatabase& db);
    // Only what a killed cycle of the database left: its original back (or, with every row
    // in the new one, the old one gone) and, holding the data folder, its temporaries.
    void recover(const CycleDatabase& db);

    bool errors() const { return errors_; }
    // What the run renamed (old ".gdb" name to the database name) and the archives it made.
    int renamed() const { return renamed_; }
    const QStringList& archives() const { return archives_; }
    const BatchChoices& choices() const { return choices_; }
    DatabaseArchiver& archiver() { return archiver_; }
    // The progress window whose text shows the database and whose cancel ends the run:
    // once confirmed, or while its question waits, no further database and no further step
    // of one begins; none: no window.
    TSplash* splash = nullptr;
    // Told the share (0 to 1) of the company's databases done: within one as its backups and
    // restores report their tables, and whole after each.
    std::function<void(double share)> company_progress;
    // The run holds the data folder's lock: what killed runs left may be removed.
    bool holds_data_folder = false;
    bool cancelled() const;

private:
    struct Item {
        CycleDatabase db;
        CycleNames names;
        QString text;
        bool error = false;
    };

    void error(Item& item, const QString& text);
    void plain(const QString& text);
    void success(Item& item, const QString& text);
    void error_lines(Item& item, const QString& label);
    // Empty when nobody else uses the database; else the lines that say who, or why it
    // cannot be told.
    QStringList users_of(const Item& item, const QString& file_name);
    bool in_use(Item& item, const QString& file_name, const QString& first_line);

    // A cancel confirmed: the database's next step does not begin (logged, true).
    bool stopped_before_step(const Item& item);
    bool archive(Item& item);
    bool restore(Item& item);
    bool reindex_in_folder(Item& item, const QString& source);
    // Its steps; each false has logged why and put the original back.
    struct Reindex;
    bool keep_original(Reindex& r);
    bool back_up_original(Reindex& r);
    bool build_new(Reindex& r);
    bool swap_in(Reindex& r);
    bool reindex_failed(Reindex& r, const QString& why);
    // A cancel confirmed: the original back under its name, logged (true).
    bool reindex_cancelled(Reindex& r);
    bool reindex_on_server(Item& item);
    // Back to the state before the cycle: partial files deleted, the original under its
    // own name.
    void put_original_back(Item& item, const QString& source);
    // A reindex killed half-way, with no run holding it: the first temporary that is only
    // a second name of the database goes; an original under it alone (the name empty or
    // missing) goes back; when the new one had already taken the name with every row,
    // the old one is deleted. A first temporary this user may not act on (a link, another
    // user's: journal_owner.h) stays as it is, told: false.
    bool recover_interrupted_reindex(Item& item);
    // The temporaries of backups, reports, ZIPs and restores of this database's names.
    void remove_leftovers(const Item& item);
    bool zip(Item& item, const QString& zip_name);
    bool unzip(Item& item, const QString& zip_name);
    QString zip_path(const Item& item) const;

    BatchChoices choices_;
    QString installation_folder_;
    BatchLog& log_;
    DatabaseArchiver archiver_;
    bool errors_ = false;
    bool previous_error_ = false;
    int renamed_ = 0;
    QStringList archives_;
    bool new_structure_ = false;  // the archive step found on-disk structure 11.2 or later
};

}  // namespace zeter
