#pragma once
// The users library's part of the start-up: the main form's shared-password commands.

namespace zeter {

void register_users();

}  // namespace zeter
