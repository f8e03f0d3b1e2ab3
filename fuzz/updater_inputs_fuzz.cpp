// The updater's outside texts: its arguments (parted by NUL), the download address and the
// proxy text. Differential against libcurl's own URL parser: an address the updater
// accepts goes in the clear (http) only to a loopback host as libcurl reads it, and the
// file name it takes from the address names no folder.

#include "fuzz/fuzz_support.h"

#include "updater/params.h"
#include "updater/proxy.h"
#include "updater/url.h"

#include <curl/curl.h>

#include <QHostAddress>

namespace {

bool loopback_host(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QString bare = host;
    if (bare.startsWith(u'[') && bare.endsWith(u']')) bare = bare.mid(1, bare.size() - 2);
    const QHostAddress address(bare);
    return !address.isNull() && address.isLoopback();
}

// The scheme and host of the address as libcurl reads it; false when libcurl refuses it.
bool curl_parts(const QByteArray& url, QString& scheme, QString& host) {
    CURLU* h = curl_url();
    bool ok = curl_url_set(h, CURLUPART_URL, url.constData(), 0) == CURLUE_OK;
    char* s = nullptr;
    char* n = nullptr;
    ok = ok && curl_url_get(h, CURLUPART_SCHEME, &s, 0) == CURLUE_OK && curl_url_get(h, CURLUPART_HOST, &n, 0) == CURLUE_OK;
    if (ok) {
        scheme = QString::fromUtf8(s).toLower();
        host = QString::fromUtf8(n);
    }
    curl_free(s);
    curl_free(n);
    curl_url_cleanup(h);
    return ok;
}

void check_address(const QString& url) {
    const std::optional<QString> name = upvane::url_file_name(url);
    if (name && (name->isEmpty() || name->contains(u'/') || name->contains(u'\\') || *name == QLatin1String("..")))
        zeter::fuzz::fault("a file name that names a folder");
    (void)upvane::without_credentials(url);
    if (!upvane::is_allowed_address(url)) return;
    const QByteArray bytes = url.toUtf8();
    if (bytes.contains('\0')) return;  // libcurl takes a C string: the address ends there
    QString scheme, host;
    if (!curl_parts(bytes, scheme, host)) return;
    if (scheme != QLatin1String("https") && !loopback_host(host))
        zeter::fuzz::fault("an accepted address goes in the clear to a host that is not loopback");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray input = zeter::fuzz::input_bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        QStringList arguments;
        for (const QByteArray& a : input.split('\0')) arguments << QString::fromUtf8(a);
        const std::optional<upvane::Params> params = upvane::ProcessParamStr(arguments);
        if (params && (params->App.isEmpty() || params->Cap.isEmpty() || params->Url.isEmpty() ||
                       params->UrlFileName.isEmpty() || params->AppFileName.isEmpty()))
            zeter::fuzz::fault("arguments accepted without a required key");
        if (params) check_address(params->Url);
        break;
    }
    case 1: check_address(QString::fromUtf8(input)); break;
    default: {
        const upvane::ProxySetting proxy = upvane::parse_proxy_text(QString::fromUtf8(input));
        if (proxy.kind == upvane::ProxySetting::Kind::proxy && (proxy.proxy.port < 1 || proxy.proxy.port > 65535))
            zeter::fuzz::fault("a proxy with a port out of range");
        break;
    }
    }
    return 0;
}
