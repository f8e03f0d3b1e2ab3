#include "backup/copies/copy_header_dialog.h"

#include "paramdialog/ekran/form_ekran.h"

namespace zeter {

bool ask_copy_header(QWidget* parent, CopyHeader& header) {
    paramdialog::TForm_ekran dialog(parent, QStringLiteral("Vnos nove kopije"));
    CopyHeader answer;
    dialog.add_edit(QStringLiteral("Ime kopije"), answer.name, header.name, 20);
    dialog.add_direktorij(QStringLiteral("Kam shranim"), answer.folder, header.folder);
    dialog.add_edit(QStringLiteral("Ime datoteke"), answer.file_name, header.file_name, 20);
    dialog.add_checkbox(QStringLiteral("Najprej naredim začasno datoteko (v TMP dir.)"), answer.temp, header.temp);
    dialog.set_confirm_check([&dialog, &answer]() -> QString {
        const auto missing = [&dialog](int row, const char* text) {
            if (QWidget* field = dialog.control(QStringLiteral("VNOS_%1").arg(row))) field->setFocus();
            return QString::fromUtf8(text);
        };
        if (answer.name.trimmed().isEmpty()) return missing(1, "Ime kopije???");
        if (answer.folder.trimmed().isEmpty()) return missing(2, "Direktorij???");
        if (answer.file_name.trimmed().isEmpty()) return missing(3, "Ime datoteke???");
        return {};
    });
    if (dialog.ShowModal() != paramdialog::kPotrdi) return false;
    header = answer;
    return true;
}

}  // namespace zeter
