/*
 * Gathers one log row from the entry, the current user, the clock and the workstation, and inserts
 * it with a single parameterised statement.
 */
#include "admin/register/archive_log.h"

#include "core/sql/executor.h"
#include "core/state/company_state.h"
#include "core/system/workstation.h"

#include <QDateTime>

namespace zeter {

bool write_archive_log(const QString& connection_name, const ArchiveLogEntry& entry, QString* error) {
    const TPodatkiPodjetja& cc = current_company();
    // User, task, text, Windows user and station are cut to 20, 40, 80, 70 and 20 characters
    // before they are bound. OPIS2 goes uncut, and an empty one is bound as an empty variant
    // instead of an empty text.
    const SqlParams params = {
        {QStringLiteral("FIRMA"), entry.company},
        {QStringLiteral("PROGRAM"), QStringLiteral("ZETER")},
        {QStringLiteral("UPORABNIK"), cc.user.left(20)},
        {QStringLiteral("ID_UPORABNIK"), cc.user_id},
        {QStringLiteral("KDAJ"), QDateTime::currentDateTime()},
        {QStringLiteral("OPRAVILO"), entry.task.left(40)},
        {QStringLiteral("OPIS"), entry.text.left(80)},
        {QStringLiteral("OPIS2"), entry.text2.isEmpty() ? QVariant() : QVariant(entry.text2)},
        {QStringLiteral("WIN_USER"), windows_user_name().left(70)},
        {QStringLiteral("POSTAJA"), station_name().left(20)},
        {QStringLiteral("BAZA_MERKO"), entry.with_data ? 1 : 0},
        {QStringLiteral("BAZA_PRILOGE"), entry.with_attachments ? 1 : 0},
    };
    SqlResult result;
    // The message is turned on exactly when the caller gave no place for the error, so a failure
    // is either shown or handed back, not both.
    const bool ok = execute_sql_params(
        QStringLiteral("insert into LOGDAT_ARHIV (FIRMA, PROGRAM, UPORABNIK, ID_UPORABNIK, KDAJ, OPRAVILO, OPIS, OPIS2, "
                       "WIN_USER, POSTAJA, BAZA_MERKO, BAZA_PRILOGE) values (:FIRMA, :PROGRAM, :UPORABNIK, "
                       ":ID_UPORABNIK, :KDAJ, :OPRAVILO, :OPIS, :OPIS2, :WIN_USER, :POSTAJA, :BAZA_MERKO, "
                       ":BAZA_PRILOGE)"),
        params, connection_name, error == nullptr, 0, &result);
    if (!ok && error) *error = result.error;
    return ok;
}

}  // namespace zeter
