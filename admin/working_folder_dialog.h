#pragma once
// "Nastavitev delovne mape Merko programov (Admin)": the administrator sets or clears the
// working folder of the suite's programs (DELOVNI_DIREKTORIJ of the companies database)
// and may move the files of a range of companies into their new working subfolders.

namespace zeter {

class Tform_zeti_v2;

void working_folder_dialog(Tform_zeti_v2& form);

}  // namespace zeter
