/*
 * Turns the current company state, the clock and the workstation's names into one activity log
 * row, written through an insert with named parameters.
 */
#include "admin/register_log/archive_log.h"

#include "core/sql/executor.h"
#include "core/state/company_state.h"
#include "core/system/workstation.h"

#include <QDateTime>

namespace zeter {

// The texts are cut to fixed lengths before the insert, so a task of 50 characters is stored as
// its first 40. The company number comes from the caller, while the program and the user come from
// current_company().
bool write_archive_log(const QString& connection_name, int company, const QString& task, const QString& text) {
    const TPodatkiPodjetja& cc = current_company();
    const SqlParams params = {
        {QStringLiteral("FIRMA"), company},
        {QStringLiteral("PROGRAM"), cc.ime_programa.left(10)},
        {QStringLiteral("UPORABNIK"), cc.user.left(20)},
        {QStringLiteral("ID_UPORABNIK"), cc.user_id},
        {QStringLiteral("KDAJ"), QDateTime::currentDateTime()},
        {QStringLiteral("OPRAVILO"), task.left(40)},
        {QStringLiteral("OPIS"), text.left(80)},
        {QStringLiteral("WIN_USER"), windows_user_name().left(70)},
        {QStringLiteral("POSTAJA"), station_name().left(20)},
    };
    return execute_sql_params(QStringLiteral("insert into LOGDAT_ARHIV (FIRMA, PROGRAM, UPORABNIK, ID_UPORABNIK, KDAJ, "
                                             "OPRAVILO, OPIS, WIN_USER, POSTAJA) values (:FIRMA, :PROGRAM, :UPORABNIK, "
                                             ":ID_UPORABNIK, :KDAJ, :OPRAVILO, :OPIS, :WIN_USER, :POSTAJA)"),
                              params, connection_name);
}

}  // namespace zeter
