#pragma once
// Copying the company names and tax numbers that the programs keep in each company's own
// parameters into the register's working copy; F9 then stores them.

namespace zeter {

class Tform_zeti_v2;

// The data menu's command: a range of companies, then their names from PARAM.
void copy_company_names_from_parameters(Tform_zeti_v2& form);

}  // namespace zeter
