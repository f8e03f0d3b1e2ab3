// The loopback server fixture, checked with the raw Firebird client API over TCP.
#include "testsupport/firebird_server.h"

#include "core/system/atomic_file.h"
#include "testsupport/child_process.h"

#include <QFile>

#include <ibase.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using zeter::test::LoopbackFirebirdServer;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// ---- the raw client API ---------------------------------------------------------------

struct FbError {
    std::vector<ISC_STATUS> codes;  // the gds codes, in order
    std::string text;               // fb_interpret's lines
};

// One status vector of the client API. The overloaded & yields the array itself, so &st can be
// passed wherever a call expects an ISC_STATUS pointer to fill.
struct Status {
    ISC_STATUS_ARRAY v{};
    ISC_STATUS* operator&() { return v; }
    // An error starts with the gds marker (1) and a non-zero code. A successful call leaves zero
    // in the second place, also when warnings follow it.
    bool failed() const { return v[0] == 1 && v[1] != 0; }

    // Reads the vector twice: first the raw codes, then the text. A vector of gds A, string s, gds
    // B, end gives codes {A, B}; the string argument is stepped over.
    FbError error() const {
        FbError e;
        for (const ISC_STATUS* p = v; *p != isc_arg_end;) {
            const ISC_STATUS type = *p++;
            if (type == isc_arg_cstring) {
                // A counted string takes three slots (type, length, pointer), so two are skipped
                // after the type instead of one. Stepping by one would read the pointer as a type.
                p += 2;
                continue;
            }
            if (type == isc_arg_gds)
                e.codes.push_back(*p);
            ++p;
        }
        // fb_interpret advances this pointer past what it has turned into text and returns 0 at
        // the end. It gets a copy, so v stays as it was.
        const ISC_STATUS* pv = v;
        char line[1024];
        while (fb_interpret(line, sizeof line, &pv) > 0) {
            if (!e.text.empty())
                e.text += "\n";
            e.text += line;
        }
        return e;
    }
};

// Builds a database parameter buffer: a version byte, then one cluster of tag, length byte and
// value for each parameter. The setters return the object so that calls can be chained.
class Dpb {
public:
    Dpb() { bytes_.push_back(isc_dpb_version1); }
    // The length is a single byte, so value may have at most 255 bytes.
    Dpb& text(char tag, const std::string& value) {
        bytes_.push_back(tag);
        bytes_.push_back(static_cast<char>(value.size()));
        bytes_ += value;
        return *this;
    }
    // Writes the number as four bytes, lowest first: 8192 (0x2000) becomes 00 20 00 00.
    Dpb& number(char tag, int value) {
        bytes_.push_back(tag);
        bytes_.push_back(4);
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        return *this;
    }
    const char* data() const { return bytes_.data(); }
    short size() const { return static_cast<short>(bytes_.size()); }

private:
    std::string bytes_;
};

// The connection character set is UTF8 whatever the database uses, so the literals of this source
// can be sent and compared as they stand. With empty auth_plugins the tag is left out and the
// client's own default list applies.
Dpb login(const std::string& password, const std::string& auth_plugins = {}) {
    Dpb dpb;
    dpb.text(isc_dpb_user_name, "SYSDBA").text(isc_dpb_password, password).text(isc_dpb_lc_ctype, "UTF8");
    if (!auth_plugins.empty())
        dpb.text(isc_dpb_auth_plugin_list, auth_plugins);
    return dpb;
}

// An attachment that is detached at the end, even when the server is gone.
class Attachment {
public:
    Attachment() = default;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    ~Attachment() { detach(); }

    // Returns nothing on success and the error otherwise. The handle must be zero on entry, which
    // holds for a new object, after detach and after a failed attempt, so one object can be used
    // for several attempts in turn.
    std::optional<FbError> attach(const std::string& address, const Dpb& dpb) {
        Status st;
        isc_attach_database(&st, 0, address.c_str(), &db_, dpb.size(), dpb.data());
        return result(st);
    }
    std::optional<FbError> create(const std::string& address, const Dpb& dpb) {
        Status st;
        isc_create_database(&st, 0, address.c_str(), &db_, dpb.size(), dpb.data(), 0);
        return result(st);
    }
    void detach() {
        if (db_) {
            Status st;
            isc_detach_database(&st, &db_);
            db_ = 0;  // a broken attachment's handle is gone as well
        }
    }

    // Runs one statement in its own transaction and commits.
    std::optional<FbError> execute(const std::string& sql) {
        // The API calls return the error code of the vector, so a non-zero result means failure.
        // The statement is passed with length 0 (zero-terminated) and dialect 3.
        Status st;
        isc_tr_handle tr = 0;
        if (isc_start_transaction(&st, &tr, 1, &db_, 0, nullptr))
            return st.error();
        if (isc_dsql_execute_immediate(&st, &db_, &tr, 0, sql.c_str(), 3, nullptr)) {
            const FbError e = st.error();
            // The rollback reports into a vector of its own and its result is ignored: after a
            // lost connection it may fail as well, and the caller wants the statement's error.
            Status ignore;
            isc_rollback_transaction(&ignore, &tr);
            return e;
        }
        if (isc_commit_transaction(&st, &tr))
            return st.error();
        return std::nullopt;
    }

    // The first column of the first row as text; "<null>" for NULL, "<no row>".
    std::string text(const std::string& sql) {
        // Errors are returned inside the string as "<error> ...", so a comparison in a test that
        // fails prints the server's message without further code.
        Status st;
        isc_tr_handle tr = 0;
        isc_stmt_handle stmt = 0;
        // XSQLDA is a variable-length structure; this is room for one column. version and sqln
        // must be filled in before the prepare, which describes the result column into it.
        std::vector<char> sqlda_bytes(XSQLDA_LENGTH(1));
        auto* out = reinterpret_cast<XSQLDA*>(sqlda_bytes.data());
        out->version = SQLDA_VERSION1;
        out->sqln = 1;
        // A varying value is a two-byte length followed by the text, here up to 4096 bytes.
        std::vector<char> buffer(4096 + 2);
        short null_flag = 0;
        std::string value;
        if (isc_start_transaction(&st, &tr, 1, &db_, 0, nullptr) ||
            isc_dsql_allocate_statement(&st, &db_, &stmt) ||
            isc_dsql_prepare(&st, &tr, &stmt, 0, sql.c_str(), 3, out)) {
            value = "<error> " + st.error().text;
        } else {
            XSQLVAR& var = out->sqlvar[0];
            // The low bit of sqltype marks a nullable column and is masked for the comparison. For
            // text the subtype carries the character set and is kept; for other types it means
            // something else and would be taken for a character set once the column is read as
            // text.
            if ((var.sqltype & ~1) != SQL_TEXT && (var.sqltype & ~1) != SQL_VARYING)
                var.sqlsubtype = 0;
            // Asks the engine to convert the value to VARCHAR, so a number such as 42 arrives as
            // "42". The added 1 marks the column nullable, which makes the engine report NULL
            // through sqlind as a negative value.
            var.sqltype = SQL_VARYING + 1;
            var.sqllen = 4096;
            var.sqldata = buffer.data();
            var.sqlind = &null_flag;
            // isc_dsql_fetch returns 0 for a row, 100 when there is none and an error code
            // otherwise, so 100 has to be tested before the general error case.
            if (isc_dsql_execute(&st, &tr, &stmt, 3, nullptr))
                value = "<error> " + st.error().text;
            else if (const ISC_STATUS r = isc_dsql_fetch(&st, &stmt, 3, out); r == 100)
                value = "<no row>";
            else if (r != 0)
                value = "<error> " + st.error().text;
            else if (null_flag < 0)
                value = "<null>";
            else {
                // The length is copied out because a char buffer promises no alignment for a
                // short.
                short length = 0;
                std::memcpy(&length, buffer.data(), sizeof length);
                value.assign(buffer.data() + 2, static_cast<std::size_t>(length));
            }
        }
        // Runs after success and failure alike. A handle whose creation failed is still zero and
        // is skipped; the statement is dropped before its transaction ends. The message is already
        // in value, so these results can be ignored.
        Status ignore;
        if (stmt)
            isc_dsql_free_statement(&ignore, &stmt, DSQL_drop);
        if (tr)
            isc_commit_transaction(&ignore, &tr);
        return value;
    }

    isc_db_handle& handle() { return db_; }

private:
    // Common end of attach and create. On failure the handle is zeroed, so the destructor has
    // nothing to detach and the object can be tried again.
    std::optional<FbError> result(const Status& st) {
        if (!st.failed())
            return std::nullopt;
        db_ = 0;
        return st.error();
    }

    isc_db_handle db_ = 0;
};

// Adds the creation settings to a login. The database stores WIN1250 while the connection speaks
// UTF8, so the engine converts text in both directions.
Dpb new_database(const std::string& password) {
    Dpb dpb = login(password);
    dpb.number(isc_dpb_page_size, 8192).text(isc_dpb_set_db_charset, "WIN1250").number(isc_dpb_sql_dialect, 3);
    return dpb;
}

// The service parameter buffer begins with two version bytes and goes on with tag, length byte and
// value like Dpb. svc must be zero on entry; on success the caller owns the handle and detaches
// it, on failure it is zero again.
std::optional<FbError> attach_service(const std::string& address, const std::string& password,
                                      isc_svc_handle& svc) {
    std::string spb{static_cast<char>(isc_spb_version), static_cast<char>(isc_spb_current_version)};
    for (auto [tag, value] : {std::pair<char, std::string>{isc_spb_user_name, "SYSDBA"},
                              std::pair<char, std::string>{isc_spb_password, password}}) {
        spb.push_back(tag);
        spb.push_back(static_cast<char>(value.size()));
        spb += value;
    }
    Status st;
    isc_service_attach(&st, 0, address.c_str(), &svc, static_cast<unsigned short>(spb.size()), spb.data());
    if (st.failed()) {
        svc = 0;
        return st.error();
    }
    return std::nullopt;
}

// ---- processes and ports --------------------------------------------------------------

bool process_exists(pid_t pid) {
    // Signal 0 checks without sending anything. EPERM means a process that exists under another
    // user, so ESRCH alone counts as gone. A child that ended but was not waited for still exists
    // here, so a false result for a server also shows that it was reaped.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

bool port_accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Another process's listener, played by a socket of the test.
class PortSquatter {
public:
    explicit PortSquatter(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        // With SO_REUSEADDR the bind works although old connections of a stopped server linger on
        // the port in TIME_WAIT. On Linux it still does not allow a second listener beside a live
        // one.
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        // A constructor cannot use ASSERT, so the outcome is kept and the tests check listening()
        // before they rely on the port being taken.
        listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 4) == 0;
    }
    ~PortSquatter() { ::close(fd_); }
    bool listening() const { return listening_; }

private:
    int fd_;
    bool listening_ = false;
};

// The test main sets the variable to the process's private folder; the system's temporary folder
// is the fallback.
fs::path test_folder() {
    const char* tmp = std::getenv("ZETER_TEST_TMP");
    return tmp ? fs::path(tmp) : fs::temp_directory_path();
}

// 14 characters, 8 of them outside ASCII: 22 bytes in UTF-8 and 14 in WIN1250.
const char* const kSlovenian = "Čačke Šž Ž čšž";

}  // namespace

// ---- tests ---------------------------------------------------------------------------------

TEST(LoopbackFirebirdServer, CreatesAWin1250DatabaseOverTcpAndAttachesWithThePassword) {
    LoopbackFirebirdServer server;
    ASSERT_NO_THROW(server.start());
    const std::string file = (server.data_folder() / "win.fdb").string();
    EXPECT_EQ(server.address(file), "127.0.0.1/" + std::to_string(server.port()) + ":" + file);

    {
        // The scope detaches the creator, so the attach below has to log in anew to a database
        // that already exists on disk.
        Attachment created;
        const auto error = created.create(server.address(file), new_database(server.sysdba_password()));
        ASSERT_FALSE(error) << error->text;
    }
    EXPECT_TRUE(fs::exists(file));

    Attachment db;
    const auto error = db.attach(server.address(file), login(server.sysdba_password()));
    ASSERT_FALSE(error) << error->text;
    // The name is a fixed-length CHAR column padded with blanks, hence the TRIM.
    EXPECT_EQ(db.text("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"), "WIN1250");
    EXPECT_EQ(db.text("SELECT MON$PAGE_SIZE FROM MON$DATABASE"), "8192");
    // An attachment through the embedded engine would not report TCPv4, so this shows that the
    // client really went over the network.
    EXPECT_EQ(db.text("SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
              "TCPv4");
    EXPECT_EQ(db.text("SELECT MON$AUTH_METHOD FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
              "Srp");
    EXPECT_EQ(db.text("SELECT RDB$GET_CONTEXT('SYSTEM', 'WIRE_ENCRYPTED') FROM RDB$DATABASE"), "TRUE");

    ASSERT_FALSE(db.execute("CREATE TABLE T (S VARCHAR(40))"));
    ASSERT_FALSE(db.execute(std::string("INSERT INTO T VALUES ('") + kSlovenian + "')"));
    EXPECT_EQ(db.text("SELECT S FROM T"), kSlovenian);
    // Measures the stored text in bytes. The ASCII twin has the same 14 characters, which is the
    // expected size at one byte each; text kept as UTF-8 would give 22.
    EXPECT_EQ(db.text("SELECT OCTET_LENGTH(CAST(S AS VARCHAR(40) CHARACTER SET WIN1250)) FROM T"),
              std::to_string(std::string_view("Cacke Sz Z csz").size()));
}

TEST(LoopbackFirebirdServer, RefusesDatabasesOutsideItsDataFolder) {
    LoopbackFirebirdServer server;
    ASSERT_NO_THROW(server.start());
    // The path lies in the server's root folder but beside its data folder, so the restriction is
    // shown to hold for the data folder itself.
    const fs::path outside = server.root_folder() / "outside.fdb";
    Attachment db;
    const auto error = db.create(server.address(outside.string()), new_database(server.sysdba_password()));
    ASSERT_TRUE(error);
    std::cout << "[outside the data folder] " << ::testing::PrintToString(error->codes) << " " << error->text << "\n";
    // The whole list is compared, so a further code from another cause would fail the test as
    // well.
    EXPECT_EQ(error->codes, std::vector<ISC_STATUS>{isc_conf_access_denied}) << error->text;
    EXPECT_THAT(error->text, HasSubstr("not allowed by server configuration"));
    EXPECT_FALSE(fs::exists(outside));
}

struct LoginCase {
    const char* name;
    bool legacy_server;
    const char* auth_plugins;  // the client's list; empty: the client's default
    const char* password;      // nullptr: the server's own
    ISC_STATUS refusal;        // the first gds code; 0: accepted
};

// GoogleTest finds this by its name and uses it to show the parameter; without it a plain struct
// is printed as bytes.
void PrintTo(const LoginCase& c, std::ostream* out) { *out << c.name; }

class LoopbackFirebirdLogin : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoopbackFirebirdLogin, AcceptsOnlyTheSysdbaPassword) {
    const LoginCase& c = GetParam();
    LoopbackFirebirdServer::Options options;
    options.legacy_auth = c.legacy_server;
    LoopbackFirebirdServer server(options);
    ASSERT_NO_THROW(server.start());
    const std::string password = c.password ? c.password : server.sysdba_password();

    const fs::path file = server.data_folder() / "login.fdb";
    // An empty plugin list leaves the choice to the client; a named one restricts the client to
    // that plugin, so the server's side of the choice is what gets tested.
    Dpb dpb = login(password, c.auth_plugins);
    dpb.text(isc_dpb_set_db_charset, "WIN1250");
    Attachment db;
    const auto error = db.create(server.address(file.string()), dpb);
    if (c.refusal == 0) {
        ASSERT_FALSE(error) << error->text;
        // In an accepted case the client's list names a single plugin, so the method the server
        // reports must be that same name. With an empty list the expectation would be Srp.
        EXPECT_EQ(db.text("SELECT MON$AUTH_METHOD FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
                  *c.auth_plugins ? c.auth_plugins : "Srp");
        return;
    }
    ASSERT_TRUE(error);
    ASSERT_FALSE(error->codes.empty());
    EXPECT_EQ(error->codes.front(), c.refusal) << error->text;
    std::cout << "[" << c.name << "] " << error->codes.front() << " " << error->text << "\n";
    EXPECT_FALSE(fs::exists(file));
    // A refusal with the server's own password comes from the plugin. attach_service names no
    // plugin, so the same refusal could not be expected of it, and that case ends here.
    if (!c.password)
        return;

    // A wrong password must be refused by the service manager too, not just for databases.
    isc_svc_handle svc = 0;
    const auto service_error = attach_service(server.service_address(), password, svc);
    ASSERT_TRUE(service_error);
    ASSERT_FALSE(service_error->codes.empty());
    EXPECT_EQ(service_error->codes.front(), isc_login) << service_error->text;
}

// The last argument builds the test names from the name field, so the names must be unique and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoopbackFirebirdLogin,
    ::testing::Values(LoginCase{"wrong_password", false, "", "wrong-password", isc_login},
                      LoginCase{"srp", false, "Srp", nullptr, 0},
                      // Legacy logins only where asked for, and never with the script's default
                      LoginCase{"legacy_on_srp_server", false, "Legacy_Auth", nullptr, isc_login_error},
                      LoginCase{"legacy", true, "Legacy_Auth", nullptr, 0},
                      LoginCase{"legacy_default_password", true, "Legacy_Auth", "masterke", isc_login},
                      LoginCase{"legacy_wrong_password", true, "", "wrong-password", isc_login}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoopbackFirebirdServer, KillBreaksAttachmentsAndRestartBringsTheDatabaseBack) {
    LoopbackFirebirdServer server;
    ASSERT_NO_THROW(server.start());
    const int port = server.port();
    const pid_t first_pid = server.pid();
    // Computed once and used again after the restart, which works because the port and the data
    // folder stay the same.
    const std::string address = server.address((server.data_folder() / "k.fdb").string());
    {
        // The table and the row are committed and the creator is detached before the kill, so what
        // the restarted server must bring back is known: one row, 42.
        Attachment created;
        ASSERT_FALSE(created.create(address, new_database(server.sysdba_password())));
        ASSERT_FALSE(created.execute("CREATE TABLE T (N INTEGER)"));
        ASSERT_FALSE(created.execute("INSERT INTO T VALUES (42)"));
    }

    Attachment db;
    ASSERT_FALSE(db.attach(address, login(server.sysdba_password())));
    // Proves that the attachment works before the kill, so the errors that follow can be put down
    // to the kill.
    ASSERT_EQ(db.text("SELECT N FROM T"), "42");
    server.kill();
    EXPECT_EQ(server.pid(), 0);
    EXPECT_FALSE(server.running());
    // Fails also for an ended process that was never waited for, so kill() has to reap the server
    // before it returns.
    EXPECT_FALSE(process_exists(first_pid));

    // The first call after the kill still writes its request, then reads nothing back;
    // the next ones cannot even write.
    const auto broken = db.execute("INSERT INTO T VALUES (1)");
    ASSERT_TRUE(broken);
    std::cout << "[statement after kill] " << ::testing::PrintToString(broken->codes) << "\n" << broken->text << "\n";
    EXPECT_EQ(broken->codes, std::vector<ISC_STATUS>{isc_net_read_err}) << broken->text;
    EXPECT_EQ(broken->text, "Error reading data from the connection.");
    const auto again = db.execute("INSERT INTO T VALUES (2)");
    ASSERT_TRUE(again);
    std::cout << "[next statement after kill] " << ::testing::PrintToString(again->codes) << "\n" << again->text << "\n";
    EXPECT_EQ(again->codes, std::vector<ISC_STATUS>{isc_net_write_err}) << again->text;
    EXPECT_EQ(again->text, "Error writing data to the connection.");
    // The server cannot answer the detach any more; its failure is ignored and the handle is
    // zeroed.
    db.detach();

    Attachment while_down;
    const auto refused = while_down.attach(address, login(server.sysdba_password()));
    ASSERT_TRUE(refused);
    std::cout << "[attach while down] " << ::testing::PrintToString(refused->codes) << "\n" << refused->text << "\n";
    // With nothing listening the attempt ends before any login. The general network error comes
    // first and the failed connection second, and fb_interpret gives one line of text for each.
    EXPECT_EQ(refused->codes, (std::vector<ISC_STATUS>{isc_network_error, isc_net_connect_err})) << refused->text;
    EXPECT_EQ(refused->text, "Unable to complete network request to host \"127.0.0.1\".\nFailed to establish a connection.");

    ASSERT_NO_THROW(server.restart());
    EXPECT_EQ(server.port(), port);
    EXPECT_NE(server.pid(), 0);
    // The port is the same but the process must be new, otherwise the server was never really
    // down.
    EXPECT_NE(server.pid(), first_pid);
    Attachment back;
    const auto error = back.attach(address, login(server.sysdba_password()));
    ASSERT_FALSE(error) << error->text;
    // LIST joins the values of all rows, so the exact "42" also shows that neither insert sent
    // after the kill reached the table.
    EXPECT_EQ(back.text("SELECT LIST(N) FROM T"), "42");
    // The database must accept writes again, not just be readable.
    EXPECT_FALSE(back.execute("INSERT INTO T VALUES (43)"));
}

TEST(LoopbackFirebirdServer, KillDuringARunningStatementFailsItWithANetworkError) {
    LoopbackFirebirdServer server;
    ASSERT_NO_THROW(server.start());
    const std::string address = server.address((server.data_folder() / "busy.fdb").string());
    Attachment db;
    ASSERT_FALSE(db.create(address, new_database(server.sysdba_password())));

    // Written by the thread and read after the join, which orders the two accesses without a lock.
    std::optional<FbError> outcome;
    std::thread busy([&] {
        // Runs for minutes unless the server goes away.
        outcome = db.execute("EXECUTE BLOCK AS DECLARE I BIGINT = 0; BEGIN"
                             " WHILE (I < 100000000000) DO I = I + 1; END");
    });
    // A second attachment is needed, as the first one is occupied by the running statement.
    Attachment monitor;
    ASSERT_FALSE(monitor.attach(address, login(server.sysdba_password())));
    bool running = false;
    for (int i = 0; i < 6000 && !running; ++i) {  // a minute at most
        running = monitor.text("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$SQL_TEXT CONTAINING "
                               "'WHILE'") != "0";
        if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!running) {
        // The kill has to come before the join, since the statement would otherwise run on, and
        // the join before FAIL, which leaves the function: destroying a thread that is still
        // joinable ends the whole program.
        server.kill();
        busy.join();
        FAIL() << "the statement never ran";
    }
    // The kill is what ends the statement, so joining first would wait for the loop itself.
    server.kill();
    busy.join();
    ASSERT_TRUE(outcome);
    std::cout << "[statement running at the kill] " << ::testing::PrintToString(outcome->codes) << "\n"
              << outcome->text << "\n";
    // The request was sent long before the kill and the client is waiting for the answer, so the
    // failure shows as a read error, not a write error.
    EXPECT_EQ(outcome->codes, std::vector<ISC_STATUS>{isc_net_read_err}) << outcome->text;
}

TEST(LoopbackFirebirdServer, StopShutsDownOpenAttachments) {
    LoopbackFirebirdServer server;
    ASSERT_NO_THROW(server.start());
    const std::string address = server.address((server.data_folder() / "s.fdb").string());
    Attachment db;
    ASSERT_FALSE(db.create(address, new_database(server.sysdba_password())));
    ASSERT_FALSE(db.execute("CREATE TABLE T (N INTEGER)"));
    // Unlike after a kill, the attachment is still open while the server shuts down in order, and
    // the client has not been told to detach.
    server.stop();
    const auto error = db.execute("INSERT INTO T VALUES (1)");
    ASSERT_TRUE(error);
    std::cout << "[statement after stop] " << ::testing::PrintToString(error->codes) << "\n" << error->text << "\n";
    // Which error the client meets depends on how far the shutdown and the closing of the
    // connection have come, so any of the four is accepted.
    EXPECT_THAT(error->codes.front(), AnyOf(isc_net_read_err, isc_net_write_err, isc_att_shutdown, isc_network_error))
        << error->text;
}

TEST(LoopbackFirebirdServer, ServicesApiAnswersWithThePassword) {
    LoopbackFirebirdServer server;
    ASSERT_NO_THROW(server.start());
    EXPECT_EQ(server.service_address(), "127.0.0.1/" + std::to_string(server.port()) + ":service_mgr");
    isc_svc_handle svc = 0;
    const auto error = attach_service(server.service_address(), server.sysdba_password(), svc);
    ASSERT_FALSE(error) << error->text;

    Status st;
    // A query sends a list of item bytes; here the list is this one byte, hence the length 1 and
    // the address of a single char.
    const char version_item = isc_info_svc_server_version;
    char answer[512] = {};
    ASSERT_EQ(isc_service_query(&st, &svc, nullptr, 0, nullptr, 1, &version_item, sizeof answer, answer), 0)
        << st.error().text;
    ASSERT_EQ(answer[0], isc_info_svc_server_version);
    // The answer is the item byte, a two-byte length with the low byte first, then the text. Bytes
    // 05 00 after the item would mean five characters, starting at offset 3.
    const auto length = static_cast<std::size_t>(isc_vax_integer(answer + 1, 2));
    EXPECT_THAT(std::string(answer + 3, length), HasSubstr("Firebird 3.0"));

    // The user list comes from the server's own security database.
    const char display_users = isc_action_svc_display_user;
    // Starting the action returns no output; the list is fetched by the query that follows on the
    // same service handle.
    ASSERT_EQ(isc_service_start(&st, &svc, nullptr, 1, &display_users), 0) << st.error().text;
    const char users_item = isc_info_svc_get_users;
    std::vector<char> users(8192);
    ASSERT_EQ(isc_service_query(&st, &svc, nullptr, 0, nullptr, 1, &users_item,
                                static_cast<unsigned short>(users.size()), users.data()),
              0)
        << st.error().text;
    // The answer is binary and its length fields contain zero bytes, so the whole buffer is
    // searched; a C string would end at the first zero.
    EXPECT_NE(std::string(users.data(), users.size()).find("SYSDBA"), std::string::npos);
    isc_service_detach(&st, &svc);
}

TEST(LoopbackFirebirdServer, StopEndsTheServerAndTheDestructorStopsARunningOne) {
    pid_t pid = 0;
    fs::path root;
    {
        // The scope is left with the server running, so the checks after it test the destructor.
        LoopbackFirebirdServer server;
        root = server.root_folder();
        EXPECT_FALSE(server.running());
        EXPECT_EQ(server.pid(), 0);
        server.stop();  // nothing to stop
        server.kill();

        ASSERT_NO_THROW(server.start());
        // Kept because pid() returns 0 after the stop, while the checks need the number of the
        // process that ran.
        pid = server.pid();
        EXPECT_TRUE(server.running());
        EXPECT_TRUE(port_accepts(server.port()));
        server.stop();
        EXPECT_EQ(server.pid(), 0);
        EXPECT_FALSE(process_exists(pid));
        EXPECT_FALSE(port_accepts(server.port()));

        ASSERT_NO_THROW(server.start());  // a stopped server starts again
        pid = server.pid();
        EXPECT_TRUE(port_accepts(server.port()));
    }
    // The second start was not followed by a stop: the destructor alone had to end this process
    // and remove the root folder.
    EXPECT_FALSE(process_exists(pid));
    EXPECT_FALSE(fs::exists(root));

    // The opposite setting: the process must still end with the object, but its folder stays where
    // parent_folder says.
    LoopbackFirebirdServer::Options keep;
    keep.keep_folder = true;
    keep.parent_folder = test_folder() / "kept";
    {
        LoopbackFirebirdServer server(keep);
        root = server.root_folder();
        ASSERT_NO_THROW(server.start());
        pid = server.pid();
    }
    EXPECT_FALSE(process_exists(pid));
    EXPECT_TRUE(fs::exists(root / "security3.fdb"));
    EXPECT_EQ(root.parent_path(), keep.parent_folder);
    // With keep_folder nobody else removes it, so the test cleans up itself.
    fs::remove_all(root);
}

TEST(LoopbackFirebirdServer, AServerStartedFromAThreadOutlivesTheThread) {
    LoopbackFirebirdServer server;
    // The join returns once the starting thread has ended. On Linux a parent-death signal fires
    // when the thread that created the child ends, not the process, so a server tied to its
    // starter that way would be gone by the next line.
    std::thread([&] { server.start(); }).join();
    ASSERT_TRUE(server.running());
    const std::string address = server.address((server.data_folder() / "t.fdb").string());
    Attachment db;
    const auto error = db.create(address, new_database(server.sysdba_password()));
    ASSERT_FALSE(error) << error->text;
    db.detach();

    // The same condition for restart(): the thread that brings the server back has ended before
    // the attach below.
    server.kill();
    std::thread([&] { server.restart(); }).join();
    ASSERT_FALSE(db.attach(address, login(server.sysdba_password())));
    EXPECT_EQ(db.text("SELECT 1 FROM RDB$DATABASE"), "1");
    EXPECT_TRUE(server.running());
}

TEST(LoopbackFirebirdServer, TwoServersRunSideBySideEachWithItsOwnUsersAndDatabases) {
    LoopbackFirebirdServer a;
    LoopbackFirebirdServer::Options options;
    // The apostrophe tests the setting of the password: pasted into an SQL literal without being
    // doubled, it would end the literal early.
    options.sysdba_password = "it's other";
    LoopbackFirebirdServer b(options);
    ASSERT_NO_THROW(a.start());
    ASSERT_NO_THROW(b.start());
    EXPECT_NE(a.port(), b.port());
    EXPECT_NE(a.pid(), b.pid());
    EXPECT_NE(a.root_folder(), b.root_folder());
    EXPECT_EQ(b.sysdba_password(), "it's other");

    const std::string file_a = (a.data_folder() / "a.fdb").string();
    {
        Attachment created;
        const auto error = created.create(a.address(file_a), new_database(a.sysdba_password()));
        ASSERT_FALSE(error) << error->text;
    }
    // Used for two attempts in a row, which works because a failed attach leaves the handle at
    // zero.
    Attachment on_b;
    // The password of a means nothing to b. The login is refused before the path matters, so the
    // error is isc_login and not the one about the folder.
    const auto wrong = on_b.attach(b.address(file_a), login(a.sysdba_password()));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->codes.front(), isc_login) << wrong->text;
    // Now the login is right and the path is what gets refused, although the file exists and the
    // other server has it in its data folder.
    const auto foreign = on_b.attach(b.address(file_a), login(b.sysdba_password()));
    ASSERT_TRUE(foreign);  // a's data folder is outside b's
    EXPECT_THAT(foreign->text, HasSubstr("not allowed by server configuration"));

    const std::string file_b = (b.data_folder() / "b.fdb").string();
    Attachment created_b;
    const auto error = created_b.create(b.address(file_b), new_database(b.sysdba_password()));
    ASSERT_FALSE(error) << error->text;

    a.kill();  // b goes on
    EXPECT_EQ(created_b.text("SELECT 1 FROM RDB$DATABASE"), "1");
}

TEST(LoopbackFirebirdServer, StartReplacesAPortTakenBeforeTheFirstStartButNotLater) {
    LoopbackFirebirdServer server;
    // The port is known as soon as the server object exists, so another process can take it
    // between construction and the first start.
    const int chosen = server.port();
    {
        PortSquatter squatter(chosen);
        ASSERT_TRUE(squatter.listening());
        ASSERT_NO_THROW(server.start());
        EXPECT_NE(server.port(), chosen);
    }
    Attachment db;
    // Asked for after the start, since the port in it has just changed.
    const std::string address = server.address((server.data_folder() / "p.fdb").string());
    ASSERT_FALSE(db.create(address, new_database(server.sysdba_password())));
    db.detach();

    // From the first start on, clients may hold addresses with this port, so a later start has to
    // keep it or fail, never move.
    const int port = server.port();
    server.stop();
    {
        // Takes the port that the stopped server has just released.
        PortSquatter squatter(port);
        ASSERT_TRUE(squatter.listening());
        try {
            server.start();
            FAIL() << "started on a port that another process holds";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr("port " + std::to_string(port) + " is in use by another process"));
        }
        // The refused start must leave the object in the stopped state, ready for the next
        // attempt.
        EXPECT_EQ(server.pid(), 0);
    }
    // The squatter's destructor has closed the port, so the same object starts after the earlier
    // failure, on its old port, and the address made before is still valid.
    ASSERT_NO_THROW(server.start());
    EXPECT_EQ(server.port(), port);
    ASSERT_FALSE(db.attach(address, login(server.sysdba_password())));
}

struct FakeServerCase {
    const char* name;
    const char* script;     // the body of a shell script that stands in for the server
    const char* expected;   // in the error
    const char* also_expected;
};

void PrintTo(const FakeServerCase& c, std::ostream* out) { *out << c.name; }

class LoopbackFirebirdStartFailure : public ::testing::TestWithParam<FakeServerCase> {};

TEST_P(LoopbackFirebirdStartFailure, ReportsTheReasonWithTheServersOutputAndLeavesNoProcess) {
    const FakeServerCase& c = GetParam();
    const fs::path folder = test_folder() / (std::string("fake-") + c.name);
    fs::create_directories(folder);
    const fs::path program = folder / "server.sh";
    {
        // The scope closes the stream, so the script is completely written and no longer open for
        // writing when it is run.
        std::ofstream out(program);
        // The script first writes its own process number ($$) to a file, so the test can look for
        // the process after the fixture has given it up.
        out << "#!/bin/sh\necho $$ > '" << (folder / "pid").string() << "'\n" << c.script << "\n";
    }
    fs::permissions(program, fs::perms::owner_all);

    LoopbackFirebirdServer::Options options;
    options.server_program = program;
    // Short, as one case waits it out in full; the number appears again in that case's expected
    // message, so the two must change together.
    options.start_timeout = std::chrono::milliseconds(500);
    LoopbackFirebirdServer server(options);
    try {
        server.start();
        FAIL() << "a server that never listens was reported as started";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(c.expected));
        EXPECT_THAT(e.what(), HasSubstr(c.also_expected));
        EXPECT_THAT(e.what(), HasSubstr(std::to_string(server.port())));
    }
    EXPECT_EQ(server.pid(), 0);
    EXPECT_FALSE(server.running());
    pid_t child = 0;
    std::ifstream(folder / "pid") >> child;
    // A missing or empty file leaves 0, and kill(0, 0) would ask about the test's own process
    // group, which exists.
    ASSERT_GT(child, 0);
    EXPECT_FALSE(process_exists(child));
}

// In the second case exec replaces the shell by sleep under the same process number, so the number
// in the pid file is that of the process which must be gone after the timeout.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoopbackFirebirdStartFailure,
    ::testing::Values(FakeServerCase{"ends_at_once", "echo 'cannot open the lock folder' >&2\nexit 3",
                                     "ended (exit code 3) before it listened", "cannot open the lock folder"},
                      FakeServerCase{"never_listens", "echo 'waiting forever'\nexec sleep 600",
                                     "did not listen within 500 ms", "waiting forever"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A services backup of database into backup_file by the server at address; the server's
// error text, empty on success.
std::string services_backup(const std::string& address, const std::string& password, const std::string& database,
                            const std::string& backup_file) {
    std::string spb{static_cast<char>(isc_spb_version), static_cast<char>(isc_spb_current_version)};
    for (const auto& [tag, value] : {std::pair<int, std::string>{isc_spb_user_name, "SYSDBA"},
                                     std::pair<int, std::string>{isc_spb_password, password}}) {
        spb.push_back(static_cast<char>(tag));
        spb.push_back(static_cast<char>(value.size()));
        spb += value;
    }
    Status st;
    isc_svc_handle svc = 0;
    // A failed attach leaves no handle, so there is nothing to detach on this way out.
    if (isc_service_attach(&st, 0, address.c_str(), &svc, static_cast<unsigned short>(spb.size()), spb.data()))
        return st.error().text;
    std::string request{static_cast<char>(isc_action_svc_backup)};
    for (const auto& [tag, value] : {std::pair<int, std::string>{isc_spb_dbname, database},
                                     std::pair<int, std::string>{isc_spb_bkp_file, backup_file}}) {
        // In a service request a string has a two-byte length, low byte first, unlike the single
        // byte in the attach buffer above: 300 bytes are written as 2c 01.
        request.push_back(static_cast<char>(tag));
        request.push_back(static_cast<char>(value.size() & 0xff));
        request.push_back(static_cast<char>(value.size() >> 8));
        request += value;
    }
    // A tag without a value. It makes the service send its progress lines, which the loop below
    // reads.
    request.push_back(static_cast<char>(isc_spb_verbose));
    std::string error;
    if (isc_service_start(&st, &svc, nullptr, static_cast<unsigned short>(request.size()), request.data())) {
        error = st.error().text;
    } else {
        // The verbose lines until the end of the output.
        const char item = isc_info_svc_line;
        // Each query fetches one line, and an empty one marks the end of the output. Reading to
        // the end is what makes the function return after the backup has finished and not just
        // after it was started.
        for (;;) {
            char answer[4096] = {};
            if (isc_service_query(&st, &svc, nullptr, 0, nullptr, 1, &item, sizeof answer, answer)) {
                error = st.error().text;
                break;
            }
            if (answer[0] != isc_info_svc_line || isc_vax_integer(answer + 1, 2) == 0) break;
        }
    }
    // Its own vector and an ignored result; the error to return has already been copied.
    Status ignore;
    isc_service_detach(&ignore, &svc);
    return error;
}

// Carries the job to the child process and also marks it as one: without this variable
// ChildSidePublishes skips itself in an ordinary run.
const char* const kPublishChild = "ZETER_PUBLISH_CHILD";

}  // namespace

// Debian's server runs as the user "firebird": the backup it writes belongs to that user,
// and a program running as an ordinary user publishes it all the same (it may read and
// rename it, not write it or change its mode).
TEST(LoopbackFirebirdServerAsAnotherUser, AnOrdinaryUserPublishesTheBackupTheServerWrote) {
    zeter::test::LoopbackFirebirdServerOptions options;
    options.run_as_user = "firebird";
    // A pointer, because the object is constructed inside the try block and used after it.
    std::unique_ptr<LoopbackFirebirdServer> server;
    try {
        server = std::make_unique<LoopbackFirebirdServer>(options);
    } catch (const zeter::test::OtherUserUnavailable& e) {
        // A machine on which the other user cannot be used skips the test instead of failing it.
        GTEST_SKIP() << e.what();
    }
    ASSERT_NO_THROW(server->start()) << server->log_text();
    struct stat proc {};
    // The owner of a process's folder in /proc is the user it runs as, so this checks the running
    // server and not just the option.
    ASSERT_EQ(::stat(("/proc/" + std::to_string(server->pid())).c_str(), &proc), 0);
    EXPECT_EQ(proc.st_uid, server->server_uid());
    // If both were the same user, the ownership checks below would prove nothing.
    EXPECT_NE(server->server_uid(), ::geteuid());

    const std::string database = (server->data_folder() / "podatki.fdb").string();
    {
        Attachment a;
        const auto created = a.create(server->address(database), login(server->sysdba_password()));
        ASSERT_FALSE(created) << created->text;
        ASSERT_FALSE(a.execute("create table T (ID integer)"));
    }
    struct stat db {};
    ASSERT_EQ(::stat(database.c_str(), &db), 0);
    EXPECT_EQ(db.st_uid, server->server_uid());

    // The program's side, as nobody: a test child of this program under setpriv.
    const fs::path home = server->data_folder() / "home";
    fs::create_directories(home);
    // The child runs as user 65534, who owns nothing here, and must be able to create files in
    // this folder.
    fs::permissions(home, fs::perms::all);
    const fs::path backup = server->data_folder() / "kopija.mrk";
    zeter::test::ChildLaunch child;
    child.program = "/usr/bin/setpriv";
    // The link is resolved here, in the parent. Passed on unresolved, /proc/self/exe would mean
    // setpriv itself by the time it is opened.
    child.args = {"--reuid=65534", "--regid=65534", "--clear-groups", fs::read_symlink("/proc/self/exe").string(),
                  "--gtest_filter=LoopbackFirebirdServerAsAnotherUser.ChildSidePublishes"};
    // Four lines in the order the child reads them: service address, password, database, backup
    // file. None of them may contain a line break. The folder variables are replaced because the
    // inherited ones point to folders of the test's own user.
    child.env_set = {{kPublishChild, server->service_address() + "\n" + server->sysdba_password() + "\n" + database +
                                         "\n" + backup.string()},
                     {"HOME", home.string()},
                     {"TMPDIR", home.string()},
                     {"ZETER_TEST_TMP", home.string()},
                     {"XDG_RUNTIME_DIR", home.string()}};
    child.output_file = home / "child.txt";
    const std::optional<int> status =
        zeter::test::wait_child(zeter::test::spawn_child(child), std::chrono::seconds(120));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(zeter::test::describe_wait_status(*status), "exit code 0")
        << zeter::test::read_file_tail(child.output_file, 20000);
    // A skipped test also ends with exit code 0, so the count of passed tests is checked as well;
    // it would be 0 if the child had not recognised its job.
    EXPECT_NE(zeter::test::read_file_tail(child.output_file, 20000).find("[  PASSED  ] 1 test"), std::string::npos)
        << zeter::test::read_file_tail(child.output_file, 20000);

    // The published file is the server's backup: gbak restores it.
    struct stat published {};
    ASSERT_EQ(::stat(backup.c_str(), &published), 0);
    // The owner is still the server's user, so the published file is the one the server wrote,
    // renamed into place, and not a copy made by the child.
    EXPECT_EQ(published.st_uid, server->server_uid());
    zeter::test::ChildLaunch gbak;
    gbak.program = "/usr/bin/gbak";
    // The paths name no host, so the restore does not go through the loopback server and checks
    // the backup independently of it.
    gbak.args = {"-c", backup.string(), (home / "restored.fdb").string(), "-user", "SYSDBA"};
    gbak.output_file = home / "gbak.txt";
    const std::optional<int> restored = zeter::test::wait_child(zeter::test::spawn_child(gbak), std::chrono::seconds(120));
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(zeter::test::describe_wait_status(*restored), "exit code 0")
        << zeter::test::read_file_tail(gbak.output_file, 4000);
}

// The child of the test above: our temporary's name given to the server, which writes it
// as its own user; then the atomic publication.
TEST(LoopbackFirebirdServerAsAnotherUser, ChildSidePublishes) {
    const char* job = std::getenv(kPublishChild);
    if (!job) GTEST_SKIP() << "runs only as the child of AnOrdinaryUserPublishesTheBackupTheServerWrote";
    std::vector<std::string> parts;
    std::stringstream lines(job);
    for (std::string line; std::getline(lines, line);) parts.push_back(line);
    // Service address, password, database and target file, as the parent joined them.
    ASSERT_EQ(parts.size(), 4u);
    zeter::AtomicFile published(QString::fromStdString(parts[3]));
    // A mode is asked for although the file that will stand at temp_path belongs to another user;
    // commit must succeed all the same.
    published.force_mode(0600);
    ASSERT_TRUE(published.is_open()) << std::strerror(published.error_code());
    published.close_temp();
    const std::string temp = QFile::encodeName(published.temp_path()).toStdString();
    // The file made so far belongs to this process's user. It is removed and just its name kept,
    // so that the server can create a file of its own there.
    ASSERT_EQ(::unlink(temp.c_str()), 0);
    const std::string error = services_backup(parts[0], parts[1], parts[2], temp);
    ASSERT_EQ(error, "");
    struct stat written {};
    ASSERT_EQ(::stat(temp.c_str(), &written), 0);
    // Makes sure that the situation under test exists: a non-empty file at our temporary name that
    // someone else owns.
    EXPECT_NE(written.st_uid, ::geteuid());
    EXPECT_GT(written.st_size, 0);
    EXPECT_TRUE(published.commit()) << std::strerror(published.error_code());
}
