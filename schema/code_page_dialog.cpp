/*
 * Asks for a table name in a loop until the dialog is cancelled or the name passes the check, then
 * hands that table to the conversion once and ends.
 */
#include "schema/code_page_dialog.h"

#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/lookups/table_code_page.h"
#include "core/registration/registration_points.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "forms/interfaces/param_dialog.h"

namespace zeter {

void table_code_page_dialog(db::Connection* connection) {
    // The connection is settled before the loop, so the existence check and the conversion refer
    // to the same database.
    if (!connection) connection = db::find_connection(default_connection_name());
    const QString connection_name = connection ? connection->name() : default_connection_name();
    // Declared outside the loop, so a rejected name is still in the variable when the next dialog
    // is built.
    QString table;
    for (;;) {
        std::unique_ptr<TForm_ekran> dialog =
            create_param_dialog(QStringLiteral("Spreminjanje kodne strani iz 437 in 852 na WIN1250 "));
        if (!dialog) {
            show_error(point_unavailable("param_dialog"));
            return;
        }
        dialog->add_label(QStringLiteral("Program bo podatke v izbrani tabeli spremenil iz kodne strani 437 ali 852 v WIN1250"));
        dialog->add_label(QString::fromUtf8("V kolikor so podatki že v kodni strani v WIN1250 pride do napake pri znakih Đ in ć"));
        dialog->add_text(QStringLiteral("Ime tabele "), &table, 31);
        if (dialog->ShowModal() == kModalCancel) return;
        const QString name = table.trimmed().toUpper();
        // The order matters: table_exists is asked only about a plain SQL name.
        if (is_sql_table_name(name) && table_exists(name, connection_name)) {
            convert_table_code_page(name, connection);
            return;
        }
        show_error(QStringLiteral("Tabela ne obstaja"));
    }
}

}  // namespace zeter
