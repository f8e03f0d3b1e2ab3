#include "core/db/connection_manager.h"

#include "core/db/connection.h"

#include <QHash>

namespace zeter::db {

namespace {
QHash<QString, Connection*>& registry() {
    static QHash<QString, Connection*> r;
    return r;
}
}  // namespace

Connection* find_connection(const QString& name) {
    if (name.isEmpty()) return nullptr;
    return registry().value(name.toUpper(), nullptr);
}

QStringList connection_names() {
    QStringList names;
    for (Connection* c : registry()) names << c->name();
    return names;
}

namespace detail {

void register_connection(Connection* c) {
    c->set_registered(false);
    if (c->name().isEmpty()) return;
    // A taken name stays with its first owner: a second connection of that name would
    // otherwise take over its statements and leave it unreachable.
    const QString key = c->name().toUpper();
    if (registry().contains(key)) return;
    registry().insert(key, c);
    c->set_registered(true);
}

void unregister_connection(Connection* c) {
    auto& r = registry();
    for (auto it = r.begin(); it != r.end();) {
        if (it.value() == c)
            it = r.erase(it);
        else
            ++it;
    }
}

}  // namespace detail
}  // namespace zeter::db
