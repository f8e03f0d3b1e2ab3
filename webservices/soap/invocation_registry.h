#pragma once
// The start-up registry of the service classes and their SOAP interfaces. This program
// hosts no SOAP endpoint and calls no SOAP service: the registry only records what a
// host would publish (classes with factories, interfaces with their operations).
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace zeter::webservices {

struct OperationDescriptor {
    QString name;
    QString request_element;   // empty: the operation's name
    QString response_element;  // empty: the name + "Response"
};

struct InterfaceDescriptor {
    QString name;
    QString module;          // the module name of the SOAP layer's default namespace
    QString namespace_uri;   // empty: "urn:" + module + "-" + name
    QString encoding = QStringLiteral("UTF-8");
    QString soap_action;     // pattern with "%operationName%"; empty: namespace + "#" + operation
    std::vector<OperationDescriptor> operations;  // in interface order
};

// The namespace a host publishes the interface under.
QString interface_namespace(const InterfaceDescriptor& d);

class InvocationRegistry {
public:
    using Factory = std::function<std::shared_ptr<void>()>;
    // False when the name is taken.
    bool register_class(const QString& name, Factory factory);
    bool register_interface(InterfaceDescriptor descriptor);
    bool has_class(const QString& name) const;
    // A new object of the class; empty for an unknown name.
    std::shared_ptr<void> create(const QString& name) const;
    // Null for an unknown interface.
    const InterfaceDescriptor* find_interface(const QString& name) const;
    // The SOAPAction of an operation, or false with a clear error for an unknown
    // interface or operation.
    bool soap_action(const QString& interface_name, const QString& operation, QString& action,
                     QString& error) const;
    QStringList interface_names() const;
    void clear();

private:
    std::vector<std::pair<QString, Factory>> classes_;
    std::vector<InterfaceDescriptor> interfaces_;
};

InvocationRegistry& invocation_registry();

// Records TDM_Data / IDM_Data and TDMLogin / IDMLogin. A second call refuses the names
// already there and returns false.
bool register_service_modules(InvocationRegistry& registry);

}  // namespace zeter::webservices
