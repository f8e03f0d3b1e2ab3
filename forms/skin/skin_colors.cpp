/*
 * Moves controls from the colours of the previous skin to those of the application's palette.
 * apply_skin_colors works out both colour sets, recolour goes through the widgets below a form,
 * and recolour_control replaces a colour only if it equals the previous skin's or a palette
 * default. A colour that matches neither is taken as the form's own and stays. The application's
 * palette must already be the new skin's when this runs, because both the target and the defaults
 * are read from it.
 */
#include "forms/skin/skin_colors.h"

#include "core/state/company_state.h"
#include "forms/base/control_kind.h"
#include "forms/base/form_services.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>

#include <algorithm>

namespace zeter {

namespace {

QMap<QString, SkinColors>& skins() {
    // Built on first use, so a registration made during static initialisation finds a ready map.
    static QMap<QString, SkinColors> map;
    return map;
}

// Plain QWidget and QFrame are matched by exact meta-object, since nearly every control derives
// from them and a cast would let edits and grids through. The other classes are matched with their
// subclasses.
bool is_panel(const QWidget* w) {
    const QMetaObject* mo = w->metaObject();
    return mo == &QWidget::staticMetaObject || mo == &QFrame::staticMetaObject || qobject_cast<const QScrollArea*>(w) ||
           qobject_cast<const QGroupBox*>(w) || qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w) ||
           qobject_cast<const QRadioButton*>(w) || qobject_cast<const QStatusBar*>(w) ||
           qobject_cast<const QToolBar*>(w);
}

void set_color(QWidget* w, QPalette::ColorRole role, const QColor& c) {
    QPalette p = w->palette();
    // Without a colour group, setColor changes the active, inactive and disabled colours alike.
    p.setColor(role, c);
    w->setPalette(p);
}

void recolour_control(QWidget* w, const SkinColors& P, const SkinColors& T) {
    const QPalette app = QApplication::palette();
    const QColor button_face = app.color(QPalette::Window);
    const QColor window = app.color(QPalette::Base);
    const QColor window_text = app.color(QPalette::Text);
    if (auto* view = qobject_cast<QTableView*>(w)) {
        const std::optional<GridKind> kind = grid_kind(view);
        // Tables of no known grid kind and Cx grids keep their colours.
        if (!kind || *kind == GridKind::Cx)
            return;
        QHeaderView* header = view->horizontalHeader();
        if (auto c = grid_header_color(header->palette().color(QPalette::Button), P, T, button_face))
            set_color(header, QPalette::Button, *c);
        const QColor grid = view->palette().color(QPalette::Mid);
        if (grid == P.grid_line || grid == window)
            set_color(view, QPalette::Mid, T.grid_line);
        const QColor text = view->palette().color(QPalette::Text);
        if (text == P.content_text || text == window_text)
            set_color(view, QPalette::Text, T.content_text);
        // Only Db grids have their title text recoloured; other kinds get the title background,
        // lines and cell text.
        if (*kind == GridKind::Db) {
            const QColor title = header->palette().color(QPalette::ButtonText);
            if (title == P.header_text || title == window_text)
                set_color(header, QPalette::ButtonText, T.header_text);
        }
        view->viewport()->update();
        return;
    }
    if (is_panel(w)) {
        const QColor c = w->palette().color(QPalette::Window);
        if (c == P.content || c == button_face)
            set_color(w, QPalette::Window, T.content);
    }
}

// With UporabljajSkinPovsod every window is recoloured; otherwise the top-level window must be a
// form that reports itself as new generation.
bool reaches(QWidget* w) {
    if (current_company().UporabljajSkinPovsod)
        return true;
    auto* form = dynamic_cast<FormServices*>(w->window());
    return form && form->new_generation();
}

void recolour(QWidget* target, const SkinColors& P, const SkinColors& T) {
    if (!reaches(target))
        return;
    // findChildren goes through all levels but leaves out the target itself, whose own palette
    // isn't touched.
    for (QWidget* w : target->findChildren<QWidget*>())
        recolour_control(w, P, T);
}

}  // namespace

// A second registration under a name replaces the first. Names are looked up with exact case.
void register_skin_colors(const QString& name, const SkinColors& colors) { skins()[name] = colors; }

std::optional<SkinColors> registered_skin_colors(const QString& name) {
    auto it = skins().constFind(name);
    if (it == skins().constEnd())
        return std::nullopt;
    return *it;
}

SkinColors native_skin_colors() {
    const QPalette p = QApplication::palette();
    // The values follow the field order of SkinColors; all five are QColor, so a swapped pair
    // would still compile.
    return {p.color(QPalette::Window), p.color(QPalette::WindowText), p.color(QPalette::Button),
            p.color(QPalette::ButtonText), p.color(QPalette::Mid)};
}

// (240, 240, 240) becomes (224, 224, 224), and (10, 200, 16) becomes (0, 184, 0). The result is
// opaque.
QColor darkened(const QColor& c) {
    return QColor(std::max(c.red() - 0x10, 0), std::max(c.green() - 0x10, 0), std::max(c.blue() - 0x10, 0));
}

std::optional<QColor> grid_header_color(const QColor& current, const SkinColors& P, const SkinColors& T,
                                        const QColor& button_face) {
    // darkened(T.content) is accepted because an earlier run may have set it; a repeated call then
    // gives the same colour again.
    if (current != P.header && current != darkened(T.content) && current != button_face)
        return std::nullopt;
    // With content, header and button face all at (240, 240, 240), the titles become (224, 224,
    // 224) and still differ from the panels.
    if (T.header == button_face || T.header == QColor(0xF2, 0xF2, 0xF2))
        return darkened(T.content);
    return T.header;
}

void apply_skin_colors(QWidget* form_or_frame) {
    const TPodatkiPodjetja& company = current_company();
    const bool standard = company.dxKind.isEmpty() || company.dxKind.compare(QLatin1String("standard"), Qt::CaseInsensitive) == 0;
    if (company.dxSkin.isEmpty() && standard)
        return;
    const SkinColors target = native_skin_colors();
    // Without a previous skin, or with one that registered no colours, previous equals target, and
    // in effect only controls with default colours are matched.
    const SkinColors previous =
        company.dxSkinStari.isEmpty() ? target : registered_skin_colors(company.dxSkinStari).value_or(target);
    if (form_or_frame) {
        recolour(form_or_frame, previous, target);
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        recolour(w, previous, target);
}

}  // namespace zeter
