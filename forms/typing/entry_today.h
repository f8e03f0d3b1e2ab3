#pragma once
// The day the entry rules take as today (date completion, step keys, the year of a
// document number). Tests fix it; otherwise it is the system's date.

#include <QDate>

#include <optional>

namespace zeter {

QDate entry_today();
// nullopt goes back to the system's date.
void set_entry_today(std::optional<QDate> day);

}  // namespace zeter
