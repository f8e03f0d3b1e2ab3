// The updater's proxy text and its NO_PROXY matching. The input is the proxy text, the
// no_proxy list and the address, parted by NUL. A proxy taken has a host and a port in
// range. Whether the address goes without the proxy is checked against libcurl's own
// reading of the same list: libcurl is given the list, a proxy on 127.0.0.1:1 and every
// direct connection sent to 127.0.0.2; the socket it opens first tells which it chose,
// and is refused, so nothing is resolved and nothing leaves the machine. Compared where
// both read the same address: a host name or IPv4 address; the list is any bytes.

#include "fuzz/fuzz_support.h"

#include "updater/proxy.h"
#include "updater/url.h"

#include <curl/curl.h>

#include <QByteArrayList>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>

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

// libcurl's choice: true without the proxy, false through it, none when it made no
// connection at all (an address it refuses).
std::optional<bool> curl_goes_direct(const QByteArray& url, const QByteArray& no_proxy) {
    static CURL* const h = curl_easy_init();
    curl_easy_reset(h);
    Opened opened;
    curl_slist* connect_to = curl_slist_append(nullptr, "::127.0.0.2:");
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_PROXY, "http://127.0.0.1:1");
    curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy.constData());
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, refuse_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &opened);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 1000L);
    curl_easy_perform(h);
    curl_slist_free_all(connect_to);
    if (!opened.called) return std::nullopt;
    return !opened.proxy;
}

void check_exemption(const QByteArray& list, const QByteArray& url) {
    ::setenv("no_proxy", list.constData(), 1);
    const bool exempted = upvane::proxy_exempted(QString::fromUtf8(url));
    ::unsetenv("no_proxy");
    ::setenv("NO_PROXY", list.constData(), 1);
    if (upvane::proxy_exempted(QString::fromUtf8(url)) != exempted)
        zeter::fuzz::fault("no_proxy and NO_PROXY read apart");
    ::unsetenv("NO_PROXY");
    if (!plain_host(upvane::url_host(QString::fromUtf8(url)))) return;
    CURLU* u = curl_url();
    char* host = nullptr;
    const bool parsed = curl_url_set(u, CURLUPART_URL, url.constData(), 0) == CURLUE_OK &&
                        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    QString curl_host = parsed ? QString::fromUtf8(host) : QString();
    curl_free(host);
    curl_url_cleanup(u);
    // Only an address both read to the same host.
    if (!parsed || curl_host.compare(upvane::url_host(QString::fromUtf8(url)), Qt::CaseInsensitive) != 0) return;
    const std::optional<bool> direct = curl_goes_direct(url, list);
    if (direct && *direct != exempted) zeter::fuzz::fault("the no_proxy list is read otherwise than libcurl reads it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArray> parts = zeter::fuzz::input_bytes(data, size).split('\0');
    const upvane::ProxySetting proxy = upvane::parse_proxy_text(QString::fromUtf8(parts.value(0)));
    if (proxy.kind == upvane::ProxySetting::Kind::proxy &&
        (proxy.proxy.host.isEmpty() || proxy.proxy.port < 1 || proxy.proxy.port > 65535))
        zeter::fuzz::fault("a proxy without a host or with a port out of range");
    if (parts.size() >= 3) check_exemption(parts[1], parts[2]);
    return 0;
}
