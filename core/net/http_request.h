#pragma once
// One HTTP(S) request over libcurl, used by every client of the program: any method, headers
// and body, a time-out for the connection and one for the whole transfer, TLS certificates
// always verified (against the system's authorities or a named CA file), redirects
// followed only to https and with the credentials dropped when the host changes, and the
// body kept in memory or streamed into a file with progress and cancel. Error texts
// never carry a header value, a body or the user part of a URL. May run on any thread.

#include <QByteArray>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace zeter {

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    QString url;                // http or https; the user part of the URL is refused
    HttpHeaders headers;        // "Authorization" and "Cookie" are credentials
    QByteArray body;            // sent when not empty (or when the method is POST/PUT/PATCH)
    QString user;               // basic authentication; a credential like the headers above
    QString password;
    // An OAuth 2.0 bearer token, sent by libcurl as "Authorization: Bearer ..."; a credential
    // like the user and password, dropped when a redirect leaves the first host.
    QString bearer_token;
    // Plain http goes only to a loopback address unless this is set (a reachability test
    // that carries nothing secret).
    bool allow_plain_http = false;
    // The user and password only in answer to the server's own challenge (401), never
    // before it; Basic or Digest as the server asks.
    bool auth_on_challenge = false;
    // A proxy ("host:port" or a URL) with its own login, which goes to the proxy only.
    QString proxy;
    QString proxy_user;
    QString proxy_password;
    int connect_timeout_seconds = 15;
    int timeout_seconds = 60;   // the whole transfer; 0: none (a long download with progress)
    // Below this many bytes per second for low_speed_seconds the transfer fails (0: no check).
    int low_speed_bytes = 0;
    int low_speed_seconds = 30;
    QString ca_file;            // empty: the system's certificate authorities
    int max_redirects = 3;      // 0: a redirect is returned as the response
    // Not empty: the body goes into this file (written under a temporary name beside it and
    // put in place only when the whole body arrived with a 2xx status); else into
    // HttpResponse::body, at most max_body_bytes.
    QString output_file;
    // Synced to disk before it is put in place; false for a scratch file that is read and
    // removed at once.
    bool sync_output_file = true;
    qsizetype max_body_bytes = 16 << 20;
    // Set (and no output_file): the body of a 2xx answer is handed to it as it arrives and
    // kept nowhere else; any other answer is kept in memory as for a file. Returning false
    // stops the transfer (HttpResponse::stopped_by_sink).
    std::function<bool(const char* data, qint64 size)> body_sink;
    // Called while data move; total is -1 when unknown. Returning false cancels.
    std::function<bool(qint64 received, qint64 total)> progress;
};

struct HttpResponse {
    bool ok = false;          // a complete response arrived (whatever its status)
    bool cancelled = false;   // the progress function asked to stop
    bool stopped_by_sink = false;  // the body sink refused the body
    int status = 0;           // of the last response
    QString status_text;      // its reason phrase ("OK", "Not Found"), empty when none came
    HttpHeaders headers;      // of the last response, names as the server sent them
    HttpHeaders trailers;     // fields after its chunked body, kept apart: no header of it
    QByteArray body;          // without output_file
    qint64 received = 0;      // body bytes received
    QString final_url;        // after redirects
    QString error;            // why it failed; no secrets

    // The first header of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool success() const { return ok && status >= 200 && status < 300; }
};

HttpResponse http_request(const HttpRequest& request);

// The address with the query items appended, each name and value percent-encoded (so that
// "+", "&", "=" and "%" stay data); "?" or "&" as the address needs.
QString url_with_query(const QString& url, const std::vector<std::pair<QString, QString>>& items);
// A percent-encoded form or query value: everything but unreserved characters escaped.
QByteArray url_encode(const QString& value);
// True for localhost and the loopback addresses (127.0.0.0/8, ::1).
bool is_loopback_host(const QString& host);

}  // namespace zeter
