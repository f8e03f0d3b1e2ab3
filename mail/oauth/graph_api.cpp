/*
 * Posts a finished message to Microsoft Graph as Base64 text under the caller's token. The
 * MimeMessage form writes the bytes and passes them on; the byte form picks the address, wraps the
 * body and turns the answer into true or a text in FStatus. No token is fetched or renewed, so a
 * refused one comes back as an ordinary failure.
 */
#include "mail/oauth/graph_api.h"

#include "mail/oauth/api_answers.h"
#include "mail/oauth/oauth_broker.h"
#include "mail/service/mime_message.h"

namespace zeter {

QByteArray mime_base64_lines(const QByteArray& bytes) {
    const QByteArray b64 = bytes.toBase64();
    QByteArray out;
    // Counts two bytes per line break. 100 bytes give 136 characters: a line of 76, CR LF and a
    // line of 60, with no break at the end.
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        if (i > 0) out += "\r\n";
        out += b64.mid(i, 76);
    }
    return out;
}

bool TVGraphAPI::SendMail(const MimeMessage& message, const QString& AccessToken, const QString& user) {
    QByteArray bytes;
    QString error;
    if (!write_mime_message(message, bytes, &error)) {
        FStatus = error;
        return false;
    }
    return SendMail(bytes, AccessToken, user);
}

bool TVGraphAPI::SendMail(const QByteArray& message, const QString& AccessToken, const QString& user) {
    const QString resource = user.isEmpty() ? QStringLiteral("me/sendMail")
                                            : QStringLiteral("users/") + QString::fromLatin1(url_encode(user)) +
                                                  QStringLiteral("/sendMail");
    FStatus.clear();
    const HttpResponse r = oauth_http("POST", oauth_endpoint(QStringLiteral("GRAPH")) + resource, "text/plain",
                                      mime_base64_lines(message), AccessToken);
    if (!r.ok) {
        FStatus = r.error;
        return false;
    }
    if (r.status >= 200 && r.status <= 299) return true;
    ReadErrorStatus(r);
    return false;
}

void TVGraphAPI::ReadErrorStatus(const HttpResponse& r) {
    FStatus = (QString::number(r.status) + u' ' + r.status_text).trimmed();
    if (const QString m = graph_error_message(r.body); !m.isEmpty()) FStatus = m;
}

}  // namespace zeter
