#pragma once
// The form framework's registration. The framework's own registration points (the
// parameter dialog, the report object, the grid handlers, the form hooks, the folder-
// choice mode) enrol beside it; libraries built later fill them in theirs.

namespace zeter {

void register_forms();

}  // namespace zeter
