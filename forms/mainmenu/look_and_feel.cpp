/*
 * Turns the stored skin name into a widget style. choose_look_and_feel sorts the name into a kind,
 * an offered skin or nothing, and writes the outcome back through its reference arguments.
 * apply_look_and_feel passes it current_company's own fields, so a call also normalises that
 * shared state before the style is set on the form and its descendants.
 */
#include "forms/mainmenu/look_and_feel.h"

#include "core/state/company_state.h"

#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace zeter {

namespace {
const QStringList& kind_names() {
    static const QStringList names{QStringLiteral("Native"), QStringLiteral("Flat"), QStringLiteral("Standard"),
                                   QStringLiteral("UltraFlat"), QStringLiteral("Office11")};
    return names;
}

void set_style_recursively(QWidget* widget, QStyle* style) {
    widget->setStyle(style);
    // In Qt a style set on a widget does not reach its children, so each descendant gets it by
    // itself.
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->setStyle(style);
}
}  // namespace

bool is_look_and_feel_kind(const QString& name) { return kind_names().contains(name); }

LookAndFeel choose_look_and_feel(QString& dxSkin, QString& dxKind, const QStringList& painters,
                                 bool visual_styles_enabled) {
    LookAndFeel result;
    // "Flat" ends here with dxKind and result.kind set to "Flat" and no skin; dxSkin keeps the
    // name, so a second call decides the same. "Native" leaves result.kind at its default.
    if (is_look_and_feel_kind(dxSkin)) {
        dxKind = dxSkin;
        if (dxSkin == QLatin1String("Native"))
            result.native_style = true;
        else
            result.kind = dxSkin;
        return result;
    }
    dxKind.clear();
    for (const QString& painter : painters) {
        if (painter == dxSkin) {
            result.skin = painter;
            break;
        }
    }
    dxSkin = result.skin;
    result.native_style = result.skin.isEmpty() && visual_styles_enabled;
    return result;
}

LookAndFeel apply_look_and_feel(QWidget* form) {
    auto& cc = current_company();
    const LookAndFeel chosen = choose_look_and_feel(cc.dxSkin, cc.dxKind, QStyleFactory::keys(), true);
    if (!form)
        return chosen;
    if (!chosen.skin.isEmpty()) {
        // The style belongs to the form; an earlier skin style goes with the next one.
        QStyle* style = QStyleFactory::create(chosen.skin);
        if (style) {
            style->setParent(form);
            // The earlier style is read before the property is overwritten, and goes only after
            // the widgets have moved to the new one.
            QStyle* previous = form->property("zeter_skin_style").value<QStyle*>();
            set_style_recursively(form, style);
            form->setProperty("zeter_skin_style", QVariant::fromValue(style));
            if (previous && previous != style)
                previous->deleteLater();
        }
    } else {
        set_style_recursively(form, nullptr);
    }
    form->setProperty("look_and_feel_kind", chosen.kind);
    return chosen;
}

}  // namespace zeter
