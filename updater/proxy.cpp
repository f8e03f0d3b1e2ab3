#include "updater/proxy.h"

#include "updater/url.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

namespace upvane {
namespace {

QString without_end_dots(QString name) {
    while (name.endsWith('.'))
        name.chop(1);
    return name;
}

bool name_matches(const QString& host, QString entry) {
    entry = without_end_dots(entry);
    if (entry.startsWith('.'))
        entry.remove(0, 1);
    if (entry.isEmpty())
        return false;
    const QString name = without_end_dots(host);
    if (name.compare(entry, Qt::CaseInsensitive) == 0)
        return true;
    return name.size() > entry.size() && name.endsWith(entry, Qt::CaseInsensitive) &&
           name[name.size() - entry.size() - 1] == '.';
}

bool address_matches(const QHostAddress& host, QString entry) {
    int bits = -1;
    const qsizetype slash = entry.indexOf('/');
    if (slash >= 0) {
        bool number = false;
        bits = entry.mid(slash + 1).toInt(&number);
        if (!number)
            return false;
        entry.truncate(slash);
    }
    if (entry.startsWith('[') && entry.endsWith(']'))
        entry = entry.mid(1, entry.size() - 2);
    // Only an address written plainly: QHostAddress also takes forms such as "10.0.+0.0"
    // that libcurl reads as a name.
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    if (!plain.match(entry).hasMatch()) return false;
    const QHostAddress network(entry);
    if (network.isNull() || network.protocol() != host.protocol())
        return false;
    const int full = host.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
    if (bits <= 0 || bits > full)
        bits = full;
    return host.isInSubnet(network, bits);
}

}  // namespace

ProxySetting parse_proxy_text(const QString& text) {
    QString proxy = text.trimmed();
    const qsizetype http = proxy.indexOf(QLatin1String("http="));
    if (http >= 0)
        proxy = proxy.mid(http + 5).section(';', 0, 0);

    // Environment form: scheme, credentials and path around host:port.
    const qsizetype scheme = proxy.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        proxy = proxy.mid(scheme + 3);
    proxy = proxy.section('/', 0, 0);
    proxy = proxy.mid(proxy.lastIndexOf('@') + 1);

    ProxySetting setting;
    const qsizetype colon = proxy.indexOf(':');
    if (colon < 0)
        return setting;
    bool number = false;
    const QString port_text = proxy.mid(colon + 1).trimmed();
    const int port = port_text.toInt(&number);
    const bool digits_only =
        !port_text.isEmpty() &&
        std::all_of(port_text.begin(), port_text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const QString host = proxy.left(colon).trimmed();
    if (!number || !digits_only || port < 1 || port > 65535 || host.isEmpty()) {
        setting.kind = ProxySetting::Kind::invalid;
        return setting;
    }
    setting.kind = ProxySetting::Kind::proxy;
    setting.proxy = Proxy{host, port};
    return setting;
}

QString proxy_text_from_environment(const QString& url) {
    if (is_plain_http(url))
        return qEnvironmentVariable("http_proxy");
    QString text = qEnvironmentVariable("https_proxy");
    if (text.isEmpty())
        text = qEnvironmentVariable("HTTPS_PROXY");
    return text;
}

bool proxy_exempted(const QString& url) {
    const QString list = qEnvironmentVariableIsSet("no_proxy") ? qEnvironmentVariable("no_proxy")
                                                                : qEnvironmentVariable("NO_PROXY");
    if (list.isEmpty())
        return false;
    if (list == QLatin1String("*"))
        return true;
    const QString host = url_host(url);
    if (host.isEmpty())
        return false;
    const QHostAddress address(host);
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString& entry : list.split(separators, Qt::SkipEmptyParts)) {
        if (address.isNull() ? name_matches(host, entry) : address_matches(address, entry))
            return true;
    }
    return false;
}

}  // namespace upvane
