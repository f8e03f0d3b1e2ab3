#pragma once
// Copying the company names and tax numbers that the programs keep in each company's own
// parameters into the register's working copy; F9 then stores them.

#include <QString>

namespace zeter {

class Tform_zeti_v2;

// The data menu's command: a range of companies, then their names from PARAM.
void copy_company_names_from_parameters(Tform_zeti_v2& form);
// The closing box of the copy: names copied, companies without parameters, a cancel.
QString company_names_copy_summary(int copied, int without_parameters, bool cancelled);

}  // namespace zeter
