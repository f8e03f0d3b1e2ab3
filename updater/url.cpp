/*
 * Takes download addresses apart and answers questions about them: the file name, the host,
 * whether the address is accepted, and what of it may be shown. The file name, host and scheme all
 * come from split, which lowers the case of the scheme but not of the host. without_credentials
 * does not use split and goes by the last "@" instead.
 */
#include "updater/url.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringDecoder>

namespace upvane {
namespace {

struct UrlParts {
    QString scheme;     // without "://"; empty when the text has none
    QString host;       // IPv6 without brackets
    qsizetype authority_begin = 0;
    qsizetype authority_end = 0;  // where the path, query or fragment begins
};

UrlParts split(const QString& url) {
    UrlParts parts;
    const qsizetype sep = url.indexOf(QLatin1String("://"));
    // Without a scheme the strings stay empty and the positions 0; is_allowed_address then refuses
    // the address for its empty host.
    if (sep <= 0)
        return parts;
    parts.scheme = url.left(sep).toLower();
    parts.authority_begin = sep + 3;
    qsizetype end = parts.authority_begin;
    while (end < url.size() && url[end] != '/' && url[end] != '?' && url[end] != '#')
        ++end;
    parts.authority_end = end;
    const QString authority = url.mid(parts.authority_begin, end - parts.authority_begin);
    const qsizetype at = authority.lastIndexOf('@');
    QString host_port = authority;
    if (at >= 0)
        host_port = authority.mid(at + 1);
    if (host_port.startsWith('[')) {
        const qsizetype close = host_port.indexOf(']');
        // "[::1]:80" has its closing bracket at 4 and gives "::1"; without a closing bracket the
        // host is empty.
        parts.host = close > 0 ? host_port.mid(1, close - 1) : QString();
    } else {
        parts.host = host_port.section(':', 0, 0);
    }
    return parts;
}

bool is_loopback_host(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    // setAddress takes only literal addresses and looks no name up, so "localhost" is the one name
    // accepted.
    return address.setAddress(host) && address.isLoopback();
}

}  // namespace

std::optional<QString> url_file_name(const QString& url) {
    const UrlParts parts = split(url);
    QString path = parts.scheme.isEmpty() ? url : url.mid(parts.authority_end);
    path = path.section('#', 0, 0).section('?', 0, 0);
    const QByteArray encoded = path.mid(path.lastIndexOf('/') + 1).toUtf8();
    // Decoding comes after the cut at the last "/", so a "%2F" in the segment turns into a slash
    // here and the loop below refuses the name.
    const QByteArray raw = QByteArray::fromPercentEncoding(encoded);

    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString name = utf8(raw);
    if (utf8.hasError() || name.isEmpty() || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return std::nullopt;
    for (const QChar c : name) {
        if (c == '/' || c == '\\' || c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    return name;
}

QString without_credentials(const QString& url) {
    // A user name or password may itself hold "/", "?", "#" or "@" (wrongly unencoded),
    // so where the authority ends cannot be trusted: everything between the scheme (or
    // the start, without one) and the last "@" goes.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QRegularExpressionMatch found = scheme.match(url);
    const qsizetype begin = found.hasMatch() ? found.capturedLength() : 0;
    const qsizetype at = url.lastIndexOf('@');
    if (at < begin)
        return url;
    return url.left(begin) + url.mid(at + 1);
}

QString url_host(const QString& url) {
    return split(url).host;
}

bool is_plain_http(const QString& url) {
    return split(url).scheme == QLatin1String("http");
}

bool is_allowed_address(const QString& url) {
    const UrlParts parts = split(url);
    if (parts.host.isEmpty())
        return false;
    if (parts.scheme == QLatin1String("https"))
        return true;
    return parts.scheme == QLatin1String("http") && is_loopback_host(parts.host);
}

}  // namespace upvane
