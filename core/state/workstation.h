#pragma once
// The workstation's name as the logs and the activity log show it.

#include <QString>

namespace zeter {

// The computer name (upper-cased host name); a remote-desktop client name is not known here.
QString station_name();

}  // namespace zeter
