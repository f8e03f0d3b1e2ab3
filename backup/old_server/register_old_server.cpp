/*
 * Stores the two old-server entry points in the batch and main form operation tables, so it has to
 * run before either operation is called.
 */
#include "backup/old_server/register_old_server.h"

#include "admin/batch_operations.h"
#include "admin/register/register_commands.h"
#include "backup/old_server/old_database_archive.h"
#include "backup/old_server/old_databases_command.h"

namespace zeter {

void register_old_server() {
    batch_operations().embedded_archive_restore = archive_old_restore_new_database;
    main_form_operations().archive_restore_all_embedded = archive_restore_all_old_databases;
}

}  // namespace zeter
