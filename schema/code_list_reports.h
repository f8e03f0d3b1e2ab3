#pragma once
// Two service reports of any code list: the codes referencing tables use but the code
// list lacks (through RELACIJE), and the number of records and of distinct values per
// field.

#include <QString>

namespace zeter {

void missing_codes_report(const QString& code_list, const QString& database = {});
void code_list_statistics_report(const QString& code_list, const QString& database = {});

}  // namespace zeter
