// Rules for the download address: its file name, what of it may be shown, and
// which addresses are accepted at all.
#pragma once

#include <QString>

#include <optional>

namespace upvane {

// The last segment of the address's path, query and fragment stripped, percent-decoded.
// Empty names, "." and "..", and names with "/", "\" or control characters are refused.
std::optional<QString> url_file_name(const QString& url);

// The address without its user name and password, for messages: all between the
// scheme (or the start) and the last "@" is left out, whatever characters the
// password holds. An "@" of the path costs the path's front in the message.
QString without_credentials(const QString& url);

// The host of the address, IPv6 without brackets; empty without a scheme.
QString url_host(const QString& url);

// https to any host, or http to a loopback host.
bool is_allowed_address(const QString& url);

// http (not https): only allowed towards loopback.
bool is_plain_http(const QString& url);

}  // namespace upvane
