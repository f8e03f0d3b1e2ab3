// A company number move run by a process of its own and held inside its moves, at a file
// of its own (the hold shows on disk as a mark file): meanwhile a second start of the
// program leaves the move's journal and files alone and says which operation runs, and a
// second operation on the data folder refuses; the move, let go on, ends whole with the
// company at its new number and its row in the register once. Asked to close (SIGTERM)
// while held, the move ends with exit 1 and its reason, and the next start undoes it.
#include "admin/register/tests/register_fixture.h"

#include "admin/close_request.h"
#include "admin/main_form.h"
#include "admin/moves/company_number_move.h"
#include "admin/moves/move_journal_file.h"
#include "admin/moves/move_recovery.h"
#include "core/db/connection.h"
#include "core/system/data_folder_lock.h"
#include "testsupport/child_process.h"
#include "testsupport/process_watch.h"
#include "testsupport/program_start/company_folder_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace zeter {
namespace {

const char* const kHeldChild = "ZETER_NUMBER_MOVE_HELD";
// The file whose move waits: one after company 2's database.
const char* const kHeldFile = "opombe.txt";

// The child: company 2 moves to 7; before the held file moves, the mark "held" appears
// in the data folder and the move waits until "release" appears there.
TEST(NumberMoveHeld, ChildMovesTwoToSeven) {
    const char* folder = std::getenv(kHeldChild);
    if (!folder) GTEST_SKIP() << "runs only as the child of NumberMoveHeldTest";
    install_close_request();
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    const QString data = QString::fromLocal8Bit(folder);
    test::start_in_company_folder(data);
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    CompanyMoveContext ctx;
    ctx.firme_connection = form.baza_firme()->name();
    ctx.companies = &form.mtFirme();
    ctx.ini_file = data + "merko.ini";
    ctx.ini_keeps_list = true;
    ctx.mover = [data](const QString& source, const QString& target, QString* error) {
        if (QFileInfo(source).fileName() == QLatin1String(kHeldFile)) {
            QFile(data + "held").open(QIODevice::WriteOnly);
            while (!QFileInfo::exists(data + "release")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return rename_or_copy(source, target, error);
    };
    const NumberMoveResult r = move_company_number(ctx, 2, 7);
    std::printf("move: %s\n", r.ok ? "ok" : r.error.toUtf8().constData());
    EXPECT_TRUE(r.ok) << r.error.toStdString();
}

class NumberMoveHeldTest : public test::RegisterFixture {
protected:
    void SetUp() override {
        RegisterFixture::SetUp();
        if (HasFatalFailure()) return;
        QFile notes(folder() + "2/opombe.txt");
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("opombe podjetja");
    }
    bool exists(const QString& name) const { return QFileInfo::exists(folder() + name); }
    QString phase() const {
        const MoveJournalFile journal = read_move_journal(folder() + ".premik_baz.journal");
        return journal.whole ? journal.journal.value("phase").toString() : QString();
    }
    int register_rows(int company) {
        return query_value(QStringLiteral("select count(*) from ZAVIZ where SIFRA=%1").arg(company)).toInt();
    }
    // The company whole under one number, in one register row, the other number empty.
    void expect_whole_at(int company) {
        const int other = company == 2 ? 7 : 2;
        const QString n = QString::number(company);
        for (const char* f : {"merko.fdb", "opombe.txt"}) EXPECT_TRUE(exists(n + '/' + f)) << f;
        EXPECT_FALSE(exists(QString::number(other))) << other;
        EXPECT_EQ(register_rows(company), 1);
        EXPECT_EQ(register_rows(other), 0);
        EXPECT_FALSE(exists(".premik_baz.journal"));
    }
    // The program's start in this process; what it told.
    QStringList start() {
        ui_->clear_messages();
        Tform_zeti_v2 form;
        EXPECT_TRUE(form.run_showing());
        return ui_->take_message_texts();
    }
    pid_t spawn_held() {
        QFile::remove(folder() + "held");
        QFile::remove(folder() + "release");
        test::ChildLaunch child;
        child.program = QFile::symLinkTarget("/proc/self/exe").toStdString();
        child.args = {"--gtest_filter=NumberMoveHeld.ChildMovesTwoToSeven"};
        child.env_set = {{kHeldChild, folder().toStdString()}};
        child.output_file = output_.toStdString();
        const pid_t pid = test::spawn_child(child);
        held_ = test::wait_until([&] { return exists("held") || test::process_ended(pid); }, std::chrono::seconds(240)) &&
                exists("held");
        return pid;
    }
    std::string said() const { return test::read_file_tail(output_.toStdString(), 8000); }

    QString output_ = folder() + "otrok_premik.txt";
    bool held_ = false;
};

TEST_F(NumberMoveHeldTest, ASecondStartAndASecondOperationLeaveAHeldMoveAloneAndItEndsWhole) {
    const pid_t pid = spawn_held();
    ASSERT_TRUE(held_) << said();
    ASSERT_EQ(phase(), "moving");
    ASSERT_TRUE(exists("7/merko.fdb"));

    // A second start: nothing undone, and it says which operation runs.
    const QStringList told = start();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(test::unwrapped(told.first())
                    .contains("že poteka v drugem programu premik podjetja 2 na številko 7 (proces " +
                              QString::number(pid) + ")"))
        << told.join('\n').toStdString();
    EXPECT_EQ(phase(), "moving");
    EXPECT_TRUE(exists("7/merko.fdb"));
    EXPECT_TRUE(exists("2/opombe.txt"));

    // A second operation on the data folder refuses and changes nothing.
    {
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
        CompanyMoveContext ctx;
        ctx.firme_connection = form.baza_firme()->name();
        ctx.companies = &form.mtFirme();
        ctx.ini_file = ini_file();
        ctx.ini_keeps_list = true;
        const NumberMoveResult second = move_company_number(ctx, 1, 9);
        EXPECT_FALSE(second.ok);
        EXPECT_TRUE(second.error.contains("že poteka v drugem programu premik podjetja 2")) << second.error.toStdString();
        EXPECT_FALSE(exists("9"));
        EXPECT_TRUE(exists("1/merko.fdb"));
    }
    EXPECT_EQ(phase(), "moving");

    // Let go, the move ends whole.
    QFile(folder() + "release").open(QIODevice::WriteOnly);
    const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(240));
    if (!status) ::kill(pid, SIGKILL);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 0") << said();
    EXPECT_NE(said().find("move: ok"), std::string::npos) << said();
    expect_whole_at(7);
    // The next start has nothing to do.
    EXPECT_EQ(start(), QStringList());
}

TEST_F(NumberMoveHeldTest, AMoveAskedToCloseWhileHeldEndsLoudlyAndTheNextStartUndoesIt) {
    const pid_t pid = spawn_held();
    ASSERT_TRUE(held_) << said();
    ::kill(pid, SIGTERM);
    // The held file never moves: the move ends at its bound after the request.
    const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(120));
    if (!status) ::kill(pid, SIGKILL);
    ASSERT_TRUE(status.has_value()) << said();
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 1") << said();
    EXPECT_NE(said().find("ni uspel!"), std::string::npos) << said();
    EXPECT_NE(said().find("premik je prekinjen"), std::string::npos) << said();
    EXPECT_EQ(said().find("move: ok"), std::string::npos) << said();

    const QStringList told = start();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.first().startsWith("Prekinjeni premik podatkovnih baz je bil razveljavljen")) << told.first().toStdString();
    expect_whole_at(2);
}

// The data folder's lock file removed while the move runs (another program could then take
// the folder): the move stops before the register, puts every file back and says why.
TEST_F(NumberMoveHeldTest, AMoveWhoseLockIsTakenAwayPutsEverythingBack) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    CompanyMoveContext ctx;
    ctx.firme_connection = form.baza_firme()->name();
    ctx.companies = &form.mtFirme();
    ctx.ini_file = ini_file();
    ctx.ini_keeps_list = true;
    const QString lock = data_folder_lock_path(folder());
    ctx.mover = [lock](const QString& source, const QString& target, QString* error) {
        QFile::remove(lock);
        return rename_or_copy(source, target, error);
    };
    const NumberMoveResult r = move_company_number(ctx, 2, 7);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(kLockLost))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("podjetje ostaja pod številko 2")) << r.error.toStdString();
    expect_whole_at(2);
}

}  // namespace
}  // namespace zeter
