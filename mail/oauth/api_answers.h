#pragma once
// The parts of the Gmail and Microsoft Graph answers the senders read: the signed-in
// user's data and the message of an error answer. Any bytes are read; what is not there,
// or not a text, is empty.

#include <QByteArray>
#include <QString>

namespace zeter {

// The text members "id", "email" and "name" of Gmail's userinfo answer.
struct GmailUserInfo {
    QString id;
    QString email;
    QString name;
};
GmailUserInfo gmail_user_info(const QByteArray& body);

// The first of error.errors[].message of a Gmail API error answer.
QString gmail_error_message(const QByteArray& body);

// error.message of a Microsoft Graph error answer.
QString graph_error_message(const QByteArray& body);

}  // namespace zeter
