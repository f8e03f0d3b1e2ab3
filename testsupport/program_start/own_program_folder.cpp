// Every test of a program that links the main form's module gives the program a folder
// of the test's own to write beside itself (the check file, kopija.xml): what a test writes
// there never lands beside the test programs in the build tree. A test that names its own
// program folder keeps it; after each test the folder is what it was before.
#include "admin/program_globals.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

// Named in the library's link options, so that every test program linking it keeps this
// file and its listener.
extern "C" const int zeter_test_own_program_folder = 1;

namespace zeter::test {
namespace {

class OwnProgramFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        before_ = program_globals().program_folder;
        if (!before_.isEmpty()) return;
        // The test main's private folder, set before any test runs.
        const QString base = qEnvironmentVariable("ZETER_TEST_TMP", QDir::tempPath());
        const QString folder = base + QStringLiteral("/program/");
        QDir().mkpath(folder);
        program_globals().program_folder = folder;
    }
    void OnTestEnd(const ::testing::TestInfo&) override { program_globals().program_folder = before_; }

private:
    QString before_;
};

const bool own_program_folder_listener = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new OwnProgramFolder);
    return true;
}();

}  // namespace
}  // namespace zeter::test
