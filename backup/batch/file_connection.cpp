/*
 * Aims a connection at one named file of a company: the company's rules fill the definition first,
 * then the file's own name and the SYSDBA login are put over it.
 */
#include "backup/batch/file_connection.h"

#include "core/db/connection.h"
#include "core/startup/company_databases.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"

#include <QFileInfo>

namespace zeter {

void define_file_connection(db::Connection& c, int company, const QString& file_name, const QString& password) {
    CompanyDatabaseRequest r;
    r.company = company;
    r.file_name = file_name;
    open_company_database(c, r);
    // The rules give every name the installation's extension: put the file's own back.
    const QString database = c.definition().param(QStringLiteral("DATABASE"));
    const QString ruled = QFileInfo(file_name).completeBaseName();
    // The last match counts, since a folder may share the name: "/abc/abc.fdb" with "abc.gdb"
    // matches at 5 and gives "/abc/abc.gdb".
    const qsizetype at = database.lastIndexOf(ruled, -1, Qt::CaseInsensitive);
    if (at >= 0) c.definition().set_param(QStringLiteral("DATABASE"), database.left(at) + file_name);
    use_sysdba_login(c.definition(), password);
}

}  // namespace zeter
