#pragma once
// A private Firebird 3 server on 127.0.0.1 for tests: the package's server binary run as
// a child process, with its own root folder (configuration, security database, lock
// folder, data folder) and a free port. No system service is used. Databases live in
// data_folder(); the server refuses any other path.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zeter::test {

struct LoopbackFirebirdServerOptions {
    // The root folder is created below this one; empty: the system's temporary folder,
    // or /tmp when that one's path is too long for the services' path items.
    std::filesystem::path parent_folder;
    // SYSDBA's password; empty: a random one, the same for every server of the process.
    std::string sysdba_password;
    // Also accept Legacy_Auth logins (SYSDBA's legacy password is set to the same one).
    bool legacy_auth = false;
    // Keep the root folder when the server object ends.
    bool keep_folder = false;
    std::chrono::milliseconds start_timeout{30000};
    std::chrono::milliseconds stop_timeout{30000};  // then SIGKILL
    // The server binary; started as PROGRAM -e ROOT -el LOCKFOLDER.
    std::filesystem::path server_program = "/usr/sbin/firebird";
    // Run the server as this user (as Debian's service runs as "firebird"); made when
    // missing. Needs root; the root folder then lies in /tmp unless parent_folder is given,
    // belongs to that user, and its data folder is open to every user. Empty: our own user.
    std::string run_as_user;
};

// The server cannot run as another user here (not root, no such user and none can be made).
struct OtherUserUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A test of this test program run once more as an ordinary user (uid and gid 65534,
// "nobody"; also in `group` unless -1), as administrators run the program: root may read,
// write and chmod any file and so hides faults where files cross between the program and a
// server of another user. The child gets HOME, TMPDIR, XDG_RUNTIME_DIR and ZETER_TEST_TMP
// in `home` (made, open to it) and the variables of env. Needs root (else
// OtherUserUnavailable). passed: it ended with exit code 0 and its one test passed.
struct OrdinaryUserRun {
    bool passed = false;
    std::string output;
};
OrdinaryUserRun run_test_as_ordinary_user(const std::string& test_name, const std::filesystem::path& home,
                                          gid_t group = static_cast<gid_t>(-1),
                                          const std::vector<std::pair<std::string, std::string>>& env = {},
                                          std::chrono::seconds timeout = std::chrono::seconds(300));

class LoopbackFirebirdServer {
public:
    using Options = LoopbackFirebirdServerOptions;

    // Prepares the root folder and picks the port; does not start the server. Throws
    // std::runtime_error when the Firebird packages are missing or the security
    // database cannot be made.
    LoopbackFirebirdServer();
    explicit LoopbackFirebirdServer(Options options);
    ~LoopbackFirebirdServer();  // stops the server; removes the root unless keep_folder
    LoopbackFirebirdServer(const LoopbackFirebirdServer&) = delete;
    LoopbackFirebirdServer& operator=(const LoopbackFirebirdServer&) = delete;

    // Starts the server and returns once it listens on port() and SYSDBA can log in to
    // its services manager. Throws std::runtime_error (with the server's log) when it
    // ends early, is not ready within start_timeout, the login fails, or the port belongs
    // to another process. On the first start a port taken in the meantime is replaced by
    // a free one; later starts keep the port. Does nothing when already running.
    void start();
    // SIGTERM and wait; SIGKILL after stop_timeout, or when the server still listens two
    // seconds after the SIGTERM (Firebird 3.0.11 sometimes ignores it). Does nothing
    // when not running.
    void stop();
    // SIGKILL and reap: attachments break as on a crash. Does nothing when not running.
    void kill();
    // stop(), then start() on the same port with the same databases.
    void restart();

    bool running();
    pid_t pid() const;  // 0 when not running
    int port() const;
    const std::string& sysdba_password() const;
    const std::filesystem::path& root_folder() const;
    const std::filesystem::path& data_folder() const;
    // The user the server runs as (our own unless run_as_user).
    uid_t server_uid() const;
    // "127.0.0.1/PORT:" + path
    std::string address(const std::string& path) const;
    // "127.0.0.1/PORT:service_mgr"
    std::string service_address() const;
    // The server's output and, when readable, what it wrote to the system's
    // Firebird log since it was last started (the log path is compiled into the binary).
    std::string log_text() const;

private:
    void write_configuration() const;
    void launch();
    void wait_until_listening();
    void fail_start(const std::string& reason);

    Options options_;
    std::filesystem::path root_;
    std::filesystem::path data_;
    std::string password_;
    int port_ = 0;
    pid_t pid_ = 0;
    bool started_once_ = false;
    long long system_log_offset_ = -1;
    bool other_user_ = false;
    uid_t server_uid_ = 0;
    gid_t server_gid_ = 0;
};

}  // namespace zeter::test
