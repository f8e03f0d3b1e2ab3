// The proxy texts, no_proxy lists and addresses the fuzz runs keep
// (fuzz/corpus/proxy_exemption, parted by NUL): a proxy taken has its port in range,
// no_proxy and NO_PROXY read alike, and where both read the same grammar (as the fuzz
// target compares them) the list exempts an address exactly when libcurl, given the same
// list and a proxy, connects to it directly. libcurl's sockets are refused as it opens
// them, so nothing is resolved and nothing leaves the machine.
#include "updater/proxy.h"
#include "updater/url.h"

#include <curl/curl.h>

#include <QByteArrayList>
#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

namespace upvane {
namespace {

struct Opened {
    bool called = false;
    bool proxy = false;
};

curl_socket_t refuse_socket(void* data, curlsocktype, curl_sockaddr* address) {
    auto* opened = static_cast<Opened*>(data);
    if (!opened->called && address->family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
        opened->proxy = ntohl(in->sin_addr.s_addr) == INADDR_LOOPBACK && ntohs(in->sin_port) == 1;
    }
    opened->called = true;
    return CURL_SOCKET_BAD;
}

std::optional<bool> curl_goes_direct(const QByteArray& url, const QByteArray& no_proxy) {
    CURL* h = curl_easy_init();
    Opened opened;
    curl_slist* connect_to = curl_slist_append(nullptr, "::127.0.0.2:");
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_PROXY, "http://127.0.0.1:1");
    curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy.constData());
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, refuse_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &opened);
    curl_easy_perform(h);
    curl_slist_free_all(connect_to);
    curl_easy_cleanup(h);
    if (!opened.called) return std::nullopt;
    return !opened.proxy;
}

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

// Where both read the same address (the cases the fuzz target compares): a host name or
// IPv4 address both read alike from it; the list is any bytes.
bool compared_with_curl(const QByteArray& url) {
    const QString host = url_host(QString::fromUtf8(url));
    return plain_host(host) && curl_host(url).compare(host, Qt::CaseInsensitive) == 0;
}

TEST(ProxyFuzzInputs, EveryKeptListExemptsAsLibcurlReadsIt) {
    const QDir corpus(QStringLiteral(ZETER_FUZZ_CORPUS "/proxy_exemption"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << corpus.path().toStdString();
    const bool had = qEnvironmentVariableIsSet("no_proxy");
    const QByteArray previous = qgetenv("no_proxy");
    const bool had_upper = qEnvironmentVariableIsSet("NO_PROXY");
    const QByteArray previous_upper = qgetenv("NO_PROXY");
    int compared = 0, exempted = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile f(corpus.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArrayList parts = f.readAll().split('\0');
        const ProxySetting proxy = parse_proxy_text(QString::fromUtf8(parts.value(0)));
        if (proxy.kind == ProxySetting::Kind::proxy) {
            EXPECT_FALSE(proxy.proxy.host.isEmpty());
            EXPECT_TRUE(proxy.proxy.port >= 1 && proxy.proxy.port <= 65535);
        }
        if (parts.size() < 3) continue;
        qunsetenv("no_proxy");
        qputenv("NO_PROXY", parts[1]);
        const bool upper = proxy_exempted(QString::fromUtf8(parts[2]));
        qunsetenv("NO_PROXY");
        qputenv("no_proxy", parts[1]);
        const bool ours = proxy_exempted(QString::fromUtf8(parts[2]));
        EXPECT_EQ(upper, ours) << "no_proxy and NO_PROXY read apart";
        if (!compared_with_curl(parts[2])) continue;
        const std::optional<bool> curl = curl_goes_direct(parts[2], parts[1]);
        if (!curl) continue;
        EXPECT_EQ(ours, *curl);
        ++compared;
        exempted += ours;
    }
    if (had)
        qputenv("no_proxy", previous);
    else
        qunsetenv("no_proxy");
    if (had_upper)
        qputenv("NO_PROXY", previous_upper);
    else
        qunsetenv("NO_PROXY");
    EXPECT_GT(compared, 0);
    EXPECT_GT(exempted, 0);
}

}  // namespace
}  // namespace upvane
