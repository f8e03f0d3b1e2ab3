#pragma once
// The registry of named connections: statements name their connection, the manager
// finds it. Names compare without regard to letter case.

#include <QString>
#include <QStringList>

namespace zeter::db {

class Connection;

Connection* find_connection(const QString& name);
QStringList connection_names();

namespace detail {
void register_connection(Connection* c);
void unregister_connection(Connection* c);
}  // namespace detail

}  // namespace zeter::db
