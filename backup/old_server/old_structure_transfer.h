#pragma once
// Carrying a database of an older on-disk structure (Firebird 1.0 to 2.5) over to the
// installed server: the structure is read from the file's header page, the backup is made
// by the old server's gbak (its tools folder is the setting "MapaOrodij_2_5" of section
// "Firebird", so this works where such a server is installed), and the backup is restored
// by the installed server. The target is replaced only when the restored database holds
// the rows, table by table, that the old gbak reported writing.

#include "backup/restore_verification.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace zeter {

// The Firebird version code of a database file by its header page (10 ... 50); 0 when the
// file is no database or of an unknown structure.
int database_file_version_code(const QString& file);

// The old server's gbak; empty when its tools folder is not set up.
QString old_server_gbak();
// Why a database of that version code cannot be archived here without the old server.
QString old_server_missing_text(int version_code);

struct StructureTransferOutcome {
    bool ok = false;
    QString error_text;       // why it failed
    QStringList error_lines;  // lines of the tool's output that name an error
};

// The backup of a local old database file by the old gbak. rows: what it wrote.
StructureTransferOutcome backup_old_structure(const QString& database_file, const QString& backup_file,
                                              const QString& gbak, QMap<QString, qint64>& rows);

// The restore into target (a local file, or server:path) by the installed server, as the
// setting "Način arhiviranja" chooses the engine. A local target is replaced only after
// the restored copy has the rows; a target on a server is checked after the restore.
StructureTransferOutcome restore_new_structure(const QString& backup_file, const QString& target,
                                               const QMap<QString, qint64>& rows);

}  // namespace zeter
