/*
 * Makes Firebird databases and backups for the tests and reads back what the tests compare: row
 * counts, hashes, folder listings and child processes. The database helpers share one way of
 * connecting and work on a table T that make_database creates, which row_count expects to find.
 * The reading helpers report failure by their value, such as -1 or an empty array, and not by an
 * exception.
 */
#include "backup_fixture.h"

#include "core/db/connection.h"
#include "core/db/query.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

#include <algorithm>

namespace zeter::test {

namespace {

// Fills in the definition before opening, since the connection is made from it. The caller keeps
// ownership: the pointer returned is the address of the connection passed in.
db::Connection* open_connection(db::Connection& c, const QString& database, const QString& password, bool create) {
    c.definition().driver_name = "FB";
    c.definition().set_param("DATABASE", database);
    c.definition().set_param("USER_NAME", "SYSDBA");
    c.definition().set_param("PASSWORD", password);
    c.definition().set_param("CharacterSet", "WIN1250");
    c.definition().set_param("SQLDialect", "3");
    if (create) c.definition().set_param("OpenMode", "Create");
    c.open();
    return &c;
}

void run(db::Connection& c, const QString& sql) {
    db::Query q;
    q.set_connection(&c);
    q.set_sql(sql);
    q.exec_sql();
}

// An unreadable file gives the same empty result as an empty one, which suits /proc, where a
// process can vanish between listing and reading.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

void make_database(const QString& database, int rows, const QString& password) {
    db::Connection c;
    open_connection(c, database, password, true);
    run(c, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40))");
    c.close();
    // Creation and filling use separate attachments, because Firebird lets statements use a new
    // table only after its creation is committed.
    open_connection(c, database, password, false);
    // One block on the server instead of a statement per row, which keeps large counts quick. The
    // IDs run from 0 to rows - 1, and the text has letters outside ASCII.
    run(c, QString::fromUtf8("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                             "INSERT INTO T VALUES (:I, 'Čebula in šparglji ' || :I); I = I + 1; END END")
               .arg(rows));
    c.close();
}

// Adds T1 to T with the number count beside the table T, each with IDs from 0 to rows - 1. All
// tables are created first and filled on a second attachment.
void add_tables(const QString& database, int count, int rows, const QString& password) {
    db::Connection c;
    open_connection(c, database, password, false);
    for (int t = 1; t <= count; ++t) run(c, QString("CREATE TABLE T%1 (ID INTEGER NOT NULL PRIMARY KEY)").arg(t));
    c.close();
    open_connection(c, database, password, false);
    for (int t = 1; t <= count; ++t)
        run(c, QString("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                       "INSERT INTO T%2 VALUES (:I); I = I + 1; END END")
                   .arg(rows)
                   .arg(t));
    c.close();
}

const std::vector<InvertedBytes>& backup_damages() {
    static const std::vector<InvertedBytes> damages = {
        {0.0005, 64}, {0.02, 64}, {0.3, 64}, {0.5, 64}, {0.7, 16}, {0.9, 64},
    };
    return damages;
}

// Works on its own copy, so the caller's bytes stay good. Inverting changes each byte it touches.
// With 1000 bytes, at 0.5 and length 64, bytes 500 to 563 are inverted; with 100 bytes the range
// stops at the end, 50 to 99.
QByteArray with_inverted_bytes(QByteArray bytes, const InvertedBytes& damage) {
    const qsizetype from = static_cast<qsizetype>(static_cast<double>(bytes.size()) * damage.at);
    for (qsizetype i = from; i < std::min<qsizetype>(bytes.size(), from + damage.length); ++i)
        bytes[i] = static_cast<char>(~static_cast<unsigned char>(bytes[i]));
    return bytes;
}

QString make_backup_of_rows(const QString& folder, int rows, QStringList* written) {
    const QString database = folder + "/izvor.fdb";
    const QString backup = folder + "/izvor.mrk";
    make_database(database, rows);
    QProcess gbak;
    // An empty standard input, so that gbak cannot wait for an answer from the terminal.
    gbak.setStandardInputFile(QProcess::nullDevice());
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_USER", "SYSDBA");
    gbak.setProcessEnvironment(env);
    gbak.start("/usr/bin/gbak", {"-b", "-v", database, backup});
    // A failure gives an empty path and leaves written untouched.
    if (!gbak.waitForFinished(120000) || gbak.exitCode() != 0) return {};
    if (written) *written = QString::fromLocal8Bit(gbak.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QFile::remove(database);
    return backup;
}

// Attaches to the database, which can change its header, so hashes to be compared are taken before
// this call. A failure to open or to count gives -1, which matches no real count.
qint64 row_count(const QString& database, const QString& password) {
    try {
        db::Connection c;
        open_connection(c, database, password, false);
        db::Query q;
        q.set_connection(&c);
        q.set_sql("SELECT COUNT(*) FROM T");
        q.open();
        const qint64 n = q.field(0).as_integer();
        q.close();
        c.close();
        return n;
    } catch (...) {
        return -1;
    }
}

QByteArray sha256_of(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// Hidden entries are included so that dot-named temporaries show; sorting by name makes two
// listings comparable.
QStringList folder_entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

std::vector<ChildProcess> children_of_this_process() {
    std::vector<ChildProcess> out;
    const QString me = QString::number(::getpid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        // Folders in /proc that are not processes have names that are no number and are passed
        // over.
        bool numeric = false;
        const pid_t p = static_cast<pid_t>(pid.toInt(&numeric));
        if (!numeric) continue;
        const QByteArray stat = read_all("/proc/" + pid + "/stat");
        // pid (comm) state ppid ...: comm may hold blanks, so read after the last ")".
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0) continue;
        // Skips the bracket and the blank after it: from "42 (a b) S 7 1" the rest is "S 7 1", so
        // field 0 is the state and field 1 the parent, 7. Only direct children match.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() < 2 || QString::fromLatin1(fields[1]) != me) continue;
        out.push_back({p, QString::fromLocal8Bit(read_all("/proc/" + pid + "/comm")).trimmed(),
                       read_all("/proc/" + pid + "/cmdline"), read_all("/proc/" + pid + "/environ")});
    }
    return out;
}

}  // namespace zeter::test
