#pragma once
// A data folder whose merko.ini names a loopback server (MAP) that the suite starts: the
// server user MERKO, the companies database with company 1, and company 1's data database
// large enough that a backup or restore of it can be stopped half-way (SIGSTOP). The
// program runs window-less in the folder as a child; the server is continued after each test.

#include "testsupport/firebird_server.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <string>
#include <vector>

namespace zeter::test {

class ServerDataFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static QString password();
    static QString host();
    static pid_t server_pid();
    QString server_path(const QString& relative) const;

    // The program with the arguments, in the data folder, its output into output().
    pid_t start_program(const std::string& program, const std::vector<std::string>& args);
    std::string output() const;
    // A file of the folder whose name begins with prefix has bytes: the run is writing it.
    static bool file_growing(const QString& folder, const QString& prefix);
    // Nobody holds the data folder's run lock.
    bool data_folder_free() const;

    static LoopbackFirebirdServer* server_;
    TempSettings settings_;
    RecordingUiGuard ui_;
    QTemporaryDir runtime_;
    QString data_;  // with its slash
    QString output_ = runtime_.path() + "/output.txt";
};

}  // namespace zeter::test
