// The table-code fields of the parameter dialog: the name of a code and the list choice.
#include "paramdialog/ekran/form_ekran.h"

#include <QLabel>
#include <QLineEdit>

namespace zeter::paramdialog {

std::optional<QString> TForm_ekran::poisci_naziv(const TEkranEntry& entry, int code) {
    (void)entry;
    return code == 0 ? FirmaNazivSifraNic : QStringLiteral("???");
}

void TForm_ekran::show_table_name(int ix) {
    TEkranEntry& e = model_.buf[ix];
    const int code = static_cast<QLineEdit*>(e.obj1)->text().trimmed().toInt();
    const std::optional<QString> name = poisci_naziv(e, code);
    if (!name) return;
    Firma_Naziv = *name;
    auto* label = static_cast<QLabel*>(e.lab2);
    label->setText(*name);
    label->adjustSize();
}

bool TForm_ekran::choose_table_code(int ix) {
    (void)ix;
    return false;
}

}  // namespace zeter::paramdialog
