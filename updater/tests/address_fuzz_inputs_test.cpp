// The updater's arguments, addresses and proxy texts the fuzz runs keep
// (fuzz/corpus/updater_inputs; first byte: 0 arguments parted by NUL, 1 an address,
// 2 a proxy text), replayed as the target reads them and checked against libcurl's URL
// parser: an accepted address goes in the clear only to a loopback host.
#include "updater/params.h"
#include "updater/proxy.h"
#include "updater/url.h"

#include <curl/curl.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>

#include <gtest/gtest.h>

namespace upvane {
namespace {

bool clear_to_other_host(const QString& url) {
    CURLU* h = curl_url();
    char* scheme = nullptr;
    char* host = nullptr;
    bool other = false;
    if (curl_url_set(h, CURLUPART_URL, url.toUtf8().constData(), 0) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        QString name = QString::fromUtf8(host);
        // libcurl returns an IPv6 host in brackets, which QHostAddress does not read.
        if (name.startsWith(u'[')) name = name.mid(1, name.size() - 2);
        const bool loopback = name.compare("localhost", Qt::CaseInsensitive) == 0 || QHostAddress(name).isLoopback();
        other = QString::fromUtf8(scheme).toLower() != "https" && !loopback;
    }
    // Both pointers may still be null after a failed step; curl_free accepts that.
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(h);
    return other;
}

TEST(UpdaterAddressFuzzInputs, EveryKeptAddressGoesInTheClearOnlyToLoopback) {
    const QDir corpus(QStringLiteral(ZETER_FUZZ_CORPUS "/updater_inputs"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    // An empty or missing folder would otherwise pass without checking anything.
    ASSERT_FALSE(names.isEmpty()) << corpus.path().toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile f(corpus.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        if (bytes.isEmpty()) continue;
        const QByteArray input = bytes.mid(1);
        QString url;
        // The remainder lets any first byte choose a case: 1, 4 and the character "1" (49) all
        // mean an address. The cast keeps bytes from 128 up from turning negative.
        switch (static_cast<unsigned char>(bytes[0]) % 3) {
        case 0: {
            QStringList arguments;
            // Empty pieces are kept, so even an empty input gives one empty argument.
            for (const QByteArray& a : input.split('\0')) arguments << QString::fromUtf8(a);
            const std::optional<Params> params = ProcessParamStr(arguments);
            if (params) url = params->Url;
            break;
        }
        case 1: url = QString::fromUtf8(input); break;
        default: {
            const ProxySetting proxy = parse_proxy_text(QString::fromUtf8(input));
            if (proxy.kind == ProxySetting::Kind::proxy) {
                EXPECT_GE(proxy.proxy.port, 1);
                EXPECT_LE(proxy.proxy.port, 65535);
            }
            // Goes on to the next corpus file, as a proxy text has no address to check.
            continue;
        }
        }
        // Only addresses the updater accepts matter here. One with a NUL is skipped because the C
        // string given to libcurl would end there, and the check would judge a shorter address.
        if (url.isEmpty() || !is_allowed_address(url) || url.contains(QChar(0))) continue;
        EXPECT_FALSE(clear_to_other_host(url)) << url.toStdString();
    }
}

}  // namespace
}  // namespace upvane
