// The partial transfer run through its form by a process of its own while the data folder's
// server is stopped (SIGSTOP): the run ends at its limit with exit code 1 and says why,
// nothing of the company has moved and no journal or temporary is left; once the server
// goes on the next run moves the company.
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "backup/tests/server_data_folder.h"
#include "backup/transfer/partial_transfer_form.h"
#include "core/settings/settings.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "register_fixture.h"
#include "testsupport/child_process.h"
#include "testsupport/process_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace zeter {
namespace {

const char* const kStallChild = "ZETER_PARTIAL_STALL_CHILD";

// Company 1 ticked in the form the data menu opens; the transfer starts once the parent
// has answered the mark of the open form.
TEST(PartialTransferStall, ChildMovesCompanyOne) {
    const char* folder = std::getenv(kStallChild);
    if (!folder) GTEST_SKIP() << "runs only as the child of EndsAtItsLimitAndTheNextRunMovesTheCompany";
    test::RecordingUiGuard ui;
    reset_company_state();
    const QString data = QString::fromLocal8Bit(folder);
    installation_folder() = data;
    current_company().exe_dir = data;
    program_globals().arguments = {};
    init_database_logins();
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    test::when_modal("zeter::Tvf_delni_prenos_drug_cilj", [data](QWidget* w) {
        auto* dialog = static_cast<Tvf_delni_prenos_drug_cilj*>(w);
        ASSERT_TRUE(dialog->mt.locate("ZapStev", {1}));
        dialog->grid()->setCurrentIndex(dialog->grid()->model()->index(dialog->mt.position(), 1));
        dialog->toggle_current();
        QFile mark(data + "obrazec-odprt");
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.close();
        ASSERT_TRUE(test::wait_until([&] { return QFileInfo::exists(data + "naprej"); }, std::chrono::seconds(120)));
        dialog->actPrenos->trigger();
    });
    partial_transfer_dialog(form);
    for (const QString& text : ui->take_message_texts()) std::fputs((text + u'\n').toUtf8().constData(), stderr);
    std::fputs(QFileInfo::exists(data.chopped(1) + "_cilj/1/merko.fdb") ? "podjetje preneseno\n" : "podjetje ni preneseno\n", stderr);
}

class StalledPartialTransfer : public test::ServerDataFolder {
protected:
    pid_t start_child() {
        QFile::remove(data_ + "obrazec-odprt");
        QFile::remove(data_ + "naprej");
        qputenv(kStallChild, QFile::encodeName(data_));
        const pid_t pid = start_program(QFile::symLinkTarget("/proc/self/exe").toStdString(),
                                        {"--gtest_filter=PartialTransferStall.ChildMovesCompanyOne"});
        qunsetenv(kStallChild);
        return pid;
    }
    // The child's form open, the server stopped when asked, then the run told to go.
    bool go_on(pid_t pid, bool stop_server) {
        if (!test::wait_until([&] { return QFileInfo::exists(data_ + "obrazec-odprt") || test::process_ended(pid); },
                              std::chrono::seconds(120)) ||
            !QFileInfo::exists(data_ + "obrazec-odprt"))
            return false;
        if (stop_server && ::kill(server_pid(), SIGSTOP) != 0) return false;
        QFile go(data_ + "naprej");
        return go.open(QIODevice::WriteOnly);
    }
    // Beside the data folder, where the server reaches it too.
    QString target() const { return data_.chopped(1) + "_cilj/"; }
    QStringList left_behind() const {
        QStringList out;
        for (const QString& folder : {data_, data_ + "1/", target()})
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                if ((name.startsWith('.') && name != ".AvtoArhiv.lock") || name.startsWith("zeter-prenos-"))
                    out << folder + name;
        return out;
    }
};

TEST_F(StalledPartialTransfer, EndsAtItsLimitAndTheNextRunMovesTheCompany) {
    ASSERT_TRUE(QDir().mkpath(target()));
    QFile ini(data_ + "merko.ini");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("\r\n[PRENOS_PODATKOV]\r\nDELNI_PRENOS=" + QFile::encodeName(target()) + "\r\n");
    ini.close();
    ASSERT_TRUE(write_setting(QString(), "CAS_BREZ_NAPREDKA", 5));

    const pid_t run = start_child();
    ASSERT_TRUE(go_on(run, true)) << output();
    // Far beyond the limit, which the run must keep.
    const std::optional<int> status = test::wait_child(run, std::chrono::seconds(90));
    ::kill(server_pid(), SIGCONT);
    ASSERT_TRUE(status.has_value()) << "still waiting for the stopped server\n" << output();
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 1") << output();
    EXPECT_NE(output().find("Zeter: Delni prenos podatkov na drug cilj NI uspel! Delni prenos: "), std::string::npos)
        << output();
    EXPECT_NE(output().find(": brez napredka 5 s (strežnik ali program se ne odziva); delni prenos podatkov je prekinjen."),
              std::string::npos)
        << output();
    EXPECT_TRUE(QFileInfo::exists(data_ + "1/merko.fdb"));
    EXPECT_FALSE(QFileInfo::exists(target() + "1"));
    EXPECT_EQ(left_behind(), QStringList()) << output();

    // The server goes on; the next run (with the default limit) moves the company.
    ASSERT_TRUE(delete_setting(QString(), "CAS_BREZ_NAPREDKA"));
    QFile::remove(output_);
    const pid_t next = start_child();
    ASSERT_TRUE(go_on(next, false)) << output();
    const std::optional<int> done = test::wait_child(next, std::chrono::seconds(180));
    ASSERT_TRUE(done.has_value()) << output();
    EXPECT_EQ(test::describe_wait_status(*done), "exit code 0") << output();
    EXPECT_NE(output().find("podjetje preneseno"), std::string::npos) << output();
    EXPECT_FALSE(QFileInfo::exists(data_ + "1/merko.fdb"));
    EXPECT_EQ(left_behind(), QStringList()) << output();
}

}  // namespace
}  // namespace zeter
