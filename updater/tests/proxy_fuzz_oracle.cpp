#include "updater/tests/proxy_fuzz_oracle.h"

#include "updater/proxy.h"
#include "updater/url.h"

#include <curl/curl.h>

#include <QByteArrayList>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <optional>

namespace upvane::test {
namespace {

struct Opened {
    bool called = false;
    bool proxy = false;
};

curl_socket_t refuse_socket(void* data, curlsocktype, curl_sockaddr* address) {
    auto* opened = static_cast<Opened*>(data);
    if (opened->called) return CURL_SOCKET_BAD;
    opened->called = true;
    if (address->family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
        opened->proxy = ntohl(in->sin_addr.s_addr) == INADDR_LOOPBACK && ntohs(in->sin_port) == 1;
    }
    return CURL_SOCKET_BAD;
}

// A host name of letters, digits, dots and dashes without an empty label ("." is none), or an IPv4
// address: the forms both read alike (libcurl drops an end dot of "a.com.." before it reads
// the list). libcurl converts other names to their ASCII form first, and the libcurl of Debian
// 12 (7.88) matches an IPv6 address only as a name (no IP/bits), which later versions mend.
bool plain_host(const QString& host) {
    if (host.size() > 253 || host.startsWith(u'.') || host.contains(QLatin1String(".."))) return false;
    for (const QChar c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'-') return false;
    return !host.isEmpty();
}

// The host libcurl reads from the address; empty when it reads none.
QString curl_host(const QByteArray& url) {
    CURLU* u = curl_url();
    char* host = nullptr;
    const bool parsed = curl_url_set(u, CURLUPART_URL, url.constData(), 0) == CURLUE_OK &&
                        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    const QString read = parsed ? QString::fromUtf8(host) : QString();
    curl_free(host);
    curl_url_cleanup(u);
    return read;
}

// Only an address both read to the same host.
bool compared_with_curl(const QByteArray& url) {
    const QString host = url_host(QString::fromUtf8(url));
    return plain_host(host) && curl_host(url).compare(host, Qt::CaseInsensitive) == 0;
}

// libcurl's choice: true without the proxy, false through it, none when it made no
// connection at all (an address it refuses). Without a list libcurl reads no_proxy and
// NO_PROXY itself.
std::optional<bool> curl_goes_direct(const QByteArray& url, const std::optional<QByteArray>& no_proxy) {
    static CURL* const h = curl_easy_init();
    curl_easy_reset(h);
    Opened opened;
    curl_slist* connect_to = curl_slist_append(nullptr, "::127.0.0.2:");
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_PROXY, "http://127.0.0.1:1");
    if (no_proxy) curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy->constData());
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, refuse_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &opened);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 1000L);
    curl_easy_perform(h);
    curl_slist_free_all(connect_to);
    if (!opened.called) return std::nullopt;
    return !opened.proxy;
}

// no_proxy and NO_PROXY both set: ours against libcurl's reading of the environment.
void check_both(const QByteArray& lower, const QByteArray& upper, const QByteArray& url, ProxyCheck* check) {
    qputenv("no_proxy", lower);
    qputenv("NO_PROXY", upper);
    const bool exempted = proxy_exempted(QString::fromUtf8(url));
    const std::optional<bool> direct = compared_with_curl(url) ? curl_goes_direct(url, std::nullopt) : std::nullopt;
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    if (!direct) return;
    check->compared = true;
    check->exempted = exempted;
    if (*direct != exempted)
        check->fault = QStringLiteral("no_proxy beside NO_PROXY is read otherwise than libcurl reads them");
}

void check_exemption(const QByteArray& list, const QByteArray& url, ProxyCheck* check) {
    qunsetenv("NO_PROXY");
    qputenv("no_proxy", list);
    check->exempted = proxy_exempted(QString::fromUtf8(url));
    qunsetenv("no_proxy");
    qputenv("NO_PROXY", list);
    const bool upper = proxy_exempted(QString::fromUtf8(url));
    qunsetenv("NO_PROXY");
    if (upper != check->exempted) {
        check->fault = QStringLiteral("no_proxy and NO_PROXY read apart");
        return;
    }
    if (!compared_with_curl(url)) return;
    const std::optional<bool> direct = curl_goes_direct(url, list);
    if (!direct) return;
    check->compared = true;
    if (*direct != check->exempted)
        check->fault = QStringLiteral("the no_proxy list is read otherwise than libcurl reads it");
}

}  // namespace

ProxyCheck check_proxy_input(const QByteArray& input) {
    ProxyCheck check;
    const QByteArrayList parts = input.split('\0');
    const ProxySetting proxy = parse_proxy_text(QString::fromUtf8(parts.value(0)));
    if (proxy.kind == ProxySetting::Kind::proxy &&
        (proxy.proxy.host.isEmpty() || proxy.proxy.port < 1 || proxy.proxy.port > 65535)) {
        check.fault = QStringLiteral("a proxy without a host or with a port out of range");
        return check;
    }
    if (parts.size() >= 3) check_exemption(parts[1], parts[2], &check);
    if (parts.size() >= 4 && check.fault.isEmpty()) check_both(parts[1], parts[3], parts[2], &check);
    return check;
}

}  // namespace upvane::test
