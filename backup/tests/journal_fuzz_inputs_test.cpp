// The journals the fuzz runs keep (fuzz/corpus/journals), read as a start reads them after
// a kill and checked as the fuzz target checks them (journal_fuzz_oracle.h).
#include "backup/tests/journal_fuzz_oracle.h"
#include "testsupport/fuzz_inputs.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(JournalFuzzInputs, EveryKeptJournalIsWholeOnlyAsItsSealAndAppliedOnlyWhole) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-journal-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    int whole = 0, not_whole = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("journals")) {
        SCOPED_TRACE(in.name.toStdString());
        const QString folder = dir.filePath(in.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const test::JournalCheck check = test::check_journal_input(in.bytes, folder);
        if (!check.checked) continue;
        EXPECT_EQ(check.fault.toStdString(), "");
        ++(check.whole ? whole : not_whole);
    }
    EXPECT_GT(whole, 0);
    EXPECT_GT(not_whole, 0);
}

}  // namespace
}  // namespace zeter
