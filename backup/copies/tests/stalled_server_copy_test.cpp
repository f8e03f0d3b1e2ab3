// K1 run by the program while the data folder's server is stopped (SIGSTOP): a copy reads
// files and never waits for the server, so it ends with its archive, holding the database
// files too, and leaves nothing of its own beside it.
#include "backup/copies/copy_definitions.h"
#include "backup/tests/server_data_folder.h"
#include "core/settings/settings.h"
#include "testsupport/child_process.h"
#include "testsupport/zip_entries.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace zeter {
namespace {

class StalledServerCopy : public test::ServerDataFolder {};

TEST_F(StalledServerCopy, K1EndsWithItsArchiveWhileTheServerIsStopped) {
    // The program in a folder of the test's own, where its kopija.xml goes.
    const QString bin = runtime_.path() + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString program = bin + "/zeter";
    if (::link(ZETER_PROGRAM, QFile::encodeName(program).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(ZETER_PROGRAM, program));
    }
    rec_kopije list(2);
    list[1].zaporedna = 1;
    list[1].ime_kopije = "Podjetje 1";
    list[1].zip_datoteka = data_ + "kopija/k1.zip";
    list[1].direktorij = data_ + "1";
    list[1].poddirektorij = "NE";
    ASSERT_TRUE(QDir().mkpath(data_ + "kopija"));
    ASSERT_TRUE(write_backup_copies(list, bin + "/kopija.xml"));
    ASSERT_TRUE(write_setting(QString(), "CAS_BREZ_NAPREDKA", 5));

    ASSERT_EQ(::kill(server_pid(), SIGSTOP), 0);
    // The bound only guards against a run that never ends.
    const std::optional<int> status = test::wait_child(start_program(program.toStdString(), {"K1"}), std::chrono::seconds(90));
    ASSERT_TRUE(status.has_value()) << "the copy waits for the stopped server\n" << output();
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 0") << output();
    EXPECT_NE(output().find(("Kopija številka 1 je narejena (datotek: 1): " + data_ + "kopija/k1.zip").toStdString()),
              std::string::npos)
        << output();
    EXPECT_EQ(test::zip_names(data_ + "kopija/k1.zip"), QStringList{(data_ + "1/merko.fdb").mid(1)});
    EXPECT_EQ(QDir(data_ + "kopija").entryList(QDir::Files | QDir::Hidden), QStringList{"k1.zip"});
}

}  // namespace
}  // namespace zeter
