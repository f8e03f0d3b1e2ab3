#include "backup/auto_archive/register_auto_archive.h"

#include "admin/batch_operations.h"
#include "admin/register/register_commands.h"
#include "backup/auto_archive/auto_archive.h"
#include "core/ui/batch_run.h"
#include "core/ui/messages.h"

namespace zeter {

namespace {

bool archive_of_command_line(const ArchiveRequest& request) { return auto_archive_companies(request).ok; }

// "Arhiviram na serverju": every company that wants it, into its own folder.
void archive_now(Tform_zeti_v2&) {
    AutoArchiveRun run;
    run.interactive = !is_batch_run();
    const AutoArchiveResult result = auto_archive_companies(ArchiveRequest{}, run);
    if (!result.log_text.isEmpty() && !result.cancelled) {
        QString text = result.log_text;
        show_info(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

}  // namespace

void register_auto_archive() {
    batch_operations().auto_archive = archive_of_command_line;
    main_form_operations().archive_on_server = archive_now;
}

}  // namespace zeter
