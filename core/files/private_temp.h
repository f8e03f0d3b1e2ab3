#pragma once
// The program's private temporary folder: one per user under the system's temporary
// folder, mode 0700, owned by the user (the place where Windows would use its temp folder).

#include <QString>

namespace zeter {

// Created on first use; empty when it cannot be made private (then nothing is written there).
QString private_temp_folder();

}  // namespace zeter
