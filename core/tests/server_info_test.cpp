// Server information from a real attachment, the cumulative version flags, the
// unsupported-structure message, the generation names and the dialect hook.
#include "core/startup/company_databases.h"
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/connection_rules.h"
#include "core/server/server_info.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"

#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Reads server details through real attachments and checks how versions, flags and names are
// worked out from them. read_server_info fills a TPodatkiIBInfo and returns the number of other
// attachments, or -1 when nothing could be read. The tests on this fixture share a current company
// tied to a scratch database, and TearDown clears the main connection and the dialect hook because
// both are global and would outlast the test. The plain tests at the end need no database: they
// give version strings, error messages and structure numbers straight to the functions that
// interpret them.
class ServerInfo : public ::testing::Test {
protected:
    void TearDown() override {
        set_main_connection(nullptr);
        set_sql_dialect_hook(nullptr);
    }

    // The argument is the SQL dialect of the new database. The order of the members matters:
    // company_ is built from db_ and defs_, so it is declared after them and is destroyed before
    // them.
    test::TempDatabase db_{3};
    TDatoteke defs_;
    test::RecordingUiGuard ui_;
    test::CompanyDatabaseGuard company_{db_, defs_};
};

TEST_F(ServerInfo, EmbeddedFirebird3Database) {
    TPodatkiIBInfo info;
    // A leftover message shows that a successful read clears ErrMsg.
    info.ErrMsg = "old";
    const int others = read_server_info(info, &db_.connection(), QString(), false);
    EXPECT_EQ(others, 1) << "the fixture's own attachment besides the reader";
    EXPECT_TRUE(info.ErrMsg.isEmpty());
    EXPECT_TRUE(info.Version.startsWith("LI-V6.3.")) << info.Version.toStdString();
    EXPECT_TRUE(info.Version.endsWith("FIREBIRD 3.0")) << info.Version.toStdString();
    // These are the numbers of the on-disk structure, not of the server release: structure 12.0
    // belongs to Firebird 3.0. server_version_text below joins the two as "12.0 (Firebird-3.0)".
    EXPECT_EQ(info.major_version, 12);
    EXPECT_EQ(info.minor_version, 0);
    EXPECT_EQ(info.DBSQLDialect, 3);
    // With an empty path argument the database comes from the connection that was passed, so its
    // path appears here.
    EXPECT_EQ(info.ServerName, db_.path());
    EXPECT_EQ(info.UserName, "SYSDBA");
    EXPECT_GE(info.BaseLevel, 6);
    EXPECT_FALSE(info.zapis_v_cash);  // forced writes are on for new databases
    EXPECT_EQ(info.SweepInterval, 20000);
    EXPECT_TRUE(info.ver_firebird);
    EXPECT_TRUE(info.ver_fb_25);
    EXPECT_TRUE(info.ver_fb_3x);
    EXPECT_FALSE(info.ver_fb_4x);
    EXPECT_FALSE(info.ver_fb_5x);
    EXPECT_EQ(server_version_text(info, true, true), "12.0 (Firebird-3.0)");
    EXPECT_TRUE(ui_->messages().empty());

    // The second attachment lives as long as this variable, which raises the count from 1 to 2.
    // The path is now given explicitly and names the same database.
    auto second = db_.open_second("SECOND_ATTACHMENT");
    EXPECT_EQ(read_server_info(info, &db_.connection(), db_.path(), false), 2);
}

TEST_F(ServerInfo, DialectOneAndTheDialectHook) {
    test::TempDatabase old{1};
    TPodatkiIBInfo info;
    read_server_info(info, &old.connection(), QString(), false);
    EXPECT_EQ(info.DBSQLDialect, 1);
    EXPECT_EQ(connection_sql_dialect(old.connection()), 1);
    EXPECT_EQ(connection_sql_dialect(db_.connection()), 3);

    // A 2.5 server asks the hook with the definition's path in place.
    set_sql_dialect_hook(connection_sql_dialect);
    // The flags are set by hand to those of a 2.5 server, because the engine really in use is a
    // 3.0 and would not lead define_connection to the hook.
    current_company().IBInfo.ver_fb_25 = true;
    current_company().IBInfo.ver_fb_3x = false;
    database_login(TUporabnik::Merko) = {"SYSDBA", ""};
    // The same login and company serve both paths, so the differing "SQLDialect" values can only
    // come from the databases themselves: "1" for the old one, "3" for the fixture's.
    for (auto [path, dialect] : {std::pair{old.path(), "1"}, std::pair{db_.path(), "3"}}) {
        db::Connection c;
        define_connection('I', TUporabnik::Merko, path, c);
        EXPECT_EQ(c.definition().param("SQLDialect"), dialect) << path.toStdString();
    }
    db::Connection none;
    EXPECT_EQ(connection_sql_dialect(none), 1);  // nothing to read
}

TEST_F(ServerInfo, AttachmentsCountedFromTheMonitoringTable) {
    test::TempDatabase alone{3};
    TPodatkiIBInfo info;
    db::Connection other("ALONE_DEFINITION");
    // Only the definition is copied, so this connection knows the database without being attached
    // to it. The original must be closed as well, or its attachment would be counted and the first
    // result would be 1 instead of 0.
    other.definition() = alone.connection().definition();
    alone.connection().close();
    // Nothing else attached: the user list shows only the reader.
    EXPECT_EQ(read_server_info(info, &other, QString(), true), 0);
    other.open();
    const int count = read_server_info(info, &other, QString(), true);
    EXPECT_EQ(count, 1) << "this connection's own attachment, counted in MON$ATTACHMENTS";
}

TEST_F(ServerInfo, NothingToReadGivesMinusOne) {
    TPodatkiIBInfo info;
    // No connection and no main connection: the Merko login, and an empty path ends it.
    database_login(TUporabnik::Merko) = {"MERKO", ""};
    EXPECT_EQ(read_server_info(info, nullptr, QString(), true), -1);
    EXPECT_TRUE(info.ErrMsg.isEmpty());
    // A null connection now falls back on the main connection. The count is 1 because the
    // fixture's attachment is open beside the reader's.
    set_main_connection(&db_.connection());
    EXPECT_EQ(read_server_info(info, nullptr, QString(), false), 1);
    EXPECT_EQ(info.UserName, "SYSDBA");

    // A path that is given takes precedence over the database of the connection. As info still
    // holds the details of the successful read above, the empty Version also shows that old values
    // do not survive a failed one.
    EXPECT_EQ(read_server_info(info, &db_.connection(), db_.folder() + "/missing.fdb", false), -1);
    EXPECT_FALSE(info.ErrMsg.isEmpty());
    EXPECT_TRUE(info.Version.isEmpty());

    // With driver 'O' the answer is -1 even though the connection passed in is open and worked
    // before. The empty message list shows that none of these failures was put before the user;
    // they are told by the result and by ErrMsg alone.
    current_company().driver = 'O';
    EXPECT_EQ(read_server_info(info, &db_.connection(), QString(), false), -1);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(ServerInfo, DatabaseOfANewerStructureIsNamed) {
    test::TempDatabase newer{3};
    const QString path = newer.path();
    // The attachment has to be gone before the file is changed, so that the engine neither holds
    // it nor writes its own header back over the change.
    newer.connection().close();
    {
        // The inner block matters: the file is flushed and closed at its end, so the engine sees
        // the changed bytes when read_server_info opens the database.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(18));  // the header page's on-disk-structure version
        const QByteArray ods = f.read(2);
        // Checks that the position really holds structure 12 before it is overwritten with 13, so
        // a different header layout would stop the test and not damage some other field.
        ASSERT_EQ(static_cast<unsigned char>(ods[0]), 0x0C);
        // Reading moved the position two bytes on, so it must be set back before writing.
        ASSERT_TRUE(f.seek(18));
        f.write(QByteArray("\x0D\x80", 2));
    }
    TPodatkiIBInfo info;
    // The result is -1 because the attachment failed, yet the version is known: it is taken from
    // the numbers in the error message. A caller can therefore name the generation of a database
    // it cannot open.
    EXPECT_EQ(read_server_info(info, &db_.connection(), path, false), -1);
    EXPECT_TRUE(info.ErrMsg.contains("unsupported on-disk structure")) << info.ErrMsg.toStdString();
    EXPECT_EQ(info.Version, "Firebird 4.0 (unsupported on disk structure 13.0)");
    EXPECT_EQ(info.major_version, 13);
    EXPECT_EQ(info.BaseLevel, 6);
    EXPECT_EQ(server_version_text(info, false, false), "Firebird-4.0");
    database_login(TUporabnik::Merko) = {"SYSDBA", ""};
    current_company().linux = true;  // the server writes paths with "/"
    db::Connection beside;  // test_database looks in the main connection's folder
    beside.definition().set_param("DATABASE", path);
    set_main_connection(&beside);
    // A file that this engine refuses to open still counts as existing, so it is not mistaken for
    // a missing one. The second call, for a name that is not in the folder, shows the difference.
    EXPECT_TRUE(test_database("test.fdb", -1, 0, QString(), 0)) << "a database of another structure exists";
    EXPECT_FALSE(test_database("other.fdb", -1, 0, QString(), 0));
    // The main connection points at a local variable, so it is cleared before that variable goes
    // out of scope; TearDown runs only afterwards.
    set_main_connection(nullptr);
}

TEST(ServerVersionFlags, EachGenerationBuildsOnThePrevious) {
    struct Case {
        const char* version;
        bool fb, f15, f152, f153, f154, f20, f21, f25, f3, f4, f5, nw;
    };
    const Case cases[] = {
        {"WI-V6.2.972 FIREBIRD 1.0", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"WI-V6.3.0.4290 FIREBIRD 1.5", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"WI-V6.3.1.4481 FIREBIRD 1.5", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"WI-V6.3.2.4731 FIREBIRD 1.5", 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"WI-V6.3.3.4870 FIREBIRD 1.5", 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"WI-V6.3.4.4910 FIREBIRD 1.5", 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {"WI-V6.3.0.12748 FIREBIRD 2.0", 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0},
        {"LI-V6.3.4.18393 FIREBIRD 2.1", 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
        {"WI-V6.3.5.26074 FIREBIRD 2.5", 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
        {"LI-V6.3.11.33637 FIREBIRD 3.0", 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0},
        {"WI-V6.3.10.2918 FIREBIRD 4.0", 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},
        {"LI-V6.3.1.1469 FIREBIRD 5.0", 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
        {"WI-V5.6.0.29", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"NW-V5.6.0.29", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TPodatkiIBInfo i;
        i.ver_fb_4x = true;  // stale flags are replaced
        i.Version = c.version;
        set_server_version_flags(i);
        // Both arrays must list the flags in the same order, as they are compared by position. A
        // new flag needs a place in each, a column in the table and a higher loop bound.
        const bool got[] = {i.ver_firebird, i.ver_fb_15x, i.ver_fb_152, i.ver_fb_153, i.ver_fb_154, i.ver_fb_20,
                            i.ver_fb_21,    i.ver_fb_25,  i.ver_fb_3x,  i.ver_fb_4x,  i.ver_fb_5x,  i.ver_novell_nw};
        const bool want[] = {c.fb, c.f15, c.f152, c.f153, c.f154, c.f20, c.f21, c.f25, c.f3, c.f4, c.f5, c.nw};
        for (int k = 0; k < 12; ++k) EXPECT_EQ(got[k], want[k]) << c.version << " flag " << k;
    }
}

// The number after "found" decides, not the one after "support": "found 13.1, support 12.0" gives
// major 13, minor 1 and Firebird 5.0. For the unknown 12.1 only the major number is kept; the
// minor stays 0 and no version is named. A message of another kind leaves the fresh record
// unchanged.
TEST(UnsupportedStructure, MessagesNameTheGeneration) {
    struct Case {
        const char* message;
        int major, minor;
        const char* version;  // "" when none is named
    };
    const Case cases[] = {
        {"unsupported on-disk structure for file x; found 13.0, support 12.0", 13, 0,
         "Firebird 4.0 (unsupported on disk structure 13.0)"},
        {"unsupported on-disk structure for file x; found 13.1, support 12.0", 13, 1,
         "Firebird 5.0 (unsupported on disk structure 13.1)"},
        {"unsupported on-disk structure for file x; found 13.2, support 11.2", 13, 2,
         "Firebird 5.x (unsupported on disk structure 13.2)"},
        {"unsupported on-disk structure for file x; found 11.2, support 12.0", 11, 2,
         "Firebird 2.5 (unsupported on disk structure 11.2)"},
        {"unsupported on-disk structure for file x; found 11.1, support 13.0", 11, 1,
         "Firebird 2.1 (unsupported on disk structure 11.1)"},
        {"unsupported on-disk structure for file x; found 11.0, support 12.0", 11, 0,
         "Firebird 2.0 (unsupported on disk structure 11.0)"},
        {"unsupported on-disk structure for file x; found 12.0, support 11.2", 12, 0,
         "Firebird 3.0 (unsupported on disk structure 12.0)"},
        {"unsupported on-disk structure for file x; found 12.1, support 11.2", 12, 0, ""},
        {"I/O error during \"open\" operation for file x", 0, 0, ""},
    };
    for (const Case& c : cases) {
        TPodatkiIBInfo i;
        i.ErrMsg = c.message;
        read_unsupported_structure(i);
        EXPECT_EQ(i.major_version, c.major) << c.message;
        EXPECT_EQ(i.minor_version, c.minor) << c.message;
        EXPECT_EQ(i.Version, QString(c.version)) << c.message;
        // BaseLevel becomes 6 as soon as a structure number was found, even for 12.1, which has no
        // name.
        EXPECT_EQ(i.BaseLevel, c.major ? 6 : 0) << c.message;
    }
}

// The pair of numbers must be known to give a name: 10.1 is Firebird 1.5, but 10.2 and 16.0 give
// an empty text and no guess at a neighbour.
TEST(ServerVersionText, GenerationsByStructure) {
    struct Case {
        int major, minor;
        const char* name;
    };
    const Case cases[] = {{9, 0, "Interbase-5"},  {10, 0, "Firebird-1.0"}, {10, 1, "Firebird-1.5"}, {11, 0, "Firebird-2.0"},
                          {11, 1, "Firebird-2.1"}, {11, 2, "Firebird-2.5"}, {12, 0, "Firebird-3.0"}, {13, 0, "Firebird-4.0"},
                          {13, 1, "Firebird-5.0"}, {14, 3, "Firebird-6x"},  {15, 0, "Interbase-XE"}, {16, 0, ""},
                          {10, 2, ""},             {0, 0, ""}};
    for (const Case& c : cases) {
        TPodatkiIBInfo i;
        i.major_version = c.major;
        i.minor_version = c.minor;
        EXPECT_EQ(server_version_text(i, false, false), QString(c.name)) << c.major << "." << c.minor;
    }
    TPodatkiIBInfo i;
    i.major_version = 11;
    i.minor_version = 2;
    // The first switch adds the structure number, the second puts the name in brackets with a
    // blank before them. They work independently, so the brackets alone keep the leading blank,
    // and the number alone runs straight into the name.
    EXPECT_EQ(server_version_text(i, true, true), "11.2 (Firebird-2.5)");
    EXPECT_EQ(server_version_text(i, false, true), " (Firebird-2.5)");
    EXPECT_EQ(server_version_text(i, true, false), "11.2Firebird-2.5");
    // Only the major number changes, so the pair is now 16.2. It has no name, and the brackets are
    // dropped with it instead of being left empty.
    i.major_version = 16;
    EXPECT_EQ(server_version_text(i, true, true), "16.2");
    EXPECT_EQ(server_version_text(i, false, true), "");
}

}  // namespace
}  // namespace zeter
