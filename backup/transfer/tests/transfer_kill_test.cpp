// The command word Prenos run by the program zeter and killed (SIGKILL) at each of its
// steps, the step found from the files that appear: the target's name holds the old
// database or the whole new one at every kill, the source stays as it was, and the
// program's start or the next run removes everything the kill left; the next run then
// transfers.
#include "backup/transfer/database_transfer.h"
#include "backup_fixture.h"
#include "core/state/company_state.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/child_process.h"
#include "testsupport/file_mode.h"
#include "testsupport/process_watch.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <signal.h>

namespace zeter {
namespace {

using test::folder_entries;
using test::row_count;

constexpr int kSourceRows = 300000;
constexpr int kOldTargetRows = 700;

// The names a transfer gives its own files, and the journal of a run.
QStringList transfer_files(const QString& folder) {
    QStringList out;
    for (const QString& name : folder_entries(folder))
        if (name.contains("zeter-prenos") || name.contains("prenos_podatkov")) out << name;
    return out;
}

bool has_entry(const QString& folder, const std::function<bool(const QFileInfo&)>& wanted) {
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (wanted(f)) return true;
    return false;
}

class TransferKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = dir_.path() + "/merko/";
        target_folder_ = dir_.path() + "/cilj/";
        ASSERT_TRUE(QDir().mkpath(target_folder_));
        reset_company_state();
        const DemoDataResult demo = make_demo_data_folder(data_);
        ASSERT_TRUE(demo.ok) << demo.error.toStdString();
        ASSERT_TRUE(QFile::remove(data_ + "1/merko.fdb"));
        // Large enough that each step lasts a while.
        test::make_database(data_ + "1/merko.fdb", kSourceRows);
        reset_company_state();
    }
    void TearDown() override { reset_company_state(); }

    test::ChildLaunch launch() {
        test::ChildLaunch l;
        l.program = ZETER_PROGRAM;
        l.args = {"Prenos", "1/merko.fdb", target().toStdString()};
        l.env_set = {{"QT_QPA_PLATFORM", "offscreen"},
                     {"MERKO_REGISTRY", settings_.file().toStdString()},
                     {"XDG_RUNTIME_DIR", runtime_.path().toStdString()}};
        l.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        l.output_file = (dir_.path() + "/izpis" + QString::number(++runs_) + ".txt").toStdString();
        l.working_folder = data_.toStdString();
        return l;
    }
    QString target() const { return target_folder_ + "merko.fdb"; }

    QTemporaryDir dir_;
    test::TempSettings settings_;
    QTemporaryDir runtime_;
    QString data_;
    QString target_folder_;
    int runs_ = 0;
};

TEST_F(TransferKillTest, AKilledTransferLeavesTheOldTargetOrTheWholeNewOne) {
    const QString source = data_ + "1/";
    const QStringList source_files = folder_entries(source);
    ino_t old_target = 0;
    const auto replaced = [&] { return test::file_inode(target()) != old_target; };
    struct Point {
        const char* name;
        std::function<bool()> reached;
        bool start_clears;  // the program's start clears it, else the next run
    };
    const std::vector<Point> points = {
        {"the backup being written",
         [&] {
             return has_entry(source, [](const QFileInfo& f) {
                 return f.fileName().startsWith(".zeter-prenos-") && f.fileName().contains(".mrk") && f.size() > 0;
             });
         },
         true},
        {"the new database being restored",
         [&] {
             return has_entry(source, [](const QFileInfo& f) {
                 return f.fileName().startsWith(".zeter-prenos-") && f.fileName().contains(".fdb.restore-") &&
                        f.size() > 0;
             });
         },
         false},
        // From here on the kill may also come after the new database took the name.
        {"the new database beside the target",
         [&] {
             return replaced() || has_entry(target_folder_, [](const QFileInfo& f) {
                        return f.fileName().startsWith("zeter-prenos-") && f.fileName().endsWith(".fdb");
                    });
         },
         true},
        {"the new database under the target's name", replaced, false},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        QFile::remove(target());
        test::make_database(target(), kOldTargetRows);
        old_target = test::file_inode(target());
        const test::ChildLaunch child = launch();
        const pid_t pid = test::spawn_child(child);
        const bool reached = test::wait_until([&] { return point.reached() || test::process_ended(pid); },
                                              std::chrono::seconds(240)) &&
                             point.reached();
        ::kill(pid, SIGKILL);
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(60));
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(reached) << test::read_file_tail(child.output_file, 8000);

        // Under each name the old database or the whole new one, each with all its rows.
        const qint64 rows = row_count(target());
        EXPECT_TRUE(rows == kOldTargetRows || rows == kSourceRows) << rows;
        if (!replaced()) {
            EXPECT_EQ(rows, kOldTargetRows);
        }
        EXPECT_EQ(row_count(source + "merko.fdb"), kSourceRows);

        // The program's start, or the next run, removes what the kill left.
        if (point.start_clears) {
            EXPECT_EQ(recover_interrupted_transfers(data_), 1);
            EXPECT_EQ(transfer_files(source), QStringList());
            EXPECT_EQ(transfer_files(target_folder_), QStringList());
            EXPECT_EQ(transfer_files(data_), QStringList());
        }
        const test::ChildLaunch again = launch();
        const std::optional<int> done = test::wait_child(test::spawn_child(again), std::chrono::seconds(240));
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(test::describe_wait_status(*done), "exit code 0") << test::read_file_tail(again.output_file, 8000);
        EXPECT_EQ(row_count(target()), kSourceRows);
        EXPECT_EQ(folder_entries(target_folder_), QStringList{"merko.fdb"});
        EXPECT_EQ(transfer_files(data_), QStringList());
        QStringList left = folder_entries(source), expected = source_files;
        left.sort();
        expected.sort();
        EXPECT_EQ(left, expected) << left.join(' ').toStdString();
    }
}

}  // namespace
}  // namespace zeter
