#pragma once
// The tables SQL over datasets keeps for datasets that have not changed since the last
// query over them; a dataset being destroyed drops its tables.

#include <QtGlobal>

namespace zeter::memdata {

void forget_sql_tables(quint64 identity);

}  // namespace zeter::memdata
