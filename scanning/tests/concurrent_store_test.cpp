// Two processes store documents into one database at the same time.

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "scanning/links/document_links.h"
#include "scanning/store/document_store.h"
#include "scanning/store/document_store_ddl.h"
#include "testsupport/child_process.h"
#include "testsupport/firebird_server.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

// The parent test creates a store and a page file, starts a loopback Firebird server and launches
// this same program twice, with a filter that picks the disabled child test. Each child reads the
// database address, page path and password from its environment, opens its own connection and
// stores the page as a new document 500 times. Once both have ended, the parent counts the rows
// through a connection of its own. Creation has to come first, because the children only open an
// existing database.
constexpr int kPerProcess = 500;

// Table definitions, as the main window sets them: the store's writes go in transactions,
// which open only with them.
struct Definitions {
    TDatoteke defs;
    // Registers a pointer to the member, so this object must outlive every store that relies on
    // the definitions.
    Definitions() { set_table_definitions(&defs); }
    ~Definitions() { set_table_definitions(nullptr); }
    // A copy's destructor would clear the registration while the original is still in use.
    Definitions(const Definitions&) = delete;
    Definitions& operator=(const Definitions&) = delete;
};

// The child's part: run only when the parent starts this program for it.
TEST(DISABLED_ConcurrentStoreChild, StoresItsDocuments) {
    const QString path = qEnvironmentVariable("SCANNING_CHILD_DB");
    const QString page = qEnvironmentVariable("SCANNING_CHILD_PAGE");
    // An unset variable reads as empty, so a run without the parent stops here.
    ASSERT_FALSE(path.isEmpty());
    db::Connection c(QStringLiteral("DOKUMENTI_OTROK"));
    auto& def = c.definition();
    def.driver_name = "FB";
    def.set_param("DATABASE", path);
    def.set_param("USER_NAME", "SYSDBA");
    def.set_param("PASSWORD", qEnvironmentVariable("SCANNING_CHILD_PASSWORD"));
    def.set_param("SQLDialect", "1");
    def.set_param("CharacterSet", "WIN1250");
    c.open();
    reset_company_state();
    const Definitions definitions;
    current_company().ime_programa = QStringLiteral("TQ");
    set_documents_connection(c.name());
    for (int i = 0; i < kPerProcess; ++i) {
        QString error;
        // The first failed store ends the child with a nonzero exit status; the index and error
        // text go to the log that the parent quotes.
        ASSERT_GT(store_files_as_document({page}, 0, {}, {}, 0, &error), 0) << i << " " << error.toStdString();
    }
    set_documents_connection({});
}

db::Connection& open_store(db::Connection& c, const QString& database, const QString& password, bool create) {
    auto& def = c.definition();
    def.driver_name = "FB";
    def.set_param("DATABASE", database);
    def.set_param("USER_NAME", "SYSDBA");
    // The creating call passes no password, since it opens the file directly before the server
    // runs.
    if (!password.isEmpty()) def.set_param("PASSWORD", password);
    def.set_param("PageSize", "8192");
    def.set_param("SQLDialect", "1");
    def.set_param("CharacterSet", "WIN1250");
    if (create) def.set_param("OpenMode", "Create");
    c.open();
    return c;
}

// Two workstations on one database server.
TEST(ConcurrentStore, TwoProcessesStoreEveryDocumentWithItsPage) {
    const Definitions definitions;
    zeter::test::LoopbackFirebirdServer server;
    const QString file = QString::fromStdString((server.data_folder() / "dokumenti.fdb").string());
    const QString page = QString::fromStdString((server.data_folder() / "stran.tif").string());
    {
        // The inner block closes the file, so its 51200 bytes are written out before a child reads
        // them.
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(50 * 1024, 'p'));
    }
    {
        db::Connection c(QStringLiteral("DOKUMENTI_NOVA"));
        open_store(c, file, {}, true);
        QString error;
        ASSERT_TRUE(create_document_store(c.name(), &error)) << error.toStdString();
        // Releases the database file before the server starts on it.
        c.close();
    }
    ASSERT_NO_THROW(server.start());
    const QString address = QString::fromStdString(server.address(file.toStdString()));
    const QString password = QString::fromStdString(server.sysdba_password());
    std::vector<pid_t> children;
    QTemporaryDir logs;
    for (int n = 0; n < 2; ++n) {
        zeter::test::ChildLaunch launch;
        launch.program = QCoreApplication::applicationFilePath().toStdString();
        launch.args = {"--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_ConcurrentStoreChild.*"};
        launch.env_set = {{"SCANNING_CHILD_DB", address.toStdString()},
                          {"SCANNING_CHILD_PAGE", page.toStdString()},
                          {"SCANNING_CHILD_PASSWORD", password.toStdString()}};
        launch.output_file = logs.filePath(QStringLiteral("child%1.log").arg(n)).toStdString();
        // Both children are started before either is waited for; waiting inside this loop would
        // run them one after the other.
        children.push_back(zeter::test::spawn_child(launch));
    }
    for (std::size_t n = 0; n < children.size(); ++n) {
        const auto status = zeter::test::wait_child(children[n], std::chrono::minutes(4));
        ASSERT_TRUE(status.has_value()) << "child " << n << " did not end";
        EXPECT_EQ(*status, 0) << zeter::test::read_file_tail(
            logs.filePath(QStringLiteral("child%1.log").arg(int(n))).toStdString(), 2000);
    }
    db::Connection c(QStringLiteral("DOKUMENTI_PREVERI"));
    open_store(c, address, password, false);
    auto count = [&](const QString& sql) {
        db::Query q;
        q.set_connection(&c);
        q.set_sql(sql);
        q.open();
        // A count query gives one row with one column.
        return q.value(0).toInt();
    };
    EXPECT_EQ(count("select count(*) from DOKUMENT"), 2 * kPerProcess);
    EXPECT_EQ(count("select count(*) from DOKUMENT_VSEBINA"), 2 * kPerProcess);
    // With 1000 page rows, 1000 distinct ID_DOK values mean that no two pages share a document.
    // Two children given the same ID_DOK would lower this count.
    EXPECT_EQ(count("select count(distinct ID_DOK) from DOKUMENT_VSEBINA"), 2 * kPerProcess);
    EXPECT_EQ(count("select count(*) from DOKUMENT where STEVILO_STRANI<>1"), 0);
    c.close();
}

}  // namespace
}  // namespace zeter::scanning
