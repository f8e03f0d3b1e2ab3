/*
 * Sends each synchronisation request as a JSON POST and turns the answer into typed rows, using
 * one object that remembers the token and the outcome of the last request. PrijavaSync has to
 * succeed first, because the info, data and merge calls check for a token before anything else.
 * They then go through call(), which builds the body and its readable log text, and execute(),
 * which leaves status_, content_ and transport_error_ for the following checks. An accepted info
 * or data answer passes through response_packed() and sync_list_from_packed(), while failures
 * mostly end as exceptions and a few calls show a message first.
 */
#include "webservices/sync/sync_client.h"

#include "core/net/http_request.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "webservices/cloud/bounded_json.h"
#include "webservices/cloud/call_progress.h"
#include "webservices/cloud/cloud_client.h"
#include "webservices/cloud/cloud_parameters.h"
#include "webservices/cloud/login_log.h"
#include "webservices/sync/sync_packing.h"

#include <QUrl>

#include <nlohmann/json.hpp>

namespace zeter::cloud {

namespace {

using json = nlohmann::json;

const QString kLf = QStringLiteral("\n");

QString login_failed_text() { return QStringLiteral("Napaka pri prijavi na eMerko!"); }

// Unreadable text, such as an HTML error page, gives a discarded value instead of an exception, so
// the login can report it along with the status.
json parse_or_null(const QByteArray& text) { return parse_bounded_json_or_discarded(text.constBegin(), text.constEnd()); }

}  // namespace

TSynceMerkoAPIClient::TSynceMerkoAPIClient(const QString& base_address) : base_(base_address.trimmed()) {}

QString TSynceMerkoAPIClient::status_text() const { return http_status_text(status_); }

// False means that no HTTP answer arrived. An answer with an error status still returns true, and
// the caller judges it by success() or by a particular code such as 404 or 406.
bool TSynceMerkoAPIClient::execute(const QString& resource, const QByteArray& body) {
    // The previous outcome is wiped before sending, so a transport failure leaves status 0 and an
    // empty content_. Callers that carry on after such a failure depend on this: success() is then
    // false, and the error texts fall back to transport_error_.
    status_ = 0;
    content_.clear();
    transport_error_.clear();
    QString address = base_;
    // The base may be configured with or without its final slash; "host/api" and "host/api/" both
    // lead to "host/api/SmSync/mergeSmData".
    if (!address.endsWith(u'/')) address += u'/';
    address += resource;

    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(address).toString(QUrl::FullyEncoded);
    request.headers = {{"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
                       {"Accept-Charset", "UTF-8, *;q=0.8"},
                       {"Content-Type", "application/json"}};
    // Empty while logging in, since PrijavaSync clears it first; the login request therefore
    // carries no stale token.
    if (!authorization_.isEmpty()) request.headers.emplace_back("Authorization", authorization_);
    request.body = body;
    request.ca_file = ca_file;
    request.connect_timeout_seconds = connect_timeout_seconds;
    request.timeout_seconds = timeout_seconds;
    request.max_body_bytes = max_answer_bytes;
    // Lives until the function returns, so the progress display spans the whole blocking request
    // below.
    const CallProgress shown(progress, progress_text, request);
    HttpResponse response = http_request(request);
    if (!response.ok) {
        transport_error_ = response.error;
        return false;
    }
    status_ = response.status;
    content_ = std::move(response.body);
    return true;
}

// Throws with status 0, as no request was made. It runs before call(), so LogNapaka still
// describes the earlier call.
void TSynceMerkoAPIClient::require_login() const {
    if (token_.isEmpty())
        throw CloudCallError(server_call_prefix() + QStringLiteral("Sync.eMerko ni prijavljen."), 0);
}

// Reports the answer's body if there is one, otherwise the transport error. Since execute() resets
// both, an HTTP error with an empty body gives only the status, and a transport failure gives
// status 0 with its reason.
void TSynceMerkoAPIClient::raise_server_call_error() const {
    const QString tail = content_.isEmpty() ? transport_error_ : body_for_text(content_);
    throw CloudCallError(server_call_prefix() + u'(' + QString::number(status_) + u' ' + status_text() + ") " + tail,
                         status_);
}

QString TSynceMerkoAPIClient::failed_call_text(const QString& what, bool with_status) const {
    const QString tail = content_.isEmpty() ? transport_error_ : body_for_text(content_);
    QString text = server_call_prefix() + "klic \"" + what + u'"';
    if (with_status) text += " (" + status_text() + ") ";
    return text + tail;
}

// Any earlier login is dropped before the attempt, so logged_in() is false after a failure.
// Without IzpisNapake the exception type tells the two failures apart: CloudTransportError when no
// answer came, CloudRecordError when the answer held no usable apiKey.
bool TSynceMerkoAPIClient::PrijavaSync(const QString& /*user*/, bool IzpisNapake, int e_merko_st_baze) {
    token_.clear();
    authorization_.clear();
    const QString tax_number = cloud_parameter_text(QStringLiteral("DAVCNA_STEVILKA"));

    TAuthRequest auth;
    auth.username = cloud_parameter_text(QStringLiteral("E_MERKO_UPORABNIK"));
    auth.password = cloud_parameter_text(QStringLiteral("E_MERKO_GESLO"));
    auth.taxNumber = tax_number;
    auth.year = 0;
    auth.params.MerkoDelphi = cloud_client_key();
    // The database number goes into the request only when it is positive; with zero or less,
    // IdBaze is left unset.
    const int database = cloud_database_number(e_merko_st_baze);
    if (database > 0) auth.params.IdBaze = database;

    if (!execute(QStringLiteral("Avtentikacija"), auth_request_to_json(auth))) {
        if (!IzpisNapake) throw CloudTransportError(login_failed_text());
        show_error(login_failed_text());
        remoteDatabase = 0;
        return false;
    }

    const json answer = parse_or_null(content_);
    // The checks run from left to right and each guards the next: the key is looked up only in an
    // object, and its type is read only if the key exists.
    const bool usable = !answer.is_discarded() && answer.is_object() && answer.contains("apiKey") &&
                        answer["apiKey"].is_string();
    if (usable) {
        token_ = QString::fromStdString(answer["apiKey"].get<std::string>());
    } else {
        const QString status = u'(' + QString::number(status_) + u' ' + status_text() + ") ";
        const QString failure = "Napaka pri prijavi: " + status + body_for_text(content_);
        log_login_activity(QString(), "PrijavaSync na eMerko except " + tax_number);
        log_login_activity(QStringLiteral("1E"), failure, failure);
        // The exception carries the server's own text when there is one, and the composed text
        // with the status only when the body is empty.
        if (!IzpisNapake) throw CloudRecordError(content_.isEmpty() ? failure : body_for_text(content_));
        show_error("Napaka pri prijavi na eMerko (meni 7.1, zavihek 10): " + status + body_for_text(content_));
    }
    log_login_activity(QString(), "PrijavaSync na eMerko " + tax_number);
    if (!token_.isEmpty()) authorization_ = "Bearer " + token_.toUtf8();
    // The number of a former session does not outlive a new login. call() writes remoteDatabase
    // into the envelope, so a caller that needs another value has to set it after logging in.
    remoteDatabase = 0;
    return !token_.isEmpty();
}

// Builds two versions of the envelope: `body`, which is sent with the list packed, and `logged`,
// which goes into LogNapaka with the list readable. LogNapaka is started afresh here, and the
// callers append the response later.
bool TSynceMerkoAPIClient::call(const QString& resource, const Envelope& envelope) {
    LogNapaka = "Resource := " + resource;
    json body = json::object();
    json logged = json::object();
    // The numbers can be wanted in the log alone: KontoSyncMergeKontoData sets only
    // log_database_numbers, so its body holds just the list.
    if (envelope.database_numbers || envelope.log_database_numbers) {
        logged["remoteDatabase"] = remoteDatabase;
        logged["clientDatabase"] = current_company().izbrano_podjetje;
    }
    // Copied before the list is added, so both versions start with the same numbers and the
    // unpacked list never gets into the body.
    if (envelope.database_numbers) body = logged;
    // Info calls have no list key; their body is the two database numbers, or an empty object when
    // those are switched off.
    if (envelope.list_key) {
        body[envelope.list_key] = pack_list_text(QString::fromUtf8(envelope.list_json)).toStdString();
        logged[envelope.list_key] = json::parse(envelope.list_json.constBegin(), envelope.list_json.constEnd());
    }
    const std::string text = body.dump();
    LogNapaka += kLf + "Body := " + QString::fromStdString(logged.dump());
    if (!execute(resource, QByteArray(text.data(), static_cast<qsizetype>(text.size())))) return false;
    return true;
}

// Returns the still packed text under `key`. A missing or null key gives an empty array, whereas
// an answer that is no object, or a value that is no string, raises CloudRecordError.
QByteArray TSynceMerkoAPIClient::response_packed(const char* key) const {
    // The packed list is copied out and the envelope's tree let go before it inflates.
    QByteArray packed;
    {
        const json answer = parse_bounded_json(content_.constBegin(), content_.constEnd());
        if (!answer.is_object())
            throw CloudRecordError(server_call_prefix() + QStringLiteral("odgovor ni objekt JSON: ") +
                                   body_for_text(content_));
        const auto it = answer.find(key);
        if (it == answer.end() || it->is_null()) return {};
        if (!it->is_string())
            throw CloudRecordError(QStringLiteral("Napaka v odgovoru strežnika: vrednost \"%1\" ni besedilo.")
                                       .arg(QString::fromLatin1(key)));
        const std::string& text = it->get_ref<const std::string&>();
        // A deep copy is needed, because `text` refers into `answer`, which is destroyed at the
        // end of this block.
        packed = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    }
    return packed;
}

// The common path of the info and data calls. `on_transport` matters only when no answer came:
// Raise throws, InfoEmpty shows a message and returns no rows, and the other two show a message
// and then fail at the status check. An HTTP error status raises CloudCallError in every mode.
template <class R>
std::vector<R> TSynceMerkoAPIClient::info_or_data(const QString& resource, const Envelope& envelope,
                                                  const char* response_key, OnTransport on_transport) {
    require_login();
    if (!call(resource, envelope)) {
        if (on_transport == OnTransport::Raise) throw CloudTransportError(server_call_prefix() + transport_error_);
        // Only InfoThenStatus leaves the status text out of the message.
        show_info(failed_call_text(resource, on_transport != OnTransport::InfoThenStatus));
        // The caller sees the same empty vector as for an answer without rows; only the message
        // tells the user of the failure.
        if (on_transport == OnTransport::InfoEmpty) return {};
    }
    // After a shown transport failure status_ is 0, so this raises and the empty content_ is never
    // parsed.
    if (!success()) raise_server_call_error();
    // Logged before unpacking, so LogNapaka already holds the response if reading the list throws.
    LogNapaka += kLf + "Response := " + body_for_text(content_);
    return sync_list_from_packed<R>(response_packed(response_key));
}

// The common path of most merge calls. It returns only true: a transport failure raises
// CloudTransportError and a status outside 200 to 299 raises CloudCallError.
template <class R>
bool TSynceMerkoAPIClient::merge(const QString& resource, const char* list_key, const std::vector<R>& rows,
                                 bool database_numbers) {
    require_login();
    Envelope e;
    e.database_numbers = database_numbers;
    e.list_key = list_key;
    e.list_json = sync_list_to_json(rows);
    if (!call(resource, e)) throw CloudTransportError(server_call_prefix() + transport_error_);
    if (!success()) raise_server_call_error();
    LogNapaka += kLf + "Response := " + body_for_text(content_);
    return true;
}

namespace {

template <class L>
QByteArray list_json(const L& list) {
    return sync_list_to_json(list);
}

}  // namespace

std::vector<TKontoSyncInfo> TSynceMerkoAPIClient::KontoSyncGetKontoSyncInfo() {
    return info_or_data<TKontoSyncInfo>(QStringLiteral("KontoSync/getKontoSyncInfo"), {}, "kontoList",
                                        OnTransport::InfoThenStatus);
}

std::vector<TKontoSyncList> TSynceMerkoAPIClient::KontoSyncGetKontoSyncData(const TKontoList& list) {
    return info_or_data<TKontoSyncList>(QStringLiteral("KontoSync/getKontoSyncData"),
                                        {true, "kontoList", list_json(list)}, "kontoToSyncList", OnTransport::Raise);
}

// Does not use merge(), because here the caller gets other cloud errors as CloudCallError too, and
// the database numbers are logged without being sent.
bool TSynceMerkoAPIClient::KontoSyncMergeKontoData(const std::vector<TKontoSyncList>& rows) {
    const QString resource = QStringLiteral("KontoSync/mergeKontoData");
    require_login();
    Envelope e{false, "kontoList", sync_list_to_json(rows), true};
    try {
        if (!call(resource, e)) throw CloudTransportError(server_call_prefix() + transport_error_);
        if (!success()) raise_server_call_error();
    } catch (const CloudCallError&) {
        // Has to stand before the CloudError handler, so that a call error keeps its own text and
        // status instead of being wrapped again.
        throw;
    } catch (const CloudError& error) {
        // status_ is 0 here when the request never got an answer.
        throw CloudCallError(error.message(), status_);
    }
    LogNapaka += kLf + "Response := " + body_for_text(content_);
    return true;
}

std::vector<TPartnerSyncInfo> TSynceMerkoAPIClient::PartnerSyncGetPartnerSyncInfo(bool& tabela_partner_obstaja) {
    const QString resource = QStringLiteral("PartnerSync/getPartnerSyncInfo");
    require_login();
    if (!call(resource, {})) throw CloudTransportError(server_call_prefix() + transport_error_);
    // Tested before success(), which would treat 406 as an error and raise. The output flag is
    // written only once an answer has arrived; after a transport failure it keeps the caller's
    // value.
    if (status_ == 406) {
        tabela_partner_obstaja = false;
        cloud_partner_table_missing() = true;
        LogNapaka += kLf + "Response := " + body_for_text(content_);
        return {};
    }
    tabela_partner_obstaja = true;
    if (!success()) raise_server_call_error();
    LogNapaka += kLf + "Response := " + body_for_text(content_);
    return sync_list_from_packed<TPartnerSyncInfo>(response_packed("partnerList"));
}

std::vector<TPartnerSyncList> TSynceMerkoAPIClient::PartnerSyncGetPartnerSyncData(const TCodeList& list) {
    return info_or_data<TPartnerSyncList>(QStringLiteral("PartnerSync/getPartnerSyncData"),
                                          {true, "partnerList", list_json(list)}, "partnerToSyncList",
                                          OnTransport::InfoEmpty);
}

// After a transport failure the user sees the message and the status check then raises, as status_
// is 0.
bool TSynceMerkoAPIClient::PartnerSyncMergePartnerData(const std::vector<TPartnerSyncList>& rows) {
    const QString resource = QStringLiteral("PartnerSync/mergePartnerData");
    require_login();
    if (!call(resource, {true, "partnerList", sync_list_to_json(rows)})) show_info(failed_call_text(resource, true));
    if (!success()) raise_server_call_error();
    LogNapaka += kLf + "Response := " + body_for_text(content_);
    TEPrenosStatus status;
    // A 2xx answer can still carry isOk false. Its message is shown and the result stays true, so
    // the return value says that the request was accepted, not that isOk was set.
    if (read_prenos_status(content_, status) && !status.isOk)
        show_info(server_call_prefix() + "klic \"" + resource + "\"" + kLf + status.message);
    return true;
}

std::vector<TSmSyncInfo> TSynceMerkoAPIClient::SMSyncGetSMSyncInfo(bool& not_found) {
    const QString resource = QStringLiteral("SmSync/getSmSyncInfo");
    require_login();
    if (!call(resource, {})) show_info(failed_call_text(resource, true));
    // Set on every answer. After a transport failure status_ is 0, so not_found becomes false and
    // the status check below raises.
    not_found = status_ == 404;
    if (not_found) {
        LogNapaka += kLf + "Response := " + body_for_text(content_);
        return {};
    }
    if (!success()) raise_server_call_error();
    LogNapaka += kLf + "Response := " + body_for_text(content_);
    return sync_list_from_packed<TSmSyncInfo>(response_packed("smList"));
}

std::vector<TSmSyncList> TSynceMerkoAPIClient::SMSyncGetSMSyncData(const TCodeList& list) {
    return info_or_data<TSmSyncList>(QStringLiteral("SmSync/getSmSyncData"), {true, "smList", list_json(list)},
                                     "smToSyncList", OnTransport::Raise);
}

bool TSynceMerkoAPIClient::SMSyncMergeSMData(const std::vector<TSmSyncList>& rows) {
    return merge(QStringLiteral("SmSync/mergeSmData"), "smList", rows, true);
}

std::vector<TSm2SyncInfo> TSynceMerkoAPIClient::SM2SyncGetSM2SyncInfo() {
    return info_or_data<TSm2SyncInfo>(QStringLiteral("Sm2Sync/getSm2SyncInfo"), {}, "sm2List",
                                      OnTransport::InfoWithStatusThenStatus);
}

std::vector<TSm2SyncList> TSynceMerkoAPIClient::SM2SyncGetSM2SyncData(const TCodeList& list) {
    return info_or_data<TSm2SyncList>(QStringLiteral("Sm2Sync/getSm2SyncData"), {true, "sm2List", list_json(list)},
                                      "sm2ToSyncList", OnTransport::Raise);
}

bool TSynceMerkoAPIClient::SM2SyncMergeSM2Data(const std::vector<TSm2SyncList>& rows) {
    return merge(QStringLiteral("Sm2Sync/mergeSm2Data"), "sm2List", rows, true);
}

std::vector<TSm3SyncInfo> TSynceMerkoAPIClient::SM3SyncGetSM3SyncInfo() {
    return info_or_data<TSm3SyncInfo>(QStringLiteral("Sm3Sync/getSm3SyncInfo"), {}, "sm3List", OnTransport::Raise);
}

std::vector<TSm3SyncList> TSynceMerkoAPIClient::SM3SyncGetSM3SyncData(const TCodeList& list) {
    return info_or_data<TSm3SyncList>(QStringLiteral("Sm3Sync/getSm3SyncData"), {true, "sm3List", list_json(list)},
                                      "sm3ToSyncList", OnTransport::Raise);
}

bool TSynceMerkoAPIClient::SM3SyncMergeSM3Data(const std::vector<TSm3SyncList>& rows) {
    return merge(QStringLiteral("Sm3Sync/mergeSm3Data"), "sm3List", rows, true);
}

// The envelope is an empty object: this service, like TipPFSync, is called without the database
// numbers, so remoteDatabase has no effect on it.
std::vector<TDelitevSyncInfo> TSynceMerkoAPIClient::DelitevSyncGetDelitevSyncInfo() {
    return info_or_data<TDelitevSyncInfo>(QStringLiteral("DelitevSync/SyncInfo"), {false}, "dataList",
                                          OnTransport::Raise);
}

// The request list and the response list share the key "dataList", unlike the services above,
// which answer under a "...ToSyncList" key.
std::vector<TDelitevSyncList> TSynceMerkoAPIClient::DelitevSyncGetDelitevSyncData(const TCodeList& list) {
    return info_or_data<TDelitevSyncList>(QStringLiteral("DelitevSync/syncData"), {false, "dataList", list_json(list)},
                                          "dataList", OnTransport::Raise);
}

bool TSynceMerkoAPIClient::DelitevSyncMergeDelitevData(const std::vector<TDelitevSyncList>& rows) {
    return merge(QStringLiteral("DelitevSync/mergeData"), "dataList", rows, false);
}

std::vector<TTipPFSyncInfo> TSynceMerkoAPIClient::TipPFSyncGetTipPFSyncInfo() {
    return info_or_data<TTipPFSyncInfo>(QStringLiteral("TipPFSync/SyncInfo"), {false}, "dataList", OnTransport::Raise);
}

std::vector<TTipPFSyncList> TSynceMerkoAPIClient::TipPFSyncGetTipPFSyncData(const TCodeList& list) {
    return info_or_data<TTipPFSyncList>(QStringLiteral("TipPFSync/syncData"), {false, "dataList", list_json(list)},
                                        "dataList", OnTransport::Raise);
}

bool TSynceMerkoAPIClient::TipPFSyncMergeTipPFData(const std::vector<TTipPFSyncList>& rows) {
    return merge(QStringLiteral("TipPFSync/mergeData"), "dataList", rows, false);
}

// Calls execute() directly, so LogNapaka keeps the text of the previous call. With vZip the
// caller's object is changed: its tables are gone afterwards, and packing the same object again
// would replace tablesBase64Zip with an empty set.
bool TSynceMerkoAPIClient::MergeData(TEMAPIMergeData& MergeData, bool vZip) {
    if (vZip) {
        MergeData.tablesBase64Zip = pack_table_text(QString::fromUtf8(tables_to_json(MergeData.tables)));
        MergeData.tables.clear();
    }
    // A transport failure and a refused request raise the same CloudCallError; status 0 marks the
    // first.
    if (!execute(QStringLiteral("MerkoAdmin/mergeData"), to_json(MergeData)) || !success())
        raise_server_call_error();
    return true;
}

}  // namespace zeter::cloud
