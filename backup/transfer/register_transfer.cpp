/*
 * Fills two tables of operations, one for batch runs and one for the main form, with the
 * transfer's functions, so that their callers need not know this code. A batch transfer must first
 * get through merko.ini and its map setting; only then does transfer_database run.
 */
#include "backup/transfer/register_transfer.h"

#include "admin/batch_operations.h"
#include "admin/company_register.h"
#include "admin/data_folder.h"
#include "admin/map_setting.h"
#include "admin/register/register_commands.h"
#include "backup/transfer/database_transfer.h"
#include "backup/transfer/partial_transfer_form.h"
#include "backup/transfer/transfer_dialog.h"
#include "core/paths/ini_values.h"
#include "core/ui/messages.h"

#include <QFileInfo>

namespace zeter {

namespace {

// Prenos source target: the settings of the data folder first, as the showing reads them.
bool transfer_of_command_line(const TransferRequest& r) {
    const QString ini = settings_ini_path();
    // A folder of that name is refused too, not just a missing file.
    if (!QFileInfo(ini).isFile()) {
        show_error(QStringLiteral("V podatkovni mapi ni datoteke merko.ini: ") + ini);
        return false;
    }
    // Only IniFileError becomes a message and false here; another exception goes on to the caller.
    try {
        RegisterSettings s = read_ini_settings(ini);
        const MapCheck map = apply_map_setting(s.map, s.ip, s.linux_dir, true);
        if (!map.ok) {
            show_error(map.message, map_error_caption());
            return false;
        }
    } catch (const IniFileError& e) {
        show_error(QString::fromUtf8(e.what()));
        return false;
    }
    // On false nothing is added here, so the success message follows only a completed transfer.
    if (!transfer_database(r.source_folder, r.file_name, r.target, r.company)) return false;
    show_info(QStringLiteral("Prenos podatkov je uspešno končan!"));
    return true;
}

}  // namespace

void register_transfer() {
    batch_operations().transfer = transfer_of_command_line;
    batch_operations().recover_interrupted_runs[QStringLiteral("transfer")] = [](const QString& data_folder) {
        QString told;
        // An empty told keeps the start silent.
        recover_interrupted_transfers(data_folder, &told);
        if (!told.isEmpty()) show_warning(told);
    };
    main_form_operations().transfer = transfer_data_dialog;
    main_form_operations().partial_transfer = partial_transfer_dialog;
}

}  // namespace zeter
