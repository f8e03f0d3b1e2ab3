#pragma once
// The register commands that admin's own subfolders carry out on the form's current
// company or on the whole register: deleting a company with its data (F7) or from the
// list only (Alt+F7), the file sizes (Alt+D) and who is in the programs (Alt+V, Alt+S).

namespace zeter {

class Tform_zeti_v2;

void delete_company(Tform_zeti_v2& form);
void remove_company(Tform_zeti_v2& form);
void show_file_sizes(Tform_zeti_v2& form);
void show_company_users(Tform_zeti_v2& form);
void show_register_users(Tform_zeti_v2& form);

}  // namespace zeter
