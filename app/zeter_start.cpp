/*
 * Registers the program's libraries and then either hands over to the core start-up or reports why
 * the start is refused. Both paths call register_libraries first when they need what it sets up; a
 * refusal without windows skips it and writes to the error output.
 */
#include "app/zeter_start.h"

#include "admin/main_form.h"
#include "admin/register_admin.h"
#include "backup/register_backup.h"
#include "codelists/register_codelists.h"
#include "core/net/register_core_net.h"
#include "core/startup/register_core.h"
#include "core/ui/messages.h"
#include "core/ui/qt/register_core_windows.h"
#include "einvoice/register_einvoice.h"
#include "forms/register_forms.h"
#include "grids/register_grids.h"
#include "mail/compose/vp_seznam_poslane_poste.h"
#include "mail/register_mail.h"
#include "paramdialog/register_paramdialog.h"
#include "printing/register_printing.h"
#include "scanning/register_scanning.h"
#include "schema/register_schema.h"
#include "users/register_users.h"
#include "versions/register_versions.h"
#include "webservices/register_webservices.h"

#include <QApplication>

#include <cstdio>

namespace zeter {

void register_libraries() {
    register_core();
    register_core_windows();
    register_core_net();
    register_forms();
    register_paramdialog();
    register_schema();
    register_admin();
    register_backup();
    register_versions();
    register_codelists();
    register_users();
    register_grids();
    register_printing();
    register_mail();
    register_einvoice();
    register_webservices();
    register_scanning();
    // The register holds no activity log: the sent mail is the selected company's.
    set_sent_mail_company_source([] {
        // The form is looked up each time the source is asked, so a change of company or a form
        // created later is seen; without a main form the company is 0.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<Tform_zeti_v2*>(w)) return form->selected_company();
        return 0;
    });
}

bool start_zeter(const StartupInfo& info) {
    register_libraries();
    return core_startup(info);
}

// Does not end the process itself: the caller gets exit code 1 to end with, and core_startup is
// not run on this path.
int refuse_start(const QString& reason, bool windows) {
    if (windows) {
        // The message boxes of the program: a box on a screen, the error output without one.
        register_libraries();
        show_error(reason);
    } else {
        std::fputs((QStringLiteral("Zeter: ") + reason + u'\n').toUtf8().constData(), stderr);
    }
    return 1;
}

}  // namespace zeter
