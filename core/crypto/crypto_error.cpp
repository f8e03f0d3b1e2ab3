/*
 * Drains OpenSSL's error queue, oldest entry first, into one text joined by "; ", which is empty
 * when nothing was queued.
 */
#include "core/crypto/crypto_error.h"

#include <openssl/err.h>

namespace zeter {

QString openssl_error_text() {
    QString text;
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.isEmpty()) text += QLatin1String("; ");
        text += QString::fromLatin1(buf);
    }
    return text;
}

}  // namespace zeter
