#pragma once
// The transfer's registration: the command word Prenos and the main form's two transfer
// commands of the data menu.

namespace zeter {

void register_transfer();

}  // namespace zeter
