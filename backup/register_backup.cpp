/*
 * Fills two hooks through which other parts of the program reach the backup functions, then runs
 * four further registrations. The command line hook reads the copy definitions afresh, makes one
 * copy and returns whether it succeeded; the menu hook opens a modal list over the main form.
 */
#include "backup/register_backup.h"

#include "admin/batch_operations.h"
#include "admin/main_form.h"
#include "admin/register/register_commands.h"
#include "backup/auto_archive/register_auto_archive.h"
#include "backup/batch/register_batch_archive.h"
#include "backup/copies/backup_copy_maker.h"
#include "backup/copies/copy_definitions.h"
#include "backup/copies/form_kopija.h"
#include "backup/old_server/register_old_server.h"
#include "backup/transfer/register_transfer.h"
#include "core/ui/batch_run.h"
#include "core/ui/messages.h"

namespace zeter {

namespace {

// K<n>: copy n of the definitions beside the program.
bool make_copy_of_command_line(int copy_number) {
    rec_kopije list;
    // Only a Failed reading ends the work here; with any other outcome make_backup_copy gets the
    // list as it was read.
    if (read_backup_copies(list, backup_definitions_path()) == DefinitionsRead::Failed) return false;
    const BackupCopyResult made = make_backup_copy(list, copy_number);
    // Only a successful copy in a batch run is announced; a failure reaches the caller as the
    // false returned.
    if (made.ok && is_batch_run())
        show_info(backup_copy_result_line(QStringLiteral("Kopija številka %1").arg(copy_number), made, QStringLiteral(" ")));
    return made.ok;
}

// "Kopija podatkov" of the data menu: the copy list, modal.
void show_backup_copies(Tform_zeti_v2& form) {
    Tform_kopija list(&form);
    list.exec();
}

}  // namespace

void register_backup() {
    batch_operations().backup_copy = make_copy_of_command_line;
    main_form_operations().backup_copies = show_backup_copies;
    register_batch_archive();
    register_auto_archive();
    register_transfer();
    register_old_server();
}

}  // namespace zeter
