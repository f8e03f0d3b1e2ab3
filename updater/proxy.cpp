/*
 * Reads a proxy from settings text and decides whether an address bypasses it.
 * proxy_text_from_environment picks the variable by the address's scheme, and parse_proxy_text
 * cuts such a text down to host and port. proxy_exempted works separately: it classifies the host
 * once as IPv4, IPv6 or name, then compares each no_proxy entry with the one matcher for that
 * class. The environment is read anew on each call; nothing is cached.
 */
#include "updater/proxy.h"

#include "updater/url.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace upvane {
namespace {

// libcurl's reading of a no_proxy list, byte for byte: entries parted by blanks (space
// and tab only) and commas; a name entry loses one end dot and one leading dot; an IPv4
// host is matched only by IPv4 entries in inet_pton's strict form, "/bits" read by atoi.

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Folds only a to z, independent of the locale; other bytes must be equal. The caller guarantees n
// readable bytes on both sides.
bool same_ascii(const char* a, const char* b, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

// Returns the address in host byte order, which the mask arithmetic in ipv4_matches relies on.
// Short forms such as "127.1" are refused.
std::optional<quint32> strict_ipv4(const QByteArray& text) {
    in_addr address{};
    if (::inet_pton(AF_INET, text.constData(), &address) != 1) return std::nullopt;
    return ntohl(address.s_addr);
}

bool name_matches(QByteArray name, QByteArray token) {
    if (name.endsWith('.')) name.chop(1);
    if (token.endsWith('.')) token.chop(1);
    if (token.startsWith('.')) token.remove(0, 1);
    if (token.size() == name.size()) return same_ascii(token.constData(), name.constData(), name.size());
    return token.size() < name.size() && name[name.size() - token.size() - 1] == '.' &&
           same_ascii(token.constData(), name.constData() + name.size() - token.size(), token.size());
}

bool ipv4_matches(quint32 host, QByteArray token) {
    if (token.size() >= 128)  // libcurl's buffer: such an entry matches nothing
        return false;
    unsigned bits = 0;
    const qsizetype slash = token.indexOf('/');
    if (slash >= 0) {
        // atoi's value, as libcurl takes it into an unsigned.
        bits = static_cast<unsigned>(static_cast<int>(std::strtol(token.constData() + slash + 1, nullptr, 10)));
        token.truncate(slash);
    }
    // A negative number has become a huge unsigned by now and is refused here too.
    if (bits > 32) return false;
    const std::optional<quint32> network = strict_ipv4(token);
    if (!network) return false;
    // With 0 bits, also the result of "/" followed by no digits, the addresses must be equal. This
    // also keeps the shift below 32, since shifting by 32 would be undefined.
    if (bits == 0 || bits == 32) return host == *network;
    const quint32 mask = 0xFFFFFFFFu << (32 - bits);
    return ((host ^ *network) & mask) == 0;
}

// An IPv6 host: an IPv6 entry, optionally in brackets, with its bits.
bool ipv6_matches(const QHostAddress& host, QByteArray token) {
    int bits = -1;
    const qsizetype slash = token.indexOf('/');
    if (slash >= 0) {
        bool number = false;
        bits = token.mid(slash + 1).toInt(&number);
        if (!number)
            return false;
        token.truncate(slash);
    }
    // The bits are cut off first, so they belong outside the brackets: "[fe80::]/10" works, while
    // "[fe80::/10]" has already failed on "10]".
    if (token.startsWith('[') && token.endsWith(']')) token = token.mid(1, token.size() - 2);
    in6_addr parsed{};
    if (::inet_pton(AF_INET6, token.constData(), &parsed) != 1) return false;
    const QHostAddress network(QString::fromLatin1(token));
    // No bits, "/0" and "/200" all end up as 128, an exact comparison.
    if (bits <= 0 || bits > 128) bits = 128;
    return host.isInSubnet(network, bits);
}

}  // namespace

ProxySetting parse_proxy_text(const QString& text) {
    QString proxy = text.trimmed();
    const qsizetype http = proxy.indexOf(QLatin1String("http="));
    // The text "ftp=a:21;http=b:80" leaves "b:80"; "https=" does not contain "http=" and is not
    // taken for it.
    if (http >= 0)
        proxy = proxy.mid(http + 5).section(';', 0, 0);

    // Environment form: scheme, credentials and path around host:port.
    const qsizetype scheme = proxy.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        proxy = proxy.mid(scheme + 3);
    proxy = proxy.section('/', 0, 0);
    // Credentials must go before the search for a colon, as "user:pw@b:80" would otherwise split
    // after "user". Without "@" the index is -1 + 1 = 0 and the text stays whole.
    proxy = proxy.mid(proxy.lastIndexOf('@') + 1);

    ProxySetting setting;
    const qsizetype colon = proxy.indexOf(':');
    if (colon < 0)
        return setting;
    bool number = false;
    const QString port_text = proxy.mid(colon + 1).trimmed();
    const int port = port_text.toInt(&number);
    // toInt alone would accept a sign, as in "+80".
    const bool digits_only =
        !port_text.isEmpty() &&
        std::all_of(port_text.begin(), port_text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const QString host = proxy.left(colon).trimmed();
    if (!number || !digits_only || port < 1 || port > 65535 || host.isEmpty()) {
        setting.kind = ProxySetting::Kind::invalid;
        return setting;
    }
    setting.kind = ProxySetting::Kind::proxy;
    setting.proxy = Proxy{host, port};
    return setting;
}

// For plain http only the lower-case name is read; https falls back to upper case when the first
// is unset or empty.
QString proxy_text_from_environment(const QString& url) {
    if (is_plain_http(url))
        return qEnvironmentVariable("http_proxy");
    QString text = qEnvironmentVariable("https_proxy");
    if (text.isEmpty())
        text = qEnvironmentVariable("HTTPS_PROXY");
    return text;
}

bool proxy_exempted(const QString& url) {
    // libcurl takes an empty variable for one not set: an empty no_proxy leaves NO_PROXY.
    QByteArray list = qgetenv("no_proxy");
    if (list.isEmpty()) list = qgetenv("NO_PROXY");
    if (list.isEmpty())
        return false;
    // Only a list that is exactly "*" exempts every host; in "*,a" the star is an ordinary name
    // entry.
    if (list == "*") return true;
    const QByteArray host = url_host(url).toUtf8();
    if (host.isEmpty())
        return false;
    const std::optional<quint32> ipv4 = strict_ipv4(host);
    in6_addr parsed{};
    const bool ipv6 = !ipv4 && ::inet_pton(AF_INET6, host.constData(), &parsed) == 1;
    const QHostAddress address = ipv6 ? QHostAddress(QString::fromLatin1(host)) : QHostAddress();
    for (qsizetype at = 0; at < list.size();) {
        while (at < list.size() && (is_blank(list[at]) || list[at] == ',')) ++at;
        const qsizetype begin = at;
        while (at < list.size() && !is_blank(list[at]) && list[at] != ',') ++at;
        // Reached only when trailing separators ran to the end of the list, so the loop ends next.
        if (at == begin) continue;
        const QByteArray token = list.mid(begin, at - begin);
        if (ipv4 ? ipv4_matches(*ipv4, token) : ipv6 ? ipv6_matches(address, token) : name_matches(host, token))
            return true;
    }
    return false;
}

}  // namespace upvane
