#include "core/db/connection_manager.h"

#include "core/db/connection.h"
#include "core/text/text_helpers.h"

#include <QHash>

#include <atomic>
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

// Counts the changes of the registry; a thread's last answer holds while it stays.
std::atomic<unsigned long long> registry_changes{1};

struct LastFound {
    unsigned long long changes = 0;
    QString name;
    Connection* connection = nullptr;
};
thread_local LastFound last_found;
}  // namespace

Connection* find_connection(const QString& name) {
    if (name.isEmpty()) return nullptr;
    // Every statement looks its connection up by name, mostly the same name again.
    const unsigned long long changes = registry_changes.load(std::memory_order_acquire);
    LastFound& last = last_found;
    if (last.changes == changes && same_text(last.name, name)) return last.connection;
    const QString key = name.toUpper();
    Connection* found = nullptr;
    {
        std::lock_guard lock(registry_mutex());
        found = registry().value(key, nullptr);
    }
    // The count read before the look-up: a change during it is seen at the next one.
    last.changes = changes;
    last.name = name;
    last.connection = found;
    return found;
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
    registry_changes.fetch_add(1, std::memory_order_acq_rel);
    c->set_registered(true);
}

void unregister_connection(Connection* c) {
    std::lock_guard lock(registry_mutex());
    auto& r = registry();
    for (auto it = r.begin(); it != r.end();) {
        if (it.value() == c) {
            it = r.erase(it);
            registry_changes.fetch_add(1, std::memory_order_acq_rel);
        } else {
            ++it;
        }
    }
}

}  // namespace detail
}  // namespace zeter::db
