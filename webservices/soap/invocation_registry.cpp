#include "webservices/soap/invocation_registry.h"

#include "webservices/datamodule/dm_data.h"
#include "webservices/datamodule/dm_login.h"

namespace zeter::webservices {

QString interface_namespace(const InterfaceDescriptor& d) {
    return d.namespace_uri.isEmpty() ? QStringLiteral("urn:") + d.module + u'-' + d.name : d.namespace_uri;
}

bool InvocationRegistry::register_class(const QString& name, Factory factory) {
    if (name.isEmpty() || !factory || has_class(name)) return false;
    classes_.emplace_back(name, std::move(factory));
    return true;
}

bool InvocationRegistry::register_interface(InterfaceDescriptor descriptor) {
    if (descriptor.name.isEmpty() || find_interface(descriptor.name)) return false;
    interfaces_.push_back(std::move(descriptor));
    return true;
}

bool InvocationRegistry::has_class(const QString& name) const {
    for (const auto& c : classes_)
        if (c.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

std::shared_ptr<void> InvocationRegistry::create(const QString& name) const {
    for (const auto& c : classes_)
        if (c.first.compare(name, Qt::CaseInsensitive) == 0) return c.second();
    return {};
}

const InterfaceDescriptor* InvocationRegistry::find_interface(const QString& name) const {
    for (const auto& d : interfaces_)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

bool InvocationRegistry::soap_action(const QString& interface_name, const QString& operation, QString& action,
                                     QString& error) const {
    const InterfaceDescriptor* d = find_interface(interface_name);
    if (!d) {
        error = QStringLiteral("Vmesnik %1 ni registriran.").arg(interface_name);
        return false;
    }
    for (const auto& op : d->operations)
        if (op.name == operation) {
            action = d->soap_action.isEmpty() ? interface_namespace(*d) + u'#' + op.name
                                              : QString(d->soap_action).replace(QStringLiteral("%operationName%"), op.name);
            return true;
        }
    error = QStringLiteral("Vmesnik %1 nima operacije %2.").arg(interface_name, operation);
    return false;
}

QStringList InvocationRegistry::interface_names() const {
    QStringList names;
    for (const auto& d : interfaces_) names << d.name;
    return names;
}

void InvocationRegistry::clear() {
    classes_.clear();
    interfaces_.clear();
}

InvocationRegistry& invocation_registry() {
    static InvocationRegistry registry;
    return registry;
}

namespace {

InterfaceDescriptor module_interface(const QString& module, const QString& name, const QStringList& operations) {
    InterfaceDescriptor d;
    d.name = name;
    d.module = module;
    for (const QString& op : operations) d.operations.push_back({op, {}, {}});
    return d;
}

}  // namespace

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
