#include "core/net/curl_transfer.h"

#include "core/net/curl_global.h"
#include "core/net/http_request.h"

#include <QFileInfo>
#include <QList>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zeter {

namespace {

struct SmtpHandle {
    CURL* h = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    SmtpHandle() {
        curl_global_init_once();
        h = curl_easy_init();
        if (h) {
            curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        }
    }
    ~SmtpHandle() {
        if (h) curl_easy_cleanup(h);
    }
    SmtpHandle(const SmtpHandle&) = delete;
    SmtpHandle& operator=(const SmtpHandle&) = delete;

    TransferResult perform() {
        const CURLcode rc = curl_easy_perform(h);
        if (rc == CURLE_OK) return {true, {}};
        QString text = QString::fromUtf8(curl_easy_strerror(rc));
        if (error[0]) text += ": " + QString::fromUtf8(error).trimmed();
        return {false, text};
    }
};

struct Source {
    const SmtpRequest* request;
    qsizetype pos = 0;
    QString error;  // why message_source failed
};

size_t read_from_source(char* buffer, size_t size, size_t n, void* user) {
    auto* src = static_cast<Source*>(user);
    if (src->request->message_source) {
        const qint64 got = src->request->message_source(buffer, static_cast<qint64>(size * n), &src->error);
        if (got < 0) {
            if (src->error.isEmpty()) src->error = QStringLiteral("the message cannot be read");
            return CURL_READFUNC_ABORT;
        }
        return static_cast<size_t>(got);
    }
    const QByteArray* data = &src->request->message;
    const qsizetype left = data->size() - src->pos;
    const qsizetype chunk = std::min<qsizetype>(left, static_cast<qsizetype>(size * n));
    if (chunk <= 0) return 0;
    std::memcpy(buffer, data->constData() + src->pos, static_cast<size_t>(chunk));
    src->pos += chunk;
    return static_cast<size_t>(chunk);
}

TransferResult smtp_failure(const QString& text) { return {false, text, false}; }

// What the exchange showed: the capabilities of the last EHLO and whether the envelope
// was started. Only command names are looked at; nothing of the exchange is kept or
// written anywhere (the login's lines carry the password).
struct SmtpTrace {
    bool mail_from_sent = false;
    bool in_ehlo = false;
    QStringList capabilities;
};

int smtp_debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* trace = static_cast<SmtpTrace*>(user);
    if (type == CURLINFO_HEADER_OUT) {
        const QByteArray line = QByteArray(data, static_cast<qsizetype>(std::min<size_t>(size, 16))).toUpper();
        trace->in_ehlo = line.startsWith("EHLO");
        if (trace->in_ehlo) trace->capabilities.clear();
        if (line.startsWith("MAIL FROM")) trace->mail_from_sent = true;
    } else if (type == CURLINFO_HEADER_IN && trace->in_ehlo) {
        const QList<QByteArray> lines = QByteArray(data, static_cast<qsizetype>(size)).split('\n');
        for (QByteArray l : lines) {
            l = l.trimmed();
            if (l.size() < 4 || !l.startsWith("250")) continue;
            if (l.at(3) == ' ' && !trace->capabilities.isEmpty()) trace->in_ehlo = false;
            trace->capabilities << QString::fromUtf8(l.mid(4)).trimmed();
        }
    }
    return 0;
}

struct SmtpProgress {
    const std::function<bool(qint64, qint64)>* progress;
    qint64 total;
};

int smtp_xferinfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto* p = static_cast<SmtpProgress*>(user);
    if (!p->progress || !*p->progress) return 0;
    return (*p->progress)(static_cast<qint64>(ulnow), p->total) ? 0 : 1;
}

// Sets up the connection of a submission or a probe. False with the reason in error.
bool smtp_connection(CURL* h, const SmtpRequest& r, QByteArray& url, QString* error) {
    QString host = r.server.trimmed();
    if (host.isEmpty()) {
        *error = QStringLiteral("no mail server");
        return false;
    }
    if (host.contains(u':') && !host.startsWith(u'[')) host = '[' + host + ']';  // IPv6 literal
    const int port = r.port > 0 ? r.port : 25;
    const bool implicit = r.encryption == SmtpEncryption::Implicit ||
                          (r.encryption == SmtpEncryption::Automatic && port == 465);
    url = ((implicit ? "smtps://" : "smtp://") + host + ':' + QString::number(port)).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    const bool login = !r.user.isEmpty();
    if (r.encryption == SmtpEncryption::None && login) {
        *error = QStringLiteral("Prijava brez šifrirane povezave ni dovoljena: geslo bi šlo po omrežju nešifrirano.");
        return false;
    }
    long use_ssl = CURLUSESSL_NONE;
    switch (r.encryption) {
    case SmtpEncryption::Automatic: use_ssl = login ? CURLUSESSL_ALL : CURLUSESSL_TRY; break;
    case SmtpEncryption::None: use_ssl = CURLUSESSL_NONE; break;
    case SmtpEncryption::Implicit:
    case SmtpEncryption::StartTls: use_ssl = CURLUSESSL_ALL; break;
    }
    curl_easy_setopt(h, CURLOPT_USE_SSL, use_ssl);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!r.ca_file.isEmpty()) {
        if (!QFileInfo(r.ca_file).isFile()) {
            *error = QStringLiteral("Datoteka overiteljev %1 ne obstaja.").arg(r.ca_file);
            return false;
        }
        curl_easy_setopt(h, CURLOPT_CAINFO, r.ca_file.toLocal8Bit().constData());
    }
    const long t = r.timeout_seconds > 0 ? r.timeout_seconds : 30;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, t);
    if (r.encryption == SmtpEncryption::Automatic) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT, t);
    } else {
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, t);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, t);
    }
    return true;
}

void smtp_trace(CURL* h, SmtpTrace* trace) {
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, smtp_debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, trace);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
}

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

}  // namespace

TransferResult http_download(const QString& url, int timeout_seconds, QByteArray* body, qsizetype max_bytes) {
    HttpRequest request;
    request.url = url;
    request.max_redirects = 3;
    // Carries no credentials: the error report's reachability test of a web server that
    // may well speak plain http.
    request.allow_plain_http = true;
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

QStringList SmtpProbe::auth_mechanisms() const {
    for (const QString& c : capabilities) {
        const QString u = c.toUpper();
        if (u == u"AUTH" || u.startsWith(u"AUTH ") || u.startsWith(u"AUTH="))
            return u.mid(5).split(u' ', Qt::SkipEmptyParts);
    }
    return {};
}

SmtpProbe smtp_probe(const SmtpRequest& r) {
    SmtpProbe probe;
    SmtpHandle e;
    if (!e.h) {
        probe.error = QStringLiteral("libcurl cannot start");
        return probe;
    }
    SmtpRequest plain = r;
    plain.user.clear();  // the probe never logs in
    if (plain.encryption == SmtpEncryption::Automatic && !r.user.isEmpty() && plain.port != 465)
        plain.encryption = SmtpEncryption::StartTls;
    QByteArray url;
    if (!smtp_connection(e.h, plain, url, &probe.error)) return probe;
    SmtpTrace trace;
    smtp_trace(e.h, &trace);
    curl_easy_setopt(e.h, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, discard);
    const TransferResult result = e.perform();
    probe.ok = result.ok;
    probe.error = result.error;
    probe.capabilities = trace.capabilities;
    return probe;
}

TransferResult smtp_send(const SmtpRequest& r) {
    if (r.server.trimmed().isEmpty()) return smtp_failure(QStringLiteral("no mail server"));
    if (r.recipients.isEmpty()) return smtp_failure(QStringLiteral("no recipient"));
    // An address with a line break would carry a command of its own.
    const QStringList addresses = QStringList(r.recipients) << r.sender;
    for (const QString& a : addresses)
        if (a.contains(u'\r') || a.contains(u'\n') || a.contains(u'<') || a.contains(u'>'))
            return smtp_failure(QStringLiteral("Naslov %1 ni veljaven.").arg(QString(a).replace(u'\r', u' ').replace(u'\n', u' ')));
    SmtpHandle e;
    if (!e.h) return smtp_failure(QStringLiteral("libcurl cannot start"));
    QByteArray url;
    QString error;
    if (!smtp_connection(e.h, r, url, &error)) return smtp_failure(error);
    const bool login = !r.user.isEmpty();
    const QByteArray user = r.user.toUtf8();
    const QByteArray password = r.password.toUtf8();
    QByteArray options;
    if (login) {
        curl_easy_setopt(e.h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(e.h, CURLOPT_PASSWORD, password.constData());
        QStringList parts;
        for (const QString& m : r.mechanisms) parts << "AUTH=" + m.trimmed().toUpper();
        options = parts.join(u';').toUtf8();
        if (!options.isEmpty()) curl_easy_setopt(e.h, CURLOPT_LOGIN_OPTIONS, options.constData());
    }
    const QByteArray from = ('<' + r.sender.trimmed() + '>').toUtf8();
    curl_easy_setopt(e.h, CURLOPT_MAIL_FROM, from.constData());
    curl_slist* rcpt = nullptr;
    for (const QString& to : r.recipients) rcpt = curl_slist_append(rcpt, ('<' + to.trimmed() + '>').toUtf8().constData());
    curl_easy_setopt(e.h, CURLOPT_MAIL_RCPT, rcpt);
    Source src{&r};
    const qint64 size = r.message_source ? r.message_size : r.message.size();
    curl_easy_setopt(e.h, CURLOPT_READFUNCTION, read_from_source);
    curl_easy_setopt(e.h, CURLOPT_READDATA, &src);
    curl_easy_setopt(e.h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e.h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    SmtpTrace trace;
    smtp_trace(e.h, &trace);
    SmtpProgress progress{&r.progress, size};
    if (r.progress) {
        curl_easy_setopt(e.h, CURLOPT_XFERINFOFUNCTION, smtp_xferinfo);
        curl_easy_setopt(e.h, CURLOPT_XFERINFODATA, &progress);
        curl_easy_setopt(e.h, CURLOPT_NOPROGRESS, 0L);
    }
    TransferResult result = e.perform();
    curl_slist_free_all(rcpt);
    if (!src.error.isEmpty()) result = {false, src.error};
    result.in_transfer = !result.ok && trace.mail_from_sent;
    return result;
}

}  // namespace zeter
