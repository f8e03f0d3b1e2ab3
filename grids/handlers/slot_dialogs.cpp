/*
 * Words and runs the two dialogs used when a layout is saved. The texts are first put into a
 * SlotNameDialog, which the caller can extend with the sharing boxes before the name is asked for.
 * Both questions repeat until the answer is valid or the user cancels.
 */
#include "grids/handlers/slot_dialogs.h"

#include "paramdialog/ekran/form_ekran.h"

namespace zeter::grids {

// Slot 5 gets the line about all computers in the network, slot 4 the local one, whose wording
// depends on the grid kind. The sharing flags keep their defaults and are for the caller to set.
SlotNameDialog slot_name_dialog(int n, SlotNameTexts texts) {
    SlotNameDialog d;
    const QString shared = QStringLiteral("Obliko boste shranili za vse računalnike v mreži !!!");
    if (texts == SlotNameTexts::Typed) {
        d.lines = {n > 4 ? shared : QStringLiteral("Obliko boste shranili samo v vaš računalnik!!!"),
                   QStringLiteral("Pritisnite F9 za shranitev ozirom ESC za preklic"), QStringLiteral(" "),
                   QStringLiteral("Vpišite ime shranjenega grida!")};
        d.field = QStringLiteral("Ime shranjenega grida");
        d.empty_error = QStringLiteral("Vnesite ime shranjenega grida!!!");
        return d;
    }
    const QString local = texts == SlotNameTexts::Db ? QStringLiteral("Obliko boste shranili samo v vaš računalnik !!!")
                                                     : QStringLiteral("Obliko boste shranili za vaš računalnik !!!");
    d.lines = {n > 4 ? shared : local, QStringLiteral("Pritisnite F9 za shranitev ozirom ESC za preklic "),
               QStringLiteral(" "), QStringLiteral("Vpišite ime shranjenega grida !")};
    d.field = QStringLiteral("Ime shranjenega grida ");
    d.empty_error = QStringLiteral("Vnesite ime shranjenega grida !!! ");
    return d;
}

bool ask_slot_name(QWidget* parent, SlotNameDialog& d, QString& name) {
    paramdialog::TForm_ekran dialog(parent, QStringLiteral("Potrditev shranjevanja"));
    for (const QString& line : d.lines)
        dialog.dodaj_text(line);
    // The dialog edits copies, so name and d stay as they were on cancel.
    QString value = name;
    dialog.add_edit(d.field, value, name, 60);
    // This box starts unticked whatever d.station_own holds, while the other one starts from
    // d.forced.
    bool own = false;
    bool forced = d.forced;
    if (d.sharing) {
        dialog.add_checkbox(QStringLiteral("Shrani samo za ta računalnik"), own, false);
        dialog.add_checkbox(QStringLiteral("Uporabi nastavitev na računalnikih, kjer ni nič izbrano"), forced,
                            d.forced);
    }
    for (;;) {
        if (dialog.ShowModal() == paramdialog::kPrekini)
            return false;
        value = value.trimmed();
        if (value.isEmpty()) {
            // The address of the bound variable tells the dialog at which field to show the error.
            dialog.javi_napako(d.empty_error, &value);
            continue;
        }
        // A layout kept for this workstation can't also be the one used by the others, so both
        // ticks together are refused and the dialog opens again.
        if (d.sharing && own && forced) {
            dialog.javi_napako(QStringLiteral("Nastavitev za ta računalnik ne morete uporabiti za druge računalnike!"),
                               &own);
            continue;
        }
        break;
    }
    name = value;
    if (d.sharing) {
        d.station_own = own;
        d.forced = forced;
    }
    return true;
}

int ask_save_place(QWidget* parent, const QStringList& lines, const QStringList& items, int current) {
    paramdialog::TForm_ekran dialog(parent, QStringLiteral("Shranitev preglednice"));
    for (const QString& line : lines)
        dialog.dodaj_text(line);
    // Slots count from 1 and radio items from 0: slot 3 is index 2 and comes back as 3. A current
    // slot of 0 gives -1, so nothing is preselected and the loop insists on a choice.
    int chosen = current - 1;
    dialog.add_radiogroup(QStringLiteral("Kam shranim preglednico"), items, chosen, current - 1);
    for (;;) {
        if (dialog.ShowModal() == paramdialog::kPrekini)
            return 0;
        if (chosen >= 0)
            return chosen + 1;
        dialog.javi_napako(QStringLiteral("Izberite mesto za shranitev!"), &chosen);
    }
}

}  // namespace zeter::grids
