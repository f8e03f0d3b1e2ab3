#pragma once
// TVGraphAPI: sends one complete message through Microsoft Graph ("sendMail") with a
// bearer access token; logging in is the caller's (TVMSID).

#include "core/net/http_request.h"

#include <QByteArray>
#include <QString>

namespace zeter {

struct MimeMessage;

class TVGraphAPI {
public:
    // The message as Base64 in lines of 76 characters; to "me/sendMail", or for a named
    // user to "users/<encoded user>/sendMail". True on any 2xx answer, else Status says why.
    bool SendMail(const QByteArray& message, const QString& AccessToken, const QString& user);
    bool SendMail(const MimeMessage& message, const QString& AccessToken, const QString& user);

    const QString& Status() const { return FStatus; }

private:
    void ReadErrorStatus(const HttpResponse& r);

    QString FStatus;
};

// Base64 in lines of 76 characters separated by CR LF (the MIME form).
QByteArray mime_base64_lines(const QByteArray& bytes);

}  // namespace zeter
