#pragma once
// One synchronisation run of the company's code lists with the cloud: the login (renewed
// during long steps), the two-way steps in their fixed order, the one-way uploads, the
// error box with its LOGDAT row, and the change report at the end of a completed run.

#include "webservices/cloud/cloud_records.h"
#include "webservices/sync/sync_client.h"

#include <QHash>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <vector>

namespace zeter {
class TSplash;
class SifrantTrace;
namespace db {
class Dataset;
class Query;
}  // namespace db
namespace memdata {
class MemDataset;
}
}  // namespace zeter

namespace zeter::cloud {

// False: nothing in this program starts a run (the browse forms keep the action hidden).
bool& cloud_sync_allowed();

struct SyncChoices {
    bool show_report_always = false;
    bool accounts = false;
    bool partners = false;
    bool sm = false;
    bool sm2 = false;
    bool sm3 = false;
    bool book_kinds = false;
    bool distribution = false;
    bool tip_pf = false;
    bool symbols = false;
};

// Rows sent to the cloud go out in batches of this many.
inline constexpr int kSyncBatchRows = 51;

// The address used when the setting SYNC_EMERKO_URL is empty: the setting
// SYNC_EMERKO_DEFAULT_URL (current user). Nothing is built in: without either the run
// shows sync_address_missing_text() and sends nothing.
QString sync_default_base_address();
QString sync_base_address();
QString sync_address_missing_text();

// The zone whose offset moves the cloud's hash dates (the system's unless set).
QTimeZone& sync_time_zone();

// A local table read once, with its rows found by code.
struct LocalTable {
    std::unique_ptr<db::Query> rows;
    QHash<QString, int> by_code;  // trimmed code text -> row
    // Positions the dataset on the code's row; false when there is none.
    bool find(const QString& code);
};

class SyncRun {
public:
    SyncRun(const SyncChoices& choices, int database);
    ~SyncRun();
    SyncRun(const SyncRun&) = delete;
    SyncRun& operator=(const SyncRun&) = delete;

    SyncChoices choices;
    int database = 0;
    QString base_address;
    QString login_user;
    qint64 login_ms = 0;  // clock() time of the last successful login
    std::unique_ptr<TSynceMerkoAPIClient> client;
    std::unique_ptr<memdata::MemDataset> local_changes;
    std::unique_ptr<memdata::MemDataset> cloud_changes;
    std::unique_ptr<TSplash> progress;
    LocalTable konto, partner, sm, sm2, sm3, tip_pf, delitev, delitev_pos;
    bool completed = false;
    bool login_lost = false;  // a renewed login failed: the run ends without a report
    // Lines of the uploads (summaries and errors), kept for the report's caller.
    QStringList upload_lines;

    // The side label of local changes (RegKeyName).
    QString local_side() const;
    void set_progress_text(const QString& text);
    void step_progress(int position, int count);
    // A fresh trace object for one logged change; none when no trace is installed.
    std::unique_ptr<SifrantTrace> new_trace() const;
};

// Raised when a statement of a step fails (after the executor has reported it).
class SyncSqlError : public CloudError {
public:
    using CloudError::CloudError;
    QString type_name() const override;
};

// The local tables of the chosen two-way steps, read once (raises SyncSqlError).
void read_local_tables(SyncRun& run);

// True at once when the last login is 20 whole minutes old or less; else logs in again
// (true on success). A failed renewal closes the progress window and marks the run.
bool renew_sync_login_if_stale(SyncRun& run);

// Rows waiting to be sent; the send runs as soon as kSyncBatchRows are waiting, and
// flush() sends the rest.
template <class R>
class PendingRows {
public:
    explicit PendingRows(std::function<void(const std::vector<R>&)> send) : send_(std::move(send)) {}
    void add(R row) {
        rows_.push_back(std::move(row));
        if (static_cast<int>(rows_.size()) >= kSyncBatchRows) flush();
    }
    void flush() {
        if (rows_.empty()) return;
        std::vector<R> batch;
        batch.swap(rows_);
        send_(batch);
    }
    std::size_t size() const { return rows_.size(); }

private:
    std::function<void(const std::vector<R>&)> send_;
    std::vector<R> rows_;
};

// The whole run for one cloud database (0: the number the parameters choose). Shows its
// own boxes and report; a caller may take the run's change tables through `inspect`
// before they are freed.
void sync_code_lists_for_database(const SyncChoices& choices, int database,
                                  const std::function<void(SyncRun&)>& inspect = {});
// The run for the first database and, when E_MERKO_ST_BAZE2 names another, a second one.
void synchronise_code_lists_with_cloud(bool show_report_always, bool accounts, bool partners, bool sm, bool sm2,
                                       bool sm3, bool book_kinds, bool distribution, bool tip_pf, bool symbols);

// Opens the report of a completed run (through the opener when one is set).
void show_change_report(memdata::MemDataset& local_changes, memdata::MemDataset& cloud_changes, int database);
// The report's opener; tests put their own in place. Returns the previous one.
using ChangeReportOpener = std::function<void(memdata::MemDataset&, memdata::MemDataset&, int)>;
ChangeReportOpener set_change_report_opener(ChangeReportOpener opener);

}  // namespace zeter::cloud
