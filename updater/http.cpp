#include "updater/http.h"

#include <QByteArray>

#include <curl/curl.h>

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace upvane {
namespace {

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// 30.12.1899 00:00 UTC, the zero of the original's date type.
constexpr curl_off_t kDateZero = -2209161600LL;

Handle make_handle(const QString& url, const HttpSettings& settings) {
    Handle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return curl;
    CURL* h = curl.get();
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, address.constData());  // copied by curl
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, settings.allow_plain_http ? "http,https" : "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "upvane");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings.connect_timeout_s);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, settings.stall_timeout_s);
    if (settings.proxy) {
        const QByteArray host = settings.proxy->host.toUtf8();
        curl_easy_setopt(h, CURLOPT_PROXY, host.constData());
        curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(settings.proxy->port));
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        // no_proxy was applied when the proxy was chosen; curl is not to read it again.
        curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    } else {
        // An empty proxy keeps curl from taking one from the environment on its own.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    }
    return curl;
}

long response_code(CURL* h) {
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

bool answered_2xx(CURL* h) {
    const long code = response_code(h);
    return code >= 200 && code < 300;
}

// Whether the last answer's framing marks the end of its body: a length (checked
// against what arrived) or chunks (curl fails on a missing last chunk) in HTTP/1.1,
// or the stream's end in HTTP/2 and later.
bool end_of_body_proven(CURL* h, curl_off_t received) {
    long version = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &version);
    if (version >= CURL_HTTP_VERSION_2_0)
        return true;
    curl_off_t expected = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    if (expected >= 0)
        return expected == received;
    curl_header* header = nullptr;
    if (curl_easy_header(h, "Transfer-Encoding", 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
        return false;
    const size_t count = header->amount;
    if (count > 1 &&
        curl_easy_header(h, "Transfer-Encoding", count - 1, CURLH_HEADER, -1, &header) != CURLHE_OK)
        return false;
    // Chunked must be the last coding applied.
    const QByteArray codings = QByteArray(header->value).trimmed().toLower();
    const QByteArray last = codings.mid(codings.lastIndexOf(',') + 1).trimmed();
    return last == "chunked";
}

struct Sink {
    int fd = -1;
    curl_off_t written = 0;
    bool failed = false;
    const DownloadProgress* progress = nullptr;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t total = size * count;
    size_t done = 0;
    while (done < total) {
        const ssize_t n = ::write(sink->fd, data + done, total - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            sink->failed = true;
            return 0;  // curl ends the transfer with a write error
        }
        done += static_cast<size_t>(n);
    }
    sink->written += static_cast<curl_off_t>(total);
    return total;
}

int report_progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* sink = static_cast<Sink*>(user);
    return (*sink->progress)(dlnow, dltotal) ? 0 : 1;
}

}  // namespace

bool head_has_last_modified(const QString& url, const HttpSettings& settings) {
    Handle curl = make_handle(url, settings);
    if (!curl)
        return false;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, settings.connect_timeout_s + settings.stall_timeout_s);
    if (curl_easy_perform(h) != CURLE_OK || !answered_2xx(h))
        return false;
    curl_off_t modified = -1;  // -1: no Last-Modified, or one that does not parse
    if (curl_easy_getinfo(h, CURLINFO_FILETIME_T, &modified) != CURLE_OK)
        return false;
    return modified != -1 && modified > kDateZero;
}

bool download_to(int fd, const QString& url, const HttpSettings& settings,
                 const DownloadProgress& progress, bool checks_itself) {
    Handle curl = make_handle(url, settings);
    if (!curl)
        return false;
    CURL* h = curl.get();
    Sink sink{fd, 0, false, &progress};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &report_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &sink);
    // Any error ends here, a partial transfer (CURLE_PARTIAL_FILE) among them.
    if (curl_easy_perform(h) != CURLE_OK || sink.failed || response_code(h) != 200 ||
        sink.written == 0)
        return false;
    return checks_itself || end_of_body_proven(h, sink.written);
}

}  // namespace upvane
