/*
 * Builds the service menu of a base form in the constructor and ties its actions to the form's
 * services or to optional hooks. popup_at and open show this one menu, the first at the pointer
 * and the second near the top middle of the window, while update_items sets the visibility of two
 * entries. The click-position display rests on one flag: toggle_click_position flips it and, on
 * first use, puts an event filter on the panels, and report_click reads it at each click. The
 * filter therefore stays installed when the display is off.
 */
#include "forms/base/service_menu.h"

#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/base/form_grids.h"
#include "forms/interfaces/form_hooks.h"
#include "forms/base/form_services.h"
#include "forms/base/zoom_engine.h"
#include "forms/keys/menu_keys.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>

#include <functional>

namespace zeter {

namespace {

// Clicks on the form's panels, reported while the click-position display is on.
class ClickFilter : public QObject {
public:
    explicit ClickFilter(QObject* parent, std::function<bool(QWidget*, QMouseEvent*)> on_click)
        : QObject(parent), on_click_(std::move(on_click)) {}

protected:
    // A reported click ends at its panel, as a panel's own click handler would.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The order of the tests makes both casts valid: a MouseButtonRelease event is a
        // QMouseEvent, and isWidgetType() vouches for the QWidget. Presses pass through untouched.
        if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType())
            return on_click_(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
        return false;
    }

private:
    std::function<bool(QWidget*, QMouseEvent*)> on_click_;
};

// The object name is what update_items later looks an action up by, so a renamed action has to be
// renamed there too.
QAction* add(QMenu* menu, const char* name, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
}

}  // namespace

// Both menus are children of the form's widget and are deleted with it. The widget is also the
// context of the connections, which end when it is destroyed.
ServiceMenu::ServiceMenu(FormServices& form) : form_(form), widget_(form.form_widget()) {
    const bool prazna = form.form_kind() == FormKind::Prazna;
    pu_merko_ = new QMenu(widget_);
    pu_merko_->setObjectName(QStringLiteral("pu_merko"));
    QAction* hints = add(pu_merko_, "prikaz_podatkov_v_namigu", QStringLiteral("Prikaz podatkov o polju v namigu"));
    QObject::connect(hints, &QAction::triggered, widget_, [this] {
        // The hook is looked up at the click, so it may be set after the form was built; an empty
        // one leaves the item without effect.
        if (const auto& show = form_hooks().show_field_data_in_hints)
            show(widget_);
    });
    QAction* grid = add(pu_merko_, "menu_caf12",
                        with_ctrl_alt_function_key(QStringLiteral("Nastavljanje trenutno izbrane preglednice"), 12));
    QObject::connect(grid, &QAction::triggered, widget_, [this] { form_.grids().open_menu_of_focused(); });
    QAction* save = add(pu_merko_, "ShraniPozicijoForme1", QStringLiteral("Shrani trenutno pozicijo forme"));
    QObject::connect(save, &QAction::triggered, widget_, [this] { form_.ShraniPozicijoForme(false); });
    // The object name differs between the two kinds of form, so a lookup by name has to use the
    // spelling of its kind.
    QAction* forget = add(pu_merko_, prazna ? "BrisiShranjenoPozicijeoForme1" : "BrisiShranjenoPozicijo1",
                          QStringLiteral("Briši shranjeno pozicijo forme"));
    QObject::connect(forget, &QAction::triggered, widget_, [this] { form_.BrisiShranjenoPozicijoForme(false); });

    // Records which program parameters are read: this system opens no parameter store,
    // so the items have nothing to act on.
    QMenu* reads = pu_merko_->addMenu(QStringLiteral("Shranjevanje branj parametrov"));
    // The name goes on the submenu's own action, because update_items searches for a QAction and
    // hiding that action hides the whole submenu entry.
    reads->menuAction()->setObjectName(QStringLiteral("Shranjevanjebranjparametrov1"));
    add(reads, "ZaniNadaljuj1", QStringLiteral("Začni / Nadaljuj"));
    add(reads, "Konaj1", QStringLiteral("Končaj"));
    add(reads, "Prikai1", QStringLiteral("Prikaži"));

    click_position_action_ =
        add(pu_merko_, "Prikaempozicijoklikamike1", QStringLiteral("Prikažem pozicijo klika miške"));
    QObject::connect(click_position_action_, &QAction::triggered, widget_, [this] { toggle_click_position(); });
    QAction* fields = add(pu_merko_, "Izvozpodatkovovnosnihpoljih1", QStringLiteral("Izvoz podatkov o vnosnih poljih"));
    fields->setVisible(prazna);
    // IzvozimPoljaExcelDat is read when the item is triggered, so a value set after construction
    // counts.
    QObject::connect(fields, &QAction::triggered, widget_, [this] {
        if (const auto& export_fields = form_hooks().export_form_fields)
            export_fields(widget_, form_.IzvozimPoljaExcelDat);
    });

    // For a Prazna form puSledDok_ stays null, and users of puSledDok() have to allow for that.
    if (!prazna) {
        puSledDok_ = new QMenu(widget_);
        puSledDok_->setObjectName(QStringLiteral("puSledDok"));
        add(puSledDok_, "puSledDokCelica", QStringLiteral("Sledljivost podatkov celice"));
        add(puSledDok_, "puSledDokZapis", QStringLiteral("Sledljivost podatkov zapisa"));
        add(puSledDok_, "puSledDokTabela", QStringLiteral("Sledljivost podatkov tabele"));
    }
}

void ServiceMenu::update_items(bool grids_blocked) {
    // findChild searches the whole tree below the menu, which it needs here: this action belongs
    // to the submenu and not to pu_merko_ itself.
    if (QAction* reads = pu_merko_->findChild<QAction*>(QStringLiteral("Shranjevanjebranjparametrov1")))
        reads->setVisible(current_company().user_id == -1);
    if (QAction* grid = pu_merko_->findChild<QAction*>(QStringLiteral("menu_caf12")))
        grid->setVisible(!grids_blocked);
}

void ServiceMenu::popup_at(QContextMenuEvent* event) { pu_merko_->popup(event->globalPos()); }

void ServiceMenu::open() {
    const QRect frame = widget_->frameGeometry();
    // A frame at x = 100 with width 801 gives 400.5, rounded to the even 400, so the menu opens at
    // x = 100 + 400 - 50 = 450, ten pixels below the frame's top.
    pu_merko_->popup(QPoint(frame.x() + zoom::round_even(frame.width() / 2.0) - 50, frame.y() + 10));
}

void ServiceMenu::toggle_click_position() {
    click_position_ = !click_position_;
    click_position_action_->setText(click_position_ ? QStringLiteral("Prekini prikaz pozicije klika miške")
                                                    : QStringLiteral("Prikažem pozicijo klika miške"));
    // Switching off ends here, and so does every later switching on: a second filter would report
    // a click twice.
    if (!click_position_ || click_filter_installed_)
        return;
    // Panels and scroll boxes report their clicks too (they stay bound; the flag decides).
    click_filter_installed_ = true;
    // The filter is a child of the form's widget, which deletes it.
    auto* filter = new ClickFilter(widget_, [this](QWidget* w, QMouseEvent* e) { return report_click(w, e); });
    for (QWidget* w : widget_->findChildren<QWidget*>()) {
        const QMetaObject* mo = w->metaObject();
        // Comparing meta-objects takes plain QWidget and QFrame objects and leaves out subclasses
        // with a meta-object of their own, such as QLabel or an edit. Scroll areas get the filter
        // on the viewport, where their mouse events arrive. A viewport may come up again as a
        // plain QWidget; installing the same filter twice still runs it once.
        if (mo == &QWidget::staticMetaObject || mo == &QFrame::staticMetaObject || qobject_cast<QGroupBox*>(w))
            w->installEventFilter(filter);
        else if (auto* area = qobject_cast<QScrollArea*>(w))
            area->viewport()->installEventFilter(filter);
    }
}

bool ServiceMenu::report_click(QWidget* sender, QMouseEvent* event) {
    // False lets the click go on to its panel as if no filter were there.
    if (!click_position_)
        return false;
    // The position is relative to the clicked panel: a click at global (510, 320) on a panel whose
    // corner is at (500, 300) is shown as X = 10, Y = 20. Without a sender the form's widget is
    // the origin.
    const QPoint p = (sender ? sender : widget_)->mapFromGlobal(event->globalPosition().toPoint());
    show_info(QStringLiteral("Pozicija klika miške: X = %1, Y = %2.").arg(p.x()).arg(p.y()));
    return true;
}

}  // namespace zeter
