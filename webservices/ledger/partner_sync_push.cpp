/*
 * Sends one partner record to an outside HTTP service and returns the number the service answers
 * with. The push first checks the dataset, the on/off parameter and the address, then tries the
 * credentials with a small request, and only after that builds the XML message, wraps it in JSON
 * and posts it. Both requests use the same HttpRequest object, so the authorization header and the
 * certificate file are set once. Failures end in 0: most after an error box, the switched-off push
 * and an answer that is no number silently.
 */
#include "webservices/ledger/partner_sync_push.h"

#include "core/db/dataset.h"
#include "core/lookups/lookups.h"
#include "core/net/http_request.h"
#include "core/state/company_state.h"
#include "core/text/address_line.h"
#include "core/ui/messages.h"
#include "einvoice/binding/party_info_binding.h"
#include "einvoice/xml/xml_text.h"
#include "webservices/cloud/cloud_client.h"
#include "webservices/cloud/cloud_parameters.h"

#include <QHostAddress>
#include <QUrl>
#include <nlohmann/json.hpp>

#include <sstream>

namespace zeter::ledger {

namespace {

// Goes as the second argument into the lookups of the INFOTRANS_ parameters; the company's own
// contact parameters in the message are read without it.
const QString kShared = QStringLiteral("SKUPNI");

QString support_text() {
    return QStringLiteral("Dodajanje novega partnerja v šifrant ni mogoče, preverite delovanje modula za "
                          "sinhronizacijo partnerjev pri Infotrans podpori.");
}

// A field the dataset lacks reads as an empty string, so the message can be built from datasets
// that carry only part of the partner fields.
QString text(const db::Dataset& ds, const QString& name) {
    return ds.field_index(name) >= 0 ? ds.field(name).as_string() : QString();
}

bool loopback_host(const QString& host) {
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
    QHostAddress a;
    return a.setAddress(host) && a.isLoopback();
}

// The Basic credentials travel only over TLS, or to this machine.
bool address_allowed(const QString& base) {
    // QUrl lowers the case of the scheme, so "HTTPS" passes too. An empty parameter or an address
    // without a scheme matches neither branch and is refused.
    const QUrl url(base);
    return url.scheme() == u"https" || (url.scheme() == u"http" && loopback_host(url.host()));
}

}  // namespace

QString party_info_schema_location() {
    return QStringLiteral("urn:gs1:ecom:party_info:xsd:3 http://www.gs1globalregistry.net/3.3/schemas/PartyInfo.xsd");
}

// The reference lets the program set the path; each push reads it anew, so a change counts from
// the next push on.
QString& partner_sync_ca_file() {
    static QString file;
    return file;
}

// Expects a new root: add() is called on the lists without looking for entries already there.
void build_party_info_message(const db::Dataset& ds, const einvoice::XmlView& root, const QDateTime& now) {
    using einvoice::XmlView;
    // One moment serves the whole message: this text goes into the header and the party, and the
    // instance identifier below is made from the same value, cut to the second.
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));

    const XmlView header = root.child("StandardBusinessDocumentHeader");
    header.set_text("HeaderVersion", QStringLiteral("1.0"));
    const XmlView sender = header.list("Sender").add();
    sender.child("Identifier").set_attribute("Authority", QString());
    const XmlView sender_contact = sender.list("ContactInformation").add();
    sender_contact.set_text("Contact", cloud::cloud_parameter_text(QStringLiteral("NAZIV_PODJETJA")));
    sender_contact.set_text("EmailAddress", cloud::cloud_parameter_text(QStringLiteral("EPOSTA_PODJETJA")));
    sender_contact.set_text("TelephoneNumber", cloud::cloud_parameter_text(QStringLiteral("TELEFON_PODJETJA")));
    const XmlView receiver = header.list("Receiver").add();
    receiver.child("Identifier").set_attribute("Authority", QString());
    receiver.list("ContactInformation").add().set_text("Contact", QString());
    const XmlView id = header.child("DocumentIdentification");
    id.set_text("Standard", QStringLiteral("ECC:UCC"));
    id.set_text("TypeVersion", QStringLiteral("3.3"));
    id.set_text("InstanceIdentifier", QStringLiteral("PartyInfo-") + now.toString(QStringLiteral("yyyyMMddHHmmss")));
    id.set_text("Type", QString());
    id.set_text("CreationDateAndTime", stamp);

    const XmlView party = root.list("party").add();
    party.set_text("creationDateTime", stamp);
    party.set_text("documentStatusCode", QStringLiteral("ORIGINAL"));
    party.set_text("documentActionCode", QStringLiteral("ADD"));
    // Without the field the code is 0; the push does not get here in that case, because it checks
    // for SIFRA first.
    const qint64 code = ds.field_index(QStringLiteral("SIFRA")) >= 0 ? ds.field(QStringLiteral("SIFRA")).as_integer() : 0;
    party.child("partyInfoIdentification").set_text("entityIdentification", QString::number(code));
    const XmlView info = party.child("partyInfo");
    info.list("contact").add().set_text("personName", current_company().user);
    const XmlView organisation = info.child("organisationDetails");
    // The two name fields are joined as they stand and only the outer blanks go: "ABC " and
    // "d.o.o." give "ABC d.o.o.".
    organisation.set_text("organisationName",
                          (text(ds, QStringLiteral("NAZIV")) + text(ds, QStringLiteral("NAZIV2"))).trimmed());

    QString posta = text(ds, QStringLiteral("POSTA"));
    // The CR LF pair is replaced first so that it becomes one space and not two:
    // "1000\r\nLjubljana" reaches the splitter as "1000 Ljubljana". Non-breaking spaces become
    // ordinary ones for the same splitter.
    posta.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ').replace(QChar(0xA0), u' ');
    const PostalCodeAndTown split = split_address_line(posta);
    const XmlView address = info.child("address");
    address.set_text("city", split.town.trimmed());
    const QVariant country = ds.field_index(QStringLiteral("DRZAVA")) >= 0 ? ds.field(QStringLiteral("DRZAVA")).value() : QVariant();
    // The stored country value is passed through the code list DRZAVA instead of being written
    // directly. The text goes onto the countryCode node itself, whereas set_text is given a parent
    // and the name of its child.
    einvoice::xml::set_element_text(
        address.child("countryCode").node(),
        code_list_name(QStringLiteral("DRZAVA"), country, 0, true, {}, QStringLiteral("KRATICA"), QStringLiteral("SIFRA")));
    address.set_text("postalCode", split.postal_code.trimmed());
    address.set_text("streetAddressOne", text(ds, QStringLiteral("NASLOV")));
    const XmlView coordinates = address.child("geographicalCoordinates");
    coordinates.set_text("latitude", QStringLiteral("0"));
    coordinates.set_text("longitude", QStringLiteral("0"));

    const QString ident = text(ds, QStringLiteral("IDENT"));
    const XmlView legal = organisation.list("legalRegistration").add();
    // DAVCNA stands in only when IDENT is empty or absent. The prefix test below looks at IDENT
    // alone, so a number taken from DAVCNA does not add the FURS entry.
    legal.set_text("legalRegistrationNumber", ident.isEmpty() ? text(ds, QStringLiteral("DAVCNA")) : ident);
    einvoice::xml::set_element_text(legal.child("legalRegistrationType").node(), QStringLiteral("BUSINESS_REGISTRATION"));
    const QString trimmed = ident.trimmed();
    // "SI12345678" adds the entry; a bare "SI" is too short, and "si12345678" fails because the
    // comparison minds the case.
    if (trimmed.size() > 2 && trimmed.startsWith(QStringLiteral("SI")))
        legal.set_text("legalRegistrationAdditionalInformation", QStringLiteral("FURS"));
}

// Saves the whole document, not just the root element, so the XML declaration travels along. The
// XML becomes a JSON string, and dump() escapes its quotes and line breaks.
QByteArray party_info_upload_body(const einvoice::XmlView& root, const QString& database) {
    std::ostringstream out;
    root.document()->dom.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    QString xml = QString::fromStdString(out.str());
    // The pairs are dropped with nothing put in their place; a lone LF stays.
    xml.remove(QStringLiteral("\r\n"));
    nlohmann::ordered_json body;
    body["DatabaseName"] = database.toStdString();
    body["SubjectXml"] = xml.toStdString();
    return QByteArray::fromStdString(body.dump());
}

int push_partner_to_sync_service(db::Dataset& ds) {
    if (ds.field_index(QStringLiteral("SIFRA")) < 0) {
        show_error(QStringLiteral("Dataset ne vsebuje polja SIFRA!"));
        return 0;
    }
    // Tested after the SIFRA check, so an unsuitable dataset is reported even while the push is
    // off.
    if (cloud::cloud_parameter_int(QStringLiteral("INFOTRANS_PARTNER"), kShared) == 0) return 0;
    const QString user = cloud::cloud_parameter_text(QStringLiteral("INFOTRANS_USER"), kShared);
    const QString password = cloud::cloud_parameter_text(QStringLiteral("INFOTRANS_GESLO"), kShared);
    // Trailing slashes are cut below, so the paths join with a single slash however the parameter
    // was entered.
    QString base = cloud::cloud_parameter_text(QStringLiteral("INFOTRANS_URL"), kShared);
    const QString database = cloud::cloud_parameter_text(QStringLiteral("INFOTRANS_BAZA"), kShared);
    if (!address_allowed(base)) {
        show_error(QStringLiteral("Naslov storitve za sinhronizacijo partnerjev (%1) ni naslov https.").arg(base) +
                   QStringLiteral(" ") + support_text());
        return 0;
    }
    while (base.endsWith(u'/')) base.chop(1);

    HttpRequest request;
    // The text is turned into UTF-8 before Base64, which keeps letters such as "č" in a password
    // intact. Basic authorization splits at the first colon, so the user name must not hold one.
    request.headers.push_back({"Authorization", "Basic " + (user + u':' + password).toUtf8().toBase64()});
    request.ca_file = partner_sync_ca_file();
    // Handles requests that brought no usable answer; HTTP status codes are judged separately. It
    // returns 0 so that the callers can report and leave in one statement.
    auto transport_failed = [](const HttpResponse& r) {
        show_error(QStringLiteral("Povezava s storitvijo za sinhronizacijo partnerjev ni uspela: ") + r.error +
                   QStringLiteral(" ") + support_text());
        return 0;
    };

    // This request carries no partner data. Any status but 200 stops the push before the message
    // is built.
    request.url = base + QStringLiteral("/api/data/Auth_user");
    const HttpResponse check = http_request(request);
    if (!check.ok) return transport_failed(check);
    if (check.status != 200) {
        show_error(QStringLiteral("Napačno uporabniško ime ali geslo!") + support_text());
        return 0;
    }

    const einvoice::XmlView root = einvoice::new_party_info_message();
    // The declared encoding has to agree with the UTF-8 that party_info_upload_body writes. An
    // existing attribute is reused, since a second one of the same name would make the XML
    // malformed.
    pugi::xml_node declaration = root.document()->dom.first_child();
    if (declaration.type() == pugi::node_declaration) {
        pugi::xml_attribute encoding = declaration.attribute("encoding");
        (encoding ? encoding : declaration.append_attribute("encoding")).set_value("utf-8");
    }
    // The xsi prefix must be declared for the schemaLocation attribute that uses it.
    root.node().append_attribute("xmlns:xsi").set_value("http://www.w3.org/2001/XMLSchema-instance");
    root.node().append_attribute("xsi:schemaLocation").set_value(party_info_schema_location().toUtf8().constData());
    build_party_info_message(ds, root, QDateTime::currentDateTime());

    request.method = "POST";
    request.url = base + QStringLiteral("/api/data/naloziXmlPartnerjaJson");
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = party_info_upload_body(root, database);
    const HttpResponse upload = http_request(request);
    if (!upload.ok) return transport_failed(upload);
    if (upload.status != 200) {
        show_error(QStringLiteral("Napaka pri pošiljanju partnerja. Koda: ") + QString::number(upload.status) +
                   QStringLiteral(", opis napake ") + cloud::http_status_text(upload.status) + u'(' +
                   cloud::body_for_text(upload.body) + u')' + u' ' + support_text());
        return 0;
    }
    bool ok = false;
    // " 417\r\n" gives 417. An empty body, a quoted number or one too large for int clears ok and
    // ends as 0.
    const int code = QString::fromUtf8(upload.body).trimmed().toInt(&ok);
    return ok ? code : 0;
}

}  // namespace zeter::ledger
