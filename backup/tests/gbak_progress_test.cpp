// The share of a backup or restore from its verbose lines, fed the real output of both
// engines for a database of several tables: it grows once per table's data, never goes
// back and never reaches the end; and the share of several runs in a row.
#include "backup/backup_engine.h"
#include "backup/gbak_progress.h"
#include "backup_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace zeter {
namespace {

constexpr int kTables = 4;  // T1 to T4 beside T
constexpr int kAllTables = kTables + 1;

// The shares after each line, and how often they grew.
struct Shares {
    std::vector<double> after_line;
    int growths = 0;
};

Shares shares_of(const QStringList& lines, int known_tables = 0) {
    GbakProgress p(known_tables);
    Shares s;
    for (const QString& l : lines) {
        if (p.add_line(l)) ++s.growths;
        s.after_line.push_back(p.share());
    }
    return s;
}

void expect_table_by_table(const Shares& s) {
    ASSERT_FALSE(s.after_line.empty());
    EXPECT_EQ(s.growths, kAllTables);
    for (std::size_t i = 1; i < s.after_line.size(); ++i) {
        EXPECT_GE(s.after_line[i], s.after_line[i - 1]) << i;
    }
    EXPECT_DOUBLE_EQ(s.after_line.front(), 0.0);
    EXPECT_DOUBLE_EQ(s.after_line.back(), double(kAllTables) / double(kAllTables + 1));
}

TEST(GbakProgress, GrowsWithEachTableOfARealBackupAndRestore) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.path() + "/izvor.fdb";
    test::make_database(source, 300);
    test::add_tables(source, kTables, 50);
    struct Case {
        const char* name;
        BackupEngine engine;
    };
    for (const Case& k : {Case{"gbak", BackupEngine::Gbak}, Case{"services", BackupEngine::Services}}) {
        SCOPED_TRACE(k.name);
        BackupJob b;
        b.engine = k.engine;
        b.database.path = b.database.local_path = source;
        b.backup_file = dir.path() + "/izvor-" + k.name + ".fbk";
        b.gbak = "/usr/bin/gbak";
        b.timeout_ms = 120000;
        QStringList told;
        const BackupOutcome backed = run_backup(b, [&](const QString& l) { told << l; });
        ASSERT_TRUE(backed.ok) << backed.error_text.toStdString();
        // The lines reach the sink as they come, the same lines as the outcome's.
        EXPECT_EQ(told.size(), backed.lines.size());
        expect_table_by_table(shares_of(told));
        // Told the count beforehand, the metadata lines change nothing.
        expect_table_by_table(shares_of(told, kAllTables));

        RestoreJob r;
        r.engine = k.engine;
        r.backup_file = b.backup_file;
        r.database.path = r.database.local_path = dir.path() + "/obnova-" + k.name + ".fdb";
        r.gbak = "/usr/bin/gbak";
        r.timeout_ms = 120000;
        told.clear();
        const BackupOutcome restored = run_restore(r, [&](const QString& l) { told << l; });
        ASSERT_TRUE(restored.ok) << restored.error_text.toStdString();
        expect_table_by_table(shares_of(told));
    }
}

TEST(GbakProgress, OddOutputNeitherGoesBackNorReachesTheEnd) {
    struct Case {
        const char* name;
        QStringList lines;
        int known_tables;
        std::vector<double> shares;
    };
    const Case cases[] = {
        // No count line: a table is done when the next one begins.
        {"no count lines",
         {"writing table A", "writing table B", "writing data for table A", "writing data for table B"},
         0,
         {0, 0, 0, 1.0 / 3}},
        // More data tables than the metadata named: the share waits rather than going back.
        {"more tables than named",
         {"restoring table A", "restoring data for table A", "   1 records restored", "restoring data for table B",
          "   2 records restored", "restoring data for table C", "   3 records restored"},
         0,
         {0, 0, 0.5, 0.5, 2.0 / 3, 2.0 / 3, 3.0 / 4}},
        {"a count line outside a table", {"gbak:10 records written", "gbak:    writing data for table A"}, 2, {0, 0}},
        {"told beforehand", {"writing data for table A", "gbak:5 records written"}, 3, {0, 0.25}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Shares s = shares_of(k.lines, k.known_tables);
        ASSERT_EQ(s.after_line.size(), k.shares.size());
        for (std::size_t i = 0; i < k.shares.size(); ++i) {
            EXPECT_DOUBLE_EQ(s.after_line[i], k.shares[i]) << i;
            if (i > 0) {
                EXPECT_GE(s.after_line[i], s.after_line[i - 1]) << i;
            }
            EXPECT_LT(s.after_line[i], 1.0);
        }
    }
}

TEST(EngineRunsProgress, EachRunCoversItsPartAndTheWorkStaysBelowItsEnd) {
    EngineRunsProgress p(7, 2);
    EXPECT_FALSE(p.advance(8, 0.0));
    EXPECT_TRUE(p.advance(8, 0.5));
    EXPECT_DOUBLE_EQ(p.share(), 0.25);
    EXPECT_FALSE(p.advance(8, 0.4));  // never back
    EXPECT_TRUE(p.advance(9, 0.2));
    EXPECT_DOUBLE_EQ(p.share(), 0.6);
    // A third run counts as the last; its lower share leaves the share as it was.
    EXPECT_FALSE(p.advance(10, 0.1));
    EXPECT_TRUE(p.advance(10, 0.9));
    EXPECT_DOUBLE_EQ(p.share(), 0.95);
    EXPECT_FALSE(p.advance(10, 1.0));  // the end is the caller's
    EXPECT_LT(p.share(), 1.0);
}

}  // namespace
}  // namespace zeter
