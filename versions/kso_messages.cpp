/*
 * Builds the SOAP requests of the version service, sends them and turns the XML answers into
 * structs. A caller first binds the service: its WSDL is fetched and read for the namespaces and
 * the endpoint, and the resulting port object then posts checkUser and getVersions to that
 * endpoint. Each answer passes the transport and HTTP status check, then the envelope check, and
 * last a field reader that stops at its first error. Failures come back as a false or empty result
 * with a text in the error parameter. Both the WSDL address and the endpoint must pass the same
 * address rule before a request goes out.
 */
#include "versions/kso_messages.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

#include <pugixml.hpp>

#include <cstring>

namespace zeter::versions {

namespace {

// Namespaces are compared by exact URI, whatever prefix the sender chose. This one is SOAP 1.1; a
// SOAP 1.2 envelope carries another URI and is refused as not being a SOAP message.
constexpr const char* kSoapEnvelope = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kWsdl = "http://schemas.xmlsoap.org/wsdl/";
constexpr const char* kWsdlSoap = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr const char* kSchema = "http://www.w3.org/2001/XMLSchema";
// 16 MiB (16 * 1,048,576 bytes). It limits the body the HTTP request may receive and is tested
// once more before an answer is parsed, which also covers a replaced transport.
constexpr qsizetype kMaxAnswerBytes = 16 << 20;

// Cuts the prefix: "ns:return" gives "return". The pointer leads into the node's own name, so it
// is valid only while the document lives.
const char* local_name(const pugi::xml_node& n) {
    const char* name = n.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

QString prefix_of(const pugi::xml_node& n) {
    const QString name = QString::fromUtf8(n.name());
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? QString() : name.left(colon);
}

// The namespace URI of the node's own prefix, looked up through its ancestors.
QString namespace_of(const pugi::xml_node& n) {
    // The walk starts at the node itself and goes outwards, so the nearest declaration wins, as
    // XML scoping demands. An undeclared prefix gives an empty string, which matches none of the
    // URIs above.
    const QString prefix = prefix_of(n);
    const QByteArray attr = prefix.isEmpty() ? QByteArray("xmlns") : ("xmlns:" + prefix.toUtf8());
    for (pugi::xml_node p = n; p; p = p.parent())
        if (pugi::xml_attribute a = p.attribute(attr.constData())) return QString::fromUtf8(a.value());
    return {};
}

// Compares the local name only; where the namespace matters, the caller tests namespace_of as
// well. A null node is not an element and gives false.
bool is(const pugi::xml_node& n, const char* name) { return n.type() == pugi::node_element && std::strcmp(local_name(n), name) == 0; }

// Looks at direct children only and returns the first match. Without one it returns a null node,
// which pugixml lets callers query further: text_of of it is an empty string.
pugi::xml_node child(const pugi::xml_node& n, const char* name) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (is(c, name)) return c;
    return {};
}

// A nil element counts as not sent: the readers leave its field unset, which differs from an
// element that is present but empty. The attribute is matched by its local name under any prefix.
bool is_nil(const pugi::xml_node& n) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const QString name = QString::fromUtf8(a.name());
        if ((name == u"nil" || name.endsWith(u":nil")) && QString::fromUtf8(a.value()).trimmed() == u"true") return true;
    }
    return false;
}

QString text_of(const pugi::xml_node& n) { return QString::fromUtf8(n.child_value()); }

// Parses the envelope and returns the body's first element; a fault, a DOCTYPE and a
// document that is not an envelope are errors.
bool body_element(const QByteArray& xml, pugi::xml_document& doc, pugi::xml_node& first, QString& error) {
    if (xml.trimmed().isEmpty()) {
        error = QStringLiteral("Odgovor strežnika je prazen.");
        return false;
    }
    // Tested before parsing, so an oversized answer never gets built into a tree.
    if (xml.size() > kMaxAnswerBytes) {
        error = QStringLiteral("Odgovor strežnika je predolg.");
        return false;
    }
    // parse_doctype is needed for the test below: by default pugixml skips a DOCTYPE without
    // leaving a node, and the loop would find nothing to refuse.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()), pugi::parse_default | pugi::parse_doctype);
    if (!parsed) {
        error = QStringLiteral("Odgovor strežnika ni veljaven XML: %1").arg(QString::fromUtf8(parsed.description()));
        return false;
    }
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype) {
            error = QStringLiteral("Odgovor strežnika vsebuje DOCTYPE in je zavrnjen.");
            return false;
        }
    const pugi::xml_node envelope = doc.document_element();
    if (!is(envelope, "Envelope") || namespace_of(envelope) != QLatin1String(kSoapEnvelope)) {
        error = QStringLiteral("Odgovor strežnika ni sporočilo SOAP.");
        return false;
    }
    // A missing Body gives a null node; the loop then does not run and the answer ends as one
    // without content.
    const pugi::xml_node body = child(envelope, "Body");
    pugi::xml_node element;
    // Takes the first element and passes over comments and other nodes that may stand before it.
    for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            element = c;
            break;
        }
    if (!element) {
        error = QStringLiteral("Odgovor strežnika nima vsebine.");
        return false;
    }
    // Must come before the caller tests the wrapper name, so that the service's own fault text is
    // reported and not a wrong-element message. The fault code serves when the fault string is
    // blank.
    if (is(element, "Fault")) {
        QString text = text_of(child(element, "faultstring")).trimmed();
        if (text.isEmpty()) text = text_of(child(element, "faultcode")).trimmed();
        error = QStringLiteral("Napaka SOAP: %1").arg(text);
        return false;
    }
    // The node points into doc, so the caller has to keep doc alive as long as it uses the node.
    first = element;
    return true;
}

// Converts element text to fields and holds the error of a failed conversion. The loops that use
// it test ok() before each step, so reading ends at the first bad value and its message is not
// overwritten.
struct Reader {
    QString error;
    bool ok() const { return error.isEmpty(); }

    void text(const pugi::xml_node& n, std::optional<QString>& out) {
        if (!is_nil(n)) out = text_of(n);
    }
    void integer(const pugi::xml_node& n, std::optional<int>& out) {
        if (is_nil(n)) return;
        // An empty or non-numeric element is an error here, unlike in datetime, where an empty
        // element just leaves the field unset. " 12 " gives 12; "12a" fails.
        bool good = false;
        const int v = text_of(n).trimmed().toInt(&good);
        if (!good) {
            // The quoted value is cut to 40 characters to keep the message short whatever the
            // service sent.
            error = QStringLiteral("Element %1 ni celo število: %2").arg(QString::fromUtf8(local_name(n)), text_of(n).left(40));
            return;
        }
        out = v;
    }
    void datetime(const pugi::xml_node& n, std::optional<QDateTime>& out) {
        if (is_nil(n)) return;
        const QString t = text_of(n).trimmed();
        if (t.isEmpty()) return;
        std::optional<QDateTime> v = parse_xml_datetime(t);
        if (!v) {
            error = QStringLiteral("Element %1 ni veljaven datum in čas: %2").arg(QString::fromUtf8(local_name(n)), t.left(40));
            return;
        }
        out = v;
    }
};

User read_user(const pugi::xml_node& n, Reader& r) {
    User u;
    // Elements may come in any order and unknown ones are passed over. A repeated element
    // overwrites the earlier value unless it is nil.
    for (pugi::xml_node c = n.first_child(); c && r.ok(); c = c.next_sibling()) {
        if (is(c, "UserID")) r.integer(c, u.UserID);
        else if (is(c, "RezStevilka")) r.integer(c, u.RezStevilka);
        else if (is(c, "Rez")) r.text(c, u.Rez);
        else if (is(c, "Klic_merko_streznika")) r.integer(c, u.Klic_merko_streznika);
        else if (is(c, "Delujoci_strezniki")) r.integer(c, u.Delujoci_strezniki);
    }
    return u;
}

Program read_program(const pugi::xml_node& n, Reader& r) {
    Program p;
    struct TextField {
        const char* name;
        std::optional<QString> Program::*field;
    };
    // Pairs element names with pointers to members, so a further text field needs only a row here.
    // File_Size is kept as text too; no number is checked at this point.
    static const TextField texts[] = {
        {"ID", &Program::ID},
        {"Description", &Program::Description},
        {"Name_File", &Program::Name_File},
        {"File_Size", &Program::File_Size},
        {"File_Size_text", &Program::File_Size_text},
        {"DownloadLink", &Program::DownloadLink},
        {"DownloadLinkBeta", &Program::DownloadLinkBeta},
        {"DownloadLinkBackup", &Program::DownloadLinkBackup},
        {"DownloadLinkBetaBackup", &Program::DownloadLinkBetaBackup},
    };
    for (pugi::xml_node c = n.first_child(); c && r.ok(); c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (is(c, "BuildTime")) r.datetime(c, p.BuildTime);
        else if (is(c, "BetaDate")) r.datetime(c, p.BetaDate);
        else if (is(c, "VerzijaDate")) r.datetime(c, p.VerzijaDate);
        else
            for (const TextField& f : texts)
                if (is(c, f.name)) r.text(c, p.*(f.field));
    }
    return p;
}

Versions read_versions(const pugi::xml_node& n, Reader& r) {
    Versions v;
    for (pugi::xml_node c = n.first_child(); c && r.ok(); c = c.next_sibling()) {
        // Program elements are collected in document order, nil ones left out. A version list
        // without programs is still a valid result.
        if (is(c, "RezStevilka")) r.integer(c, v.RezStevilka);
        else if (is(c, "Program") && !is_nil(c)) v.Program_.push_back(read_program(c, r));
    }
    return v;
}

// Shared by both answers: checks the envelope and the wrapper element, then hands each non-nil
// "return" child to the given reader. On success items holds at least one entry; on failure it is
// empty.
template <typename Item, typename ReadItem>
bool read_answer(const QByteArray& xml, const char* wrapper, std::vector<Item>& items, ReadItem read, QString& error) {
    items.clear();
    pugi::xml_document doc;
    pugi::xml_node element;
    if (!body_element(xml, doc, element, error)) return false;
    if (!is(element, wrapper)) {
        error = QStringLiteral("Odgovor strežnika ni %1 (%2).").arg(QLatin1String(wrapper), QString::fromUtf8(element.name()));
        return false;
    }
    Reader r;
    for (pugi::xml_node c = element.first_child(); c && r.ok(); c = c.next_sibling())
        if (is(c, "return") && !is_nil(c)) items.push_back(read(c, r));
    if (!r.ok()) {
        error = r.error;
        // Drops the entries read before the error, including the half-filled one, so a caller
        // never sees part of an answer.
        items.clear();
        return false;
    }
    if (items.empty()) {
        error = QStringLiteral("Odgovor strežnika nima nobenega elementa.");
        return false;
    }
    return true;
}

// setAddress parses numeric addresses only and does no name lookup. A host name other than
// localhost is therefore refused even if it would resolve to the loopback address.
bool loopback_host(const QString& host) {
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
    QHostAddress a;
    return a.setAddress(host) && a.isLoopback();
}

}  // namespace

std::optional<QDateTime> parse_xml_datetime(const QString& text) {
    const QString t = text.trimmed();
    // [-]YYYY-MM-DDThh:mm:ss[.fff][Z|(+|-)hh:mm]
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.\d{1,9})?(Z|[+-]\d{2}:\d{2})?$)"));
    const QRegularExpressionMatch m = re.match(t);
    if (!m.hasMatch()) return std::nullopt;
    // The pattern checks only the digits' layout; the calendar is checked by isValid below.
    // "2023-02-30" fits the pattern but is refused, as is hour 24.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int msec = 0;
    // Fractions are padded or cut to three digits: ".5" becomes "500", and ".123456" becomes "123"
    // without rounding.
    if (!m.captured(7).isEmpty()) msec = m.captured(7).mid(1).left(3).leftJustified(3, u'0').toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) return QDateTime(date, time);  // local time of the service, as sent
    int offset = 0;
    if (zone != u"Z") {
        // Offset in seconds: "+02:00" gives (2 * 60 + 0) * 60 = 7200, "-05:30" gives 19800 and
        // then -19800.
        offset = (zone.mid(1, 2).toInt() * 60 + zone.mid(4, 2).toInt()) * 60;
        if (zone.startsWith(u'-')) offset = -offset;
    }
    // Times with a zone are converted, so both forms leave here as local time: 10:00 at +02:00 is
    // 08:00 UTC, shown in the local zone.
    return QDateTime(date, time, QTimeZone(offset)).toLocalTime();
}

QByteArray soap_request(const QString& operation, const checkUser& request, const KsoNamespaces& ns) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node env = doc.append_child("soapenv:Envelope");
    env.append_attribute("xmlns:soapenv") = kSoapEnvelope;
    env.append_attribute("xmlns:ns") = ns.service.toUtf8().constData();
    pugi::xml_node body = env.append_child("soapenv:Body");
    pugi::xml_node op = body.append_child(("ns:" + operation).toUtf8().constData());
    // An unset field writes no element, while a set but empty one writes an empty element. pugixml
    // escapes characters such as & and < when saving, so values go in as they are.
    auto put = [&](const char* name, const std::optional<QString>& v) {
        if (!v) return;
        op.append_child((QByteArray("ns:") + name).constData()).text().set(v->toUtf8().constData());
    };
    put("User", request.User);
    put("Geslo", request.Geslo);
    put("SN", request.SN);
    // pugixml may deliver the output in several pieces, hence the append.
    struct Writer : pugi::xml_writer {
        QByteArray out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), static_cast<qsizetype>(size)); }
    } w;
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return w.out;
}

bool parse_check_user_response(const QByteArray& xml, checkUserResponse& answer, QString& error) {
    return read_answer(xml, "checkUserResponse", answer.return_, read_user, error);
}

bool parse_get_versions_response(const QByteArray& xml, getVersionsResponse& answer, QString& error) {
    return read_answer(xml, "getVersionsResponse", answer.return_, read_versions, error);
}

// The rule for every address used here: strictly valid, with a host and without a user name or
// password in it, https, or http to the loopback host. QUrl lower-cases the scheme, so the exact
// comparison is enough.
bool is_allowed_service_address(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    if (url.scheme() == u"https") return true;
    return url.scheme() == u"http" && loopback_host(url.host());
}

HttpRequest soap_http_request(const QString& url, const SoapClientOptions& options) {
    HttpRequest r;
    r.url = url;
    // Milliseconds are rounded up to whole seconds: 1500 gives 2499 / 1000 = 2. The minimum of 1
    // keeps a setting of 0 from becoming a zero timeout.
    r.connect_timeout_seconds = qMax(1, (options.connect_timeout_ms + 999) / 1000);
    r.timeout_seconds = qMax(1, (options.receive_timeout_ms + 999) / 1000);
    // Redirects are not followed, since the target would not have gone through
    // is_allowed_service_address.
    r.max_redirects = 0;
    r.max_body_bytes = kMaxAnswerBytes;
    r.ca_file = options.ca_file;
    r.proxy = options.proxy;
    r.proxy_user = options.proxy_user;
    r.proxy_password = options.proxy_password;
    return r;
}

namespace {

// A transport set in the options takes the place of the real HTTP request; the checks around it
// stay the same.
HttpResponse send(const SoapClientOptions& options, const HttpRequest& request) {
    return options.transport ? options.transport(request) : http_request(request);
}

// soap is true for service calls only. A status 500 on the WSDL download is a plain failure,
// because no fault text is expected there.
bool check_response(const HttpResponse& response, bool soap, QString& error) {
    if (!response.ok) {
        error = response.error;
        return false;
    }
    // A SOAP 1.1 fault comes with 500; its text is read from the body.
    if (response.success() || (soap && response.status == 500 && !response.body.isEmpty())) return true;
    error = QStringLiteral("Strežnik je odgovoril s kodo HTTP %1.").arg(response.status);
    return false;
}

}  // namespace

bool KSOServicePortType::post(const QString& operation, const checkUser& parameters, QByteArray& body,
                              QString& error) const {
    // Checked right before sending, since the request body carries the user name and password.
    if (!is_allowed_service_address(endpoint_)) {
        error = QStringLiteral("Naslov storitve %1 ni naslov https.").arg(endpoint_);
        return false;
    }
    HttpRequest r = soap_http_request(endpoint_, options_);
    r.method = "POST";
    r.body = soap_request(operation, parameters, ns_);
    // SOAP 1.1 over HTTP requires the SOAPAction header, here with its value in quotes:
    // "urn:checkUser".
    r.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", ("\"urn:" + operation + "\"").toUtf8()}};
    const HttpResponse response = send(options_, r);
    if (!check_response(response, true, error)) return false;
    body = response.body;
    return true;
}

bool KSOServicePortType::call_checkUser(const checkUser& parameters, checkUserResponse& answer, QString& error) const {
    QByteArray body;
    // Parsing runs only after a successful post. A failed post leaves answer as the caller passed
    // it, whereas a failed parse empties it.
    return post(QStringLiteral("checkUser"), parameters, body, error) && parse_check_user_response(body, answer, error);
}

bool KSOServicePortType::call_getVersions(const getVersions& parameters, getVersionsResponse& answer,
                                          QString& error) const {
    QByteArray body;
    // The parameters pass as a checkUser, so both operations send the same three fields and differ
    // in the operation name.
    return post(QStringLiteral("getVersions"), parameters, body, error) &&
           parse_get_versions_response(body, answer, error);
}

std::optional<KSOServicePortType> bind_port_type(const QByteArray& wsdl, const SoapClientOptions& options,
                                                 QString& error) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(wsdl.constData(), static_cast<size_t>(wsdl.size()), pugi::parse_default | pugi::parse_doctype);
    if (!parsed) {
        error = QStringLiteral("WSDL storitve ni veljaven XML: %1").arg(QString::fromUtf8(parsed.description()));
        return std::nullopt;
    }
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype) {
            error = QStringLiteral("WSDL storitve vsebuje DOCTYPE in je zavrnjen.");
            return std::nullopt;
        }
    const pugi::xml_node defs = doc.document_element();
    if (!is(defs, "definitions") || namespace_of(defs) != QLatin1String(kWsdl)) {
        error = QStringLiteral("Dokument storitve ni WSDL.");
        return std::nullopt;
    }
    KsoNamespaces ns;
    ns.service = QString::fromUtf8(defs.attribute("targetNamespace").value());
    if (pugi::xml_node types = child(defs, "types"))
        for (pugi::xml_node s = types.first_child(); s; s = s.next_sibling())
            if (is(s, "schema") && namespace_of(s) == QLatin1String(kSchema)) {
                // Of the XML Schema entries, the one whose target namespace ends in "/xsd" gives
                // the data object namespace; with several, the last one counts.
                const QString target = QString::fromUtf8(s.attribute("targetNamespace").value());
                if (target.endsWith(u"/xsd")) ns.data_objects = target;
            }
    QString endpoint;
    for (pugi::xml_node s = defs.first_child(); s; s = s.next_sibling()) {
        // Service and port are found by exact name, so other ports listed in the WSDL are ignored.
        if (!is(s, "service") || std::strcmp(s.attribute("name").value(), "KSOService") != 0) continue;
        for (pugi::xml_node p = s.first_child(); p; p = p.next_sibling()) {
            if (!is(p, "port") || std::strcmp(p.attribute("name").value(), "KSOServiceHttpSoap11Endpoint") != 0)
                continue;
            // The namespace test keeps to the SOAP 1.1 binding's address element; one from another
            // binding has the same local name but a different URI.
            for (pugi::xml_node a = p.first_child(); a; a = a.next_sibling())
                if (is(a, "address") && namespace_of(a) == QLatin1String(kWsdlSoap))
                    endpoint = QString::fromUtf8(a.attribute("location").value()).trimmed();
        }
    }
    if (ns.service.isEmpty() || ns.data_objects.isEmpty()) {
        error = QStringLiteral("WSDL storitve nima obeh imenskih prostorov.");
        return std::nullopt;
    }
    if (endpoint.isEmpty()) {
        error = QStringLiteral("WSDL storitve nima naslova vrat KSOServiceHttpSoap11Endpoint storitve KSOService.");
        return std::nullopt;
    }
    // The endpoint comes from the downloaded document and may name another host than the WSDL
    // address, so it needs its own check.
    if (!is_allowed_service_address(endpoint)) {
        error = QStringLiteral("Naslov storitve %1 ni naslov https.").arg(endpoint);
        return std::nullopt;
    }
    return KSOServicePortType(endpoint, ns, options);
}

std::optional<KSOServicePortType> GetKSOServicePortType(const QString& wsdl_address, const SoapClientOptions& options,
                                                        QString& error) {
    // Checked before anything is sent. The order below matters as well: the status is tested
    // before binding, so an HTML error page is reported by its HTTP code and not as a broken WSDL.
    if (!is_allowed_service_address(wsdl_address)) {
        error = QStringLiteral("Naslov storitve %1 ni naslov https.").arg(wsdl_address);
        return std::nullopt;
    }
    HttpRequest r = soap_http_request(wsdl_address, options);
    const HttpResponse response = send(options, r);
    if (!check_response(response, false, error)) return std::nullopt;
    return bind_port_type(response.body, options, error);
}

}  // namespace zeter::versions
