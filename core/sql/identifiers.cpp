/*
 * Checks names by comparing characters with plain ASCII ranges, so accented letters are refused.
 */
#include "core/sql/identifiers.h"

namespace zeter {

bool is_sql_identifier(const QString& name) {
    if (name.isEmpty() || name.size() > 63) return false;
    const QChar first = name.at(0);
    if (!((first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z'))) return false;
    for (QChar c : name) {
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                        c == u'$';
        if (!ok) return false;
    }
    return true;
}

// Only the first dot splits the name: "A.B.C" fails because "B.C" still holds a dot, and ".B"
// fails on its empty schema.
bool is_sql_table_name(const QString& name) {
    const int dot = static_cast<int>(name.indexOf(u'.'));
    if (dot < 0) return is_sql_identifier(name);
    return is_sql_identifier(name.left(dot)) && is_sql_identifier(name.mid(dot + 1));
}

}  // namespace zeter
