/*
 * Asks for the service password and, once it is accepted, shows the table browser modally over the
 * main form. The password loop ends either by cancelling, which opens nothing, or with an accepted
 * entry. From then on the form's companies connection is the main connection, until the browser
 * has been deleted.
 */
#include "admin/moves/service_table_view.h"

#include "admin/main_form.h"
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/startup/server_logins.h"
#include "forms/base/modal_wait.h"
#include "paramdialog/ekran/form_ekran.h"
#include "schema/browse/browse_window.h"

#include <QPointer>

namespace zeter {

namespace {

// Puts the main connection back to none however the browser ends.
struct MainConnectionScope {
    explicit MainConnectionScope(db::Connection* c) { set_main_connection(c); }
    ~MainConnectionScope() { set_main_connection(nullptr); }
};

}  // namespace

bool is_service_password(const QString& entered) {
    return is_admin_password(entered);
}

void service_table_view_command(Tform_zeti_v2& form) {
    QString password;
    {
        paramdialog::TForm_ekran dialog(&form, QStringLiteral("Merko geslo za pregled tabel"));
        dialog.dodaj_text(QStringLiteral("Vnesi Merko-Admin geslo za pregled tabel."));
        dialog.dodaj_text(QStringLiteral(" "));
        dialog.add_password(QStringLiteral("Vnesi geslo"), password, {}, 20);
        dialog.dodaj_text(QStringLiteral(" "));
        for (;;) {
            if (dialog.ShowModal() == paramdialog::kPrekini) return;
            if (is_service_password(password)) break;
            dialog.javi_napako(QStringLiteral("Vnesi pravilno Merko-Admin geslo!"), &password);
        }
    }
    MainConnectionScope scope(form.baza_firme());
    // Modal and not maximised; a form closed without exec() may free itself.
    QPointer<Tvf_browse> browser = new Tvf_browse(&form);
    browser->setWindowFlag(Qt::Window);
    show_modal_and_wait(*browser);
    // The browser goes before the scope resets the main connection; one that has already freed
    // itself leaves the pointer null, and deleting null does nothing.
    delete browser.data();
}

}  // namespace zeter
