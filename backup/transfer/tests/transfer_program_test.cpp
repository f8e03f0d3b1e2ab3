// The command word Prenos run by the program zeter itself: the target is a fresh copy of
// the source; a target that the loopback server holds open is refused and left as it was.
#include "admin/moves/move_journal_file.h"
#include "backup/transfer/database_transfer.h"
#include "backup_fixture.h"
#include "core/db/connection.h"
#include "core/state/company_state.h"
#include "core/system/sealed_journal.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/file_mode.h"
#include "testsupport/child_process.h"
#include "testsupport/firebird_server.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zeter {
namespace {

using test::folder_entries;
using test::row_count;
using test::sha256_of;

struct ProgramRun {
    std::string status;
    std::string output;
};

class TransferProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new test::LoopbackFirebirdServer();
        server_->start();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // Inside the server's data folder, so that the server may open the target.
        root_ = QString::fromStdString(server_->data_folder().string()) + "/" +
                QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        data_ = root_ + "/merko/";
        ASSERT_TRUE(QDir().mkpath(root_ + "/t"));
        reset_company_state();
        const DemoDataResult demo = make_demo_data_folder(data_);
        ASSERT_TRUE(demo.ok) << demo.error.toStdString();
        ASSERT_TRUE(QFile::remove(data_ + "1/merko.fdb"));
        test::make_database(data_ + "1/merko.fdb", 1500);
        reset_company_state();
    }
    void TearDown() override { reset_company_state(); }

    ProgramRun run(const std::vector<std::string>& args) {
        const std::string output = (root_ + "/output" + QString::number(++runs_) + ".txt").toStdString();
        test::ChildLaunch launch;
        launch.program = ZETER_PROGRAM;
        launch.args = args;
        launch.env_set = {{"QT_QPA_PLATFORM", "offscreen"},
                          {"MERKO_REGISTRY", settings_.file().toStdString()},
                          {"XDG_RUNTIME_DIR", runtime_.path().toStdString()}};
        launch.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        launch.output_file = output;
        launch.working_folder = data_.toStdString();
        const pid_t pid = test::spawn_child(launch);
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(120));
        return {status ? test::describe_wait_status(*status) : "still running", test::read_file_tail(output, 20000)};
    }
    static QString password() { return QString::fromStdString(server_->sysdba_password()); }

    static test::LoopbackFirebirdServer* server_;
    test::TempSettings settings_;
    QTemporaryDir runtime_;
    QString root_;
    QString data_;
    int runs_ = 0;
};

test::LoopbackFirebirdServer* TransferProgramTest::server_ = nullptr;

TEST_F(TransferProgramTest, TheTargetIsAFreshCopyAndAHeldTargetIsRefused) {
    // The company's own safety backup must not be touched by the transfer.
    QFile own(data_ + "1/kopija.mrk");
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("varnostna kopija podjetja");
    own.close();
    const QByteArray own_before = sha256_of(own.fileName());
    const QStringList source_files = folder_entries(data_ + "1");
    const QString target = root_ + "/t/merko.fdb";

    // What killed transfers left (a backup, its report, a part of a restored copy) goes.
    for (const char* left : {"zeter-prenos-QK1.mrk", "zeter-prenos-QK1.rpt", ".zeter-prenos-QK2.fdb.restore-9f", ".zeter-prenos-QK3.mrk.a1B2c3"}) {
        QFile f(data_ + "1/" + left);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    ProgramRun r = run({"Prenos", "1/merko.fdb", target.toStdString()});
    ASSERT_EQ(r.status, "exit code 0") << r.output;
    EXPECT_NE(r.output.find("Prenos podatkov je uspešno končan!"), std::string::npos) << r.output;
    EXPECT_EQ(row_count(target), 1500);
    EXPECT_EQ(row_count(data_ + "1/merko.fdb"), 1500);
    // Nothing of the run stays beside the source.
    EXPECT_EQ(folder_entries(data_ + "1"), source_files);
    EXPECT_EQ(sha256_of(own.fileName()), own_before);
    EXPECT_EQ(folder_entries(root_ + "/t"), QStringList{"merko.fdb"});
    EXPECT_EQ(test::file_mode(target) & 0007, 0u);  // a new database: nothing for others
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);

    // The target held open through the server: refused, byte for byte as it was.
    {
        db::Connection held;
        held.definition().driver_name = "FB";
        held.definition().set_param("DATABASE", QString::fromStdString(server_->address(target.toStdString())));
        held.definition().set_param("USER_NAME", "SYSDBA");
        held.definition().set_param("PASSWORD", password());
        held.definition().set_param("CharacterSet", "WIN1250");
        held.open();
        const QByteArray target_before = sha256_of(target);
        r = run({"Prenos", "1/merko.fdb", target.toStdString()});
        EXPECT_EQ(r.status, "exit code 1") << r.output;
        EXPECT_NE(r.output.find("Ne morem zbrisati datoteke"), std::string::npos) << r.output;
        EXPECT_EQ(sha256_of(target), target_before);
        held.close();
    }
    EXPECT_EQ(folder_entries(root_ + "/t"), QStringList{"merko.fdb"});
    EXPECT_EQ(folder_entries(data_ + "1"), source_files);

    // Released again, the old target is replaced, by a database no wider than it was.
    r = run({"Prenos", "1/merko.fdb", target.toStdString()});
    EXPECT_EQ(r.status, "exit code 0") << r.output;
    EXPECT_EQ(row_count(target), 1500);
    EXPECT_EQ(test::file_mode(target), 0600u);
    EXPECT_EQ(folder_entries(root_ + "/t"), QStringList{"merko.fdb"});
}

// A killed run's journal, cut at every length or any byte of it changed: the start reads
// none of it and leaves it, and finds the run's files by their names in the company
// folders; the next run finds them in its target folder too, and transfers.
TEST_F(TransferProgramTest, AJournalThatIsNotWholeIsNotReadAndTheRunsFilesAreFoundByTheirNames) {
    const QString journal = data_ + ".prenos_podatkov.journal";
    const QString target_folder = root_ + "/t/";
    const QStringList source_files = folder_entries(data_ + "1");
    const QByteArray whole = sealed_journal(
        QJsonDocument(QJsonObject{{"folders", QJsonArray{data_ + "1/", data_ + "1/", target_folder}}, {"format", 2}}).toJson());
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    put(target_folder + "zeter-prenos-QK7.fdb", QByteArray(65536, 'x'));
    const auto start_with = [&](const QByteArray& bytes, const std::string& what) {
        SCOPED_TRACE(what);
        put(journal, bytes);
        for (const char* left : {"1/zeter-prenos-QK1.mrk", "1/.zeter-prenos-QK3.mrk.a1B2c3", "zeter-prenos-QK4.mrk"})
            put(data_ + left, "x");
        QString told;
        EXPECT_EQ(recover_interrupted_transfers(data_, &told), 0);
        EXPECT_TRUE(told.contains("ni cel")) << told.toStdString();
        EXPECT_TRUE(told.contains("odstranjenih: 3")) << told.toStdString();
        EXPECT_EQ(folder_entries(data_ + "1"), source_files);
        EXPECT_FALSE(QFileInfo::exists(data_ + "zeter-prenos-QK4.mrk"));
        QFile kept(journal);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
    };
    for (qsizetype length = 0; length < whole.size(); ++length) start_with(whole.left(length), "cut to " + std::to_string(length));
    for (qsizetype at = 0; at < whole.size(); ++at) {
        QByteArray changed = whole;
        changed[at] = char(changed[at] ^ 0x08);
        start_with(changed, "byte " + std::to_string(at) + " changed");
    }
    EXPECT_EQ(folder_entries(target_folder), QStringList{"zeter-prenos-QK7.fdb"});

    start_with(whole.left(whole.size() / 2), "cut to half");
    const QString target = target_folder + "merko.fdb";
    const ProgramRun r = run({"Prenos", "1/merko.fdb", target.toStdString()});
    ASSERT_EQ(r.status, "exit code 0") << r.output;
    EXPECT_NE(r.output.find("ni cel"), std::string::npos) << r.output;
    EXPECT_EQ(row_count(target), 1500);
    EXPECT_EQ(folder_entries(target_folder), QStringList{"merko.fdb"});
    EXPECT_EQ(folder_entries(data_ + "1"), source_files);
    EXPECT_FALSE(QFileInfo::exists(journal));

    // Whole, the journal's folders are cleared and it goes.
    put(journal, whole);
    put(target_folder + "zeter-prenos-QK8.fdb", "x");
    QString told;
    EXPECT_EQ(recover_interrupted_transfers(data_, &told), 1);
    EXPECT_EQ(told, "");
    EXPECT_EQ(folder_entries(target_folder), QStringList{"merko.fdb"});
    EXPECT_FALSE(QFileInfo::exists(journal));

    // As an earlier version wrote it, without its end line: whole by its JSON, it is read;
    // cut, it is not.
    const QByteArray earlier = QJsonDocument(QJsonObject{{"folders", QJsonArray{target_folder}}}).toJson();
    put(journal, earlier);
    put(target_folder + "zeter-prenos-QK9.fdb", "x");
    EXPECT_EQ(recover_interrupted_transfers(data_, &told), 1);
    EXPECT_EQ(folder_entries(target_folder), QStringList{"merko.fdb"});
    start_with(earlier.left(earlier.size() - 3), "an earlier version's, cut");
}

// The program's start beside a moves' journal that is not whole (cut to half, or a byte of
// it changed), the register on its way to a hidden folder: the start says so and what the
// data folder shows, ends with 1, and makes no new register; nothing moves.
TEST_F(TransferProgramTest, AStartBesideAMoveJournalThatIsNotWholeEndsAndMakesNoRegister) {
    const QString hidden = root_ + "/MerkoDB/";
    ASSERT_TRUE(QDir().mkpath(hidden));
    ASSERT_TRUE(QFile::rename(data_ + "firme.fdb", hidden + "FIRME.FDB"));
    const QString journal = data_ + ".premik_baz.journal";
    const QJsonObject move{{"source", data_ + "firme.fdb"}, {"target", hidden + "FIRME.FDB"}, {"database", false}};
    int code = 0;
    ASSERT_TRUE(write_move_journal(journal, QJsonObject{{"kind", "hidden"}, {"phase", "moved"}, {"extra", QJsonObject{}},
                                                        {"moves", QJsonArray{move}}},
                                   &code))
        << code;
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    QByteArray changed = whole;
    changed[40] = char(changed[40] ^ 0x20);
    for (const QByteArray& bytes : {whole.left(whole.size() / 2), changed}) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const ProgramRun r = run({});
        EXPECT_EQ(r.status, "exit code 1") << r.output;
        EXPECT_NE(r.output.find("ni cel"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("ni baze podjetij"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("ne bo naredil nove baze podjetij"), std::string::npos) << r.output;
        EXPECT_FALSE(QFileInfo::exists(data_ + "firme.fdb"));
        EXPECT_TRUE(QFileInfo::exists(hidden + "FIRME.FDB"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
        f.close();
    }
}

TEST_F(TransferProgramTest, BadTargetsEndWithAnErrorAndTouchNothing) {
    const QStringList source_files = folder_entries(data_ + "1");
    struct Case {
        std::string target;
        const char* says;
    };
    const Case cases[] = {
        {(root_ + "/ni_mape/merko.fdb").toStdString(), "ne obstaja"},
        {(data_ + "1/merko.fdb").toStdString(), "Cilj je izvorna baza"},
        {(data_ + "1/../1/merko.fdb").toStdString(), "Cilj je izvorna baza"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run({"Prenos", "1/merko.fdb", c.target});
        EXPECT_EQ(r.status, "exit code 1") << c.target << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.target << ": " << r.output;
    }
    EXPECT_EQ(row_count(data_ + "1/merko.fdb"), 1500);
    EXPECT_EQ(folder_entries(data_ + "1"), source_files);
    EXPECT_FALSE(QFileInfo::exists(root_ + "/ni_mape"));

    // The checks of the word's arguments.
    const ProgramRun wrong = run({"Prenos", "1/merko.fdb", (root_ + "/t/merko.txt").toStdString()});
    EXPECT_EQ(wrong.status, "exit code 2") << wrong.output;
    EXPECT_NE(wrong.output.find("kam naj prenesem podatke, je napačen"), std::string::npos) << wrong.output;
}

}  // namespace
}  // namespace zeter
