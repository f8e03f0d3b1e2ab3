#pragma once
// The start-up registry of the service classes and their SOAP interfaces. This program
// hosts no SOAP endpoint and calls no SOAP service: the registry only records what a
// host would publish or a client would bind to (classes with factories, interfaces with
// their operations and message types).
//
// Namespaces, SOAPAction patterns and message-type namespaces may hold "%host%" (the
// service host of the interface, a setting) and "%reversedHost%" (its labels in reverse
// order, "a.b.si" -> "si.b.a"); SOAPAction patterns also "%operationName%".
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace zeter::webservices {

enum class SoapStyle { Rpc, Document };
enum class SoapUse { Encoded, Literal };
enum class SoapVersion { Soap11, Soap12 };

struct ParameterDescriptor {
    QString name;
    QString type;          // an XML schema type ("xs:string") or a message type of the interface
    bool in_out = false;   // sent and answered (a var parameter)
};

struct OperationDescriptor {
    QString name;
    QString request_element;   // empty: the operation's name
    QString response_element;  // empty: the name + "Response"
    bool one_way = false;      // no answer message at all
    QString result_element;    // the answer's element that carries the result; empty: none
    QString result_type;       // empty: the operation returns nothing
    std::vector<ParameterDescriptor> parameters;
    QString soap_action;       // empty: the interface's pattern
};

struct HeaderDescriptor {
    QString class_name;      // empty: the interface has no SOAP header
    QString element;
    QString namespace_uri;   // empty: the interface's namespace
    QStringList properties;
};

struct FaultDescriptor {
    QString name;  // empty: no fault type of its own
    QStringList texts;
};

struct MessageTypeDescriptor {
    QString class_name;
    QString element;         // the XML type name; empty: the class name
    QString namespace_uri;   // empty: the interface's namespace
    QStringList fields;      // where the description names them
};

// A property written under another element name, or (items) the element name of each
// item of a list property. An empty type means every type of the interface.
struct ElementRename {
    QString type;
    QString property;
    QString element;
    bool items = false;
};

struct InterfaceDescriptor {
    QString name;
    QString module;          // the module name of the SOAP layer's default namespace
    QString namespace_uri;   // empty: "urn:" + module + "-" + name
    QString encoding = QStringLiteral("UTF-8");
    QString soap_action;     // pattern with "%operationName%"; empty: namespace + "#" + operation
    SoapStyle style = SoapStyle::Rpc;
    SoapUse use = SoapUse::Encoded;
    SoapVersion version = SoapVersion::Soap11;
    HeaderDescriptor header;  // sent with every operation
    FaultDescriptor fault;
    std::vector<OperationDescriptor> operations;  // in interface order
    std::vector<MessageTypeDescriptor> message_types;
    std::vector<ElementRename> renames;
};

// The namespace pattern a host publishes the interface under (placeholders not filled).
QString interface_namespace(const InterfaceDescriptor& d);
// The pattern with the host filled in.
QString expand_host(const QString& pattern, const QString& host);
QString reversed_host(const QString& host);
QString request_element(const OperationDescriptor& op);
QString response_element(const OperationDescriptor& op);  // empty for a one-way operation

// Where an outside service lives: settings under "Software\Zeter\WebServices\<interface>"
// (local machine), "Host" and "Endpoint", both empty unless set.
struct ServiceAddress {
    QString host;
    QString endpoint;
};
ServiceAddress read_service_address(const QString& interface_name);

class InvocationRegistry {
public:
    using Factory = std::function<std::shared_ptr<void>()>;
    // False when the name is taken.
    bool register_class(const QString& name, Factory factory);
    // False when the name is taken, or when the descriptor names an operation (with its
    // request element) or a message type twice.
    bool register_interface(InterfaceDescriptor descriptor);
    bool has_class(const QString& name) const;
    // A new object of the class; empty for an unknown name.
    std::shared_ptr<void> create(const QString& name) const;
    // Null for an unknown interface.
    const InterfaceDescriptor* find_interface(const QString& name) const;
    // The operation, or null with a clear error for an unknown interface or operation, or
    // for a name the interface holds twice and no request element tells apart.
    const OperationDescriptor* find_operation(const QString& interface_name, const QString& operation,
                                              QString& error, const QString& request_element = {}) const;
    // The SOAPAction of an operation, or false with a clear error (also when the pattern
    // needs a host and none is set).
    bool soap_action(const QString& interface_name, const QString& operation, QString& action,
                     QString& error, const QString& request_element = {}) const;
    // The interface's namespace with its host, or false with a clear error.
    bool resolved_namespace(const QString& interface_name, QString& ns, QString& error) const;
    // The endpoint address a client would bind to, or false with a clear error.
    bool endpoint(const QString& interface_name, QString& url, QString& error) const;
    QStringList interface_names() const;
    void clear();

private:
    std::vector<std::pair<QString, Factory>> classes_;
    std::vector<InterfaceDescriptor> interfaces_;

    bool host_for(const InterfaceDescriptor& d, const QString& pattern, QString& host, QString& error) const;
};

InvocationRegistry& invocation_registry();

// Records TDM_Data / IDM_Data and TDMLogin / IDMLogin. A second call refuses the names
// already there and returns false.
bool register_service_modules(InvocationRegistry& registry);

// Records the interfaces of the outside services (webservices/soap/outside_interfaces.cpp).
// A second call refuses the names already there and returns false.
bool register_outside_interfaces(InvocationRegistry& registry);

}  // namespace zeter::webservices
