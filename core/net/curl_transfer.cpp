/*
 * Runs an HTTP download, handed to http_request(), and an SMTP submission made of two libcurl
 * transfers on one easy handle. smtp_send() builds a SmtpSession: open() sets server, TLS and
 * login options, connects and says NOOP, then send() gives the same handle the envelope and
 * message so that the live connection is used again. Callbacks installed by open() serve both
 * transfers: smtp_debug() fills a trace from the command lines, and smtp_xferinfo() reads that
 * trace and the caller's progress function to decide whether to stop. open() has to come before
 * send().
 */
#include "core/net/curl_transfer.h"

#include "core/net/curl_global.h"
#include "core/net/curl_reason.h"
#include "core/net/http_request.h"

#include <QFileInfo>
#include <QList>

#include <curl/curl.h>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstring>
#include <mutex>

namespace zeter {

// The members of SmtpSession::Impl, in a named namespace: a class with linkage that holds
// members of an unnamed namespace's types is an error-prone mix the compiler warns about.
namespace curl_smtp {

// Owns one easy handle. libcurl holds the address of the error array inside this object, and the
// destructor cleans the handle up, so a copy would share both; copying is therefore deleted. h
// stays null when curl_easy_init fails, and users check it before perform().
struct SmtpHandle {
    CURL* h = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    SmtpHandle() {
        curl_global_init_once();
        h = curl_easy_init();
        if (h) {
            curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
            // Keeps libcurl from using signals for time-outs, which matters because transfers may
            // run on any thread.
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        }
    }
    ~SmtpHandle() {
        if (h) curl_easy_cleanup(h);
    }
    SmtpHandle(const SmtpHandle&) = delete;
    SmtpHandle& operator=(const SmtpHandle&) = delete;

    // Kept beside the text result because open() has to tell CURLE_LOGIN_DENIED from other
    // failures.
    CURLcode last = CURLE_OK;
    TransferResult perform() {
        const CURLcode rc = curl_easy_perform(h);
        last = rc;
        if (rc == CURLE_OK) return {true, {}};
        return {false, curl_failure_text(rc, error)};
    }
};

// What the exchange showed: the capabilities of the last EHLO, whether a login and the
// envelope were started and when QUIT went out. Only command names are looked at;
// nothing of the exchange is kept or written anywhere (the login's lines carry the
// password).
struct SmtpTrace {
    // Cleared by send() before its transfer, and read afterwards to set in_transfer.
    bool mail_from_sent = false;
    bool auth_sent = false;
    bool in_ehlo = false;
    QStringList capabilities;
    std::optional<std::chrono::steady_clock::time_point> quit_sent;
};

// What smtp_xferinfo() gets. progress is set just for the duration of send()'s transfer and points
// into the caller's request; during open() it is null, so only the QUIT limit applies there.
struct SmtpProgress {
    const std::function<bool(qint64, qint64)>* progress = nullptr;
    qint64 total = 0;
    const SmtpTrace* trace = nullptr;
};

}  // namespace curl_smtp

namespace {

using curl_smtp::SmtpHandle;
using curl_smtp::SmtpProgress;
using curl_smtp::SmtpTrace;

struct Source {
    const SmtpRequest* request;
    qsizetype pos = 0;
    QString error;  // why message_source failed
};

// libcurl's read callback: returning 0 ends the message. With message_source the caller supplies
// the bytes; otherwise pos walks through the byte array. For a message of 1000000 bytes asked for
// in pieces of 524288, the calls return 524288, 475712 and 0.
size_t read_from_source(char* buffer, size_t size, size_t n, void* user) {
    auto* src = static_cast<Source*>(user);
    if (src->request->message_source) {
        const qint64 got = src->request->message_source(buffer, static_cast<qint64>(size * n), &src->error);
        if (got < 0) {
            // send() recognises a read failure by a non-empty error, so a source that gives no
            // reason still gets a text here.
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

// Gets the lines of the exchange from libcurl while CURLOPT_VERBOSE is on. Outgoing lines are cut
// to 16 bytes, enough for the command names compared here; incoming ones are looked at only while
// an EHLO answer is expected.
int smtp_debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* trace = static_cast<SmtpTrace*>(user);
    if (type == CURLINFO_HEADER_OUT) {
        const QByteArray line = QByteArray(data, static_cast<qsizetype>(std::min<size_t>(size, 16))).toUpper();
        // Set anew for each outgoing line, so any other command ends the collecting. A further
        // EHLO, such as the one after STARTTLS, empties the list first, and only the last answer
        // remains.
        trace->in_ehlo = line.startsWith("EHLO");
        if (trace->in_ehlo) trace->capabilities.clear();
        if (line.startsWith("MAIL FROM")) trace->mail_from_sent = true;
        if (line.startsWith("AUTH")) trace->auth_sent = true;
        if (line.startsWith("QUIT")) trace->quit_sent = std::chrono::steady_clock::now();
    } else if (type == CURLINFO_HEADER_IN && trace->in_ehlo) {
        const QList<QByteArray> lines = QByteArray(data, static_cast<qsizetype>(size)).split('\n');
        for (QByteArray l : lines) {
            l = l.trimmed();
            if (l.size() < 4 || !l.startsWith("250")) continue;
            // "250-" marks a line with more to follow, "250 " the last one. An answer of one
            // single line leaves the flag on until the next command goes out.
            if (l.at(3) == ' ' && !trace->capabilities.isEmpty()) trace->in_ehlo = false;
            trace->capabilities << QString::fromUtf8(l.mid(4)).trimmed();
        }
    }
    return 0;
}

// The answer to QUIT is waited for half a second: libcurl asks here about once a second
// while it waits, so a server that stalls cannot hold the end of a send for a time-out
// of its own.
int smtp_xferinfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    // A return other than 0 makes libcurl abort the transfer. The QUIT limit is tested before the
    // caller's function, so it also holds when there is none.
    auto* p = static_cast<SmtpProgress*>(user);
    if (p->trace && p->trace->quit_sent &&
        std::chrono::steady_clock::now() - *p->trace->quit_sent >= std::chrono::milliseconds(500))
        return 1;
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
    // Refused before anything is sent, because without TLS the password would travel in clear
    // text.
    if (r.encryption == SmtpEncryption::None && login) {
        *error = QStringLiteral("Prijava brez šifrirane povezave ni dovoljena: geslo bi šlo po omrežju nešifrirano.");
        return false;
    }
    long use_ssl = CURLUSESSL_NONE;
    switch (r.encryption) {
    // CURLUSESSL_TRY goes on unencrypted when the server has no STARTTLS, which is accepted only
    // without a login; CURLUSESSL_ALL fails instead.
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
        // Checked up front so that the user reads which file is absent rather than a general
        // certificate error.
        if (!QFileInfo(r.ca_file).isFile()) {
            *error = QStringLiteral("Datoteka overiteljev %1 ne obstaja.").arg(r.ca_file);
            return false;
        }
        // libcurl copies string options, so the temporary byte array may go at the end of the
        // statement.
        curl_easy_setopt(h, CURLOPT_CAINFO, r.ca_file.toLocal8Bit().constData());
    }
    const long t = r.timeout_seconds > 0 ? r.timeout_seconds : 30;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, t);
    if (r.encryption == SmtpEncryption::Automatic) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT, t);
    } else {
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, t);
        // Fewer than 1 byte per second for t seconds counts as a stall, so a large message may
        // take longer than t as long as it keeps moving.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, t);
    }
    return true;
}

// Both callbacks need their switch: libcurl calls the debug function only with VERBOSE on, and the
// progress function only with NOPROGRESS off.
void smtp_trace(CURL* h, SmtpTrace* trace, SmtpProgress* progress) {
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, smtp_debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, trace);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, smtp_xferinfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, progress);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

// Swallows reply text that libcurl would otherwise write to standard output. It reports the full
// size as taken, since a smaller count makes the transfer fail.
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

}  // namespace

// A time-out of 0 or less becomes 30 seconds and bounds both connecting and the whole request. On
// failure *body is left empty, also for a status such as 404, whose page is dropped and whose
// error reads "HTTP 404"; body may be null.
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


struct SmtpSession::Impl {
    SmtpRequest connection;
    SmtpHandle e;
    SmtpTrace trace;
    SmtpProgress progress;
    bool opened = false;
    bool closed = false;  // send() ended the connection
    long connects = 0;

    // CURLINFO_NUM_CONNECTS counts the new connections of the last transfer alone, so it is added
    // up after each: 1 from open() and 0 from a send() that reused it give 1.
    void count_connects() {
        long n = 0;
        if (curl_easy_getinfo(e.h, CURLINFO_NUM_CONNECTS, &n) == CURLE_OK) connects += n;
    }
};

SmtpSession::SmtpSession(const SmtpRequest& connection) : d_(std::make_unique<Impl>()) {
    d_->connection = connection;
    d_->progress.trace = &d_->trace;
}

SmtpSession::~SmtpSession() {
    // Applies to a session that was only probed, or whose login or opening was refused; after
    // send() the connection has already ended.
    if (d_->e.h && d_->opened && !d_->closed) {
        // The connection open() left: its reading side is shut here, so that the QUIT
        // curl_easy_cleanup sends goes out but nobody waits for its answer.
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(d_->e.h, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
            ::shutdown(socket, SHUT_RD);
    }
}

long SmtpSession::connections() const { return d_->connects; }

SmtpProbe SmtpSession::open() {
    SmtpProbe probe;
    const SmtpRequest& r = d_->connection;
    CURL* h = d_->e.h;
    if (!h) {
        probe.error = QStringLiteral("libcurl cannot start");
        return probe;
    }
    QByteArray url;
    if (!smtp_connection(h, r, url, &probe.error)) return probe;
    const bool login = !r.user.isEmpty();
    if (login) {
        curl_easy_setopt(h, CURLOPT_USERNAME, r.user.toUtf8().constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, r.password.toUtf8().constData());
        QStringList parts;
        // {"plain", "LOGIN"} becomes "AUTH=PLAIN;AUTH=LOGIN". An empty list sets no option and
        // leaves the choice to libcurl.
        for (const QString& m : r.mechanisms) parts << "AUTH=" + m.trimmed().toUpper();
        const QByteArray options = parts.join(u';').toUtf8();
        if (!options.isEmpty()) curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, options.constData());
    }
    smtp_trace(h, &d_->trace, &d_->progress);
    // With no recipients set, libcurl only runs a command after the login; this makes it NOOP.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    const TransferResult result = d_->e.perform();
    d_->count_connects();
    // Records that a transfer was run, not that it succeeded; callers look at probe.ok before
    // going on to send().
    d_->opened = true;
    probe.ok = result.ok;
    probe.error = result.error;
    probe.capabilities = d_->trace.capabilities;
    probe.auth_sent = d_->trace.auth_sent;
    // Without AUTH sent, either libcurl carried on without a login (result ok) or it found no
    // usable mechanism (CURLE_LOGIN_DENIED). Other errors, such as a failed connection, say
    // nothing about the server's logins.
    probe.no_login_offered = login && !probe.auth_sent && (result.ok || d_->e.last == CURLE_LOGIN_DENIED);
    return probe;
}

TransferResult SmtpSession::send(const SmtpRequest& r) {
    if (r.recipients.isEmpty()) return smtp_failure(QStringLiteral("no recipient"));
    // An address with a line break would carry a command of its own.
    const QStringList addresses = QStringList(r.recipients) << r.sender;
    // Runs on the untrimmed addresses, so one with a trailing line break is refused too. Angle
    // brackets are refused because the address is put between a pair of them below.
    for (const QString& a : addresses) {
        bool bad = a.contains(u'<') || a.contains(u'>');
        for (const QChar c : a) bad = bad || c.unicode() < 0x20 || c.unicode() == 0x7f;
        if (bad) {
            QString shown = a;
            // Control characters become spaces so that the message stays on one line.
            for (QChar& c : shown)
                if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u' ';
            return smtp_failure(QStringLiteral("Naslov %1 ni veljaven.").arg(shown));
        }
    }
    CURL* h = d_->e.h;
    if (!h || !d_->opened) return smtp_failure(QStringLiteral("the connection is not open"));
    // Takes back the NOOP that open() set on this handle, which now has to carry a message.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    // An empty sender gives "<>", the SMTP form for mail without a return path.
    const QByteArray from = ('<' + r.sender.trimmed() + '>').toUtf8();
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    // libcurl does not copy this list: it must live until perform() returns, and the option is
    // reset once it is freed.
    curl_slist* rcpt = nullptr;
    for (const QString& to : r.recipients) rcpt = curl_slist_append(rcpt, ('<' + to.trimmed() + '>').toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
    Source src{&r};
    const qint64 size = r.message_source ? r.message_size : r.message.size();
    curl_easy_setopt(h, CURLOPT_READFUNCTION, read_from_source);
    curl_easy_setopt(h, CURLOPT_READDATA, &src);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    // The connection ends inside this transfer, where the QUIT's wait is bounded.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    d_->progress.progress = &r.progress;
    d_->progress.total = size;
    d_->trace.mail_from_sent = false;
    TransferResult result = d_->e.perform();
    d_->progress.progress = nullptr;
    d_->count_connects();
    d_->closed = true;
    curl_slist_free_all(rcpt);
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, nullptr);
    // libcurl would report only an aborted callback; the source's own reason replaces that text.
    if (!src.error.isEmpty()) result = {false, src.error};
    result.in_transfer = !result.ok && d_->trace.mail_from_sent;
    return result;
}

// Uses the first AUTH line: "AUTH PLAIN LOGIN" gives PLAIN and LOGIN, "AUTH=LOGIN" gives LOGIN,
// and a bare "AUTH" an empty list.
QStringList SmtpProbe::auth_mechanisms() const {
    for (const QString& c : capabilities) {
        const QString u = c.toUpper();
        if (u == u"AUTH" || u.startsWith(u"AUTH ") || u.startsWith(u"AUTH="))
            return u.mid(5).split(u' ', Qt::SkipEmptyParts);
    }
    return {};
}

SmtpProbe smtp_probe(const SmtpRequest& r) {
    SmtpRequest plain = r;
    plain.user.clear();  // the probe never logs in
    // With the user cleared, Automatic would merely try STARTTLS. Requiring it here makes the
    // probe demand the same TLS as a real login, for example on port 587.
    if (plain.encryption == SmtpEncryption::Automatic && !r.user.isEmpty() && plain.port != 465)
        plain.encryption = SmtpEncryption::StartTls;
    SmtpSession session(plain);
    return session.open();
}

// Checks server and recipients before connecting. The missing login is tested ahead of ok, because
// open() can succeed without having logged in.
TransferResult smtp_send(const SmtpRequest& r) {
    if (r.server.trimmed().isEmpty()) return smtp_failure(QStringLiteral("no mail server"));
    if (r.recipients.isEmpty()) return smtp_failure(QStringLiteral("no recipient"));
    SmtpSession session(r);
    const SmtpProbe opened = session.open();
    // libcurl goes on without a login when the server offers none.
    if (opened.no_login_offered)
        return smtp_failure(QStringLiteral("Strežnik ne ponuja prijave, zato sporočilo ni bilo poslano."));
    if (!opened.ok) return smtp_failure(opened.error);
    return session.send(r);
}

}  // namespace zeter
