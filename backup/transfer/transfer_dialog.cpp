/*
 * Lets the user send the selected company's data database to another folder: the last folder comes
 * from the settings file, the dialog offers it, and the confirmed one is written back. The yes/no
 * question comes only after that write, so answering no still keeps the new folder for the next
 * time. An error of the settings file at either access ends the action before anything is
 * transferred.
 */
#include "backup/transfer/transfer_dialog.h"

#include "admin/data_folder.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "backup/transfer/database_transfer.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/paths/ini_values.h"
#include "core/ui/messages.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QFileInfo>

namespace zeter {

namespace {

const QString kTransferDialogSection = QStringLiteral("PRENOS_PODATKOV");

}  // namespace

bool confirm_transfer(int company, const QString& name, const QString& target_path) {
    QString question = QStringLiteral("Ali zares prenesem podatke (%1) %2?").arg(company).arg(name);
    if (!QFileInfo::exists(target_path)) return ask_confirmation(question);
    question += QStringLiteral("\r\n\r\nPodatkovna baza \"") + target_path +
                QStringLiteral("\" že obstaja in bo nadomeščena!");
    return ask_confirmation(question, {}, false);
}

void transfer_data_dialog(Tform_zeti_v2& form) {
    const int company = form.selected_company();
    if (company < 1) return;
    const QString name = form.mtFirme().field(QStringLiteral("NAZIV")).as_string().trimmed();
    const QString ini = settings_ini_path();
    QString last;
    try {
        ini_value_read_write(ini, kIniRead, QStringLiteral("CILJ"), last, kTransferDialogSection, QString());
    } catch (const IniFileError& e) {
        show_error(QString::fromUtf8(e.what()));
        return;
    }
    QString folder;
    paramdialog::TForm_ekran dialog(&form, QStringLiteral("Prenos podatkov na drug cilj"));
    dialog.add_direktorij2(QStringLiteral("Kam prenesem podatke?"), folder, last);
    // Blanks alone count as no folder: trimmed to nothing, the path would become "/" further down
    // and the target would land in the root.
    dialog.set_confirm_check([&folder]() -> QString {
        return folder.trimmed().isEmpty() ? QStringLiteral("Nastavi cilj prenosa podatkov!") : QString();
    });
    if (dialog.ShowModal() != paramdialog::kPotrdi) return;
    folder = folder.trimmed();
    // Either separator counts as the end, so "/mnt/x" becomes "/mnt/x/" while a path ending in a
    // backslash stays as it is; the file name is appended directly.
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += u'/';
    try {
        ini_value_read_write(ini, kIniWrite, QStringLiteral("CILJ"), last, kTransferDialogSection, folder);
    } catch (const IniFileError& e) {
        show_error(QString::fromUtf8(e.what()));
        return;
    }
    const QString target = folder + database_file_name(QStringLiteral("merko.fdb"), -1);
    if (!confirm_transfer(company, name, target)) return;
    // The company's own data database (its name differs in the hidden data folder).
    if (transfer_database(installation_folder() + QString::number(company) + u'/', QString(), target, company))
        show_info(QStringLiteral("Prenos podatkov je uspešno končan!"));
}

}  // namespace zeter
