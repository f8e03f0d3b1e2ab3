#pragma once
// A demo data folder for the archive tests: companies 1, 2 and 3, each with a data
// database of some rows; the wish for a safety archive set per company; attachments
// and documents databases on demand.

#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "testsupport/zip_entries.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter::test {

class ArchiveFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString folder() const { return dir_.path() + "/"; }
    QString company_folder(int company) const { return folder() + QString::number(company) + "/"; }
    // PARAM with VARNOSTNI_ARHIV of SKUPNI = value in the company's data database.
    void set_wish(int company, int value);
    // A database of the company's folder (file name) with table T of rows rows.
    void make_company_database(int company, const QString& file, int rows);
    // Adds table B of rows rows of 180 hardly compressible characters to the company's data
    // database: a backup and an archive that take measurable time.
    void add_bulk_rows(int company, int rows);
    // Extracts one entry into a file; false when it is not there.
    static bool extract(const QString& zip, const QString& entry, const QString& file);
    // gbak -c of a backup into a new database; the tool's output on failure.
    static QString gbak_restore(const QString& backup, const QString& database);
    QString log_text() const;

    TempSettings settings_;
    RecordingUiGuard ui_;
    QTemporaryDir dir_;
};

}  // namespace zeter::test
