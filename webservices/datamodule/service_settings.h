#pragma once
// Settings of the in-process web-service modules, read from the settings store under
// "Software\Zeter\WebServices" (local machine). Nothing here has a built-in value: an
// empty session identifier refuses every call that carries one.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstdint>

namespace zeter::webservices {

struct ServiceSettings {
    QString data_session_id;      // "DataSessionId"
    QString login_session_id;     // "LoginSessionId"
    std::uint16_t text_key = 0;   // "ServiceTextKey", 0..65535
    QString module_folder;        // "ModuleFolder": module files, Guard.log, webmerko.ini
    QStringList company_folders;  // "CompanyFolders", separated by ";": databases callers may name
    QString database_root;        // "DatabaseRoot": the only place KreirajBazo creates databases
    // Delete codes of GetErrorLog: the two words and the key rule
    // key = (seconds of the day * factor + offset) mod 65536.
    QString delete_word_module;   // "DeleteWordModuleLog" (Guard.log)
    QString delete_word_guard;    // "DeleteWordGuardLog" (MerkoDataGuard.log)
    quint32 delete_key_factor = 0;  // "DeleteKeyFactor"
    quint32 delete_key_offset = 0;  // "DeleteKeyOffset"
};

ServiceSettings read_service_settings();

}  // namespace zeter::webservices
