#include "testsupport/temp_database.h"

#include "core/db/connection.h"
#include "core/db/query.h"

#include <QDir>
#include <QUuid>

namespace zeter::test {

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
    auto& def = connection_->definition();
    def.driver_name = "FB";
    def.set_param("DATABASE", path_);
    def.set_param("USER_NAME", "SYSDBA");
    def.set_param("PageSize", "8192");
    def.set_param("SQLDialect", QString::number(dialect));
    def.set_param("CharacterSet", "WIN1250");
    def.set_param("OpenMode", "Create");
    connection_->open();
}

TempDatabase::~TempDatabase() {
    if (connection_) connection_->close();
}

QString TempDatabase::connection_name() const { return connection_->name(); }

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
