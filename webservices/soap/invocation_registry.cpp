/*
 * Keeps service classes and interface descriptors in two lists and answers questions about them by
 * walking the lists in order of registration. Class and interface names are compared without
 * regard to case, operation names and request elements exactly. A SOAPAction or namespace is found
 * by choosing a pattern, reading the host from the Windows registry if the pattern needs one, and
 * filling the placeholders. The address settings are read anew at each question, so a changed
 * setting counts without registering again.
 */
#include "webservices/soap/invocation_registry.h"

#include "webservices/datamodule/dm_data.h"
#include "webservices/datamodule/dm_login.h"

#include "core/settings/registry_store.h"

#include <algorithm>

namespace zeter::webservices {

// Module "pas_DMLogin" with interface "IDMLogin" gives "urn:pas_DMLogin-IDMLogin".
QString interface_namespace(const InterfaceDescriptor& d) {
    return d.namespace_uri.isEmpty() ? QStringLiteral("urn:") + d.module + u'-' + d.name : d.namespace_uri;
}

QString reversed_host(const QString& host) {
    QString name = host;
    const qsizetype colon = name.indexOf(u':');
    if (colon >= 0) name.truncate(colon);
    QStringList labels = name.split(u'.', Qt::SkipEmptyParts);
    std::reverse(labels.begin(), labels.end());
    return labels.join(u'.');
}

// Works on a copy, because QString::replace changes the string in place. A pattern without
// placeholders comes back unchanged, so the host may then be empty.
QString expand_host(const QString& pattern, const QString& host) {
    return QString(pattern)
        .replace(QStringLiteral("%reversedHost%"), reversed_host(host))
        .replace(QStringLiteral("%host%"), host);
}

QString request_element(const OperationDescriptor& op) {
    return op.request_element.isEmpty() ? op.name : op.request_element;
}

QString response_element(const OperationDescriptor& op) {
    // The one-way flag wins even over a response element that is filled in.
    if (op.one_way) return {};
    return op.response_element.isEmpty() ? op.name + QStringLiteral("Response") : op.response_element;
}

// A missing value and one of another type than String both read as empty; the callers turn that
// into their error texts.
ServiceAddress read_service_address(const QString& interface_name) {
    const QString key = QStringLiteral("Software\\Zeter\\WebServices\\") + interface_name;
    auto text = [&](const QString& name) {
        const auto v = registry_read(RegistryRoot::LocalMachine, key, name);
        return v && v->type == RegistryType::String ? v->text.trimmed() : QString();
    };
    return {text(QStringLiteral("Host")), text(QStringLiteral("Endpoint"))};
}

// An empty name or an empty factory is refused as well. create() relies on this, since calling an
// empty std::function throws.
bool InvocationRegistry::register_class(const QString& name, Factory factory) {
    if (name.isEmpty() || !factory || has_class(name)) return false;
    classes_.emplace_back(name, std::move(factory));
    return true;
}

// Two operations may share a name if their effective request elements differ, as the two
// preberiPodjetje of estoritveSoap do. A clash refuses the whole descriptor and leaves the
// registry as it was.
bool InvocationRegistry::register_interface(InterfaceDescriptor descriptor) {
    if (descriptor.name.isEmpty() || find_interface(descriptor.name)) return false;
    const auto& ops = descriptor.operations;
    for (std::size_t i = 0; i < ops.size(); ++i)
        for (std::size_t j = i + 1; j < ops.size(); ++j)
            if (ops[i].name == ops[j].name && request_element(ops[i]) == request_element(ops[j])) return false;
    const auto& types = descriptor.message_types;
    for (std::size_t i = 0; i < types.size(); ++i)
        for (std::size_t j = i + 1; j < types.size(); ++j)
            if (types[i].class_name == types[j].class_name) return false;
    interfaces_.push_back(std::move(descriptor));
    return true;
}

bool InvocationRegistry::has_class(const QString& name) const {
    for (const auto& c : classes_)
        if (c.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The shared_ptr<void> still destroys the object through its real type, but the caller must know
// that type to cast it back.
std::shared_ptr<void> InvocationRegistry::create(const QString& name) const {
    for (const auto& c : classes_)
        if (c.first.compare(name, Qt::CaseInsensitive) == 0) return c.second();
    return {};
}

// The pointer leads into the vector, so it holds only until the next registration or clear().
const InterfaceDescriptor* InvocationRegistry::find_interface(const QString& name) const {
    for (const auto& d : interfaces_)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

const OperationDescriptor* InvocationRegistry::find_operation(const QString& interface_name,
                                                              const QString& operation, QString& error,
                                                              const QString& request) const {
    const InterfaceDescriptor* d = find_interface(interface_name);
    if (!d) {
        error = QStringLiteral("Vmesnik %1 ni registriran.").arg(interface_name);
        return nullptr;
    }
    // The loop does not stop at the first match, because a second one means the question was
    // ambiguous: "preberiPodjetje" alone matches two operations and fails, while adding the
    // request "preberiPodjetjePrijava" leaves one.
    const OperationDescriptor* found = nullptr;
    // Counts matches by name alone, which lets the error tell an unknown operation from a known
    // one asked for with the wrong request element.
    int named = 0;
    for (const auto& op : d->operations) {
        if (op.name != operation) continue;
        ++named;
        if (request.isEmpty() || request_element(op) == request) {
            if (found) {
                error = QStringLiteral("Vmesnik %1 ima več operacij %2: navedite element zahteve.")
                            .arg(interface_name, operation);
                return nullptr;
            }
            found = &op;
        }
    }
    if (!found)
        error = named && !request.isEmpty()
                    ? QStringLiteral("Vmesnik %1 nima operacije %2 z zahtevo %3.").arg(interface_name, operation, request)
                    : QStringLiteral("Vmesnik %1 nima operacije %2.").arg(interface_name, operation);
    return found;
}

// A pattern without placeholders succeeds and leaves the host empty, so such interfaces need no
// Host setting.
bool InvocationRegistry::host_for(const InterfaceDescriptor& d, const QString& pattern, QString& host,
                                  QString& error) const {
    if (!pattern.contains(QStringLiteral("%host%")) && !pattern.contains(QStringLiteral("%reversedHost%")))
        return true;
    host = read_service_address(d.name).host;
    if (host.isEmpty()) {
        error = QStringLiteral("Gostitelj storitve %1 ni nastavljen.").arg(d.name);
        return false;
    }
    return true;
}

bool InvocationRegistry::soap_action(const QString& interface_name, const QString& operation, QString& action,
                                     QString& error, const QString& request) const {
    const OperationDescriptor* op = find_operation(interface_name, operation, error, request);
    if (!op) return false;
    // Dereferenced without a test, because find_operation has already found this interface.
    const InterfaceDescriptor& d = *find_interface(interface_name);
    // The operation's own action comes first, then the interface's pattern, then namespace, "#"
    // and name: "urn:pas_DMLogin-IDMLogin#GetDLLVersion".
    QString pattern = !op->soap_action.isEmpty() ? op->soap_action
                      : d.soap_action.isEmpty()  ? interface_namespace(d) + u'#' + QStringLiteral("%operationName%")
                                                 : d.soap_action;
    pattern.replace(QStringLiteral("%operationName%"), op->name);
    QString host;
    if (!host_for(d, pattern, host, error)) return false;
    action = expand_host(pattern, host);
    return true;
}

bool InvocationRegistry::resolved_namespace(const QString& interface_name, QString& ns, QString& error) const {
    const InterfaceDescriptor* d = find_interface(interface_name);
    if (!d) {
        error = QStringLiteral("Vmesnik %1 ni registriran.").arg(interface_name);
        return false;
    }
    const QString pattern = interface_namespace(*d);
    QString host;
    if (!host_for(*d, pattern, host, error)) return false;
    ns = expand_host(pattern, host);
    return true;
}

bool InvocationRegistry::endpoint(const QString& interface_name, QString& url, QString& error) const {
    if (!find_interface(interface_name)) {
        error = QStringLiteral("Vmesnik %1 ni registriran.").arg(interface_name);
        return false;
    }
    // Returned as stored, with no placeholders filled. If it is not set, url is left empty beside
    // the error.
    url = read_service_address(interface_name).endpoint;
    if (url.isEmpty()) {
        error = QStringLiteral("Naslov storitve %1 ni nastavljen.").arg(interface_name);
        return false;
    }
    return true;
}

QStringList InvocationRegistry::interface_names() const {
    QStringList names;
    for (const auto& d : interfaces_) names << d.name;
    return names;
}

// Pointers handed out earlier become invalid; the same names can be registered again afterwards.
void InvocationRegistry::clear() {
    classes_.clear();
    interfaces_.clear();
}

// Created at the first call, so it does not depend on the order in which the files' static objects
// are initialised.
InvocationRegistry& invocation_registry() {
    static InvocationRegistry registry;
    return registry;
}

namespace {

// Sets names only. Style, use and version keep the descriptor's defaults, and namespace and
// SOAPAction follow from module and name.
InterfaceDescriptor module_interface(const QString& module, const QString& name, const QStringList& operations) {
    InterfaceDescriptor d;
    d.name = name;
    d.module = module;
    for (const QString& op : operations) d.operations.push_back(OperationDescriptor{.name = op});
    return d;
}

}  // namespace

// In each line the call stands before "&& ok", so an earlier refusal does not skip the later
// registrations; the result still tells that something was refused.
bool register_service_modules(InvocationRegistry& r) {
    bool ok = r.register_class(QStringLiteral("TDM_Data"), [] { return std::shared_ptr<void>(std::make_shared<TDM_Data>()); });
    ok = r.register_interface(module_interface(
             QStringLiteral("pas_DM_Data"), QStringLiteral("IDM_Data"),
             {"PrenesiDataSet", "PrenesiArrayOfDataSet", "Q_TmpWebExecute", "Q_TmpNoParam", "ShraniPodatke",
              "ShraniDataSet", "ShraniDataSetBLOB", "KreirajBazo", "TestirajKonekcijo", "GetDLLVersion",
              "SifrantSpremenjen", "PridobiIBInfo", "PreberiShraniDatoteko", "GetErrorLog", "RestartIIS",
              "UpdateDlls", "GetCodeTime", "GetRealDllVersion"})) && ok;
    ok = r.register_class(QStringLiteral("TDMLogin"), [] { return std::shared_ptr<void>(std::make_shared<TDMLogin>()); }) && ok;
    ok = r.register_interface(module_interface(
             QStringLiteral("pas_DMLogin"), QStringLiteral("IDMLogin"),
             {"PrenesiDataSet", "PrenesiDataSetFirme", "WriteToLog", "IzvediLoginSQL", "PridobiDefaultUporabnikGeslo",
              "ShraniDataSet", "PreberiMapDir", "GetDLLVersion", "GetRealDllVersion"})) && ok;
    return ok;
}

}  // namespace zeter::webservices
