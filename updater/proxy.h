// The proxy of the user's Internet settings: on Linux the https_proxy / http_proxy
// environment text, cut the way the Windows proxy text was cut.
#pragma once

#include <QString>

namespace upvane {

struct Proxy {
    QString host;
    int port = 0;
};

struct ProxySetting {
    enum class Kind { none, proxy, invalid };
    Kind kind = Kind::none;
    Proxy proxy;
};

// "ftp=a:21;http=b:80" and "b:80" give b, 80. A text without ":" means no proxy;
// a port that is not a whole number in 1..65535 makes the setting invalid.
// Linux forms are accepted too: "http://user@b:80/" gives b, 80.
ProxySetting parse_proxy_text(const QString& text);

// The environment text that applies to the address: https_proxy (or HTTPS_PROXY)
// for https, http_proxy for http.
QString proxy_text_from_environment(const QString& url);

// Whether the address goes without a proxy by the list in no_proxy (NO_PROXY when
// no_proxy is not set or empty), read as libcurl reads it: "*" exempts every host; else names,
// IP addresses and IP/bits parted by commas or blanks. A name covers its subdomains
// (a leading "." changes nothing); an IP address is matched only by addresses.
bool proxy_exempted(const QString& url);

}  // namespace upvane
