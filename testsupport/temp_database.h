#pragma once
// A temporary embedded Firebird database (WIN1250, dialect 1 or 3) in a folder of its own, new for
// one test (a copy of an empty one made once when $ZETER_TEST_TEMPLATES is set), removed after it.

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace zeter::db {
class Connection;
class Query;
}

namespace zeter::test {

class TempDatabase {
public:
    // Creates the file and leaves an open connection registered under `connection_name`
    // (a unique name when empty). file_name: the database's name in its folder.
    explicit TempDatabase(int dialect = 3, const QString& connection_name = {},
                          const QString& file_name = QStringLiteral("test.fdb"));
    ~TempDatabase();

    const QString& path() const { return path_; }
    const QString& folder() const { return folder_; }
    db::Connection& connection() { return *connection_; }
    QString connection_name() const;

    // A second, separately attached connection to the same file.
    std::unique_ptr<db::Connection> open_second(const QString& name) const;

    // Runs statements on the fixture's connection in their own transaction (throws).
    void exec(const QString& sql);
    // An open query on the fixture's connection (throws).
    std::unique_ptr<db::Query> query(const QString& sql);

private:
    QTemporaryDir dir_;
    QString folder_;
    QString path_;
    int dialect_;
    std::unique_ptr<db::Connection> connection_;
};

// An open connection named `name` to an existing database file, as SYSDBA in WIN1250 (throws).
std::unique_ptr<db::Connection> open_database_file(const QString& name, const QString& path);

// Folder for a test's private files (under the test process's private folder).
QString private_temp_root();

}  // namespace zeter::test
