/*
 * Asks for a copy's name, archive folder, file name and temp switch, and works out the folders
 * proposed for a new copy. The dialog edits a separate answer that reaches the caller only on
 * confirmation, after a check that returns a message for the first field it refuses. The proposed
 * folders start from the current company's folder.
 */
#include "backup/copies/copy_header_dialog.h"

#include "core/state/company_state.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QDir>
#include <QFileInfo>

namespace zeter {

QString copy_data_folder() {
    const QString folder = current_company().direktorij.trimmed();
    QString path = QDir::cleanPath(folder.isEmpty() ? QDir::currentPath() : QDir(folder).absolutePath());
    return path;
}

QString copy_archive_folder() {
    const QString data = copy_data_folder();
    const QString own = QDir(data).filePath(QStringLiteral("kopija"));
    // The folder is only looked for, not created; a plain file named kopija does not count.
    return QFileInfo(own).isDir() ? own : data;
}

QString copy_source_refusal(const QString& folder, bool subfolders) {
    const QString trimmed = folder.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("Izberi direktorij!");
    // Compares the cleaned absolute path, so "/usr/.." is recognised as the root too.
    if (subfolders && QDir::cleanPath(QDir(trimmed).absolutePath()) == QDir::rootPath())
        return QString::fromUtf8(
            "Korenskega direktorija \"/\" s poddirektoriji ni mogoče kopirati: to bi bil "
            "arhiv celotnega sistema. Izberi direktorij s podatki!");
    return {};
}

bool ask_copy_header(QWidget* parent, CopyHeader& header) {
    paramdialog::TForm_ekran dialog(parent, QStringLiteral("Vnos nove kopije"));
    CopyHeader answer;
    dialog.add_edit(QStringLiteral("Ime kopije"), answer.name, header.name, 20);
    dialog.add_direktorij(QStringLiteral("Kam shranim"), answer.folder, header.folder);
    dialog.add_edit(QStringLiteral("Ime datoteke"), answer.file_name, header.file_name, 20);
    dialog.add_checkbox(QStringLiteral("Najprej naredim začasno datoteko (v TMP dir.)"), answer.temp, header.temp);
    dialog.set_confirm_check([&dialog, &answer]() -> QString {
        // Row numbers follow the order of the add calls above: 1 name, 2 folder, 3 file name.
        // Moving a field means changing its number here.
        const auto missing = [&dialog](int row, const char* text) {
            if (QWidget* field = dialog.control(QStringLiteral("VNOS_%1").arg(row))) field->setFocus();
            return QString::fromUtf8(text);
        };
        if (answer.name.trimmed().isEmpty()) return missing(1, "Ime kopije???");
        if (answer.folder.trimmed().isEmpty()) return missing(2, "Direktorij???");
        if (!QFileInfo(answer.folder.trimmed()).isDir()) {
            if (QWidget* field = dialog.control(QStringLiteral("VNOS_2"))) field->setFocus();
            return QStringLiteral("Mapa \"") + answer.folder.trimmed() + QStringLiteral("\" ne obstaja!");
        }
        if (answer.file_name.trimmed().isEmpty()) return missing(3, "Ime datoteke???");
        return {};
    });
    if (dialog.ShowModal() != paramdialog::kPotrdi) return false;
    // Reached only on confirmation, so a cancelled dialog leaves header as it was.
    header = answer;
    return true;
}

}  // namespace zeter
