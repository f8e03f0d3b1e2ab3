#pragma once
// The updater's proxy text and its NO_PROXY matching, as the proxy_exemption fuzz target
// and its replay test check them. The input is the proxy text, the no_proxy list, the
// address and, where there is a fourth part, a NO_PROXY list beside no_proxy, parted by
// NUL. A proxy taken has a host and a port in range; no_proxy and NO_PROXY alone read
// alike. Whether the address goes without the proxy is checked against libcurl's own
// reading of the same list (of both variables, where both are set, as libcurl reads them
// from the environment): libcurl is given the list, a proxy on
// 127.0.0.1:1 and every direct connection sent to 127.0.0.2; the socket it opens first
// tells which it chose, and is refused, so nothing is resolved and nothing leaves the
// machine. Compared where both read the same address: a host name or IPv4 address; the
// list is any bytes.

#include <QByteArray>
#include <QString>

namespace upvane::test {

struct ProxyCheck {
    bool compared = false;  // libcurl's choice was compared with ours
    bool exempted = false;  // ours: the address goes without the proxy
    QString fault;          // what went wrong; empty when nothing did
};

// Checks one input; no_proxy and NO_PROXY are unset after it.
ProxyCheck check_proxy_input(const QByteArray& input);

}  // namespace upvane::test
