#include "core/db/connection_manager.h"

#include "core/db/connection.h"

#include <QHash>

#include <mutex>

namespace zeter::db {

namespace {
QHash<QString, Connection*>& registry() {
    static QHash<QString, Connection*> r;
    return r;
}
// Background threads (the scan save thread) look names up while the UI thread opens and
// closes connections.
std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}
}  // namespace

Connection* find_connection(const QString& name) {
    if (name.isEmpty()) return nullptr;
    const QString key = name.toUpper();
    std::lock_guard lock(registry_mutex());
    return registry().value(key, nullptr);
}

QStringList connection_names() {
    QStringList names;
    std::lock_guard lock(registry_mutex());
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
    std::lock_guard lock(registry_mutex());
    if (registry().contains(key)) return;
    registry().insert(key, c);
    c->set_registered(true);
}

void unregister_connection(Connection* c) {
    std::lock_guard lock(registry_mutex());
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
