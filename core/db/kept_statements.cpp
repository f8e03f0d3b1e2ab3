#include "core/db/kept_statements.h"

#include "core/db/query.h"
#include "core/text/text_helpers.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zeter::db {

namespace {

struct KeptQuery {
    char kind;
    QString text;
    std::shared_ptr<Query> query;
};
using Kept = std::vector<KeptQuery>;

std::unordered_map<const Connection*, Kept>& kept_by_connection() {
    static std::unordered_map<const Connection*, Kept> kept;
    return kept;
}

// A thread with a connection of its own (a store thread) keeps its statements here while
// the UI thread runs its own.
std::mutex& kept_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::shared_ptr<Query> kept_statement(const Connection& c, char kind, const QString& text) {
    std::shared_ptr<Query> dropped;  // freed outside the lock
    std::lock_guard lock(kept_mutex());
    Kept& kept = kept_by_connection()[&c];
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->kind != kind || !same_text(it->text, text)) continue;
        if (it->query.use_count() > 1) return std::make_shared<Query>();
        if (it != kept.begin()) std::rotate(kept.begin(), it, it + 1);
        return kept.front().query;
    }
    auto q = std::make_shared<Query>();
    kept.insert(kept.begin(), {kind, text, q});
    if (kept.size() > static_cast<std::size_t>(kMaxKeptStatements)) {
        dropped = std::move(kept.back().query);
        kept.pop_back();
    }
    return q;
}

void forget_kept_statements(const Connection& c) {
    Kept gone;
    {
        std::lock_guard lock(kept_mutex());
        auto& all = kept_by_connection();
        const auto it = all.find(&c);
        if (it == all.end()) return;
        // Taken out first: a query freed here must not find itself in the list.
        gone = std::move(it->second);
        all.erase(it);
    }
    gone.clear();
}

int kept_statement_count(const Connection& c) {
    std::lock_guard lock(kept_mutex());
    const auto& all = kept_by_connection();
    const auto it = all.find(&c);
    return it == all.end() ? 0 : static_cast<int>(it->second.size());
}

}  // namespace zeter::db
