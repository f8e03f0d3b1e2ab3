#pragma once
// Who and where the program runs: the user, the workstation's name as logs and ownership
// columns show it, and host names and addresses. These never fail to their callers.

#include <QString>

namespace zeter {

// The login name of the user running the program (getpwuid), trimmed; "???" when unknown.
QString windows_user_name();

// The remote-desktop client's name when there is one, else the computer's name
// (upper-cased, up to its first "."), trimmed; "???" when neither is known.
QString station_name();
// The rule of station_name for given names.
QString station_name_of(const QString& client_name, const QString& computer_name);

// The client computer of a remote-desktop session, upper-cased. This system has no such
// session interface: always empty, as at the computer's own console.
QString terminal_client_name();

// The host name of an IPv4 address up to its first "." (unless the dot is first); empty
// when the text is no IPv4 address or the address has no name.
QString host_name_by_address(const QString& address);
// The first IPv4 address of a host name in dotted form; empty when it does not resolve.
QString host_address_by_name(const QString& host);

}  // namespace zeter
