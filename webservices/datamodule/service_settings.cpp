/*
 * Fills one settings struct from the local machine's registry; every value passes through
 * setting() as text, so a number may be stored as a DWORD or as text.
 */
#include "webservices/datamodule/service_settings.h"

#include "core/settings/registry_store.h"

namespace zeter::webservices {

namespace {

QString setting(const QString& name) {
    const auto v = registry_read(RegistryRoot::LocalMachine, QStringLiteral("Software\\Zeter\\WebServices"), name);
    // A missing value reads as empty text, which the number conversions below turn into 0.
    if (!v) return {};
    return v->type == RegistryType::Dword ? QString::number(v->dword) : v->text.trimmed();
}

}  // namespace

ServiceSettings read_service_settings() {
    ServiceSettings s;
    s.data_session_id = setting(QStringLiteral("DataSessionId"));
    s.login_session_id = setting(QStringLiteral("LoginSessionId"));
    bool ok = false;
    const uint key = setting(QStringLiteral("ServiceTextKey")).toUInt(&ok);
    // The range is checked before narrowing, since the cast alone would turn 65537 into 1; text
    // that is no number also gives 0.
    s.text_key = ok && key <= 0xFFFF ? static_cast<std::uint16_t>(key) : 0;
    s.module_folder = setting(QStringLiteral("ModuleFolder"));
    s.company_folders = setting(QStringLiteral("CompanyFolders")).split(u';', Qt::SkipEmptyParts);
    s.database_root = setting(QStringLiteral("DatabaseRoot"));
    s.delete_word_module = setting(QStringLiteral("DeleteWordModuleLog"));
    s.delete_word_guard = setting(QStringLiteral("DeleteWordGuardLog"));
    s.delete_key_factor = setting(QStringLiteral("DeleteKeyFactor")).toUInt();
    s.delete_key_offset = setting(QStringLiteral("DeleteKeyOffset")).toUInt();
    return s;
}

}  // namespace zeter::webservices
