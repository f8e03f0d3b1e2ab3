#pragma once
// The suite's tables of saved filters and saved searches, as the fixture creates them.

namespace zeter::test {

class TempDatabase;

void create_filter_table(TempDatabase& db);
void create_search_table(TempDatabase& db);

}  // namespace zeter::test
