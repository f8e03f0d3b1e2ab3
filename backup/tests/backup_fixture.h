#pragma once
// Databases for the backup tests: a database of a given number of rows at any path
// (embedded or on a server), its row count, a file's digest, and the children of this
// process as /proc shows them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <vector>

namespace zeter::test {

// Creates the database (WIN1250, dialect 3) with table T of `rows` rows and closes it.
// database: a path, or host/port:path with the password.
void make_database(const QString& database, int rows, const QString& password = {});
// Adds tables T1 to T<count> of `rows` rows each to the database.
void add_tables(const QString& database, int count, int rows, const QString& password = {});
// Rows of T; -1 when the database does not open.
qint64 row_count(const QString& database, const QString& password = {});

QByteArray sha256_of(const QString& path);

// Damage of a backup: `length` bytes inverted from `at` (a fraction of the file's size).
struct InvertedBytes {
    double at;
    int length;
};
// Backups of table T damaged at these places: a header record, the metadata, the data.
const std::vector<InvertedBytes>& backup_damages();
QByteArray with_inverted_bytes(QByteArray bytes, const InvertedBytes& damage);
// A verbose gbak backup (in-process engine) of a new database of `rows` rows in folder;
// the backup's path, empty on failure; written: its output lines.
QString make_backup_of_rows(const QString& folder, int rows, QStringList* written = nullptr);
// Names in a folder, hidden ones too.
QStringList folder_entries(const QString& folder);

struct ChildProcess {
    pid_t pid = 0;
    QString name;        // /proc/<pid>/comm
    QByteArray cmdline;  // NUL-separated
    QByteArray environ;  // NUL-separated
};
std::vector<ChildProcess> children_of_this_process();

}  // namespace zeter::test
