// An embedded open that meets a database's lock table left unusable by a killed process
// (zeroed, and still mapped by a process on its way out) waits until it is usable again,
// and gives up with the engine's error when it stays so.
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "testsupport/process_watch.h"
#include "testsupport/temp_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace zeter {
namespace {

QString lock_folder() { return QString::fromLocal8Bit(qgetenv("FIREBIRD_LOCK")); }

QStringList lock_tables() { return QDir(lock_folder()).entryList({"fb_lock_*"}, QDir::Files); }

class LockTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(lock_folder().isEmpty());
        db_.connection().close();
        // The database's lock table: the one its open adds to the lock folder.
        const QStringList before = lock_tables();
        {
            db::Connection c(QStringLiteral("LOCK_TABLE_PROBE"));
            c.definition().set_param("DATABASE", db_.path());
            c.open();
            for (const QString& name : lock_tables())
                if (!before.contains(name)) table_ = lock_folder() + '/' + name;
            ASSERT_FALSE(table_.isEmpty());
            size_ = QFileInfo(table_).size();
            ASSERT_GT(size_, 0);
        }
    }
    void TearDown() override {
        if (holder_ >= 0) ::close(holder_);
    }
    // The table as a process killed while making it leaves it, held by one that maps it.
    void leave_zeroed_and_held() {
        QFile::remove(lock_folder() + "/fb_lock_table.dump");
        QFile::remove(table_);
        QFile f(table_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size_));
        f.close();
        holder_ = ::open(QFile::encodeName(table_).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder_, 0);
        ASSERT_EQ(::flock(holder_, LOCK_SH), 0);
    }
    void release() {
        ::close(holder_);
        holder_ = -1;
    }
    std::optional<QString> open_error() {
        db::Connection c(QStringLiteral("LOCK_TABLE_OPEN"));
        c.definition().set_param("DATABASE", db_.path());
        try {
            c.open();
            db::Query q;
            q.set_connection(&c);
            q.set_sql("SELECT 1 FROM RDB$DATABASE");
            q.open();
            return std::nullopt;
        } catch (const db::DbException& e) {
            return e.message();
        }
    }

    test::TempDatabase db_;
    QString table_;
    qint64 size_ = 0;
    int holder_ = -1;
};

TEST_F(LockTable, ADeadOwnersTableIsWaitedForAndThenOpened) {
    leave_zeroed_and_held();
    std::atomic<bool> done{false};
    std::optional<QString> error = QStringLiteral("not run");
    std::thread opener([&] {
        error = open_error();
        done = true;
    });
    // The engine says what it met in the lock folder; the holder goes once it has.
    const bool met = test::wait_until([&] { return QFileInfo::exists(lock_folder() + "/fb_lock_table.dump") || done; },
                                      std::chrono::seconds(60));
    EXPECT_TRUE(met);
    EXPECT_FALSE(done) << "the open did not wait: " << error.value_or("opened").toStdString();
    release();
    opener.join();
    EXPECT_EQ(error, std::nullopt) << error->toStdString();
}

TEST_F(LockTable, ATableThatStaysUnusableEndsTheOpenWithTheEnginesError) {
    leave_zeroed_and_held();
    const std::optional<QString> error = open_error();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains("inconsistent lock table")) << error->toStdString();
    release();
    EXPECT_EQ(open_error(), std::nullopt) << "the engine kept the broken table";
}

}  // namespace
}  // namespace zeter
