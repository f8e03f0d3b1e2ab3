#pragma once
// The skin chooser beside the action tree while a new-generation form's bar is being
// arranged: "[Brez]" and the widget styles this machine has; a click makes the style
// the program's at once and keeps the choice in the settings store under
// "<program file name>dxSkin".

#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace zeter {

class TSkinTree : public QTreeWidget {
    Q_OBJECT

public:
    explicit TSkinTree(QWidget* form);

    bool Prazna = false;  // on a Tvf_n_prazna, not a Tvf_n_prazna_cel

    void fill();
    void SkinChange(QTreeWidgetItem* item);
};

// "[Brez]" followed by the styles of QStyleFactory.
QStringList skin_names();
// The setting's value name: the program's file name without extension + "dxSkin".
QString skin_setting_name();

// Creates the chooser of the form when it has none, fills, places and shows it.
void show_skin_chooser(QWidget* form);
// Places the chooser right of the action tree, above the bar (resizes in arrangement).
void place_skin_chooser(QWidget* form);

// Makes the skin the program's: "[Brez]" or an empty name the style the program started
// with. False, with a message, for a style this machine does not have (the current
// style stays, the stored choice is kept).
bool apply_skin(const QString& name);
// Stores the choice, sets dxSkin / dxSkinStari and applies it.
bool choose_skin(const QString& name);
// At start-up: the stored choice, when there is one.
void apply_stored_skin();

}  // namespace zeter
