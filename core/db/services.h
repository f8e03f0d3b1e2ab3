#pragma once
// The Firebird services manager: server version, users of the security database,
// backup and restore. An empty server means the in-process engine.

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <functional>

namespace zeter::db {

struct ServiceLogin {
    QString server;    // "", "host", "host/port"
    QString user = QStringLiteral("SYSDBA");
    QString password;
};

struct ServerUser {
    QString user_name;
    QString first_name;
    QString middle_name;
    QString last_name;
    int user_id = 0;
    int group_id = 0;
    bool admin = false;
};

struct BackupOptions {
    bool verbose = true;
    bool ignore_checksums = false;
    bool no_garbage_collection = false;
    bool ignore_limbo = false;  // skip transactions in limbo
};

struct RestoreOptions {
    bool replace = false;
    int page_size = 0;  // 0 = as in the backup
    bool verbose = true;
    bool one_relation_at_a_time = false;  // commit after each table: a failing table loses only itself
    QString fix_fss_charset;  // "WIN1250": the character set of old UNICODE_FSS texts
};

// One line of a backup or restore's verbose output.
using ServiceLineSink = std::function<void(const QString&)>;

class ServiceManager {
public:
    explicit ServiceManager(ServiceLogin login);
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    void attach();  // throws DbException
    void detach();
    bool attached() const { return handle_ != 0; }

    QString server_version();  // "LI-V3.0.11.33637 Firebird 3.0"

    QList<ServerUser> users();
    // password required when adding; empty texts are not changed when modifying; admin
    // set grants the server's admin role (Firebird 3 and later).
    void add_user(const ServerUser& user, const QString& password);
    void modify_user(const ServerUser& user, const QString& password);
    void delete_user(const QString& user_name);

    // Database paths as the server sees them; the backup file lies on the server too.
    void backup(const QString& database, const QString& backup_file, const BackupOptions& options,
                const ServiceLineSink& lines = {});
    void restore(const QString& backup_file, const QString& database, const RestoreOptions& options,
                 const ServiceLineSink& lines = {});

    // Full shutdown of a database (path as the server sees it); attachments still open
    // after the given seconds are broken off. And back to normal operation.
    void shutdown_database(const QString& database, int force_after_seconds);
    void bring_database_online(const QString& database);

private:
    void start(const std::string& spb);
    void wait_until_idle(const QDeadlineTimer& bound);
    // Reads the running service's output to its end.
    void read_lines(const ServiceLineSink& lines);
    void user_action(char action, const ServerUser& user, const QString& password);

    ServiceLogin login_;
    unsigned int handle_ = 0;
};

}  // namespace zeter::db
