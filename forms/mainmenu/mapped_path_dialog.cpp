/*
 * Builds a database path from a server prefix and a file name. The pair first passes through
 * resolve_mapped_prefix, then on request through a modal dialog that edits it, and is joined last.
 * mapped_path_error is the dialog's confirm check.
 */
#include "forms/mainmenu/mapped_path_dialog.h"

#include "core/paths/server_paths.h"
#include "core/registration/registration_points.h"
#include "core/ui/messages.h"
#include "forms/interfaces/param_dialog.h"

namespace zeter {

// A blank prefix accepts any name. With a prefix, a name that starts with two backslashes is
// refused, while C:\data with its single one passes.
QString mapped_path_error(const QString& file_name, const QString& server_prefix) {
    if (server_prefix.trimmed().isEmpty() || !file_name.contains(QStringLiteral("\\\\")))
        return {};
    return QStringLiteral("V primeru vnesenega MAP ime datoteke ne sme vsebovati\n"
                          "člena \"\\\\\" in dela imena poti, ki je zajet v MAP.");
}

QString compose_mapped_path(const QString& file_name, bool ask, const QString& server_prefix) {
    // Work is done on copies, so that cancelling can return file_name untouched by the resolving
    // or the editing.
    QString file = file_name;
    QString prefix = server_prefix;
    resolve_mapped_prefix(file, prefix);
    if (ask) {
        std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Dodajanje MAP-a (če je potrebno)"));
        if (!dialog) {
            show_error(point_unavailable("param_dialog"));
            return file_name;
        }
        dialog->add_label(QStringLiteral(" "));
        dialog->add_text(QStringLiteral("Ime izbrane datoteke"), &file, 0);
        dialog->add_label(QStringLiteral(" "));
        dialog->add_label(QStringLiteral("Primer za map Win-NETBEUI: \\\\SERVER\\C:\\Merko"));
        dialog->add_label(QStringLiteral("Primer za map Win-TCP-IP: SERVER:C:\\Merko"));
        dialog->add_label(QStringLiteral("Primer za map Linux-TCP-IP: SERVER:/merko"));
        dialog->add_label(QStringLiteral(" "));
        dialog->add_label(QStringLiteral("Ponudil sem MAP kot je pri prvi bazi."));
        dialog->add_label(QStringLiteral("V kolikor MAP ni potreben ga zbrišite."));
        dialog->add_text(QStringLiteral("MAP"), &prefix, 0);
        // The check refers to the same two variables the text fields were given; both are declared
        // before the dialog and outlive it.
        dialog->set_confirm_check([&file, &prefix] { return mapped_path_error(file, prefix); });
        if (dialog->ShowModal() == kModalCancel)
            return file_name;
    }
    return join_mapped_path(file, prefix);
}

}  // namespace zeter
