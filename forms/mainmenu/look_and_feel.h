#pragma once
// The chosen look and feel of a window: one of the five kinds ("Native", "Flat",
// "Standard", "UltraFlat", "Office11") or a skin, which here is a Qt style. The choice
// is a pure function of the chosen name and the styles on offer; applying it sets the
// style of the window and its children.

#include <QString>
#include <QStringList>

class QWidget;

namespace zeter {

struct LookAndFeel {
    QString kind = QStringLiteral("Standard");
    QString skin;  // empty: no skin
    bool native_style = false;
};

// The names that are kinds, not skins.
bool is_look_and_feel_kind(const QString& name);

// Decides the look and feel for the chosen name and updates the chosen skin and kind as
// the skin controller would: a kind is kept in dxKind; a skin no painter offers leaves
// dxSkin empty. painters are searched in their order, by exact name.
LookAndFeel choose_look_and_feel(QString& dxSkin, QString& dxKind, const QStringList& painters,
                                 bool visual_styles_enabled);

// apply_look_and_feel: chooses from current_company's dxSkin among the installed Qt
// styles and applies the result to the form (a skin sets that style, the native kind the
// application's style).
LookAndFeel apply_look_and_feel(QWidget* form);

}  // namespace zeter
