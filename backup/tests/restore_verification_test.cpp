// A damaged backup never restores as success: gbak exits 0 on many damaged backups,
// printing what it skipped, with rows missing. Restored by both engines from backups with
// inverted bytes at several places, the target is replaced only by a copy with every row,
// else stays byte for byte and the message names the table.
#include "backup/backup_engine.h"
#include "backup/restore_verification.h"
#include "backup_fixture.h"
#include "testsupport/qt_print.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace zeter {
namespace {

using test::row_count;
using test::sha256_of;

TEST(RestoreProgressLines, OnlyTheEnginesProgressIsKnown) {
    struct Case {
        const char* line;
        bool progress;
    };
    const Case cases[] = {
        {"gbak:opened file /a/kopija.mrk", true},
        {"gbak:\t\tbackup file is compressed", true},
        {"gbak:restoring data for table T", true},
        {"gbak:   3000 records restored", true},
        {"restoring privilege for user SYSDBA", true},  // the services API: no "gbak:"
        {"gbak:finishing, closing, and going home", true},
        {"gbak:do not recognize table attribute 0 -- continuing", false},
        {"gbak:adjusting an invalid decompression length from -5 to -1", false},
        {"gbak: WARNING:index T_PK cannot be used", false},
        {"gbak:   3000 records written", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_restore_progress_line(c.line), c.progress) << c.line;
}

TEST(BackupWrittenRows, TheLastCountOfEachTableOnlyFromACompleteBackup) {
    const QStringList lines{"gbak:    writing data for table B",     "gbak:20000 records written",
                            "gbak:40000 records written",            "gbak:    writing data for table Mixed Case",
                            "gbak:0 records written",                "gbak:    writing data for table PRAZNA",
                            "gbak:writing triggers",                 "gbak:closing file, committing, and finishing. 9 bytes written"};
    const auto rows = backup_written_rows(lines);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, (TableRows{{"B", 40000}, {"Mixed Case", 0}, {"PRAZNA", 0}}));
    EXPECT_FALSE(backup_written_rows(lines.mid(0, 3)).has_value());

    EXPECT_EQ(restored_rows_difference({{"T", 3000}}, {{"T", 2838}}), "Tabela T: 2838 zapisov namesto 3000.");
    EXPECT_EQ(restored_rows_difference({{"T", 3}}, {{"T", 4}}), "Tabela T: 4 zapisov namesto 3.");
    EXPECT_EQ(restored_rows_difference({{"T", 0}}, {{"T", 1}}), "Tabela T: 1 zapisov namesto 0.");
    EXPECT_EQ(restored_rows_difference({{"T", 3}}, {{"T", 3}, {"ZACASNA", 0}}), "");
    EXPECT_EQ(restored_rows_difference({{"T", 3}}, {{"T", 3}, {"ODVEC", 1}}), "Tabela ODVEC je odveč.");
    EXPECT_EQ(restored_rows_difference({{"T", 3}, {"U", 1}}, {{"T", 3}}), "Tabela U manjka.");

    // The counts of a database before and after its cycle: equal, or the first difference.
    EXPECT_EQ(row_count_difference({{"T", 3}, {"U", 0}}, {{"T", 3}, {"U", 0}}), "");
    EXPECT_EQ(row_count_difference({{"T", 3}}, {{"T", 4}}), "Tabela T: 4 zapisov namesto 3.");
    EXPECT_EQ(row_count_difference({{"T", 3}}, {{"T", 2}}), "Tabela T: 2 zapisov namesto 3.");
    EXPECT_EQ(row_count_difference({{"T", 3}, {"U", 0}}, {{"T", 3}}), "Tabela U manjka.");
    EXPECT_EQ(row_count_difference({{"T", 3}}, {{"T", 3}, {"U", 0}}), "Tabela U je odveč.");
}

class DamagedBackupRestore : public ::testing::TestWithParam<BackupEngine> {
protected:
    void SetUp() override {
        folder_ = dir_.path();
        QStringList written;
        backup_ = test::make_backup_of_rows(folder_, kRows, &written);
        ASSERT_FALSE(backup_.isEmpty());
        rows_ = backup_written_rows(written);
        ASSERT_TRUE(rows_.has_value());
        ASSERT_EQ(rows_->value("T"), kRows);
        QFile f(backup_);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        good_ = f.readAll();
        target_ = folder_ + "/cilj.fdb";
        test::make_database(target_, 10);
    }
    RestoreJob job(const QString& backup, bool with_rows) const {
        RestoreJob j;
        j.engine = GetParam();
        j.backup_file = backup;
        j.database.path = target_;
        j.database.local_path = target_;
        j.gbak = "/usr/bin/gbak";
        j.timeout_ms = 120000;
        if (with_rows) j.expected_rows = rows_;
        return j;
    }
    static constexpr int kRows = 10000;
    QTemporaryDir dir_;
    QString folder_, backup_, target_;
    QByteArray good_;
    std::optional<TableRows> rows_;
};

TEST_P(DamagedBackupRestore, IsRefusedWheneverARowIsMissingAndTheTargetStays) {
    int refused_by_the_check = 0;
    for (const bool with_rows : {true, false}) {
        for (const test::InvertedBytes& d : test::backup_damages()) {
            SCOPED_TRACE(testing::Message() << "at " << d.at << ", " << d.length << " bytes, rows known " << with_rows);
            const QString damaged = folder_ + "/poskodovan.mrk";
            QFile f(damaged);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(test::with_inverted_bytes(good_, d));
            f.close();
            const QByteArray before = sha256_of(target_);
            const BackupOutcome out = run_restore(job(damaged, with_rows));
            if (out.ok) {
                // Only a copy with every row takes the target's place.
                EXPECT_EQ(row_count(target_), kRows);
                QFile::remove(target_);
                test::make_database(target_, 10);
                continue;
            }
            EXPECT_EQ(sha256_of(target_), before);
            EXPECT_FALSE(out.error_text.isEmpty());
            if (out.error_text.contains("tabela T") || out.error_text.contains("Tabela T")) ++refused_by_the_check;
            for (const QString& name : test::folder_entries(folder_))
                EXPECT_FALSE(name.contains(".restore-")) << name.toStdString();
        }
    }
    // The damage in the data is named by its table.
    EXPECT_GT(refused_by_the_check, 0);

    // The undamaged backup restores.
    const BackupOutcome out = run_restore(job(backup_, true));
    ASSERT_TRUE(out.ok) << out.error_text.toStdString();
    EXPECT_EQ(row_count(target_), kRows);
}

TEST_P(DamagedBackupRestore, ARestoreShortOfTheBackupsRowsIsRefused) {
    // The rows the source had when they differ from what the backup holds (a backup
    // that lost rows in the making): refused by the count alone, the table named.
    TableRows more = *rows_;
    more["T"] = kRows + 1;
    RestoreJob j = job(backup_, false);
    j.expected_rows = more;
    const QByteArray before = sha256_of(target_);
    const BackupOutcome out = run_restore(j);
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.error_text.contains("Tabela T: 10000 zapisov namesto 10001.")) << out.error_text.toStdString();
    EXPECT_EQ(sha256_of(target_), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, DamagedBackupRestore, ::testing::Values(BackupEngine::Gbak, BackupEngine::Services),
                         [](const auto& info) { return info.param == BackupEngine::Gbak ? "Gbak" : "Services"; });

}  // namespace
}  // namespace zeter
