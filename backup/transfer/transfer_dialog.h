#pragma once
// "Prenos podatkov na drug cilj" of the main form's data menu: asks for the target
// folder (remembered in merko.ini [PRENOS_PODATKOV] CILJ) and transfers the data
// database of the selected company there.

#include <QString>

namespace zeter {

class Tform_zeti_v2;

// The question before the transfer; an existing target is named and the answer
// defaults to "Ne".
bool confirm_transfer(int company, const QString& name, const QString& target_path);

void transfer_data_dialog(Tform_zeti_v2& form);

}  // namespace zeter
