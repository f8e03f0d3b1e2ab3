#include "testsupport/firebird_server.h"

#include "testsupport/child_process.h"

#include <ibase.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace zeter::test {

namespace {

// Paths of Debian's firebird3.0-server, firebird3.0-utils and firebird3.0-common.
const fs::path kSecuritySql = "/usr/share/firebird/3.0/security.sql";
const fs::path kIsql = "/usr/bin/isql-fb";
const fs::path kSystemLog = "/var/log/firebird/firebird3.0.log";  // compiled into the server
// The limit for each log quoted in an error message, counted separately for the server's own
// output and the system log.
constexpr std::size_t kLogTail = 16 * 1024;

// Thrown while a server starts when another process listens on its port; start catches it and
// picks a new port or reports the failure.
struct PortTaken {};

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error("loopback Firebird server: " + message);
}

// The package's library folder: /usr/lib/<triplet>/firebird/3.0.
fs::path package_folder() {
    // With an error code, an unreadable folder ends the loop without a filesystem exception, and
    // the message below is what the caller sees.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib", ec)) {
        const fs::path candidate = entry.path() / "firebird" / "3.0";
        if (fs::exists(candidate / "plugins" / "libEngine12.so", ec) &&
            fs::exists(candidate / "intl" / "libfbintl.so", ec) &&
            fs::exists(candidate / "firebird.msg", ec))
            return candidate;
    }
    fail("the Firebird 3 server files are missing (install firebird3.0-server)");
}

void check_installed(const fs::path& server_program) {
    for (const fs::path& p : {kSecuritySql, kIsql, server_program})
        if (!fs::exists(p))
            fail(p.string() + " is missing (install firebird3.0-server and firebird3.0-utils)");
}

// The server's folder lies right in the temporary folder, not below the test program's
// private one: the server's services hold a database's path twice in an item of at most
// 255 bytes, so every character of the path counts. A longer temporary folder leaves the
// tests' paths too little room: the folder (made by mkdtemp, the owner's alone) then lies
// in /tmp.
constexpr std::size_t kLongestParent = 40;
const fs::path kShortParent = "/tmp";

fs::path default_parent() {
    fs::path parent = fs::temp_directory_path();
    return parent.string().size() <= kLongestParent ? parent : kShortParent;
}

fs::path make_private_folder(const fs::path& parent, const std::string& prefix) {
    std::error_code ec;
    // An error here is not reported by itself: mkdtemp then fails too, and its errno goes into the
    // message.
    fs::create_directories(parent, ec);
    // mkdtemp replaces the six X in place, so the string holds the real folder name afterwards.
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        fail("cannot create a folder in " + parent.string() + ": " + std::strerror(errno));
    return pattern;
}

std::string random_password() {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::random_device device;
    // The upper bound is inclusive and the array ends in a NUL: 57 characters make a size of 58
    // and a last index of 56. The alphabet leaves out I, O, l, 0 and 1, which are easily confused.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string password;
    for (int i = 0; i < 20; ++i)
        password += alphabet[pick(device)];
    return password;
}

// One password for the whole process lets servers with default options share a cached security
// database instead of each running isql-fb.
const std::string& process_password() {
    static const std::string password = random_password();
    return password;
}

// Doubles each single quote, so that O'Neil becomes 'O''Neil'.
std::string sql_literal(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

void write_text(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check, because a write error may show only when the buffer is flushed.
    out.close();
    if (!out)
        fail("cannot write " + file.string());
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A configuration value that Firebird reads to the end of the line; DatabaseAccess
// separates its folders with ';'.
void check_config_path(const fs::path& path) {
    const std::string s = path.string();
    if (s.find_first_of(";\r\n#") != std::string::npos)
        fail("the folder " + s + " cannot appear in firebird.conf");
}

// The links and copies a Firebird root folder needs: plugins and messages of the
// package, and a real intl folder (through links the character sets are "not installed").
void populate_root(const fs::path& root) {
    const fs::path package = package_folder();
    // The root must be fresh: the links and copies below throw if their target already exists.
    fs::create_directories(root / "lock");
    fs::create_directories(root / "intl");
    fs::create_symlink(package / "plugins", root / "plugins");
    fs::create_symlink(package / "firebird.msg", root / "firebird.msg");
    for (const char* name : {"libfbintl.so", "fbintl.conf"})
        fs::copy_file(package / "intl" / name, root / "intl" / name);  // follows the conf's link
}

// Used for isql-fb and the server alike, so that both take their configuration, lock files and
// temporary files from the given root. The tmp folder is not made by populate_root; the callers
// make it.
std::vector<std::pair<std::string, std::string>> firebird_environment(const fs::path& root) {
    return {{"FIREBIRD", root.string()},
            {"FIREBIRD_LOCK", (root / "lock").string()},
            {"FIREBIRD_TMP", (root / "tmp").string()}};
}

// Removed from the children's environment, so that a login or folder set for the test program does
// not reach them.
const std::vector<std::string> kForeignFirebirdVariables{"ISC_USER", "ISC_PASSWORD", "FIREBIRD_MSG",
                                                         "FIREBIRD_TMP", "FIREBIRD_LOCK"};

// The server's user: looked up, or made (a system user without a home) when missing.
passwd server_user(const std::string& name) {
    // A type of its own lets a caller tell a machine that cannot switch users from a server that
    // is broken.
    if (::geteuid() != 0) throw OtherUserUnavailable("a server as user " + name + " needs root");
    if (const passwd* pw = ::getpwnam(name.c_str())) return *pw;
    ChildLaunch add;
    add.program = "/usr/sbin/useradd";
    add.args = {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name};
    const std::optional<int> status = wait_child(spawn_child(add), std::chrono::seconds(60));
    // The second lookup decides, not the exit status: if another process added the user in the
    // meantime, useradd fails but the user is there.
    const passwd* pw = ::getpwnam(name.c_str());
    if (!pw)
        throw OtherUserUnavailable("no user " + name + " and useradd failed (" +
                                   (status ? describe_wait_status(*status) : std::string("still running")) + ")");
    return *pw;
}

// Hands the root folder to the server's user; the data folder is open to everybody, so
// that a program running as a third user reaches the databases and backups there.
void hand_over(const fs::path& root, const fs::path& data, uid_t uid, gid_t gid) {
    if (::lchown(root.c_str(), uid, gid) != 0) fail("cannot hand " + root.string() + " over: " + std::strerror(errno));
    // lchown changes the plugins link itself, and the iterator does not descend into linked
    // folders, so the package's own files keep their owner.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (::lchown(entry.path().c_str(), uid, gid) != 0)
            fail("cannot hand " + entry.path().string() + " over: " + std::strerror(errno));
    // Mode 0711: others can pass through to the data folder but cannot list the root.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(data, fs::perms::all);
}

// Shared by the security database and the server's configuration, so that both name the same
// plugins for the same legacy setting.
std::string user_managers(bool legacy) {
    return legacy ? "Srp, Legacy_UserManager" : "Srp";
}

// Security databases are made once per process and password, embedded, by isql-fb in a
// root of their own (so that CREATE USER writes into that database, and the embedded
// engine of the test process never holds the file), then copied for every server.
class SecurityTemplates {
public:
    // The single instance is a static object, so the templates last until the process ends.
    ~SecurityTemplates() {
        if (!base_.empty()) {
            std::error_code ec;
            fs::remove_all(base_, ec);
        }
    }

    fs::path get(const std::string& password, bool legacy) {
        // Held while the database is made: a second thread asking for the same key waits and then
        // finds the finished file.
        std::lock_guard lock(mutex_);
        const auto key = std::make_pair(password, legacy);
        // A file that was deleted since is made again. The same password with and without legacy
        // logins gives two entries, because the second one holds an additional user.
        if (auto it = made_.find(key); it != made_.end() && fs::exists(it->second))
            return it->second;
        if (base_.empty() || !fs::exists(base_))
            base_ = make_private_folder(default_parent(), "fbsecurity-");
        // Each database gets its own folder, as populate_root needs an empty one.
        const fs::path file = make(make_private_folder(base_, "t-"), password, legacy);
        made_[key] = file;
        return file;
    }

private:
    static fs::path make(const fs::path& root, const std::string& password, bool legacy) {
        check_config_path(root);
        populate_root(root);
        const fs::path database = root / "security3.fdb";
        write_text(root / "firebird.conf",
                   "SecurityDatabase = " + database.string() + "\nUserManager = " + user_managers(legacy) + "\n");

        // The engine runs embedded here, so SYSDBA is named without a password. The package's
        // script then creates the tables before the user is added.
        std::string script = "CREATE DATABASE " + sql_literal(database.string()) + " USER 'SYSDBA';\n";
        script += read_text(kSecuritySql);
        script += "\nCREATE OR ALTER USER SYSDBA PASSWORD " + sql_literal(password) + " USING PLUGIN Srp;\n";
        if (legacy)
            script += "CREATE OR ALTER USER SYSDBA PASSWORD " + sql_literal(password) +
                      " USING PLUGIN Legacy_UserManager;\n";
        // The row appears only if the Srp user exists. The marker is joined in SQL, so a message
        // that merely quotes the statement does not contain SECURITY-READY.
        script += "COMMIT;\n"
                  "SELECT 'SECURITY-' || 'READY' FROM SEC$USERS"
                  " WHERE SEC$USER_NAME = 'SYSDBA' AND SEC$PLUGIN = 'Srp';\n";
        const fs::path script_file = root / "init.sql";  // holds the password: owner only
        {
            // Creates the file empty, so that its mode is narrowed before the password is written;
            // write_text truncates it and keeps the mode.
            std::ofstream touch(script_file);
        }
        fs::permissions(script_file, fs::perms::owner_read | fs::perms::owner_write);
        write_text(script_file, script);

        ChildLaunch isql;
        isql.program = kIsql.string();
        // -i with stdin from /dev/null: a script on stdin is silently ignored.
        isql.args = {"-q", "-b", "-i", script_file.string()};
        isql.env_unset = kForeignFirebirdVariables;
        isql.env_set = firebird_environment(root);
        isql.output_file = root / "isql.log";
        isql.working_folder = root;
        fs::create_directories(root / "tmp");
        const pid_t pid = spawn_child(isql);
        std::optional<int> status = wait_child(pid, std::chrono::seconds(60));
        // After the kill the child is only reaped and status stays empty, which the check below
        // reports as a timeout.
        if (!status) {
            ::kill(pid, SIGKILL);
            wait_child(pid, std::chrono::seconds(10));
        }
        // Removed before the check can throw, so that the password does not stay behind in a
        // failed root.
        fs::remove(script_file);
        const std::string output = read_file_tail(root / "isql.log", kLogTail);
        // A clean exit alone is not enough; the marker must be in the output as well.
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0 ||
            output.find("SECURITY-READY") == std::string::npos)
            fail("cannot create the security database with isql-fb (" +
                 (status ? describe_wait_status(*status) : std::string("timed out")) + "):\n" + output);
        return database;
    }

    // Guards both the base folder and the map.
    std::mutex mutex_;
    fs::path base_;
    std::map<std::pair<std::string, bool>, fs::path> made_;
};

SecurityTemplates& security_templates() {
    static SecurityTemplates templates;
    return templates;
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it was. The socket is
// closed before the server binds, so another process can still get in between; start handles that
// case.
int pick_free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail(std::string("socket: ") + std::strerror(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Saved because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        fail(std::string("no free port on 127.0.0.1: ") + std::strerror(err));
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Socket inodes that listen on the port (any local address), from /proc/net/tcp{,6}.
std::vector<unsigned long> listeners_on(int port) {
    std::vector<unsigned long> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
            unsigned long inode = 0;
            // The queue and timer columns are each one word with a colon inside, which makes the
            // inode the tenth field.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const auto colon = local.rfind(':');
            // State 0A is a listening socket.
            if (!fields || colon == std::string::npos || state != "0A")
                continue;
            if (std::stoi(local.substr(colon + 1), nullptr, 16) == port)
                inodes.push_back(inode);
        }
    }
    return inodes;
}

// Compares the links in /proc/<pid>/fd, which read like socket:[12345], with the inodes from
// listeners_on. If the folder cannot be opened, for instance because the process is gone, the
// answer is false.
bool process_owns_socket(pid_t pid, const std::vector<unsigned long>& inodes) {
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fds, ec)) {
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        for (unsigned long inode : inodes)
            if (target == "socket:[" + std::to_string(inode) + "]")
                return true;
    }
    return false;
}

bool accepts_connections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// A login to the services manager: the server has finished starting and the password
// works. Returns the error text, empty on success.
std::string service_login_error(const std::string& address, const std::string& password, int timeout_s) {
    // The parameter block starts with two version bytes; each text item follows as tag, length and
    // value.
    std::string spb{static_cast<char>(isc_spb_version), static_cast<char>(isc_spb_current_version)};
    for (const auto& [tag, value] : {std::pair<int, std::string>{isc_spb_user_name, "SYSDBA"},
                                     std::pair<int, std::string>{isc_spb_password, password}}) {
        spb.push_back(static_cast<char>(tag));
        // The length is a single byte, so a password may have at most 255 characters.
        spb.push_back(static_cast<char>(value.size()));
        spb += value;
    }
    spb.push_back(static_cast<char>(isc_spb_connect_timeout));
    // The timeout is four bytes, lowest first: 30 seconds become 1E 00 00 00.
    spb.push_back(4);
    for (int i = 0; i < 4; ++i)
        spb.push_back(static_cast<char>((timeout_s >> (8 * i)) & 0xff));
    ISC_STATUS_ARRAY status{};
    isc_svc_handle service = 0;
    if (isc_service_attach(status, 0, address.c_str(), &service, static_cast<unsigned short>(spb.size()),
                           spb.data()) == 0) {
        isc_service_detach(status, &service);
        return {};
    }
    std::string text;
    const ISC_STATUS* vector = status;
    char line[512];
    // Each call writes one message and moves the vector on; it returns 0 when none is left.
    while (fb_interpret(line, sizeof line, &vector) > 0)
        text += std::string(text.empty() ? "" : "; ") + line;
    // An empty text would mean success to the caller, so a failure without messages still gets a
    // text.
    return text.empty() ? "unknown error" : text;
}

// -1 stands for a file that cannot be read, which log_text takes as "no system log to quote".
long long size_of(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? -1 : static_cast<long long>(size);
}

}  // namespace

// Starts the current test program again through setpriv with a filter for one test, as uid 65534
// and with home as its own folder. The result is returned, not thrown: a timeout or a failed test
// gives passed = false, with the wait status added to the output. Missing root rights throw
// OtherUserUnavailable, and a home that cannot be handed over throws a runtime error.
OrdinaryUserRun run_test_as_ordinary_user(const std::string& test_name, const fs::path& home, gid_t group,
                                          const std::vector<std::pair<std::string, std::string>>& env,
                                          std::chrono::seconds timeout) {
    if (::geteuid() != 0) throw OtherUserUnavailable("running a test as another user needs root");
    constexpr uid_t kNobody = 65534;
    fs::create_directories(home);
    if (::chown(home.c_str(), kNobody, kNobody) != 0)
        fail("cannot hand " + home.string() + " over: " + std::strerror(errno));
    fs::permissions(home, fs::perms::owner_all);
    ChildLaunch child;
    child.program = "/usr/bin/setpriv";
    child.args = {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody)};
    // -1 means no additional group. In either case root's own supplementary groups are not passed
    // on.
    if (group != static_cast<gid_t>(-1))
        child.args.push_back("--groups=" + std::to_string(group));
    else
        child.args.push_back("--clear-groups");
    // The link is resolved here, in the parent; in the child it would name setpriv.
    child.args.insert(child.args.end(), {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + test_name});
    child.env_set = env;
    // Folders inherited from the root process may be closed to the new user, so all of these point
    // to home.
    for (const char* name : {"HOME", "TMPDIR", "ZETER_TEST_TMP", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"})
        child.env_set.emplace_back(name, home.string());
    child.env_unset = {"MERKO_REGISTRY", "FIREBIRD_LOCK"};
    // Lies beside home, not in it: /x/home writes to /x/home.out.
    const fs::path output = home.parent_path() / (home.filename().string() + ".out");
    child.output_file = output;
    const pid_t pid = spawn_child(child);
    std::optional<int> status = wait_child(pid, timeout);
    if (!status) {
        ::kill(pid, SIGKILL);
        status = wait_child(pid, std::chrono::seconds(30));
    }
    OrdinaryUserRun run;
    run.output = read_file_tail(output, 64 * 1024);
    // The exit status is not enough: a filter that matches nothing also ends with 0, but then
    // reports 0 tests as passed.
    run.passed = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 &&
                 run.output.find("[  PASSED  ] 1 test") != std::string::npos;
    if (!run.passed) run.output += "\n(" + (status ? describe_wait_status(*status) : std::string("still running")) + ")";
    return run;
}

LoopbackFirebirdServer::LoopbackFirebirdServer() : LoopbackFirebirdServer(Options{}) {}

// Prepares the folder completely but starts no process; start does that. The user is looked up
// first, so that an unavailable one is reported before a folder exists.
LoopbackFirebirdServer::LoopbackFirebirdServer(Options options) : options_(std::move(options)) {
    check_installed(options_.server_program);
    password_ = options_.sysdba_password.empty() ? process_password() : options_.sysdba_password;
    if (!options_.run_as_user.empty()) {
        const passwd pw = server_user(options_.run_as_user);
        other_user_ = true;
        server_uid_ = pw.pw_uid;
        server_gid_ = pw.pw_gid;
    } else {
        server_uid_ = ::geteuid();
        server_gid_ = ::getegid();
    }
    // Another user must reach the folder: not below a private test folder.
    const fs::path parent = !options_.parent_folder.empty() ? options_.parent_folder
                            : other_user_                   ? kShortParent
                                                            : default_parent();
    root_ = make_private_folder(parent, "fbserver-");
    data_ = root_ / "data";
    try {
        check_config_path(root_);
        populate_root(root_);
        fs::create_directories(data_);
        fs::create_directories(root_ / "tmp");
        // Every server gets its own copy, so a user changed on one does not appear on another.
        fs::copy_file(security_templates().get(password_, options_.legacy_auth), root_ / "security3.fdb");
        port_ = pick_free_port();
        write_configuration();
        // Comes last, so that the walk covers every file made above.
        if (other_user_) hand_over(root_, data_, server_uid_, server_gid_);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the folder is
        // removed here.
        std::error_code ec;
        fs::remove_all(root_, ec);
        throw;
    }
}

LoopbackFirebirdServer::~LoopbackFirebirdServer() {
    try {
        // An exception must not leave a destructor. The server is stopped first because it uses
        // the folder that is removed next.
        stop();
    } catch (...) {
    }
    if (!options_.keep_folder) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

// Writes the files as a whole each time, so start can call it again after changing port_. An
// existing file keeps its owner when it is truncated, and hand_over need not be repeated.
void LoopbackFirebirdServer::write_configuration() const {
    const std::string root = root_.string();
    std::string conf = "# Private loopback server of a test\n";
    conf += "RemoteServicePort = " + std::to_string(port_) + "\n";
    conf += "RemoteBindAddress = 127.0.0.1\n";  // -p would listen on every interface
    conf += "ServerMode = Super\n";
    conf += "SecurityDatabase = " + root + "/security3.fdb\n";
    conf += "DatabaseAccess = Restrict " + data_.string() + "\n";
    conf += "TempDirectories = " + root + "/tmp\n";
    conf += std::string("AuthServer = ") + (options_.legacy_auth ? "Srp, Legacy_Auth" : "Srp") + "\n";
    conf += "UserManager = " + user_managers(options_.legacy_auth) + "\n";
    // Legacy logins carry no key: with them the wire cannot be required to be encrypted.
    conf += "WireCrypt = Enabled\n";
    conf += "UdfAccess = None\n";
    write_text(root_ / "firebird.conf", conf);
    write_text(root_ / "databases.conf",
               "security.db = " + root + "/security3.fdb\n{\n\tRemoteAccess = false\n}\n");
    write_text(root_ / "plugins.conf",
               "Plugin = UDR {\n\tModule = $(dir_plugins)/udr_engine\n\tConfig = UDR_config\n}\n"
               "Config = UDR_config {\n\tpath = $(dir_plugins)/udr\n}\n");
}

void LoopbackFirebirdServer::launch() {
    // Taken before the launch, so that log_text can quote only what was added since.
    system_log_offset_ = size_of(kSystemLog);
    const fs::path out = root_ / "server.log";
    {
        // Appends, so the output of earlier starts stays in the log after a restart.
        std::ofstream mark(out, std::ios::app);
        mark << "--- start on 127.0.0.1:" << port_ << " ---\n";
    }
    ChildLaunch server;
    server.program = options_.server_program.string();
    server.args = {"-e", root_.string(), "-el", (root_ / "lock").string()};
    if (other_user_) {
        // Puts the server behind setpriv: its path becomes an argument before program is replaced
        // below. setpriv then executes the server in the same process, so pid_ is the server's
        // own, as process_owns_socket needs.
        server.args.insert(server.args.begin(), {"--reuid=" + std::to_string(server_uid_),
                                                 "--regid=" + std::to_string(server_gid_), "--clear-groups",
                                                 server.program});
        server.program = "/usr/bin/setpriv";
    }
    server.env_unset = kForeignFirebirdVariables;
    server.env_set = firebird_environment(root_);
    server.output_file = out;
    server.working_folder = root_;
    pid_ = spawn_child(server);
}

// Always throws. The server is killed first, so that the log no longer grows while it is read.
void LoopbackFirebirdServer::fail_start(const std::string& reason) {
    kill();
    fail("start on 127.0.0.1:" + std::to_string(port_) + " (root " + root_.string() + ") failed: " + reason +
         "\n" + log_text());
}

// Polls every 10 ms until the child has ended, another process turns out to own the port, the
// login is answered or the time is up. A listening socket alone is not enough, since the server
// may not have finished starting.
void LoopbackFirebirdServer::wait_until_listening() {
    const auto deadline = std::chrono::steady_clock::now() + options_.start_timeout;
    for (;;) {
        if (std::optional<int> status = wait_child(pid_, std::chrono::milliseconds(0))) {
            // The child has been reaped, so its pid must not be signalled any more; with 0, the
            // kill in fail_start does nothing.
            pid_ = 0;
            fail_start("the server ended (" + describe_wait_status(*status) + ") before it listened");
        }
        const std::vector<unsigned long> inodes = listeners_on(port_);
        if (!inodes.empty()) {
            if (!process_owns_socket(pid_, inodes))
                throw PortTaken{};
            if (accepts_connections(port_)) {
                const auto left = std::chrono::duration_cast<std::chrono::seconds>(
                    deadline - std::chrono::steady_clock::now());
                const std::string error =
                    service_login_error(service_address(), password_, std::max<int>(1, left.count()));
                // The timeout is in whole seconds, rounded down: 400 ms left would give 0, so at
                // least 1 is passed.
                if (!error.empty())
                    fail_start("SYSDBA cannot log in to the services manager: " + error);
                return;
            }
        }
        // Checked at the end of a pass, so the port is looked at once even with a very short
        // timeout.
        if (std::chrono::steady_clock::now() >= deadline)
            fail_start("the server did not listen within " + std::to_string(options_.start_timeout.count()) +
                       " ms");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void LoopbackFirebirdServer::start() {
    if (running())
        return;
    for (int attempt = 0;; ++attempt) {
        try {
            // Saves launching a server that could not bind; a process that takes the port later is
            // noticed in wait_until_listening.
            if (!listeners_on(port_).empty())
                throw PortTaken{};
            launch();
            wait_until_listening();
            started_once_ = true;
            return;
        } catch (const PortTaken&) {
            kill();
            // Attempts 0 to 4 make five tries on up to five ports. After one successful start the
            // port is fixed, because callers may hold addresses that contain it.
            if (started_once_ || attempt >= 4)
                fail_start("port " + std::to_string(port_) + " is in use by another process");
            port_ = pick_free_port();
            write_configuration();
        }
    }
}

void LoopbackFirebirdServer::stop() {
    if (pid_ == 0)
        return;
    // Firebird 3.0.11 now and then takes a SIGTERM and then neither closes its listener
    // nor ends, and ignores every further signal. A server that shuts down closes the
    // listener within milliseconds: one that still listens after the grace is killed.
    constexpr auto kListenerGrace = std::chrono::seconds(2);
    ::kill(pid_, SIGTERM);
    const auto sent = std::chrono::steady_clock::now();
    // Each pass waits up to 20 ms for the end. A server that still listens after 2 seconds is
    // killed; one that has closed its listener may take until stop_timeout.
    while (!wait_child(pid_, std::chrono::milliseconds(20))) {
        const auto waited = std::chrono::steady_clock::now() - sent;
        // The tables in /proc are read only once the grace is over.
        const bool stuck = waited >= kListenerGrace && process_owns_socket(pid_, listeners_on(port_));
        if (stuck || waited >= options_.stop_timeout) {
            std::ofstream(root_ / "server.log", std::ios::app)
                << "--- no end " << (stuck ? "and still listening " : "")
                << "after SIGTERM: killed ---\n";
            ::kill(pid_, SIGKILL);
            wait_child(pid_, std::chrono::seconds(30));
            break;
        }
    }
    pid_ = 0;
}

// Ends the server without a shutdown, so its databases are left as a crash would leave them. The
// member hides the system call of the same name, hence the :: below.
void LoopbackFirebirdServer::kill() {
    if (pid_ == 0)
        return;
    ::kill(pid_, SIGKILL);
    wait_child(pid_, std::chrono::seconds(30));
    pid_ = 0;
}

void LoopbackFirebirdServer::restart() {
    // The folder, the password and the databases stay, and so does the port once a start has
    // succeeded.
    stop();
    start();
}

bool LoopbackFirebirdServer::running() {
    // A wait of 0 ms only asks. It also reaps a server that ended by itself, after which start can
    // launch a new one.
    if (pid_ != 0 && wait_child(pid_, std::chrono::milliseconds(0)))
        pid_ = 0;
    return pid_ != 0;
}

pid_t LoopbackFirebirdServer::pid() const { return pid_; }
uid_t LoopbackFirebirdServer::server_uid() const { return server_uid_; }
int LoopbackFirebirdServer::port() const { return port_; }
const std::string& LoopbackFirebirdServer::sysdba_password() const { return password_; }
const fs::path& LoopbackFirebirdServer::root_folder() const { return root_; }
const fs::path& LoopbackFirebirdServer::data_folder() const { return data_; }

std::string LoopbackFirebirdServer::address(const std::string& path) const {
    return "127.0.0.1/" + std::to_string(port_) + ":" + path;
}

std::string LoopbackFirebirdServer::service_address() const { return address("service_mgr"); }

// Reads the logs at the time of the call and works for a stopped server too, as long as the root
// folder exists.
std::string LoopbackFirebirdServer::log_text() const {
    std::string text = "--- server output (" + (root_ / "server.log").string() + ") ---\n";
    text += read_file_tail(root_ / "server.log", kLogTail);
    if (system_log_offset_ >= 0) {
        const long long size = size_of(kSystemLog);
        // A log that is no longer than at the launch has nothing new to quote, or was replaced by
        // a shorter one.
        if (size > system_log_offset_) {
            // A log that grew from 1000 to 1500 bytes gives its last 500; longer additions are cut
            // to the last 16 KiB.
            const auto fresh = static_cast<std::size_t>(size - system_log_offset_);
            text += "--- " + kSystemLog.string() + " since the start (shared by every server) ---\n";
            text += read_file_tail(kSystemLog, std::min(fresh, kLogTail));
        }
    }
    return text;
}

}  // namespace zeter::test
