#pragma once
// The two parameter dialogs of saving a layout: the slot's name (with, for shared cx
// slots, the two sharing boxes) and the choice of the slot.

#include <QString>
#include <QStringList>

class QWidget;

namespace zeter::grids {

struct SlotNameDialog {
    QStringList lines;      // centred texts above the field
    QString field;          // the field's caption
    QString empty_error;    // shown at the field for a blank name
    bool sharing = false;   // the two boxes of a shared cx slot
    bool station_own = false;
    bool forced = false;
};

// The dialog's texts for a slot: the shared line above 4, the local one up to 4, as each
// grid kind words them.
enum class SlotNameTexts { Typed, Db, Cx };
SlotNameDialog slot_name_dialog(int slot, SlotNameTexts texts);

// Shows the dialog until the name is not blank (and, with sharing, not both boxes are
// ticked); false on cancel. The name comes back trimmed.
bool ask_slot_name(QWidget* parent, SlotNameDialog& dialog, QString& name);

// "Shranitev preglednice": the radio group "Kam shranim preglednico" over the items, the
// current one preselected; the chosen item's number from 1, 0 on cancel.
int ask_save_place(QWidget* parent, const QStringList& lines, const QStringList& items, int current);

}  // namespace zeter::grids
