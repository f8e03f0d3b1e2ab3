#pragma once
// The folder access block: with the program parameter BLOKADA_MAPA on, users stay inside
// the company's folder (current_company().direktorij).

#include <QString>

#include <functional>

namespace zeter {

// False, after the error "Nimate dostopa do izbrane mape!", when the block is on and the
// path's folder does not begin with the company folder (a prefix test, any case). A path
// without a folder part is always allowed.
bool folder_access_allowed(const QString& path);

// The reader of BLOKADA_MAPA; none means the parameter store is not loaded (the block is
// off), which is how this program runs. Tests and callers with a store install one.
void set_folder_block_reader(std::function<bool()> reader);
// True while the block is on (a reader is installed and answers true).
bool folder_block_on();

}  // namespace zeter
