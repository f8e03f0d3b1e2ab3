/*
 * Turns a libcurl result code into one line for the user. A switch picks a Slovenian sentence for
 * the code, and curl_failure_text() puts libcurl's own explanation after it in brackets, with the
 * handle's error buffer added when that holds text.
 */
#include "core/net/curl_reason.h"

#include <curl/curl.h>

namespace zeter {

namespace {

// Returns UTF-8 string literals, so the caller neither frees them nor copies them for lifetime,
// but must decode them with fromUtf8. Codes with the same meaning for the user share a sentence.
const char* sentence_of(int code) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return "Naslov strežnika ni pravilen.";
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return "Imena strežnika ni mogoče najti (preverite naslov in omrežje).";
    case CURLE_COULDNT_CONNECT: return "Povezava s strežnikom ni uspela: strežnik ni dosegljiv ali ne sprejema povezav.";
    case CURLE_OPERATION_TIMEDOUT: return "Strežnik ni odgovoril v dovoljenem času.";
    case CURLE_LOGIN_DENIED: return "Strežnik je zavrnil prijavo: uporabniško ime ali geslo ni pravilno.";
    case CURLE_USE_SSL_FAILED: return "Strežnik ne omogoča zahtevane šifrirane povezave (STARTTLS).";
    case CURLE_SSL_CONNECT_ERROR: return "Šifrirane povezave s strežnikom ni mogoče vzpostaviti.";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return "Potrdila strežnika ni mogoče preveriti: povezava ni varna.";
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER: return "Napaka pri šifrirani povezavi s strežnikom.";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return "Povezava s strežnikom je bila prekinjena.";
    case CURLE_GOT_NOTHING: return "Strežnik je prekinil povezavo brez odgovora.";
    case CURLE_REMOTE_ACCESS_DENIED: return "Strežnik je zavrnil zahtevo.";
    case CURLE_ABORTED_BY_CALLBACK: return "Prenos je bil prekinjen.";
    case CURLE_READ_ERROR: return "Podatkov za prenos ni mogoče prebrati.";
    case CURLE_WRITE_ERROR: return "Prejetih podatkov ni mogoče zapisati.";
    case CURLE_OUT_OF_MEMORY: return "Za prenos ni dovolj pomnilnika.";
    case CURLE_TOO_MANY_REDIRECTS: return "Strežnik je prevečkrat preusmeril zahtevo.";
    case CURLE_HTTP_RETURNED_ERROR: return "Strežnik je vrnil napako.";
    // Catches codes without a case of their own, so the caller gets a sentence for whatever number
    // it passes.
    default: return "Prenos s strežnikom ni uspel.";
    }
}

}  // namespace

// CURLE_OPERATION_TIMEDOUT with an empty buffer gives "Strežnik ni odgovoril v dovoljenem času. ("
// + libcurl's text + ")"; a buffer holding "x" makes the end ": x)".
QString curl_failure_text(int code, const char* error_buffer) {
    QString detail = QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(code)));
    // A null buffer and one of blanks alone both end up empty here, which keeps a dangling ": "
    // out of the result.
    const QString own = error_buffer ? QString::fromUtf8(error_buffer).trimmed() : QString();
    if (!own.isEmpty()) detail += QStringLiteral(": ") + own;
    return QString::fromUtf8(sentence_of(code)) + QStringLiteral(" (") + detail + u')';
}

}  // namespace zeter
