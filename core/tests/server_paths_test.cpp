/*
 * Checks how database paths are rewritten and taken apart for the server that will open them. Many
 * of these functions read the global company state as well as their arguments, above all the linux
 * flag, which decides between "/" and "\" as the separator. The tests therefore set that state
 * before each call that depends on it, and the fixture resets it before each test. Some functions
 * return the new path, while split_database_path and path_on_server change the strings passed to
 * them.
 */
#include "core/paths/server_paths.h"

#include "core/paths/oracle_names.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

class ServerPathsTest : public ::testing::Test {
protected:
    void SetUp() override { reset_company_state(); }
    // The Oracle test registers a local object as the table definitions, so the global pointer is
    // cleared before another test can follow it.
    void TearDown() override { set_table_definitions(nullptr); }
};

// A "/" followed by digits may introduce a port and must survive: "host/3050:/data/x.fdb" becomes
// "host/3050:\data\x.fdb". In "host/a3050" no number follows, so that slash is turned like the
// others. Even "/3050" without a host is left alone.
TEST_F(ServerPathsTest, Separators) {
    struct Case {
        const char* in;
        const char* backslashes;
    };
    const Case cases[] = {
        {"host/3050:C:\\data\\x.fdb", "host/3050:C:\\data\\x.fdb"},
        {"host/3050:/data/x.fdb", "host/3050:\\data\\x.fdb"},
        {"server:/data/2023/x.fdb", "server:\\data\\2023\\x.fdb"},  // only the first "/" can be a port's
        {"host/a3050:C:/x", "host\\a3050:C:\\x"},
        {"C:\\data/3050", "C:\\data\\3050"},  // after a backslash: not a port
        {"/3050", "/3050"},
        {"a/b/c", "a\\b\\c"},
        {"/", "\\"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(to_backslashes(c.in), QString(c.backslashes));
        // With the linux flag off, to_server_path has to agree with to_backslashes; once the flag
        // is set below it writes slashes.
        EXPECT_EQ(to_server_path(c.in), QString(c.backslashes));
    }
    EXPECT_EQ(path_separator(), QChar(u'\\'));

    current_company().linux = true;
    // Characters are replaced one for one: two backslashes give two slashes and are not merged.
    EXPECT_EQ(to_slashes("srv:\\\\a\\b"), "srv://a/b");
    EXPECT_EQ(to_server_path("srv:C:\\a\\b"), "srv:C:/a/b");
    EXPECT_EQ(path_separator(), QChar(u'/'));
}

// On a Windows server the name begins after the last backslash or colon, so "C:x.fdb" splits into
// "C:" and "x.fdb". On Linux only "/" separates, and "C:\a\x.fdb" is one whole name. In these
// cases the folder keeps its final separator, so folder and name joined give the path again.
TEST_F(ServerPathsTest, FileNameAndFolderBySeparator) {
    struct Case {
        bool linux;
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {false, "C:\\data\\x.fdb", "C:\\data\\", "x.fdb"},
        {false, "C:x.fdb", "C:", "x.fdb"},
        {false, "host/3050:C:\\d\\x.fdb", "host/3050:C:\\d\\", "x.fdb"},
        {false, "\\\\srv\\share\\x.fdb", "\\\\srv\\share\\", "x.fdb"},
        {false, "x.fdb", "", "x.fdb"},
        {false, "/a/b.fdb", "", "/a/b.fdb"},  // "/" is no separator of a Windows server
        {true, "srv:/var/db/x.fdb", "srv:/var/db/", "x.fdb"},
        {true, "/var/db/", "/var/db/", ""},
        {true, "x.fdb", "", "x.fdb"},
        {true, "C:\\a\\x.fdb", "", "C:\\a\\x.fdb"},
        {true, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        current_company().linux = c.linux;
        EXPECT_EQ(extract_file_path_srv(c.path), QString(c.folder));
        EXPECT_EQ(extract_file_name_srv(c.path), QString(c.name));
    }
}

// The mark behind the server name tells the protocol: a colon means TCP, an "@" before it SPX, and
// two leading backslashes a named pipe. The port stays with the name, as in "host/3050". A blank
// path or a local value other than 0 gives "Localhost", whatever server the path names.
TEST_F(ServerPathsTest, SplitDatabasePath) {
    struct Case {
        const char* path;
        int local;
        const char* server;  // nullptr: left as it was
        ServerProtocol protocol;
    };
    using P = ServerProtocol;
    const Case cases[] = {
        {"", 0, "Localhost", P::Local},
        {"   ", 0, "Localhost", P::Local},
        {"srv:C:\\x.fdb", 1, "Localhost", P::Local},
        {"srv:C:\\data\\x.fdb", 0, "srv", P::Tcp},
        {"  srv:C:\\data\\x.fdb  ", 0, "srv", P::Tcp},
        {"host/3050:C:\\data\\x.fdb", 0, "host/3050", P::Tcp},
        {"linuxsrv:/var/db/x.fdb", 0, "linuxsrv", P::Tcp},
        {"10.0.0.5/3051:/var/db/x.fdb", 0, "10.0.0.5/3051", P::Tcp},
        {"srv:", 0, "srv", P::Tcp},
        {"nw@SYS:\\data\\x.fdb", 0, "nw", P::Spx},
        {"srv:C:\\data\\a@b.fdb", 0, "srv", P::Tcp},  // an "@" in the file name is not a server
        {"\\\\srv\\share\\x.fdb", 0, "srv", P::NamedPipe},
        {"\\\\srv\\", 0, "srv", P::NamedPipe},
        // Malformed: server and protocol stay.
        {"\\\\srv", 0, nullptr, P::Spx},
        {"\\\\\\share", 0, nullptr, P::Spx},
        {"@x", 0, nullptr, P::Spx},
        {":x", 0, nullptr, P::Spx},
        {":::", 0, nullptr, P::Spx},
        {"@@@", 0, nullptr, P::Spx},
        {"\\data\\a@b.fdb", 0, nullptr, P::Spx},
        {"/var/db/x.fdb", 0, nullptr, P::Spx},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The starting values make an untouched result visible: for a malformed path both must
        // still be there. A real SPX path has the same protocol as the start, so there the server
        // name shows that the split took place.
        QString server = "prej";
        ServerProtocol protocol = ServerProtocol::Spx;
        split_database_path(server, protocol, c.path, c.local);
        EXPECT_EQ(server, c.server ? QString(c.server) : QString("prej"));
        EXPECT_EQ(protocol, c.protocol);
    }
}

// The server part is cut from a companion only if it ends at the same place as in the main path.
// For "host/3050:C:\a\x" that is the tenth character, so "host/3050:C:\a\p" becomes "C:\a\p". In
// "C:\b\d" the colon is the second character, and the drive stays. The name itself is not what
// protects "\\server2\share\p" next to "\\srv\share\x" here: its server part is longer.
TEST_F(ServerPathsTest, SplitStripsTheCompanionsServerParts) {
    struct Case {
        const char* path;
        const char* first;
        const char* second;
        const char* first_after;
        const char* second_after;
    };
    const Case cases[] = {
        {"srv:C:\\a\\x.fdb", "srv:C:\\a\\p.fdb", "srv:C:\\a\\d.fdb", "C:\\a\\p.fdb", "C:\\a\\d.fdb"},
        {"host/3050:C:\\a\\x", "host/3050:C:\\a\\p", "", "C:\\a\\p", ""},
        {"nw@SYS:\\x", "nw@SYS:\\p", "nw@SYS:\\d", "SYS:\\p", "SYS:\\d"},
        {"\\\\srv\\share\\x", "\\\\srv\\share\\p", "\\\\srv\\share\\d", "share\\p", "share\\d"},
        // A companion whose server part ends elsewhere keeps it (and its drive).
        {"host/3050:C:\\a\\x", "host/3050:C:\\a\\p", "C:\\b\\d", "C:\\a\\p", "C:\\b\\d"},
        {"\\\\srv\\share\\x", "\\\\server2\\share\\p", "", "\\\\server2\\share\\p", ""},
        // No split, no change.
        {"/var/db/x.fdb", "srv:C:\\p", "\\\\srv\\s\\d", "srv:C:\\p", "\\\\srv\\s\\d"},
        {"", "srv:C:\\p", "x", "srv:C:\\p", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QString server, first = c.first, second = c.second;
        ServerProtocol protocol = ServerProtocol::Local;
        // This overload takes the two companion paths in place of the local value and changes them
        // directly, so fresh copies are made for each case.
        split_database_path(server, protocol, c.path, first, second);
        EXPECT_EQ(first, QString(c.first_after));
        EXPECT_EQ(second, QString(c.second_after));
    }
}

// A network path loses its server name, and for a Windows server the share too:
// "\\srv\share\data\x.fdb" gives "\data\x.fdb", but "/share/data/x.fdb" on Linux. With nothing
// after the share, Windows is left with an empty path and Linux with "/share". A drive letter is
// removed in both cases, and the separators are turned to suit the server.
TEST_F(ServerPathsTest, PathOnServer) {
    struct Case {
        bool linux;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {false, "\\\\srv\\share\\data\\x.fdb", "\\data\\x.fdb"},
        {true, "\\\\srv\\share\\data\\x.fdb", "/share/data/x.fdb"},
        {false, "C:\\data\\x.fdb", "\\data\\x.fdb"},
        {false, "D:/data/x.fdb", "\\data\\x.fdb"},
        {true, "C:\\data\\x.fdb", "/data/x.fdb"},
        {true, "/home/merko/5/merko.fdb", "/home/merko/5/merko.fdb"},  // no drive to remove
        {false, "\\\\srv", ""},
        {false, "\\\\srv\\share", ""},
        {true, "\\\\srv\\share", "/share"},
        {false, "", ""},
        {false, "x", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        current_company().linux = c.linux;
        QString path = c.in;
        path_on_server(path);
        EXPECT_EQ(path, QString(c.out));
    }
}

// The program folder without its drive is looked for in the path, ignoring case, and the data
// folder replaces the path from there on. With "M:\Merko\" and "server/3050:c:\merko\baze\", the
// part "server/3050:c:" is kept and "\Merko\Data\" from "M:\Merko\Data\" follows, in the data
// folder's own spelling.
TEST_F(ServerPathsTest, MapDrivePath) {
    struct Case {
        const char* exe_dir;
        const char* data_dir;
        bool linux;
        const char* path;
        const char* result;
    };
    const Case cases[] = {
        // Program on the mapped drive M: = the server's C:.
        {"M:\\Merko\\", "M:\\Merko\\Data\\", false, "SERVER:C:\\Merko\\", "SERVER:C:\\Merko\\Data\\"},
        {"M:\\Merko\\", "M:\\Merko\\Data\\", false, "server/3050:c:\\merko\\baze\\", "server/3050:c:\\Merko\\Data\\"},
        // The folder part the prefix and the data folder share is kept once.
        {"M:\\Merko\\", "D:\\Apps\\Merko\\Data\\", false, "SERVER:D:\\Apps\\Merko\\", "SERVER:D:\\Apps\\Merko\\Data\\"},
        {"M:\\Merko\\", "M:\\Merko\\Data\\", true, "srv:/opt/merko/", "srv:/opt/Merko/Data/"},
        {"/opt/merko/", "/opt/merko/data/", true, "srv:/opt/merko/", "srv:/opt/merko/data/"},
        // Unchanged: not under the program folder, or a folder too short to tell.
        {"M:\\Merko\\", "M:\\Merko\\Data\\", false, "SERVER:C:\\Drugo\\", "SERVER:C:\\Drugo\\"},
        {"M:\\", "M:\\Merko\\Data\\", false, "SERVER:C:\\Merko\\", "SERVER:C:\\Merko\\"},
        {"M:\\Merko\\", "M:\\", false, "SERVER:C:\\Merko\\", "SERVER:C:\\Merko\\"},
        {"M:\\Merko\\", "M:\\Merko\\Data\\", false, "C:\\", "C:\\"},
        {"M:\\Merko\\", "M:\\Merko\\Data\\", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // These three values are the hidden inputs of map_drive_path, so all of them are set again
        // for each case.
        current_company().exe_dir = c.exe_dir;
        current_company().direktorij = c.data_dir;
        current_company().linux = c.linux;
        EXPECT_EQ(map_drive_path(c.path), QString(c.result));
    }
}

// The prefix takes the place of the file's drive: "C:\data\x.fdb" with "srv:" gives
// "srv:/data/x.fdb" on Linux. A file that already starts with the prefix, in whatever case, is
// left as it is and does not get it twice. An empty prefix falls back on the map, and if that is
// empty too only outer blanks are removed and the drive stays.
TEST_F(ServerPathsTest, ComposeMappedPath) {
    struct Case {
        bool linux;
        const char* map;
        const char* file;
        const char* prefix;
        const char* result;
    };
    const Case cases[] = {
        {false, "", "C:\\DATA\\V001_PODATKI.FDB", "SERVER:", "SERVER:\\DATA\\V001_PODATKI.FDB"},
        {false, "", "\\\\SERVER\\C:\\DATA\\X.FDB", "\\\\SERVER\\C:", "\\\\SERVER\\C:\\DATA\\X.FDB"},
        {false, "", "\\\\server\\c:\\DATA\\X.FDB", "\\\\SERVER\\C:", "\\\\SERVER\\C:\\DATA\\X.FDB"},
        {true, "", "C:\\data\\x.fdb", "srv:", "srv:/data/x.fdb"},
        {false, "srv/3050:", "C:/data/x.fdb", "", "srv/3050:\\data\\x.fdb"},  // the installation's map
        {false, "", " C:\\x.fdb ", "", "C:\\x.fdb"},
        {false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        current_company().linux = c.linux;
        current_company().map = c.map;
        EXPECT_EQ(compose_mapped_path(c.file, c.prefix), QString(c.result));
    }

    // With a database folder the prefix is that folder and the file keeps only its name.
    current_company().linux = false;
    current_company().map = "srv:";
    // DBPath is the folder as a client addresses it, with the server in front, while ServerPath is
    // the same folder as the server sees it. The result is the former followed by
    // "V0005_PODATKI.FDB".
    current_company().DBPath = "srv:D:\\Baze\\";
    current_company().ServerPath = "D:\\Baze\\";
    EXPECT_EQ(compose_mapped_path("D:\\Baze\\V0005_PODATKI.FDB"), "srv:D:\\Baze\\V0005_PODATKI.FDB");
}

// The test moves from no definitions through Firebird to Oracle, as only the last uses schemas.
// Before that the schema is empty, the user counts as its owner and table names stay bare.
TEST_F(ServerPathsTest, OracleNames) {
    EXPECT_EQ(oracle_schema(1), "");  // no table definitions
    EXPECT_TRUE(connected_as_schema_owner());
    EXPECT_EQ(qualified_table_name("ARTIKLI", 5), "ARTIKLI");

    TDatoteke defs;
    set_table_definitions(&defs);
    EXPECT_EQ(oracle_schema(1), "");  // Firebird
    EXPECT_EQ(qualified_table_name("ARTIKLI", 5), "ARTIKLI");

    // The definitions are registered by pointer, so changing the driver here takes effect without
    // registering them again.
    defs.driver = u'O';
    current_company().izbrano_podjetje = 7;
    // Company 1 has the schema without a number, and other companies add theirs, as in "MERKO12".
    // Zero stands for the selected company, here 7.
    EXPECT_EQ(oracle_schema(1), "MERKO");
    EXPECT_EQ(oracle_schema(12), "MERKO12");
    EXPECT_EQ(oracle_schema(0), "MERKO7");

    // The user name is compared with the schema "MERKO7" without regard to case. The owner needs
    // no prefix, so one that is already there is removed, together with the trailing blank.
    current_company().user = "merko7";
    EXPECT_TRUE(connected_as_schema_owner());
    EXPECT_EQ(qualified_table_name("MERKO7.ARTIKLI "), "ARTIKLI");
    current_company().user = "ANA";
    EXPECT_FALSE(connected_as_schema_owner());
    // Without a company number the selected one applies, so a user who is not the owner gets
    // "MERKO7." in front. A name that already carries a schema keeps it, even that of another
    // company.
    EXPECT_EQ(qualified_table_name("ARTIKLI"), "MERKO7.ARTIKLI");
    EXPECT_EQ(qualified_table_name("ARTIKLI", 1), "MERKO.ARTIKLI");
    EXPECT_EQ(qualified_table_name("MERKO3.ARTIKLI"), "MERKO3.ARTIKLI");

    EXPECT_EQ(strip_schema("  ARTIKLI "), "ARTIKLI");
    // Only the part up to the first dot is taken off, so what follows may still contain a dot.
    EXPECT_EQ(strip_schema("A.B.C"), "B.C");
    EXPECT_EQ(strip_schema(""), "");
}

}  // namespace
}  // namespace zeter
