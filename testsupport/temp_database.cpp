#include "testsupport/temp_database.h"

#include "core/db/connection.h"
#include "core/db/query.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <ibase.h>
#include <unistd.h>

namespace zeter::test {

namespace {

const char kPageSize[] = "8192";
const char kCharacterSet[] = "WIN1250";

void define_database(db::Connection& c, const QString& path, int dialect) {
    auto& def = c.definition();
    def.driver_name = "FB";
    def.set_param("DATABASE", path);
    def.set_param("USER_NAME", "SYSDBA");
    def.set_param("PageSize", kPageSize);
    def.set_param("SQLDialect", QString::number(dialect));
    def.set_param("CharacterSet", kCharacterSet);
}

// Creating a database costs the engine far more than copying one: with
// $ZETER_TEST_TEMPLATES set (ctest sets it to a folder of the build), a new empty
// database of each dialect is made there once, for this client version and these
// creation settings (in its name, so that a changed setting makes a new one), and copied for
// every test. Several processes may make one at a time: each writes its own file and
// renames it into place. Empty when there is no such folder or it cannot be written.
QString empty_database_template(int dialect) {
    const QString folder = qEnvironmentVariable("ZETER_TEST_TEMPLATES");
    if (folder.isEmpty() || !QDir().mkpath(folder)) return {};
    char version[128] = {};
    isc_get_client_version(version);
    QString stamp = QString::fromLatin1(version);
    stamp.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]+")), QStringLiteral("_"));
    const QString path = QStringLiteral("%1/empty-d%2-p%3-%4-%5.fdb")
                             .arg(folder)
                             .arg(dialect)
                             .arg(QLatin1String(kPageSize), QLatin1String(kCharacterSet), stamp);
    if (QFile::exists(path)) return path;
    const QString part = QStringLiteral("%1.%2.part").arg(path).arg(::getpid());
    QFile::remove(part);
    try {
        db::Connection c;
        define_database(c, part, dialect);
        c.definition().set_param("OpenMode", "Create");
        c.open();
        c.close();
    } catch (const std::exception&) {
        QFile::remove(part);
        return {};
    }
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(part);
        return {};
    }
    return path;
}

}  // namespace

QString private_temp_root() {
    QString root = qEnvironmentVariable("ZETER_TEST_TMP");
    if (root.isEmpty())
        root = QDir::tempPath();
    QDir().mkpath(root);
    return root;
}

TempDatabase::TempDatabase(int dialect, const QString& connection_name, const QString& file_name)
    : dir_(private_temp_root() + "/db-XXXXXX"), dialect_(dialect) {
    folder_ = dir_.path();
    path_ = folder_ + u'/' + file_name;
    const QString name = connection_name.isEmpty()
                             ? "TEST_" + QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper()
                             : connection_name;
    connection_ = std::make_unique<db::Connection>(name);
    define_database(*connection_, path_, dialect);
    const QString empty = empty_database_template(dialect);
    if (empty.isEmpty() || !QFile::copy(empty, path_)) {
        QFile::remove(path_);
        connection_->definition().set_param("OpenMode", "Create");
    }
    connection_->open();
}

TempDatabase::~TempDatabase() {
    if (connection_) connection_->close();
}

QString TempDatabase::connection_name() const { return connection_->name(); }

std::unique_ptr<db::Connection> open_database_file(const QString& name, const QString& path) {
    auto c = std::make_unique<db::Connection>(name);
    c->definition().driver_name = "FB";
    c->definition().set_param("DATABASE", path);
    c->definition().set_param("USER_NAME", "SYSDBA");
    c->definition().set_param("CharacterSet", kCharacterSet);
    c->open();
    return c;
}

std::unique_ptr<db::Connection> TempDatabase::open_second(const QString& name) const {
    auto c = std::make_unique<db::Connection>(name);
    c->definition() = connection_->definition();
    c->open();
    return c;
}

std::unique_ptr<db::Query> TempDatabase::query(const QString& sql) {
    auto q = std::make_unique<db::Query>();
    q->set_connection(connection_.get());
    q->set_sql(sql);
    q->open();
    return q;
}

void TempDatabase::exec(const QString& sql) {
    db::Query q;
    q.set_connection(connection_.get());
    q.set_sql(sql);
    q.exec_sql();
}

}  // namespace zeter::test
