#include "core/net/curl_transfer.h"

#include "core/net/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zeter {

namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Easy {
    CURL* h = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    Easy() {
        global_init();
        h = curl_easy_init();
        if (h) {
            curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        }
    }
    ~Easy() {
        if (h) curl_easy_cleanup(h);
    }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    TransferResult perform() {
        const CURLcode rc = curl_easy_perform(h);
        if (rc == CURLE_OK) return {true, {}};
        QString text = QString::fromUtf8(curl_easy_strerror(rc));
        if (error[0]) text += ": " + QString::fromUtf8(error).trimmed();
        return {false, text};
    }
};

void set_timeouts(CURL* h, int timeout_seconds) {
    const long t = timeout_seconds > 0 ? timeout_seconds : 30;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, t);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, t);
}

struct Source {
    const QByteArray* data;
    qsizetype pos = 0;
};

size_t read_from_source(char* buffer, size_t size, size_t n, void* user) {
    auto* src = static_cast<Source*>(user);
    const qsizetype left = src->data->size() - src->pos;
    const qsizetype chunk = std::min<qsizetype>(left, static_cast<qsizetype>(size * n));
    if (chunk <= 0) return 0;
    std::memcpy(buffer, src->data->constData() + src->pos, static_cast<size_t>(chunk));
    src->pos += chunk;
    return static_cast<size_t>(chunk);
}

}  // namespace

TransferResult http_download(const QString& url, int timeout_seconds, QByteArray* body, qsizetype max_bytes) {
    HttpRequest request;
    request.url = url;
    request.max_redirects = 3;
    request.max_body_bytes = max_bytes;
    const int t = timeout_seconds > 0 ? timeout_seconds : 30;
    request.connect_timeout_seconds = t;
    request.timeout_seconds = t;
    HttpResponse response = http_request(request);
    if (body) *body = response.ok ? std::move(response.body) : QByteArray();
    if (!response.ok) return {false, response.error};
    if (response.status >= 400) {
        if (body) body->clear();
        return {false, QStringLiteral("HTTP %1").arg(response.status)};
    }
    return {true, {}};
}

TransferResult smtp_send(const SmtpRequest& r) {
    if (r.server.trimmed().isEmpty()) return {false, QStringLiteral("no mail server")};
    if (r.recipients.isEmpty()) return {false, QStringLiteral("no recipient")};
    Easy e;
    if (!e.h) return {false, QStringLiteral("libcurl cannot start")};
    QString host = r.server.trimmed();
    if (host.contains(u':') && !host.startsWith(u'[')) host = '[' + host + ']';  // IPv6 literal
    const int port = r.port > 0 ? r.port : 25;
    const QByteArray url = ((port == 465 ? "smtps://" : "smtp://") + host + ':' + QString::number(port)).toUtf8();
    curl_easy_setopt(e.h, CURLOPT_URL, url.constData());
    curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    const bool login = !r.user.isEmpty();
    curl_easy_setopt(e.h, CURLOPT_USE_SSL, static_cast<long>(login ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    const QByteArray user = r.user.toUtf8();
    const QByteArray password = r.password.toUtf8();
    if (login) {
        curl_easy_setopt(e.h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(e.h, CURLOPT_PASSWORD, password.constData());
    }
    const QByteArray from = ('<' + r.sender.trimmed() + '>').toUtf8();
    curl_easy_setopt(e.h, CURLOPT_MAIL_FROM, from.constData());
    curl_slist* rcpt = nullptr;
    for (const QString& to : r.recipients) rcpt = curl_slist_append(rcpt, ('<' + to.trimmed() + '>').toUtf8().constData());
    curl_easy_setopt(e.h, CURLOPT_MAIL_RCPT, rcpt);
    Source src{&r.message};
    curl_easy_setopt(e.h, CURLOPT_READFUNCTION, read_from_source);
    curl_easy_setopt(e.h, CURLOPT_READDATA, &src);
    curl_easy_setopt(e.h, CURLOPT_UPLOAD, 1L);
    set_timeouts(e.h, r.timeout_seconds);
    const TransferResult result = e.perform();
    curl_slist_free_all(rcpt);
    return result;
}

}  // namespace zeter
