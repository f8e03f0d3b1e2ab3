/*
 * Keeps one optional day for the whole program in a function-local static; while set, it replaces
 * the system's date.
 */
#include "forms/typing/entry_today.h"

namespace zeter {

namespace {
std::optional<QDate>& fixed_today() {
    static std::optional<QDate> day;
    return day;
}
}  // namespace

QDate entry_today() { return fixed_today().value_or(QDate::currentDate()); }

void set_entry_today(std::optional<QDate> day) { fixed_today() = day; }

}  // namespace zeter
