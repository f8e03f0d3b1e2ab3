/*
 * Checks the conversions between the ways a data folder on a server can be written, and the choice
 * of the folder on this computer. Most cases are plain text in and text out. The server name and
 * the target folder also depend on the machine: one compares the map with this computer's name,
 * the other looks at the disk and may create a folder there.
 */
#include "core/paths/local_disk.h"
#include "core/paths/server_names.h"
#include "core/state/company_state.h"
#include "testsupport/qt_print.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// A name counts when "MERKO" in capitals is followed by three or four digits that are not all
// zero. So "MERKO0001" passes, while "MERKO01" is too short, "MERKO00000" too long and "MERKO000"
// has no company number.
TEST(ServerNames, CompanyFolderNames) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"MERKO001", true},   {"MERKO0001", true},   {"MERKO123", true},    {"MERKO01", false},
        {"MERKO00000", false}, {"MERKO000", false},  {"MERKO0000", false},  {"merko001", false},
        {"MERKO-01", false},  {"MERKO 01", false},   {"MERKOABC", false},   {"XMERKO01", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_company_folder_name(c.text), c.ok) << c.text;
}

// In the server form the backslash after the host becomes a colon: "\\SERVER\data\firme" turns
// into "SERVER:data\firme". A host alone gets no colon, and text that is not a network path comes
// back unchanged.
TEST(ServerNames, UncAndServerForms) {
    const struct {
        const char* in;
        const char* server_form;
    } to_server[] = {
        {"\\\\SERVER\\data\\firme", "SERVER:data\\firme"},
        {"\\\\SERVER", "SERVER"},
        {"SERVER:D:\\Data", "SERVER:D:\\Data"},
        {"/home/merko", "/home/merko"},
        {"", ""},
    };
    for (const auto& c : to_server) EXPECT_EQ(unc_to_server_path(c.in), QString(c.server_form)) << c.in;

    // A network path has no place for a port, so "/3055" is dropped on the way. Converting back
    // therefore cannot restore the original map.
    const struct {
        const char* in;
        const char* unc;
    } to_unc[] = {
        {"SERVER/3055:D\\Data", "\\\\SERVER\\D\\Data"},
        {"SERVER:D\\Data", "\\\\SERVER\\D\\Data"},
        {"\\\\SERVER\\D\\Data", "\\\\SERVER\\D\\Data"},  // already in network form
    };
    for (const auto& c : to_unc) EXPECT_EQ(server_path_to_unc(c.in), QString(c.unc)) << c.in;
}

// The replace switch matters only when the map already has a port: "SERVER/3050:" becomes
// "SERVER/3055:" with it and stays as it is without it. A map without a port gets one either way.
// An empty port, an empty map or a network path changes nothing, and outer blanks of both texts
// are removed.
TEST(ServerNames, PortInMap) {
    const struct {
        const char* map;
        const char* port;
        bool replace;
        const char* out;
    } cases[] = {
        {"SERVER:D:\\Data", "3055", false, "SERVER/3055:D:\\Data"},
        {"SERVER/3050:D:\\Data", "3055", true, "SERVER/3055:D:\\Data"},
        {"SERVER/3050:D:\\Data", "3055", false, "SERVER/3050:D:\\Data"},
        // Every port is recognised, not only those beginning with 305.
        {"SERVER/4050:D:\\Data", "3055", true, "SERVER/3055:D:\\Data"},
        {"SERVER/4050:D:\\Data", "3055", false, "SERVER/4050:D:\\Data"},
        {"SERVER/21:/data", "3050", true, "SERVER/3050:/data"},
        {"10.0.0.5/65000:/srv/merko", "3055", true, "10.0.0.5/3055:/srv/merko"},
        {"  SERVER:D:\\Data ", " 3055 ", false, "SERVER/3055:D:\\Data"},
        {"SERVER:D:\\Data", "", true, "SERVER:D:\\Data"},
        {"\\\\SERVER\\Data", "3055", true, "\\\\SERVER\\Data"},
        {"", "3055", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(set_port_in_map(c.map, c.port, c.replace), QString(c.out)) << c.map << " " << c.port;
}

TEST(ServerNames, DataServerName) {
    reset_company_state();
    const QString me = computer_name();
    ASSERT_FALSE(me.isEmpty());
    // The map is written in lower case on purpose: the host is still recognised as this computer,
    // and the result keeps the map's own spelling and port. When the map names another host, as in
    // the last case, this computer's name is returned instead.
    current_company().map = me.toLower() + "/3055:/data/";
    EXPECT_EQ(data_server_name(), me.toLower() + "/3055");
    current_company().map = "\\\\" + me + "\\data";
    EXPECT_EQ(data_server_name(), me);
    current_company().map = "OTHER-HOST-XYZ:/data/";
    EXPECT_EQ(data_server_name(), me);
    reset_company_state();
}

TEST(ServerNames, TargetDataFolder) {
    QTemporaryDir dir;
    // The folder is only named here and not created, so the checks below can tell which call made
    // it.
    const QString data = dir.path() + "/skrito";
    // Without DBPATH there is no hidden folder.
    EXPECT_EQ(target_data_folder("/opt/merko/", "ZAVIZ.FDB", "SRV:", true, {}, {}), QString());
    // MAP inside DBPATH: the rest is the folder on this computer; without the file, empty.
    EXPECT_EQ(target_data_folder("/opt/merko/", "ZAVIZ.FDB", "srv:", false, {}, "SRV:" + data), QString());
    // With the fourth argument false the call only looks and leaves the disk alone; with true it
    // creates the folder and returns it even though the file is not there yet. The prefixes "srv:"
    // and "SRV:" match without regard to case.
    EXPECT_FALSE(QDir(data).exists());
    EXPECT_EQ(target_data_folder("/opt/merko/", "ZAVIZ.FDB", "srv:", true, {}, "SRV:" + data), data + "/");
    EXPECT_TRUE(QDir(data).exists());
    // An empty file is enough: the call made without creating looks for the file's presence, not
    // its content.
    QFile f(data + "/ZAVIZ.FDB");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(target_data_folder("/opt/merko/", "ZAVIZ.FDB", "srv:", false, {}, "SRV:" + data), data + "/");
    // SHAREDBPATH wins over the converted DBPATH.
    EXPECT_EQ(target_data_folder("/opt/merko/", "ZAVIZ.FDB", "", false, data, "OTHER/3055:D:\\Data"), data + "/");
    // A network path is no folder here: never created relative to the working folder.
    EXPECT_EQ(target_data_folder("/opt/merko/", "ZAVIZ.FDB", "", true, {}, "OTHER/3055:D:\\Data"), QString());
    // On Linux a backslash is an ordinary character in a file name, so creating this path would
    // leave an oddly named folder in the working folder.
    EXPECT_FALSE(QDir("\\\\OTHER\\D\\Data").exists());
}

}  // namespace
}  // namespace zeter
