#pragma once
// A company database of both dialects with the code-list tables of a synchronisation run,
// the parameters and settings that point a run at a loopback sync fake, a recording of
// the boxes and of every report a run opens, and a trace that writes LOGDAT_SIFRANT rows.

#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/table_definitions.h"
#include "testsupport/company_database.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"
#include "webservices/sync/sync_run.h"
#include "webservices/tests/sync_fake.h"

#include <QDateTime>

#include <optional>
#include <ostream>

namespace zeter::cloud {

struct ReportRow {
    QString sifrant, akcija, sifra, polje, stara, nova;
    bool lokalno_dt = false, emerko_dt = false;
    bool operator==(const ReportRow&) const = default;
};

inline void PrintTo(const ReportRow& r, std::ostream* os) {
    *os << '{' << r.sifrant.toStdString() << ", " << r.akcija.toStdString() << ", " << r.sifra.toStdString() << ", "
        << r.polje.toStdString() << ", " << r.stara.toStdString() << ", " << r.nova.toStdString() << ", "
        << r.lokalno_dt << ", " << r.emerko_dt << '}';
}

struct OpenedReport {
    std::vector<ReportRow> local, cloud;
    int database = 0;
};

std::vector<ReportRow> report_rows(memdata::MemDataset& table);

// The company tables of a run: KONTO, PARTNER, SM, SM2, SM3, TIP_PF, DELITEV(_POS), the
// book kinds, SIMBOL (only SIFRA and NAZIV), LOGDAT, LOGDAT_SIFRANT, TQ_PARAM, RELACIJE.
void create_sync_tables(test::TempDatabase& db);

class SyncRunFixture {
public:
    explicit SyncRunFixture(int dialect);
    ~SyncRunFixture();

    test::TempDatabase& db() { return *db_; }
    qint64 number(const QString& sql) { return db_->query(sql)->field(0).as_integer(); }
    QString text(const QString& sql) { return db_->query(sql)->field(0).as_string().trimmed(); }
    QDateTime date(const QString& sql) { return db_->query(sql)->field(0).as_date_time(); }
    // The local date as the cloud would write it for the shifted comparison to see `local`
    // moved by `seconds`.
    static std::string cloud_date_for(const QDateTime& local, int seconds);
    static std::string iso(const QDateTime& d);

    void run(const SyncChoices& choices, int database = 0);

    SyncFake fake;
    test::TempSettings settings;
    test::ParameterStoreGuard parameters;
    test::RecordingUiGuard ui;
    std::vector<OpenedReport> reports;

private:
    TDatoteke defs_;
    std::optional<test::TempDatabase> db_;
    std::optional<test::CompanyDatabaseGuard> company_;
    ChangeReportOpener previous_opener_;
    QTimeZone previous_zone_;
};

}  // namespace zeter::cloud
