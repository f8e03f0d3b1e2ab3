#pragma once
// The folder access block: with the program parameter BLOKADA_MAPA on, users stay inside
// the company's folder (current_company().direktorij). One rule decides what is inside;
// the core's check and the folder and file choices of the forms both use it.

#include <QString>

#include <functional>

namespace zeter {

// True when path is folder itself or lies below it. Both are made absolute and clean,
// with links resolved as far as they exist (a link inside the folder that leads out is
// outside), and compared by whole names: "/data/0010" is not inside "/data/001". Linux
// file names are case-sensitive, so the case counts. An empty folder or path holds
// nothing.
bool path_inside_folder(const QString& path, const QString& folder);
// The same with the company folder of current_company.
bool path_inside_data_folder(const QString& path);

// False, after the error "Nimate dostopa do izbrane mape!", when the block is on and the
// path's folder part is not inside the company folder. A path without a folder part is
// always allowed.
bool folder_access_allowed(const QString& path);

// The reader of BLOKADA_MAPA; none means the parameter store is not loaded (the block is
// off), which is how this program runs. Tests and callers with a store install one.
void set_folder_block_reader(std::function<bool()> reader);
// True while the block is on (a reader is installed and answers true).
bool folder_block_on();

}  // namespace zeter
