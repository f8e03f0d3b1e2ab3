#pragma once
// The client of the cloud platform's REST interface: created with the service's base
// address by the routine that needs it, logged in once with Prijava (the bearer token
// then goes with every call), used and freed. Every call goes through the program's one
// HTTP request (core/net/http_request.h: certificates verified, redirects only to https,
// credentials dropped on another host). A call succeeds on a status of 200 to 299; a
// failure raises a CloudError whose message is the user text. The password, the token
// and the login body never reach a log, a message or an address; response bodies in
// texts are cut to a few kilobytes.

#include "webservices/cloud/cloud_records.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

#include <vector>

namespace zeter {
class TSplash;
}

namespace zeter::cloud {

// Set when the synchronisation service reported that the platform keeps no partner
// table for this company; partner deletes then skip the platform. Never reset in a run.
bool& cloud_partner_table_missing();

// The database number the login sends: the requested one, else (0) E_MERKO_ST_BAZE of
// the general-ledger program, else E_MERKO_API_ST_BAZE; 0 or less means none.
int cloud_database_number(int requested);

// The 24-character client key: the configured 9-character constant (setting "eMerko",
// "kljuc_odjemalca", program-independent) followed by today's date YYYYMMDD, scrambled
// with Base64. Empty while the constant is not configured.
QString cloud_client_key();

// The compact JSON text of a login record.
QByteArray auth_request_to_json(const TAuthRequest& request);

// "Napaka pri klicu strežnika: "
QString server_call_prefix();
// The reason phrase of an HTTP status ("Not Found"); empty for an unknown one.
QString http_status_text(int status);
// A response body as it may appear in a message or a log row: cut to a few kilobytes.
QString body_for_text(const QByteArray& body);

class TeMerkoAPIClient {
public:
    explicit TeMerkoAPIClient(const QString& base_address);
    TeMerkoAPIClient(const TeMerkoAPIClient&) = delete;
    TeMerkoAPIClient& operator=(const TeMerkoAPIClient&) = delete;

    // Empty: the system's certificate authorities.
    QString ca_file;
    int connect_timeout_seconds = 15;
    int timeout_seconds = 120;
    // Larger answers fail as a transport error (attachments carry whole page files).
    qsizetype max_answer_bytes = qsizetype(512) << 20;
    // During each call (see call_progress.h): the caller's window (not owned), else one
    // of the client's own with this text; neither: the call just waits.
    TSplash* progress = nullptr;
    QString progress_text;

    bool logged_in() const { return !token_.isEmpty(); }

    // True when the platform returned a non-empty token. A transport failure raises
    // CloudTransportError; an answer without "apiKey" writes two log rows and raises
    // CloudRecordError with the (cut) body.
    bool Prijava(const QString& user, const QString& pass, const QString& davcna, int leto, bool paramsMerko,
                 int e_merko_st_baze);

    std::vector<TEMAPIPartner> DobiPartnerja(int sifra, const QString& ident, const QString& davcna, bool VrniTrr,
                                             bool VrniProdajalne, const QString& DodatnaPolja);
    // False after a transport failure (shown in a box); a bad status sets sifra to the
    // negated status and raises.
    bool DodajPartnerja(const TEMAPIPartnerVnos& partner, int& sifra);
    // polja: field name, value, field name, value ...
    bool PopraviPartnerjaBase(int sifra, const QVariantList& polja);
    bool BrisiPartnerja(int sifra);
    bool DodajPartnerjaTRR(const TEMAPIPartnerZRVnos& partnerZR);
    std::vector<TEMAPIDobiAktivnaPolja> DobiPartnerAktivnaPolja();
    bool SprememebaSifrePartnerja(int sifra_iz, int sifra_na);
    bool SprememebaSifreSM(int sifra_iz, int sifra_na);
    bool SprememebaSifreSM2(int sifra_iz, int sifra_na);
    bool SprememebaSifreSM3(int sifra_iz, int sifra_na);
    // veza_prog "EWYR", "EWYR_" or "EQO" (any case); another code raises and sends nothing.
    TEMAPIPrilogeArray_2 PrilogeDokument_2(int stevilka, int leto, int tip, int vk, const QString& veza_prog);
    TEMAPIPrilogeArray_2 PrilogeDokument_prevzemnica(const QString& stevilka, int leto);
    TEMAPIPrilogeArray_2 PrilogeDokument_2A(const TEMAPIVezaRequest& VezaRequest, const QString& veza_prog);

    // The last response.
    int status_code() const { return status_; }
    QString status_text() const;
    const QByteArray& content() const { return content_; }

private:
    using Query = QList<QPair<QString, QString>>;
    // Sends one request; false on a transport failure (transport_error_ says why).
    bool execute(const QByteArray& method, const QString& resource, const Query& query, const QByteArray& body,
                 bool with_body);
    bool success() const { return status_ >= 200 && status_ < 300; }
    void require_login() const;
    [[noreturn]] void raise_server_call_error() const;
    void check_status() const;
    // "Napaka pri klicu strežnika: klic \"<what>\" (status text) body"
    QString failed_call_text(const QString& what) const;
    bool change_code(const QString& table, int from, int to);
    TEMAPIPrilogeArray_2 read_attachments(const QByteArray& method, const QString& resource, const Query& query,
                                          const QByteArray& body, bool with_body);

    QString base_;
    QString token_;
    QByteArray authorization_;  // the client's one header after a login
    int status_ = 0;
    QByteArray content_;
    QString transport_error_;
};

}  // namespace zeter::cloud
