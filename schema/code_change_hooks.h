#pragma once
// The follow-ups of a code change (and of a partner's delete) in subsystems built later:
// document links and classified mail, the cloud platform, the general ledger's parameters. Each is a
// registration point; an empty one is logged as not available and the change goes on
// without it.

#include <QString>

#include <functional>

namespace zeter {

struct CodeChangeHooks {
    // Cloud platform: whether code changes go there, and the change itself (false: refused).
    std::function<bool()> cloud_code_changes_enabled;
    std::function<bool(const QString& table, qint64 old_code, qint64 new_code)> cloud_change_code;
    // A deleted partner deleted on the platform too (false: refused, the delete stops).
    std::function<bool(qint64 code)> cloud_delete_partner;
    // Document links (by number or by text number) and classified mail columns.
    std::function<void(int link_type, const QString& program, qint64 old_code, qint64 new_code)> change_document_link_number;
    std::function<void(int link_type, const QString& program, const QString& old_code, const QString& new_code)>
        change_document_link_text_number;
    std::function<void(const QString& column, qint64 old_code, qint64 new_code)> change_scan_mail_number_field;
    std::function<void(const QString& column, const QString& old_code, const QString& new_code)> change_scan_mail_text_field;
    // The account code in the general ledger's parameters; false (with the reason) when
    // it changed nothing.
    std::function<bool(const QString& old_code, const QString& new_code, QString* error)> change_ledger_account;
};

CodeChangeHooks& code_change_hooks();
// Enrols the points (the program calls it once so the table is linked in).
bool code_change_hooks_enrolled();

}  // namespace zeter
