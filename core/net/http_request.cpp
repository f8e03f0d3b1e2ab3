#include "core/net/http_request.h"

#include "core/net/curl_global.h"
#include "core/net/curl_reason.h"
#include "core/system/synced_save_file.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace zeter {

namespace {

bool is_credential(const QByteArray& name) {
    for (const char* n : {"authorization", "proxy-authorization", "cookie"})
        if (name.compare(n, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool is_redirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Scheme, host and port: credentials stay within one.
QString origin(const QUrl& url) {
    const int port = url.port(url.scheme() == u"https" ? 443 : 80);
    return url.scheme() + "://" + url.host().toLower() + ':' + QString::number(port);
}

QString size_text(qsizetype bytes) { return QString::number(bytes); }

// The output file under a temporary name beside it until the body is complete: a
// SyncedSaveFile (synced to disk when put in place), or for a scratch file a temporary file
// renamed over the target without a sync.
class OutputFile {
public:
    OutputFile(const QString& target, bool sync) : target_(target) {
        if (sync)
            save_ = std::make_unique<SyncedSaveFile>(target);
        else
            scratch_ = std::make_unique<QTemporaryFile>(target + QStringLiteral(".XXXXXX"));
    }
    bool open() { return save_ ? save_->open(QIODevice::WriteOnly) : scratch_->open(); }
    QFileDevice* device() const { return save_ ? static_cast<QFileDevice*>(save_.get()) : scratch_.get(); }
    QString errorString() const { return device()->errorString(); }
    bool commit() {
        if (save_) return commit_synced(*save_);
        if (!scratch_->flush()) return false;
        scratch_->close();
        if (std::rename(QFile::encodeName(scratch_->fileName()).constData(), QFile::encodeName(target_).constData()) != 0)
            return false;
        scratch_->setAutoRemove(false);
        return true;
    }
    void cancel() {
        if (save_)
            save_->cancelWriting();
        else
            scratch_->remove();
    }

private:
    QString target_;
    std::unique_ptr<SyncedSaveFile> save_;
    std::unique_ptr<QTemporaryFile> scratch_;
};

// The state of one transfer (one response of the redirect chain).
struct Transfer {
    const HttpRequest* request = nullptr;
    HttpResponse* response = nullptr;
    bool follow_redirects = false;
    CURL* handle = nullptr;
    int status = 0;             // libcurl's reading of the response's status, once its headers ended
    bool in_headers = false;    // between a response's status line and its blank line
    bool headers_ended = false;  // a response's header section ended: then only a status line starts another
    bool body_started = false;   // the first bytes of a body came
    bool has_location = false;
    QFileDevice* file = nullptr;  // the output file, when the body goes there
    bool too_large = false;
    bool write_failed = false;
    bool cancelled = false;
    bool sink_stopped = false;
    qint64 offset = 0;          // body bytes of earlier (discarded) responses of this transfer

    bool discards_body() const { return follow_redirects && is_redirect(status) && has_location; }
    bool to_file() const { return file && status >= 200 && status < 300; }
    bool to_sink() const { return request->body_sink && status >= 200 && status < 300; }
    bool streams() const { return file || request->body_sink; }
};

int response_code(CURL* h) {
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int>(code);
}

// The reason phrase: the status line after its version and code.
QString reason_phrase(const QByteArray& line) {
    const QList<QByteArray> words = line.simplified().split(' ');
    return words.size() > 2 ? QString::fromLatin1(words.mid(2).join(' ')) : QString();
}

// The status is libcurl's own (how it read the status line decides what it does with the
// body), taken when the response's headers end.
size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * n;
    QByteArray line(data, static_cast<qsizetype>(bytes));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) {
        t->in_headers = false;
        t->status = response_code(t->handle);
        t->headers_ended = true;
        return bytes;
    }
    const bool status_line = !t->headers_ended || line.left(5).compare("HTTP/", Qt::CaseInsensitive) == 0;
    if (!t->in_headers && !status_line) {
        // A trailer after a chunked body: never part of the header section.
        if (const qsizetype colon = line.indexOf(':'); colon > 0)
            t->response->trailers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        return bytes;
    }
    if (!t->in_headers) {
        // A new response (an interim 100 or the next of a chain): its own headers only.
        t->in_headers = true;
        t->status = 0;
        t->response->headers.clear();
        t->response->trailers.clear();
        t->has_location = false;
        t->response->status_text = reason_phrase(line);
        return bytes;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) {
        const QByteArray name = line.left(colon).trimmed();
        t->response->headers.emplace_back(name, line.mid(colon + 1).trimmed());
        if (name.compare("location", Qt::CaseInsensitive) == 0) t->has_location = true;
    }
    return bytes;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * n;
    if (!t->body_started) {
        t->body_started = true;
        t->status = response_code(t->handle);
    }
    if (t->discards_body()) return bytes;
    t->response->received += static_cast<qint64>(bytes);
    if (t->to_file()) {
        if (t->file->write(data, static_cast<qint64>(bytes)) != static_cast<qint64>(bytes)) {
            t->write_failed = true;
            return 0;
        }
        return bytes;
    }
    if (t->to_sink()) {
        if (!t->request->body_sink(data, static_cast<qint64>(bytes))) {
            t->sink_stopped = true;
            return 0;
        }
        return bytes;
    }
    // Any other answer to a file download is kept in memory, but only its start.
    const qsizetype cap = t->streams() ? qsizetype(64 << 10) : t->request->max_body_bytes;
    QByteArray& body = t->response->body;
    if (body.size() + static_cast<qsizetype>(bytes) > cap) {
        if (t->streams()) {
            body.append(data, cap - body.size());
            return bytes;
        }
        t->too_large = true;
        return 0;
    }
    body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

int on_progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->request->progress || t->discards_body()) return 0;
    if (!t->request->progress(static_cast<qint64>(dlnow), dltotal > 0 ? static_cast<qint64>(dltotal) : -1)) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

struct HttpHandle {
    CURL* h = nullptr;
    curl_slist* headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    HttpHandle() {
        curl_global_init_once();
        h = curl_easy_init();
    }
    ~HttpHandle() {
        curl_slist_free_all(headers);
        if (h) curl_easy_cleanup(h);
    }
    HttpHandle(const HttpHandle&) = delete;
    HttpHandle& operator=(const HttpHandle&) = delete;
};

HttpResponse failed(HttpResponse r, const QString& error) {
    r.ok = false;
    r.error = error;
    return r;
}

// Why the request cannot be sent as asked; empty when it can.
QString request_error(const HttpRequest& request, const QUrl& url, const QByteArray& method) {
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return QStringLiteral("Naslov ni veljaven naslov http ali https.");
    if (!url.userInfo().isEmpty()) return QStringLiteral("Naslov ne sme vsebovati uporabniškega imena ali gesla.");
    if (url.scheme() == u"http" && !request.allow_plain_http && !is_loopback_host(url.host()))
        return QStringLiteral("Nešifriran naslov http je dovoljen le na tem računalniku (localhost); uporabite https.");
    if (!request.ca_file.isEmpty() && !QFileInfo(request.ca_file).isFile())
        return QStringLiteral("Datoteka overiteljev %1 ne obstaja.").arg(request.ca_file);
    for (char c : method)
        if (c < 'A' || c > 'Z') return QStringLiteral("Metoda zahteve ni veljavna.");
    for (const auto& [name, value] : request.headers)
        if (name.isEmpty() || name.contains(':') || name.contains('\n') || name.contains('\r') ||
            value.contains('\n') || value.contains('\r'))
            return QStringLiteral("Glava zahteve ni veljavna.");
    return {};
}

// What the redirect policy changes from one response of the chain to the next.
struct Hop {
    QUrl url;
    QByteArray method;
    bool send_body = false;
    bool with_credentials = true;
};

// The redirect policy: only to https and without a login in the address; a change of
// origin drops the credentials for the rest of the chain; 303 (and 301/302 after a POST)
// turns into a GET without a body. Empty when the chain goes on at hop.url.
QString follow_redirect(Hop& hop, const QString& first_origin, const QByteArray& location_header, long code) {
    const QUrl location(QString::fromUtf8(location_header), QUrl::TolerantMode);
    const QUrl next = hop.url.resolved(location);
    if (!next.isValid() || next.host().isEmpty())
        return QStringLiteral("Strežnik je preusmeril na neveljaven naslov.");
    if (next.scheme() != u"https")
        return QStringLiteral("Strežnik je preusmeril na naslov, ki ni https; zahteva je zavrnjena.");
    if (!next.userInfo().isEmpty())
        return QStringLiteral("Strežnik je preusmeril na naslov z uporabniškim imenom; zahteva je zavrnjena.");
    if (origin(next) != first_origin) hop.with_credentials = false;  // and never again in this chain
    if (code == 303 || ((code == 301 || code == 302) && hop.method == "POST")) {
        hop.method = "GET";
        hop.send_body = false;
    }
    hop.url = next;
    return {};
}

// The handle and the response emptied for the next attempt of the chain.
void reset_attempt(HttpHandle& e, HttpResponse& response, OutputFile* file) {
    curl_easy_reset(e.h);
    curl_slist_free_all(e.headers);
    e.headers = nullptr;
    e.error[0] = 0;
    response.headers.clear();
    response.trailers.clear();
    response.body.clear();
    response.received = 0;
    if (file) {
        file->device()->seek(0);
        file->device()->resize(0);
    }
}

// The address, TLS checks and the callbacks into t. libcurl copies the texts it is given.
void set_transfer_options(HttpHandle& e, const HttpRequest& request, const QUrl& url, Transfer& t) {
    CURL* h = e.h;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, e.error);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, url.toString(QUrl::FullyEncoded).toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray ca = request.ca_file.toLocal8Bit();
    if (!ca.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
}

// The connect time-out, what is left of the whole request's time and the lowest speed;
// false when the time is already used up.
bool set_time_limits(CURL* h, const HttpRequest& request, const QElapsedTimer& clock) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(request.connect_timeout_seconds > 0 ? request.connect_timeout_seconds : 15));
    if (request.timeout_seconds > 0) {
        const qint64 left = qint64(request.timeout_seconds) * 1000 - clock.elapsed();
        if (left <= 0) return false;
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    }
    if (request.low_speed_bytes > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.low_speed_bytes));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.low_speed_seconds));
    }
    return true;
}

// The method of this hop and its body (the body stays the caller's: libcurl reads it in place).
void set_method(CURL* h, const HttpRequest& request, const Hop& hop) {
    if (hop.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (hop.send_body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.constData());
        if (hop.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.constData());
    } else if (hop.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.constData());
    }
}

// The caller's headers (the credential ones only while the chain keeps its origin), the
// login or the bearer token, and the proxy with its own login.
void set_headers_and_logins(HttpHandle& e, const HttpRequest& request, const Hop& hop) {
    CURL* h = e.h;
    for (const auto& [name, value] : request.headers) {
        if (!hop.with_credentials && is_credential(name)) continue;
        e.headers = curl_slist_append(e.headers, (name + ": " + value).constData());
    }
    if (hop.send_body) e.headers = curl_slist_append(e.headers, "Expect:");
    if (e.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, e.headers);
    if (hop.with_credentials && !request.user.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH,
                         static_cast<long>(request.auth_on_challenge ? CURLAUTH_BASIC | CURLAUTH_DIGEST : CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_USERNAME, request.user.toUtf8().constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.toUtf8().constData());
    }
    const QByteArray bearer = request.bearer_token.toUtf8();
    if (hop.with_credentials && !bearer.isEmpty() && request.user.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BEARER));
        curl_easy_setopt(h, CURLOPT_XOAUTH2_BEARER, bearer.constData());
    }
    const QByteArray proxy = request.proxy.trimmed().toUtf8();
    if (!proxy.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.constData());
        if (!request.proxy_user.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, request.proxy_user.toUtf8().constData());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, request.proxy_password.toUtf8().constData());
        }
    }
}

// Why an attempt that libcurl ended with rc failed (the response marks a cancel).
QString attempt_error(CURLcode rc, const Transfer& t, const HttpHandle& e, const HttpRequest& request,
                      const OutputFile* file, HttpResponse& response) {
    if (t.cancelled || rc == CURLE_ABORTED_BY_CALLBACK) {
        response.cancelled = true;
        return QStringLiteral("Prenos je bil prekinjen.");
    }
    if (t.sink_stopped) {
        response.stopped_by_sink = true;
        return QStringLiteral("Prejemnik je prenos ustavil.");
    }
    if (t.too_large) return QStringLiteral("Odgovor je večji od %1 bajtov.").arg(size_text(request.max_body_bytes));
    if (t.write_failed)
        return QStringLiteral("Datoteke %1 ni mogoče pisati: %2").arg(request.output_file, file->errorString());
    return curl_failure_text(rc, e.error);
}

// The output file put in place for a success, else removed; empty when that went well.
QString finish_output(OutputFile* file, const HttpRequest& request, int status) {
    if (!file) return {};
    if (status < 200 || status >= 300) {
        file->cancel();
        return {};
    }
    if (file->commit()) return {};
    return QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(request.output_file, file->errorString());
}

}  // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

HttpResponse http_request(const HttpRequest& request) {
    HttpResponse response;
    Hop hop;
    hop.url = QUrl(request.url, QUrl::StrictMode);
    hop.method = request.method.isEmpty() ? QByteArray("GET") : request.method.toUpper();
    if (const QString error = request_error(request, hop.url, hop.method); !error.isEmpty())
        return failed(response, error);

    HttpHandle e;
    if (!e.h) return failed(response, QStringLiteral("Knjižnica libcurl se ne zažene."));
    std::unique_ptr<OutputFile> file;
    if (!request.output_file.isEmpty()) {
        file = std::make_unique<OutputFile>(request.output_file, request.sync_output_file);
        if (!file->open())
            return failed(response, QStringLiteral("Datoteke %1 ni mogoče pisati: %2").arg(request.output_file,
                                                                                          file->errorString()));
    }

    hop.send_body = !request.body.isEmpty() || hop.method == "POST" || hop.method == "PUT" || hop.method == "PATCH";
    const QString first_origin = origin(hop.url);
    QElapsedTimer clock;
    clock.start();
    for (int redirects = 0;; ++redirects) {
        reset_attempt(e, response, file.get());
        Transfer t;
        t.request = &request;
        t.response = &response;
        t.handle = e.h;
        t.follow_redirects = redirects < request.max_redirects;
        t.file = file ? file->device() : nullptr;
        set_transfer_options(e, request, hop.url, t);
        if (!set_time_limits(e.h, request, clock)) return failed(response, QStringLiteral("Zahteva je trajala predolgo."));
        set_method(e.h, request, hop);
        set_headers_and_logins(e, request, hop);

        const CURLcode rc = curl_easy_perform(e.h);
        long code = 0;
        curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &code);
        response.status = static_cast<int>(code);
        response.final_url = hop.url.toString(QUrl::RemoveUserInfo);
        if (rc != CURLE_OK) {
            const QString error = attempt_error(rc, t, e, request, file.get(), response);
            return failed(response, error);
        }
        if (t.discards_body()) {
            // Resolved here from the server's own Location (curl's resolution would carry
            // the login of the request into the address).
            if (const QString error = follow_redirect(hop, first_origin, response.header("location"), code);
                !error.isEmpty())
                return failed(response, error);
            continue;
        }
        if (is_redirect(response.status) && t.has_location && request.max_redirects > 0)
            return failed(response, QStringLiteral("Preveč preusmeritev (več kot %1).").arg(request.max_redirects));
        break;
    }
    if (const QString error = finish_output(file.get(), request, response.status); !error.isEmpty())
        return failed(response, error);
    response.ok = true;
    return response;
}

QByteArray url_encode(const QString& value) { return value.toUtf8().toPercentEncoding(); }

QString url_with_query(const QString& url, const std::vector<std::pair<QString, QString>>& items) {
    QString out = url;
    bool first = !url.contains(u'?');
    for (const auto& [name, value] : items) {
        out += first ? u'?' : u'&';
        first = false;
        out += QString::fromLatin1(url_encode(name)) + u'=' + QString::fromLatin1(url_encode(value));
    }
    return out;
}

bool is_loopback_host(const QString& host) {
    const QString h = host.trimmed().toLower();
    if (h == u"localhost" || h.endsWith(u".localhost")) return true;
    // The C library's readers, which take what a URL's host may hold: IPv4 in the forms
    // inet_aton knows (127.1, 0x7f.0.0.1), IPv6 with a zone after "%".
    const QByteArray a = h.toLatin1();
    const auto only = [&a](const char* allowed) {
        return !a.isEmpty() && std::all_of(a.begin(), a.end(), [allowed](char c) {
            return c != 0 && std::strchr(allowed, c) != nullptr;
        });
    };
    in_addr v4{};
    if (only("0123456789abcdefx.") && inet_aton(a.constData(), &v4) != 0) return (ntohl(v4.s_addr) >> 24) == 127;
    const QByteArray bare = a.contains('%') ? a.left(a.indexOf('%')) : a;
    in6_addr v6{};
    if (!only("0123456789abcdefghijklmnopqrstuvwxyz.:%") || inet_pton(AF_INET6, bare.constData(), &v6) != 1)
        return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

}  // namespace zeter
