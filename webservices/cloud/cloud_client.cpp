/*
 * Builds REST requests, sends them one at a time through a common send step and turns the answers
 * into records or exceptions. Each send overwrites the status, body and transport error kept in
 * the client, so these must be read before the next one. Prijava stores the token and the
 * Authorization header made from it, and the other operations check for the token before they
 * send. A failed transfer leaves status 0, which the status check rejects like any other status
 * outside 200 to 299. Free functions derive the client key, the database number and the shortened
 * bodies used in texts.
 */
#include "webservices/cloud/cloud_client.h"

#include "core/crypto/scramble_text.h"
#include "core/net/http_request.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "webservices/cloud/bounded_json.h"
#include "webservices/cloud/call_progress.h"
#include "webservices/cloud/cloud_parameters.h"
#include "webservices/cloud/login_log.h"

#include <QDate>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace zeter::cloud {

namespace {

// Counted in bytes, not characters, because a body is cut before it is decoded from UTF-8.
constexpr qsizetype kBodyInTexts = 4096;

// Operations extend this path, so deleting partner 7 goes to "SkupniSifranti/partner/7".
const QString kPartner = QStringLiteral("SkupniSifranti/partner");

// Looks only at the number; a phrase sent by the server plays no part. An unlisted status gives an
// empty string, and so does the 0 left by a failed transfer, so texts built from it then contain
// "(0 )".
QString reason_phrase(int status) {
    switch (status) {
    case 200: return QStringLiteral("OK");
    case 201: return QStringLiteral("Created");
    case 202: return QStringLiteral("Accepted");
    case 204: return QStringLiteral("No Content");
    case 301: return QStringLiteral("Moved Permanently");
    case 302: return QStringLiteral("Found");
    case 304: return QStringLiteral("Not Modified");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 406: return QStringLiteral("Not Acceptable");
    case 408: return QStringLiteral("Request Timeout");
    case 409: return QStringLiteral("Conflict");
    case 413: return QStringLiteral("Payload Too Large");
    case 415: return QStringLiteral("Unsupported Media Type");
    case 422: return QStringLiteral("Unprocessable Entity");
    case 429: return QStringLiteral("Too Many Requests");
    case 500: return QStringLiteral("Internal Server Error");
    case 501: return QStringLiteral("Not Implemented");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    default: return {};
    }
}

QString not_logged_in_text() { return server_call_prefix() + QStringLiteral("TeMerkoAPIClient ni prijavljen."); }

// The attachment resources of a program code: the path of PrilogeDokument_2 and whether
// PrilogeDokument_2A posts the whole list.
struct AttachmentRoute {
    QString document;  // GET path of PrilogeDokument_2
    bool eqo = false;
};

// The code is trimmed and upper-cased first, so " eqo " finds the EQO route. An empty result lets
// callers raise before any request goes out.
std::optional<AttachmentRoute> attachment_route(const QString& program) {
    const QString p = program.trimmed().toUpper();
    if (p == u"EWYR" || p == u"EWYR_") return AttachmentRoute{QStringLiteral("EWYRPriloge/dokumentVsebina"), false};
    if (p == u"EQO") return AttachmentRoute{QStringLiteral("EQOPriloge/dokumentVsebina"), true};
    return std::nullopt;
}

// Because this never returns, callers may dereference the route right after their check without an
// else branch.
[[noreturn]] void unknown_program(const QString& program) {
    throw CloudError(server_call_prefix() + QStringLiteral("priloge programa \"%1\" niso podprte.").arg(program));
}

}  // namespace

bool& cloud_partner_table_missing() {
    // A local static returned by reference makes this one flag for the whole process, not one per
    // client.
    static bool missing = false;
    return missing;
}

QString http_status_text(int status) { return reason_phrase(status); }

QString server_call_prefix() { return QStringLiteral("Napaka pri klicu strežnika: "); }

QString body_for_text(const QByteArray& body) {
    if (body.size() <= kBodyInTexts) return QString::fromUtf8(body);
    QByteArray part = body.left(kBodyInTexts);
    // No half of a UTF-8 sequence at the cut.
    while (!part.isEmpty() && (static_cast<unsigned char>(part.back()) & 0xC0) == 0x80) part.chop(1);
    // The loop above removed the trailing continuation bytes; this removes the lead byte they
    // belonged to. If the cut falls after E2 82 of the three-byte character E2 82 AC, the loop
    // drops 82 and this line drops E2. A multi-byte character ending exactly at the cut goes too,
    // which costs one character.
    if (!part.isEmpty() && (static_cast<unsigned char>(part.back()) & 0x80)) part.chop(1);
    // The number given is the size of the whole body in bytes, not of the part shown.
    return QString::fromUtf8(part) + QStringLiteral(" … (%1 bajtov)").arg(body.size());
}

// A non-zero request comes back unchanged, even a negative one; Prijava sends the result only when
// it is above 0.
int cloud_database_number(int requested) {
    int number = requested;
    if (number == 0 && current_company().DatotekeImeProg == u"TQ") {
        try {
            // A failed read here counts as "not set", so the general parameter below still gets
            // its turn.
            number = cloud_parameter_int(QStringLiteral("E_MERKO_ST_BAZE"), QStringLiteral("TQ"));
        } catch (...) {
            number = 0;
        }
    }
    // This read is not guarded: an exception leaves the function, and in Prijava that happens
    // before anything is sent.
    if (number == 0) number = cloud_parameter_int(QStringLiteral("E_MERKO_API_ST_BAZE"));
    return number;
}

QString cloud_client_key() {
    const QString constant = read_setting(QStringLiteral("eMerko"), QStringLiteral("kljuc_odjemalca"), QString(), false,
                                          RegistryRoot::Default, true)
                                 .toString();
    if (constant.isEmpty()) return {};
    // With a nine-character constant the input has 9 + 8 = 17 characters, which Base64 turns into
    // 24; left(9) keeps a longer setting from changing that length. The local date is part of the
    // key, so it has to be computed for each login and not kept across days.
    return scramble_text(constant.left(9) + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")), true);
}

QByteArray auth_request_to_json(const TAuthRequest& request) { return to_json(request); }

TeMerkoAPIClient::TeMerkoAPIClient(const QString& base_address) : base_(base_address.trimmed()) {}

QString TeMerkoAPIClient::status_text() const { return reason_phrase(status_); }

// The previous answer is cleared before anything else, so a failed transfer cannot leave an old
// status or body behind. A true result means only that an HTTP answer arrived; judging its status
// is left to the caller.
bool TeMerkoAPIClient::execute(const QByteArray& method, const QString& resource, const Query& query,
                               const QByteArray& body, bool with_body) {
    status_ = 0;
    content_.clear();
    transport_error_.clear();

    QString address = base_;
    // A base ending in "api" and one ending in "api/" both give "api/MerkoAdmin/..."; resources
    // are therefore written without a leading slash.
    if (!address.endsWith(u'/')) address += u'/';
    address += resource;
    QUrl url(address);
    if (!query.isEmpty()) {
        QByteArray text;
        for (const auto& [name, value] : query) {
            if (!text.isEmpty()) text += '&';
            // Name and value are encoded separately, before they are joined, so a value such as
            // "A&B" becomes "A%26B" and cannot start a new parameter.
            text += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        }
        // Percent-encoded text is pure ASCII, so the Latin-1 conversion loses nothing.
        url.setQuery(QString::fromLatin1(text), QUrl::StrictMode);
    }

    HttpRequest request;
    request.method = method;
    request.url = url.toString(QUrl::FullyEncoded);
    request.headers = {{"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
                       {"Accept-Charset", "UTF-8, *;q=0.8"}};
    // The flag decides, not the content of body: without it neither a body nor a content type is
    // set.
    if (with_body) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = body;
    }
    // Prijava empties this header before it calls, so a login request never carries an earlier
    // token.
    if (!authorization_.isEmpty()) request.headers.emplace_back("Authorization", authorization_);
    request.ca_file = ca_file;
    request.connect_timeout_seconds = connect_timeout_seconds;
    request.timeout_seconds = timeout_seconds;
    request.max_body_bytes = max_answer_bytes;

    // Has to be a named object that lives until http_request returns: the callback it installs may
    // point to a window it owns. An unnamed temporary would be destroyed at the end of this
    // statement, before the transfer starts.
    const CallProgress shown(progress, progress_text, request);
    HttpResponse response = http_request(request);
    if (!response.ok) {
        // status_ is still 0 and content_ still empty here, and callers build their failure texts
        // from that state.
        transport_error_ = response.error;
        return false;
    }
    status_ = response.status;
    content_ = std::move(response.body);
    return true;
}

// Status 0 marks an error raised locally, without an answer from the platform. Only the presence
// of a token is tested; one the platform no longer accepts shows up as a bad status of the call
// itself.
void TeMerkoAPIClient::require_login() const {
    if (token_.isEmpty()) throw CloudCallError(not_logged_in_text(), 0);
}

// The exception carries the status as a number beside the text, so a caller can branch on it, as
// cloud_delete_partner does for 404.
void TeMerkoAPIClient::raise_server_call_error() const {
    throw CloudCallError(server_call_prefix() + u'(' + QString::number(status_) + u' ' + status_text() + ") " +
                             body_for_text(content_),
                         status_);
}

// Judges the latest answer, so it belongs between execute and the parsing of content_; otherwise
// an error body would be read as a record.
void TeMerkoAPIClient::check_status() const {
    if (!success()) raise_server_call_error();
}

QString TeMerkoAPIClient::failed_call_text(const QString& what) const {
    // After a transport failure there is no body: the reason stands in its place.
    const QString tail = content_.isEmpty() ? transport_error_ : body_for_text(content_);
    return server_call_prefix() + "klic \"" + what + "\" (" + QString::number(status_) + u' ' + status_text() + ") " +
           tail;
}

bool TeMerkoAPIClient::Prijava(const QString& user, const QString& pass, const QString& davcna, int leto,
                               bool paramsMerko, int e_merko_st_baze) {
    // Cleared before the attempt, so a login that fails leaves the client logged out and not
    // working on with the old token.
    token_.clear();
    authorization_.clear();

    TAuthRequest auth;
    auth.username = user;
    auth.password = pass;
    auth.taxNumber = davcna;
    auth.year = leto;
    if (paramsMerko) auth.params.MerkoDelphi = cloud_client_key();
    const int database = cloud_database_number(e_merko_st_baze);
    if (database > 0) auth.params.IdBaze = database;

    if (!execute("POST", QStringLiteral("Avtentikacija"), {}, auth_request_to_json(auth), true))
        throw CloudTransportError(server_call_prefix() + transport_error_);

    const QString tax_number = cloud_parameter_text(QStringLiteral("DAVCNA_STEVILKA"));
    const nlohmann::json answer = parse_bounded_json_or_discarded(content_.constBegin(), content_.constEnd());
    // The login is judged by the body: it must be a JSON object whose "apiKey" is a string or
    // null. Text that is not JSON arrives as a discarded value and fails the first test without an
    // exception. A null key passes, but leaves the token empty, so Prijava returns false and does
    // not raise.
    const bool usable = !answer.is_discarded() && answer.is_object() && answer.contains("apiKey") &&
                        (answer["apiKey"].is_string() || answer["apiKey"].is_null());
    if (!usable) {
        const QString failure = "Napaka pri prijavi: (" + QString::number(status_) + u' ' + status_text() + ") " +
                                body_for_text(content_);
        log_login_activity(QString(), "Prijava na eMerko except " + tax_number);
        log_login_activity(QString(), failure, failure);
        // When there is a body it alone becomes the message; the composed text with the status is
        // used only for an empty answer.
        throw CloudRecordError(content_.isEmpty() ? failure : body_for_text(content_));
    }
    if (answer["apiKey"].is_string()) token_ = QString::fromStdString(answer["apiKey"].get<std::string>());
    log_login_activity(QString(), "Prijava na eMerko " + tax_number);

    // Prepared once here so that execute only has to attach it. With an empty token it stays
    // empty, in step with logged_in().
    if (!token_.isEmpty()) authorization_ = "Bearer " + token_.toUtf8();
    return !token_.isEmpty();
}

// Filters that are 0 or less, empty or false are left out of the query and not sent as blanks:
// sifra 7 with VrniTrr gives "Sifra=7&VrniTrr=1".
std::vector<TEMAPIPartner> TeMerkoAPIClient::DobiPartnerja(int sifra, const QString& ident, const QString& davcna,
                                                          bool VrniTrr, bool VrniProdajalne,
                                                          const QString& DodatnaPolja) {
    require_login();
    Query query;
    if (sifra > 0) query.append({QStringLiteral("Sifra"), QString::number(sifra)});
    if (!ident.isEmpty()) query.append({QStringLiteral("Ident"), ident});
    if (!davcna.isEmpty()) query.append({QStringLiteral("Davcna"), davcna});
    if (VrniTrr) query.append({QStringLiteral("VrniTrr"), QStringLiteral("1")});
    if (VrniProdajalne) query.append({QStringLiteral("VrniProdajalne"), QStringLiteral("1")});
    if (!DodatnaPolja.isEmpty()) query.append({QStringLiteral("DodatnaPolja"), DodatnaPolja});
    if (!execute("GET", kPartner, query, {}, false)) throw CloudTransportError(server_call_prefix() + transport_error_);
    check_status();
    std::vector<TEMAPIPartner> partners;
    // A blank body counts as an empty result; it is not valid JSON, so it must not reach the
    // parser.
    if (!content_.trimmed().isEmpty()) from_json(content_, partners);
    return partners;
}

// On success sifra receives the code from the answer. After a failed transfer, or an answer
// without a numeric "sifra", it keeps the value the caller passed in.
bool TeMerkoAPIClient::DodajPartnerja(const TEMAPIPartnerVnos& partner, int& sifra) {
    require_login();
    if (!execute("POST", kPartner, {}, to_json(partner), true)) {
        show_info(failed_call_text(kPartner + " (Post)"));
        return false;
    }
    if (!success()) {
        // Has to be set before the raise, which leaves the method: a caller that catches the
        // exception then finds, for example, -409 for a conflict.
        sifra = -status_;
        raise_server_call_error();
    }
    TEMAPIPartnerVnos stored;
    // Parsed from a copy, because the error text below still quotes content_ and content() should
    // still return the answer afterwards.
    QByteArray text = content_;
    const nlohmann::json probe = parse_bounded_json_or_discarded(text.constBegin(), text.constEnd());
    // Without this test an answer lacking the code could pass off the record's initial sifra as
    // the one the platform assigned.
    if (probe.is_discarded() || !probe.is_object() || !probe.contains("sifra") || !probe["sifra"].is_number())
        throw CloudRecordError(server_call_prefix() + QStringLiteral("odgovor na dodajanje partnerja nima šifre: ") +
                               body_for_text(content_));
    from_json(std::move(text), stored);
    sifra = stored.sifra;
    return true;
}

// The arguments are checked before the login test and before sending, so a faulty list changes
// nothing on the platform. Four elements, "NAZIV", "Abc", "POSTA", "1000", make two field updates.
bool TeMerkoAPIClient::PopraviPartnerjaBase(int sifra, const QVariantList& polja) {
    if (sifra < 1) throw CloudError(QStringLiteral("Šifra partnerja za popravljanje ni določena."));
    if (polja.isEmpty()) throw CloudError(QStringLiteral("Nobeno polje ni določeno za popravljanje."));
    if (polja.size() % 2 != 0) throw CloudError(QStringLiteral("Parameter polja mora imeti parno številko elementov"));
    TEMAPISifrantUpdateBase update;
    update.sifra = sifra;
    for (qsizetype i = 0; i < polja.size(); i += 2) {
        // The type must be exactly QString; a name in another type raises even if it could be
        // converted. The values at the odd indexes may have any type.
        if (polja[i].typeId() != QMetaType::QString)
            throw CloudError(QStringLiteral("Parni elementi v parametru polja morajo biti tipa string"));
        update.dodatnaPolja.push_back({polja[i].toString(), polja[i + 1]});
    }
    require_login();
    if (!execute("PUT", kPartner + "/base", {}, to_json(update), true))
        throw CloudTransportError(server_call_prefix() + transport_error_);
    check_status();
    return true;
}

bool TeMerkoAPIClient::BrisiPartnerja(int sifra) {
    // Comes before the login test, so this case reports success even on a client that was never
    // logged in.
    if (cloud_partner_table_missing()) return true;
    require_login();
    const QString resource = kPartner + u'/' + QString::number(sifra);
    if (!execute("DELETE", resource, {}, {}, false)) {
        show_info(failed_call_text(resource + " (Delete)"));
        return false;
    }
    check_status();
    return true;
}

// A failed transfer raises here as well, unlike in DodajPartnerja, so a normal return means the
// platform accepted the account.
bool TeMerkoAPIClient::DodajPartnerjaTRR(const TEMAPIPartnerZRVnos& partnerZR) {
    require_login();
    if (!execute("POST", kPartner + "/trr", {}, to_json(partnerZR), true))
        throw CloudTransportError(server_call_prefix() + transport_error_);
    check_status();
    return true;
}

std::vector<TEMAPIDobiAktivnaPolja> TeMerkoAPIClient::DobiPartnerAktivnaPolja() {
    require_login();
    const QString resource = kPartner + "/polja";
    if (!execute("GET", resource, {}, {}, false)) throw CloudTransportError(failed_call_text(resource + " (Get)"));
    check_status();
    std::vector<TEMAPIDobiAktivnaPolja> fields;
    if (!content_.trimmed().isEmpty()) from_json(content_, fields);
    return fields;
}

// Common part of the four code changes, which differ only in the table name. It returns true or
// raises; false does not occur.
bool TeMerkoAPIClient::change_code(const QString& table, int from, int to) {
    require_login();
    TSifrantSpremeniSifroRequest change;
    change.tabela = table;
    change.poljeSifra = QStringLiteral("SIFRA");
    change.sifraFrom = from;
    change.sifraTo = to;
    if (!execute("POST", QStringLiteral("MerkoAdmin/spremeniSifro"), {}, to_json(change), true))
        throw CloudTransportError(server_call_prefix() + transport_error_);
    check_status();
    return true;
}

bool TeMerkoAPIClient::SprememebaSifrePartnerja(int sifra_iz, int sifra_na) {
    return change_code(QStringLiteral("PARTNER"), sifra_iz, sifra_na);
}
bool TeMerkoAPIClient::SprememebaSifreSM(int sifra_iz, int sifra_na) {
    return change_code(QStringLiteral("SM"), sifra_iz, sifra_na);
}
bool TeMerkoAPIClient::SprememebaSifreSM2(int sifra_iz, int sifra_na) {
    return change_code(QStringLiteral("SM2"), sifra_iz, sifra_na);
}
bool TeMerkoAPIClient::SprememebaSifreSM3(int sifra_iz, int sifra_na) {
    return change_code(QStringLiteral("SM3"), sifra_iz, sifra_na);
}

TEMAPIPrilogeArray_2 TeMerkoAPIClient::read_attachments(const QByteArray& method, const QString& resource,
                                                         const Query& query, const QByteArray& body, bool with_body) {
    require_login();
    // The box does not end the method: status_ is 0 after a failed transfer, so check_status
    // raises next, and the failure cannot pass for an empty attachment list.
    if (!execute(method, resource, query, body, with_body))
        show_info(transport_error_ + u'\n' + body_for_text(content_));
    check_status();
    TEMAPIPrilogeArray_2 result;
    // The body is handed over and not copied, since attachment answers can be very large.
    // content() is therefore empty once a non-blank answer has been parsed.
    if (!content_.trimmed().isEmpty()) from_json(std::exchange(content_, QByteArray()), result);
    return result;
}

TEMAPIPrilogeArray_2 TeMerkoAPIClient::PrilogeDokument_2(int stevilka, int leto, int tip, int vk,
                                                         const QString& veza_prog) {
    const std::optional<AttachmentRoute> route = attachment_route(veza_prog);
    if (!route) unknown_program(veza_prog);
    Query query{{QStringLiteral("Stevilka"), QString::number(stevilka)},
                {QStringLiteral("Leto"), QString::number(leto)},
                {QStringLiteral("Tip"), QString::number(tip)},
                {QStringLiteral("VrstaKnjige"), QString::number(vk)}};
    // Only the EQO route gets this fifth parameter; the EWYR request goes out with the four above.
    if (route->eqo) query.append({QStringLiteral("Stevilka2"), QStringLiteral("101")});
    return read_attachments("GET", route->document, query, {}, false);
}

// The number is text here and is passed on as given, so leading zeros survive. There is no program
// code to choose by: the path is fixed.
TEMAPIPrilogeArray_2 TeMerkoAPIClient::PrilogeDokument_prevzemnica(const QString& stevilka, int leto) {
    const Query query{{QStringLiteral("Stevilka"), stevilka}, {QStringLiteral("Leto"), QString::number(leto)}};
    return read_attachments("GET", QStringLiteral("EWYRPriloge/dokumentVsebinaPrevzemnica"), query, {}, false);
}

TEMAPIPrilogeArray_2 TeMerkoAPIClient::PrilogeDokument_2A(const TEMAPIVezaRequest& VezaRequest,
                                                          const QString& veza_prog) {
    const std::optional<AttachmentRoute> route = attachment_route(veza_prog);
    if (!route) unknown_program(veza_prog);
    if (route->eqo)
        return read_attachments("POST", QStringLiteral("EQOPriloge/dokumentVsebina2"), {}, to_json(VezaRequest), true);
    // This route can carry only one entry, as address parameters, so the first one is taken. An
    // empty list is replaced by a default record, because front() on an empty vector is undefined
    // behaviour.
    const TEMAPIVeza first = VezaRequest.Request.empty() ? TEMAPIVeza{} : VezaRequest.Request.front();
    const Query query{{QStringLiteral("Stevilka"), QString::number(first.Stevilka)},
                      {QStringLiteral("Leto"), QString::number(first.Leto)},
                      {QStringLiteral("Tip"), QString::number(first.Tip)},
                      {QStringLiteral("Stevilka2"), QString::number(first.Stevilka2)},
                      {QStringLiteral("VrstaKnjige"), QString::number(first.VrstaKnjige)}};
    return read_attachments("GET", route->document, query, {}, false);
}

}  // namespace zeter::cloud
