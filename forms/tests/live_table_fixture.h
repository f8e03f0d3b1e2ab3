#pragma once
// A temporary embedded company database with one table for the binding and control
// tests: live queries on it write through the core, and a second attachment reads
// back what was committed.

#include "core/db/query.h"
#include "core/state/table_definitions.h"
#include "testsupport/company_database.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QVariant>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace zeter::test {

class LiveTableTest : public ::testing::Test {
protected:
    // Creates the table ART (SIFRA key, NAZIV, CENA, KOLICINA, DATUM, CAS, VNOS) with
    // `rows` rows numbered from 1.
    explicit LiveTableTest(int rows = 3);
    ~LiveTableTest() override;

    // A live query on the company's connection (rowsets of rowset_size, 0 = all at open).
    std::unique_ptr<db::Query> open_live(const QString& sql, int rowset_size = 0, bool show_errors = true);
    // A value as the second attachment sees it; "<none>" without a row.
    QVariant seen(const QString& sql);
    // Runs a statement on the second attachment and commits it.
    void exec_other(const QString& sql);

    TempDatabase db_;
    TDatoteke defs_;
    std::optional<CompanyDatabaseGuard> company_;
    RecordingUiGuard ui_;
    std::unique_ptr<db::Connection> other_;
};

}  // namespace zeter::test
