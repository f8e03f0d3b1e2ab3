#include "core/net/http_request.h"

#include "core/net/curl_global.h"
#include "core/net/curl_reason.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>

#include <curl/curl.h>

#include <cstdio>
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
// QSaveFile (synced to disk when put in place), or for a scratch file a temporary file
// renamed over the target without a sync.
class OutputFile {
public:
    OutputFile(const QString& target, bool sync) : target_(target) {
        if (sync)
            save_ = std::make_unique<QSaveFile>(target);
        else
            scratch_ = std::make_unique<QTemporaryFile>(target + QStringLiteral(".XXXXXX"));
    }
    bool open() { return save_ ? save_->open(QIODevice::WriteOnly) : scratch_->open(); }
    QFileDevice* device() const { return save_ ? static_cast<QFileDevice*>(save_.get()) : scratch_.get(); }
    QString errorString() const { return device()->errorString(); }
    bool commit() {
        if (save_) return save_->commit();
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
    std::unique_ptr<QSaveFile> save_;
    std::unique_ptr<QTemporaryFile> scratch_;
};

// The state of one transfer (one response of the redirect chain).
struct Transfer {
    const HttpRequest* request = nullptr;
    HttpResponse* response = nullptr;
    bool follow_redirects = false;
    int status = 0;             // from the last status line
    bool has_location = false;
    QFileDevice* file = nullptr;  // the output file, when the body goes there
    bool too_large = false;
    bool write_failed = false;
    bool cancelled = false;
    qint64 offset = 0;          // body bytes of earlier (discarded) responses of this transfer

    bool discards_body() const { return follow_redirects && is_redirect(status) && has_location; }
    bool to_file() const { return file && status >= 200 && status < 300; }
};

size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * n;
    QByteArray line(data, static_cast<qsizetype>(bytes));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new response (an interim 100 or the next of a chain): its own headers only.
        t->response->headers.clear();
        t->has_location = false;
        const QList<QByteArray> parts = line.split(' ');
        t->status = parts.size() > 1 ? parts[1].toInt() : 0;
        t->response->status_text = parts.size() > 2 ? QString::fromLatin1(line.mid(parts[0].size() + parts[1].size() + 2)).trimmed()
                                                    : QString();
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
    if (t->discards_body()) return bytes;
    t->response->received += static_cast<qint64>(bytes);
    if (t->to_file()) {
        if (t->file->write(data, static_cast<qint64>(bytes)) != static_cast<qint64>(bytes)) {
            t->write_failed = true;
            return 0;
        }
        return bytes;
    }
    // Any other answer to a file download is kept in memory, but only its start.
    const qsizetype cap = t->file ? qsizetype(64 << 10) : t->request->max_body_bytes;
    QByteArray& body = t->response->body;
    if (body.size() + static_cast<qsizetype>(bytes) > cap) {
        if (t->file) {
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

}  // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

HttpResponse http_request(const HttpRequest& request) {
    HttpResponse response;
    QUrl url(request.url, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return failed(response, QStringLiteral("Naslov ni veljaven naslov http ali https."));
    if (!url.userInfo().isEmpty())
        return failed(response, QStringLiteral("Naslov ne sme vsebovati uporabniškega imena ali gesla."));
    if (url.scheme() == u"http" && !request.allow_plain_http && !is_loopback_host(url.host()))
        return failed(response, QStringLiteral("Nešifriran naslov http je dovoljen le na tem računalniku (localhost); "
                                               "uporabite https."));
    if (!request.ca_file.isEmpty() && !QFileInfo(request.ca_file).isFile())
        return failed(response, QStringLiteral("Datoteka overiteljev %1 ne obstaja.").arg(request.ca_file));
    const QByteArray method = request.method.isEmpty() ? QByteArray("GET") : request.method.toUpper();
    for (char c : method)
        if (c < 'A' || c > 'Z') return failed(response, QStringLiteral("Metoda zahteve ni veljavna."));
    for (const auto& [name, value] : request.headers)
        if (name.isEmpty() || name.contains(':') || name.contains('\n') || name.contains('\r') ||
            value.contains('\n') || value.contains('\r'))
            return failed(response, QStringLiteral("Glava zahteve ni veljavna."));

    HttpHandle e;
    if (!e.h) return failed(response, QStringLiteral("Knjižnica libcurl se ne zažene."));

    std::unique_ptr<OutputFile> file;
    if (!request.output_file.isEmpty()) {
        file = std::make_unique<OutputFile>(request.output_file, request.sync_output_file);
        if (!file->open())
            return failed(response, QStringLiteral("Datoteke %1 ni mogoče pisati: %2").arg(request.output_file,
                                                                                          file->errorString()));
    }

    QByteArray current_method = method;
    bool send_body = !request.body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH";
    bool with_credentials = true;
    const QString first_origin = origin(url);
    QElapsedTimer clock;
    clock.start();

    for (int redirects = 0;; ++redirects) {
        curl_easy_reset(e.h);
        curl_slist_free_all(e.headers);
        e.headers = nullptr;
        e.error[0] = 0;
        response.headers.clear();
        response.body.clear();
        response.received = 0;
        if (file) {
            file->device()->seek(0);
            file->device()->resize(0);
        }

        Transfer t;
        t.request = &request;
        t.response = &response;
        t.follow_redirects = redirects < request.max_redirects;
        t.file = file ? file->device() : nullptr;

        CURL* h = e.h;
        const QByteArray url_bytes = url.toString(QUrl::FullyEncoded).toUtf8();
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, e.error);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_URL, url_bytes.constData());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        const QByteArray ca = request.ca_file.toLocal8Bit();
        if (!ca.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connect_timeout_seconds > 0
                                                                          ? request.connect_timeout_seconds
                                                                          : 15));
        if (request.timeout_seconds > 0) {
            const qint64 left = qint64(request.timeout_seconds) * 1000 - clock.elapsed();
            if (left <= 0) return failed(response, QStringLiteral("Zahteva je trajala predolgo."));
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
        }
        if (request.low_speed_bytes > 0) {
            curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.low_speed_bytes));
            curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.low_speed_seconds));
        }
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

        if (current_method == "HEAD") {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        } else if (send_body) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.constData());
            if (current_method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, current_method.constData());
        } else if (current_method != "GET") {
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, current_method.constData());
        }
        for (const auto& [name, value] : request.headers) {
            if (!with_credentials && is_credential(name)) continue;
            e.headers = curl_slist_append(e.headers, (name + ": " + value).constData());
        }
        if (send_body) e.headers = curl_slist_append(e.headers, "Expect:");
        if (e.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, e.headers);
        const QByteArray user = request.user.toUtf8();
        const QByteArray password = request.password.toUtf8();
        if (with_credentials && !request.user.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(request.auth_on_challenge
                                                                        ? CURLAUTH_BASIC | CURLAUTH_DIGEST
                                                                        : CURLAUTH_BASIC));
            curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        }
        const QByteArray bearer = request.bearer_token.toUtf8();
        if (with_credentials && !bearer.isEmpty() && request.user.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BEARER));
            curl_easy_setopt(h, CURLOPT_XOAUTH2_BEARER, bearer.constData());
        }

        const QByteArray proxy = request.proxy.trimmed().toUtf8();
        const QByteArray proxy_user = request.proxy_user.toUtf8();
        const QByteArray proxy_password = request.proxy_password.toUtf8();
        if (!proxy.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_PROXY, proxy.constData());
            if (!request.proxy_user.isEmpty()) {
                curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
                curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxy_user.constData());
                curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxy_password.constData());
            }
        }

        const CURLcode rc = curl_easy_perform(h);
        long code = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        response.status = static_cast<int>(code);
        response.final_url = url.toString(QUrl::RemoveUserInfo);
        if (rc != CURLE_OK) {
            if (t.cancelled || rc == CURLE_ABORTED_BY_CALLBACK) {
                response.cancelled = true;
                return failed(response, QStringLiteral("Prenos je bil prekinjen."));
            }
            if (t.too_large)
                return failed(response,
                              QStringLiteral("Odgovor je večji od %1 bajtov.").arg(size_text(request.max_body_bytes)));
            if (t.write_failed)
                return failed(response,
                              QStringLiteral("Datoteke %1 ni mogoče pisati: %2").arg(request.output_file,
                                                                                    file->errorString()));
            return failed(response, curl_failure_text(rc, e.error));
        }

        if (t.discards_body()) {
            // Resolved here from the server's own Location (curl's resolution would carry
            // the login of the request into the address).
            const QUrl location(QString::fromUtf8(response.header("location")), QUrl::TolerantMode);
            const QUrl next = url.resolved(location);
            if (!next.isValid() || next.host().isEmpty())
                return failed(response, QStringLiteral("Strežnik je preusmeril na neveljaven naslov."));
            if (next.scheme() != u"https")
                return failed(response, QStringLiteral("Strežnik je preusmeril na naslov, ki ni https; zahteva je "
                                                       "zavrnjena."));
            if (!next.userInfo().isEmpty())
                return failed(response, QStringLiteral("Strežnik je preusmeril na naslov z uporabniškim imenom; "
                                                       "zahteva je zavrnjena."));
            if (origin(next) != first_origin) with_credentials = false;  // and never again in this chain
            if (code == 303 || ((code == 301 || code == 302) && current_method == "POST")) {
                current_method = "GET";
                send_body = false;
            }
            url = next;
            continue;
        }
        if (is_redirect(response.status) && t.has_location && request.max_redirects > 0)
            return failed(response, QStringLiteral("Preveč preusmeritev (več kot %1).").arg(request.max_redirects));
        break;
    }

    if (file) {
        if (response.status >= 200 && response.status < 300) {
            if (!file->commit())
                return failed(response, QStringLiteral("Datoteke %1 ni mogoče zapisati: %2")
                                            .arg(request.output_file, file->errorString()));
        } else {
            file->cancel();
        }
    }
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
    const QString h = host.toLower();
    if (h == u"localhost" || h.endsWith(u".localhost")) return true;
    QHostAddress address;
    return address.setAddress(h) && address.isLoopback();
}

}  // namespace zeter
