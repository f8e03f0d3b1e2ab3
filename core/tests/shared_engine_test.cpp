// The root folder that lets the in-process engine share databases between processes: made
// once, whole, in a folder of the user's own; refused in a folder others may change. The
// test programs run in it, as the program does.
#include "core/db/shared_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zeter {
namespace {

TEST(SharedEngine, TheRootIsMadeOnceWithTheSharedModeAndRefusedInAnOpenFolder) {
    QTemporaryDir dir;
    const QString root = db::shared_engine_root(dir.path());
    ASSERT_FALSE(root.isEmpty());
    QFile conf(root + "/firebird.conf");
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(conf.readAll().endsWith("ServerMode = SuperClassic\n"));
    EXPECT_TRUE(QFileInfo(root + "/plugins/libEngine12.so").exists());
    EXPECT_TRUE(QFileInfo(root + "/intl/libfbintl.so").isFile());
    EXPECT_FALSE(QFileInfo(root + "/intl/libfbintl.so").isSymLink());
    // Found again as it is; nothing half made beside it.
    EXPECT_EQ(db::shared_engine_root(dir.path()), root);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);

    QTemporaryDir open;
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0777), 0);
    EXPECT_TRUE(db::shared_engine_root(open.path()).isEmpty());
    EXPECT_TRUE(QDir(open.path()).isEmpty());
    EXPECT_TRUE(db::shared_engine_root({}).isEmpty());

    // This test program runs in such a root, as the program does.
    const QString running = QString::fromLocal8Bit(qgetenv("FIREBIRD"));
    ASSERT_FALSE(running.isEmpty());
    QFile used(running + "/firebird.conf");
    ASSERT_TRUE(used.open(QIODevice::ReadOnly));
    EXPECT_TRUE(used.readAll().contains("\nServerMode = SuperClassic\n"));
}

}  // namespace
}  // namespace zeter
