// Every test of a program that links the main form's module gives the program a folder
// of the test's own to write beside itself (the check file, kopija.xml), made afresh for
// each test and removed after it: nothing a test writes there lands beside the test
// programs in the build tree or is seen by the next test. A test that names a program
// folder in the globals keeps it.
#include "admin/program_globals.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Named in the library's link options, so that every test program linking it keeps this
// file and its listener.
extern "C" const int zeter_test_own_program_folder = 1;

namespace zeter::test {
namespace {

class OwnProgramFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        // Under the test main's private folder, set before any test runs.
        const QString base = qEnvironmentVariable("ZETER_TEST_TMP", QDir::tempPath());
        folder_ = std::make_unique<QTemporaryDir>(base + QStringLiteral("/program-XXXXXX"));
        if (folder_->isValid()) set_default_program_folder(folder_->path() + u'/');
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        set_default_program_folder({});
        folder_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> folder_;
};

const bool own_program_folder_listener = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new OwnProgramFolder);
    return true;
}();

}  // namespace
}  // namespace zeter::test
