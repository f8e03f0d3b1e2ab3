// A QSaveFile committed only when the disk took it: a sync or a rename that fails leaves
// the earlier file under its name, nothing beside it, and says why in Slovenian.

#include "core/system/synced_save_file.h"
#include "core/system/system_error_text.h"

#include "testsupport/faults/failing_calls.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace zeter {
namespace {

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(ni datoteke)");
}

TEST(SyncedSaveFile, TheEarlierFileStaysUnlessTheNewOneIsOnDisk) {
    struct Case {
        const char* name;
        bool fail_sync;
        bool fail_rename;
    } cases[] = {{"taken", false, false}, {"sync fails", true, false}, {"rename fails", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("izpis.txt");
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("prej");
        }
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("novo");
        QString reason;
        bool ok = false;
        {
            test::FailingCalls calls;
            if (c.fail_sync) calls.fail_sync("*", ENOSPC);
            if (c.fail_rename) calls.fail_rename("izpis.txt", EIO);
            ok = commit_synced(file, &reason);
            EXPECT_EQ(calls.failures() > 0, c.fail_sync || c.fail_rename);
        }
        const bool taken = !c.fail_sync && !c.fail_rename;
        EXPECT_EQ(ok, taken);
        EXPECT_EQ(bytes_of(path), taken ? QByteArray("novo") : QByteArray("prej"));
        EXPECT_EQ(reason, taken ? QString() : system_error_text(c.fail_sync ? ENOSPC : EIO)) << reason.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"izpis.txt"});
    }
}

}  // namespace
}  // namespace zeter
