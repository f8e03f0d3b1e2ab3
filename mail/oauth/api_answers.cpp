/*
 * Takes single texts out of JSON answer bodies without throwing. A body is parsed into a value,
 * each level is checked for presence and type before it is entered, and text_member makes the last
 * step; a check that fails on the way ends in an empty string.
 */
#include "mail/oauth/api_answers.h"

#include <nlohmann/json.hpp>

namespace zeter {

namespace {

// The false turns exceptions off: broken bytes give a discarded value, which is no object, so the
// callers' checks see it as empty.
nlohmann::json parse(const QByteArray& body) {
    return nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

// The member's text; empty when the member is missing or no string.
QString text_member(const nlohmann::json& object, const char* name) {
    if (!object.is_object() || !object.contains(name) || !object[name].is_string()) return {};
    return QString::fromStdString(object[name].get<std::string>());
}

}  // namespace

GmailUserInfo gmail_user_info(const QByteArray& body) {
    const nlohmann::json v = parse(body);
    return {text_member(v, "id"), text_member(v, "email"), text_member(v, "name")};
}

QString gmail_error_message(const QByteArray& body) {
    const nlohmann::json v = parse(body);
    if (!v.is_object() || !v.contains("error") || !v["error"].is_object()) return {};
    const nlohmann::json& error = v["error"];
    if (!error.contains("errors") || !error["errors"].is_array() || error["errors"].empty()) return {};
    return text_member(error["errors"][0], "message");
}

QString graph_error_message(const QByteArray& body) {
    const nlohmann::json v = parse(body);
    if (!v.is_object() || !v.contains("error")) return {};
    return text_member(v["error"], "message");
}

}  // namespace zeter
