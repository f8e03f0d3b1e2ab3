// Publishing a written file over its target: a flush or a rename that fails is a failed
// publication that leaves the old file and no temporary behind.
#include "job_fixture.h"

#include "updater/publish.h"

#include "testsupport/faults/failing_calls.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace upvane {
namespace {

bool write_all(const TempFile& file, const QByteArray& bytes) {
    return ::write(file.fd(), bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

TEST(PublishTest, ReplacesTheTargetWithTheWrittenFile) {
    const QString dir = test::make_case_dir();
    test::write_file(dir + "/prog", "old");
    TempFile file(dir);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(write_all(file, "new"));
    ASSERT_TRUE(file.publish_as(dir + "/prog", 0755));
    EXPECT_EQ(test::read_file(dir + "/prog"), "new");
    EXPECT_EQ(test::entries(dir), QStringList{"prog"});
}

// A rename the file system refuses, a flush that fails, a folder at the target's name.
TEST(PublishTest, AFailedFlushOrRenameLeavesTheOldFileAndNoTemporary) {
    struct Case {
        const char* what;
        bool fail_sync;
        bool fail_rename;
        bool folder_at_target;
    } cases[] = {
        {"rename", false, true, false},
        {"flush", true, false, false},
        {"folder", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = test::make_case_dir();
        if (c.folder_at_target) {
            ASSERT_TRUE(QDir(dir).mkpath("prog/inside"));
        } else {
            test::write_file(dir + "/prog", "old");
        }
        {
            zeter::test::FailingCalls calls;
            if (c.fail_sync) calls.fail_sync("*", EIO);
            if (c.fail_rename) calls.fail_rename("prog", EIO);
            TempFile file(dir);
            ASSERT_TRUE(file.ok());
            ASSERT_TRUE(write_all(file, "new"));
            EXPECT_FALSE(file.publish_as(dir + "/prog", 0755));
            EXPECT_EQ(calls.failures() > 0, c.fail_sync || c.fail_rename);
        }
        if (c.folder_at_target) {
            EXPECT_TRUE(QDir(dir + "/prog/inside").exists());
        } else {
            EXPECT_EQ(test::read_file(dir + "/prog"), "old");
        }
        EXPECT_EQ(test::entries(dir), QStringList{"prog"});
    }
}

}  // namespace
}  // namespace upvane
