#pragma once
// Named values in TQ_PARAM of the company database (the synchronisation's time stamps):
// a value is shared (its owner columns empty) or belongs to the current user, user id
// and workstation. Every statement carries its values as parameters; a shared write
// touches only the shared row, never a per-user row of the same name.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace zeter::cloud {

// The value's VREDNOST_DATETIME (invalid when NULL), or the default when there is no row
// (or no name, or no table).
QDateTime named_value_get_datetime(const QString& name, bool per_user, const QDateTime& default_value);
void named_value_set_datetime(const QString& name, bool per_user, const QDateTime& value);
// Updates the value's row or inserts it; an invalid date or date-time is NULL, an empty
// text one blank. False (with the reason shown) when nothing was written.
bool named_value_set(const QString& name, const QString& text, qint64 integer, const QDate& date,
                     const QDateTime& date_time, double real, const QString& long_text, bool per_user);

}  // namespace zeter::cloud
