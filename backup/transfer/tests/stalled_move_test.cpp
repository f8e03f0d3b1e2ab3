// A company number move on a data folder whose server stops (SIGSTOP) while the move's
// first file is moving: bringing the database online at its new place then waits for the
// server, and the move ends at its no-progress limit with exit code 1 and its reason,
// instead of waiting for ever; so does a start's recovery while the server stands. Once
// the server goes on, the next start undoes the move: the company stands whole under its
// old number with its row in the register.
#include "admin/main_form.h"
#include "admin/moves/company_number_move.h"
#include "admin/program_globals.h"
#include "backup/tests/server_data_folder.h"
#include "core/settings/settings.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "testsupport/child_process.h"
#include "testsupport/process_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace zeter {
namespace {

const char* const kMoveChild = "ZETER_STALLED_MOVE_CHILD";
const char* const kMoveMode = "ZETER_STALLED_MOVE_MODE";

void start_form_in(const QString& data, Tform_zeti_v2& form) {
    reset_company_state();
    installation_folder() = data;
    current_company().exe_dir = data;
    program_globals().arguments = {};
    init_database_logins();
    ASSERT_TRUE(form.run_showing());
}

// "move": company 1 moves to 7; its first file waits for "naprej" after marking "drzi".
// "start": the program's start, its messages on the error output.
TEST(StalledMoveChild, MovesOrStarts) {
    const char* folder = std::getenv(kMoveChild);
    if (!folder) GTEST_SKIP() << "runs only as the child of StalledMove";
    test::RecordingUiGuard ui;
    const QString data = QString::fromLocal8Bit(folder);
    Tform_zeti_v2 form;
    start_form_in(data, form);
    if (qEnvironmentVariable(kMoveMode) == QLatin1String("move")) {
        CompanyMoveContext ctx;
        ctx.firme_connection = form.baza_firme()->name();
        ctx.companies = &form.mtFirme();
        ctx.ini_file = data + "merko.ini";
        bool held = false;
        ctx.mover = [data, &held](const QString& source, const QString& target, QString* error) {
            if (!held) {
                held = true;
                QFile(data + "drzi").open(QIODevice::WriteOnly);
                while (!QFileInfo::exists(data + "naprej")) QThread::msleep(10);
            }
            return rename_or_copy(source, target, error);
        };
        const NumberMoveResult r = move_company_number(ctx, 1, 7);
        std::fputs(r.ok ? "premik uspel\n" : ("premik ni uspel: " + r.error + u'\n').toUtf8().constData(), stderr);
    }
    for (const QString& text : ui->take_message_texts()) std::fputs((text + u'\n').toUtf8().constData(), stderr);
    for (const int n : {1, 7})
        std::fprintf(stderr, "v registru %d: %s\n", n, form.mtFirme().locate(QStringLiteral("SIFRA"), {n}) ? "da" : "ne");
}

class StalledMove : public test::ServerDataFolder {
protected:
    pid_t start_child(const char* mode) {
        qputenv(kMoveChild, QFile::encodeName(data_));
        qputenv(kMoveMode, mode);
        const pid_t pid = start_program(QFile::symLinkTarget("/proc/self/exe").toStdString(),
                                        {"--gtest_filter=StalledMoveChild.MovesOrStarts"});
        qunsetenv(kMoveChild);
        qunsetenv(kMoveMode);
        return pid;
    }
};

TEST_F(StalledMove, BringingADatabaseOnlineEndsAtTheLimitAndTheNextStartUndoesTheMove) {
    ASSERT_TRUE(write_setting(QString(), "CAS_BREZ_NAPREDKA", 5));
    const pid_t run = start_child("move");
    ASSERT_TRUE(test::wait_until([&] { return QFileInfo::exists(data_ + "drzi") || test::process_ended(run); },
                                 std::chrono::seconds(120)) &&
                QFileInfo::exists(data_ + "drzi"))
        << output();
    ASSERT_EQ(::kill(server_pid(), SIGSTOP), 0);
    QFile(data_ + "naprej").open(QIODevice::WriteOnly);
    // Far beyond the limit, which the run must keep.
    const std::optional<int> status = test::wait_child(run, std::chrono::seconds(90));
    if (!status) ::kill(run, SIGKILL);
    ASSERT_TRUE(status.has_value()) << "still waiting for the stopped server\n" << output();
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 1") << output();
    EXPECT_NE(output().find("Zeter: Premik podjetja 1 na številko 7 ni uspel! Vračanje v delovanje baze "), std::string::npos)
        << output();
    EXPECT_NE(output().find("brez napredka 5 s (strežnik ali program se ne odziva); premik je prekinjen"), std::string::npos)
        << output();
    EXPECT_EQ(output().find("premik uspel"), std::string::npos) << output();
    EXPECT_TRUE(QFileInfo::exists(data_ + ".premik_baz.journal"));

    // A start while the server still stands: its recovery ends at the limit too, the
    // journal kept.
    QFile::remove(output_);
    const pid_t stalled_start = start_child("start");
    const std::optional<int> start_status = test::wait_child(stalled_start, std::chrono::seconds(90));
    ::kill(server_pid(), SIGCONT);
    if (!start_status) ::kill(stalled_start, SIGKILL);
    ASSERT_TRUE(start_status.has_value()) << "the start still waits for the stopped server\n" << output();
    EXPECT_EQ(test::describe_wait_status(*start_status), "exit code 1") << output();
    EXPECT_NE(output().find("Zeter: Obnova prekinjenih postopkov ob zagonu ni uspela! "), std::string::npos) << output();
    EXPECT_TRUE(QFileInfo::exists(data_ + ".premik_baz.journal"));

    // The server goes on; the next start undoes the move.
    ASSERT_TRUE(delete_setting(QString(), "CAS_BREZ_NAPREDKA"));
    QFile::remove(output_);
    const pid_t next = start_child("start");
    const std::optional<int> started = test::wait_child(next, std::chrono::seconds(180));
    if (!started) ::kill(next, SIGKILL);
    ASSERT_TRUE(started.has_value()) << output();
    EXPECT_EQ(test::describe_wait_status(*started), "exit code 0") << output();
    EXPECT_NE(output().find("Prekinjeni premik podatkovnih baz je bil razveljavljen"), std::string::npos) << output();
    EXPECT_FALSE(QFileInfo::exists(data_ + ".premik_baz.journal"));
    EXPECT_TRUE(QFileInfo::exists(data_ + "1/merko.fdb"));
    EXPECT_FALSE(QFileInfo::exists(data_ + "7"));
    EXPECT_NE(output().find("v registru 1: da"), std::string::npos) << output();
    EXPECT_NE(output().find("v registru 7: ne"), std::string::npos) << output();
}

}  // namespace
}  // namespace zeter
