#include "updater/proxy.h"

#include "updater/url.h"

#include <algorithm>

namespace upvane {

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

}  // namespace upvane
