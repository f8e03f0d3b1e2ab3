/*
 * Runs backup and restore through ServiceManager on a temporary database, with a default
 * ServiceLogin. The first test stores a row of Slovenian letters, backs it up, restores it into a
 * second file and reads it back over a new connection, so characters are checked as well as log
 * lines. The second test restores with default options onto the file it backed up and expects
 * DbException. Both close the database's own connection before the services work on its file.
 */
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/db/services.h"
#include "testsupport/temp_database.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace zeter::db {
namespace {

TEST(DbServices, EmbeddedVersionBackupAndRestoreRoundTrip) {
    test::TempDatabase db;
    db.exec("CREATE TABLE T (NAZIV VARCHAR(20))");
    db.exec(QString::fromUtf8("INSERT INTO T VALUES ('Čačke Šž Ž')"));
    db.connection().close();

    ServiceManager svc(ServiceLogin{});
    EXPECT_TRUE(svc.server_version().contains("Firebird 3.0")) << svc.server_version().toStdString();

    const QString fbk = db.folder() + "/test.fbk";
    QStringList backup_log;
    svc.backup(db.path(), fbk, {}, [&](const QString& l) { backup_log << l; });
    EXPECT_TRUE(QFileInfo(fbk).size() > 0);
    EXPECT_FALSE(backup_log.isEmpty());

    const QString restored = db.folder() + "/restored.fdb";
    QStringList restore_log;
    svc.restore(fbk, restored, {}, [&](const QString& l) { restore_log << l; });
    // An assertion, since last() below needs a list that is not empty.
    ASSERT_FALSE(restore_log.isEmpty());
    // Either wording passes, in any letter case: "finishing" in the last line, or "committing"
    // anywhere in the log.
    EXPECT_TRUE(restore_log.last().contains("finishing", Qt::CaseInsensitive) ||
                restore_log.join('\n').contains("committing", Qt::CaseInsensitive))
        << restore_log.join('\n').toStdString();
    svc.detach();

    Connection c("TEST_RESTORED");
    c.definition().driver_name = "FB";
    c.definition().set_param("DATABASE", restored);
    c.open();
    Query q;
    q.set_connection(&c);
    q.set_sql("SELECT NAZIV FROM T");
    q.open();
    EXPECT_EQ(q.field(0).as_string(), QString::fromUtf8("Čačke Šž Ž"));
}

TEST(DbServices, RestoreOntoExistingDatabaseWithoutReplaceFails) {
    test::TempDatabase db;
    db.connection().close();
    ServiceManager svc(ServiceLogin{});
    const QString fbk = db.folder() + "/x.fbk";
    svc.backup(db.path(), fbk, {});
    EXPECT_THROW(svc.restore(fbk, db.path(), {}), DbException);
}

}  // namespace
}  // namespace zeter::db
