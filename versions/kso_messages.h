#pragma once
// The SOAP messages of the version service KSO: the operations checkUser and getVersions
// (SOAP 1.1, document/literal, action "urn:<operation>", UTF-8), their request and answer
// records, and the binding of a client to the port type from the service's WSDL. Every
// element is optional: a request writes only what was set, an answer leaves unset what
// it did not carry (or carried as nil).

#include "core/net/http_request.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zeter::versions {

// The request of both operations.
struct checkUser {
    std::optional<QString> User;
    std::optional<QString> Geslo;
    std::optional<QString> SN;
};
using getVersions = checkUser;

struct User {
    std::optional<int> UserID;
    std::optional<int> RezStevilka;
    std::optional<QString> Rez;
    std::optional<int> Klic_merko_streznika;
    std::optional<int> Delujoci_strezniki;
};

struct Program {
    std::optional<QString> ID;
    std::optional<QString> Description;
    std::optional<QString> Name_File;
    std::optional<QDateTime> BuildTime;
    std::optional<QDateTime> BetaDate;
    std::optional<QDateTime> VerzijaDate;
    std::optional<QString> File_Size;
    std::optional<QString> File_Size_text;
    std::optional<QString> DownloadLink;
    std::optional<QString> DownloadLinkBeta;
    std::optional<QString> DownloadLinkBackup;
    std::optional<QString> DownloadLinkBetaBackup;
};

struct Versions {
    std::optional<int> RezStevilka;
    std::vector<Program> Program_;  // the element "Program"
};

struct checkUserResponse {
    std::vector<User> return_;
};
struct getVersionsResponse {
    std::vector<Versions> return_;
};

// The two namespaces of the service, as its WSDL names them.
struct KsoNamespaces {
    QString service;       // port type, wrappers, answer arrays
    QString data_objects;  // User, Versions, Program (ends with "/xsd")
};

// The request body of an operation (the whole SOAP envelope).
QByteArray soap_request(const QString& operation, const checkUser& request, const KsoNamespaces& ns);

// Answers; false with error when the text is not such an answer (a SOAP fault, malformed
// XML, a DOCTYPE, a bad number or dateTime, no element at all).
bool parse_check_user_response(const QByteArray& xml, checkUserResponse& answer, QString& error);
bool parse_get_versions_response(const QByteArray& xml, getVersionsResponse& answer, QString& error);
// xs:dateTime; nullopt when it is not one.
std::optional<QDateTime> parse_xml_datetime(const QString& text);

// The transport a port type calls through: one HTTP request, returned when it is done.
// The default sends it with http_request.
using HttpTransport = std::function<HttpResponse(const HttpRequest&)>;

// Transport options the client sets before binding.
struct SoapClientOptions {
    QString proxy;
    QString proxy_user;
    QString proxy_password;
    int connect_timeout_ms = 2000;
    int receive_timeout_ms = 10000;
    QString ca_file;  // empty: the system's authorities
    HttpTransport transport;
};

// The port type KSOServicePortType bound to one endpoint.
class KSOServicePortType {
public:
    KSOServicePortType(QString endpoint, KsoNamespaces ns, SoapClientOptions options)
        : endpoint_(std::move(endpoint)), ns_(std::move(ns)), options_(std::move(options)) {}
    // False with error when the call or its answer failed.
    bool call_checkUser(const checkUser& parameters, checkUserResponse& answer, QString& error) const;
    bool call_getVersions(const getVersions& parameters, getVersionsResponse& answer, QString& error) const;
    const QString& endpoint() const { return endpoint_; }
    const KsoNamespaces& namespaces() const { return ns_; }

private:
    bool post(const QString& operation, const checkUser& parameters, QByteArray& body, QString& error) const;
    QString endpoint_;
    KsoNamespaces ns_;
    SoapClientOptions options_;
};

// True for an https address, and for http only to the loopback host.
bool is_allowed_service_address(const QString& address);

// Reads the WSDL at the address: service "KSOService", port "KSOServiceHttpSoap11Endpoint",
// its soap:address and both namespaces. nullopt with error when any of them is missing or
// an address is not allowed.
std::optional<KSOServicePortType> GetKSOServicePortType(const QString& wsdl_address, const SoapClientOptions& options,
                                                        QString& error);
// The same from a WSDL text already fetched.
std::optional<KSOServicePortType> bind_port_type(const QByteArray& wsdl, const SoapClientOptions& options,
                                                 QString& error);

// The request as the transport sends it for these options.
HttpRequest soap_http_request(const QString& url, const SoapClientOptions& options);

}  // namespace zeter::versions
