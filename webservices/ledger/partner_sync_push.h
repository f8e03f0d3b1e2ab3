#pragma once
// The push of a new partner to the outside partner-synchronisation service: the partner
// as a GS1 PartyInfo 3.3 message inside a small JSON body, sent with Basic authorization
// to the address of the shared parameter INFOTRANS_URL; the service answers with the
// partner code it assigned. Off unless INFOTRANS_PARTNER is set (never in this program).

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace zeter::db {
class Dataset;
}
namespace zeter::einvoice {
class XmlView;
}

namespace zeter::ledger {

// "urn:gs1:ecom:party_info:xsd:3" and the address of the schema file.
QString party_info_schema_location();

// The partner code the service assigned, or 0 after an error box (a dataset without
// SIFRA, refused credentials, a failed upload, no connection, an address that is neither
// https nor plain http to this machine) or when the push is off.
int push_partner_to_sync_service(db::Dataset& partner);

// The message content of the partner at the dataset's current row, written below the
// root of a new PartyInfo message; `now` stamps the header and the party.
void build_party_info_message(const db::Dataset& partner, const einvoice::XmlView& root, const QDateTime& now);

// The upload body: {"DatabaseName": database, "SubjectXml": the message text without CR LF}.
QByteArray party_info_upload_body(const einvoice::XmlView& root, const QString& database);

// The certificate authorities of the service's requests; empty: the system's.
QString& partner_sync_ca_file();

}  // namespace zeter::ledger
