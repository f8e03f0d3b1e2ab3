/*
 * Lists the widget styles of this machine on a form and makes the clicked one the program's. A
 * click runs SkinChange, where choose_skin stores the name, moves the current dxSkin to
 * dxSkinStari and sets the style and palette. Only then does apply_skin_colors recolour the
 * controls, since it needs both the old name and the new palette. At start-up apply_stored_skin
 * repeats the stored choice without writing it again.
 */
#include "forms/skin/skin_chooser.h"

#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/skin/skin_colors.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace zeter {

namespace {

const QString kNone = QStringLiteral("[Brez]");

// The style the program started with: what "[Brez]" brings back.
QString& start_style() {
    // Keeps the name and not the style object, because QApplication::setStyle deletes the style it
    // replaces. The first call must come before the first setStyle, or the name of a chosen style
    // would be remembered as the start one.
    static QString name;
    if (name.isEmpty() && qApp)
        name = QApplication::style()->name();
    return name;
}

bool is_new_gen_prazna(QWidget* form) { return form->inherits("zeter::Tvf_n_prazna"); }

}  // namespace

TSkinTree::TSkinTree(QWidget* form) : QTreeWidget(form) {
    setObjectName(QStringLiteral("SkinTree"));
    setHeaderLabels({QStringLiteral("Tema (S klikom na posamezno vrstico določite temo programa)")});
    header()->setSectionsMovable(false);
    header()->setSortIndicatorShown(false);
    setRootIsDecorated(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { SkinChange(item); });
}

void TSkinTree::fill() {
    clear();
    const QString current = current_company().dxSkin;
    for (const QString& name : skin_names()) {
        auto* item = new QTreeWidgetItem(this, {name.left(100)});
        // An empty dxSkin means no skin is chosen, and then no line is selected, not even the
        // first.
        if (!current.isEmpty() && name.compare(current, Qt::CaseInsensitive) == 0) {
            setCurrentItem(item);
            item->setSelected(true);
        }
    }
}

void TSkinTree::SkinChange(QTreeWidgetItem* item) {
    if (!item || item->text(0).isEmpty())
        return;
    // The event processing below may destroy the window, and QPointer then turns null instead of
    // dangling.
    QPointer<QWidget> active = QApplication::activeWindow();
    choose_skin(item->text(0));
    // Handles the events the style change has queued before the palettes of the controls are read
    // and changed.
    QCoreApplication::processEvents();
    apply_skin_colors();
    QCoreApplication::processEvents();
    if (active && QApplication::activeWindow() != active) {
        active->raise();
        active->activateWindow();
    }
}

QStringList skin_names() {
    QStringList names{kNone};
    names << QStyleFactory::keys();
    return names;
}

QString skin_setting_name() {
    // completeBaseName cuts only the last extension: app.v2.exe gives app.v2dxSkin.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral("dxSkin");
}

// Takes up to 500 pixels above the button panel and up to 400 at the right edge. On a form 1000
// wide with the panel at 640 and the action tree ending at pixel 299, left is max(300, 600) = 600
// and top is 140, so the tree is 400 by 500. A wider action tree pushes the left edge further
// right.
void place_skin_chooser(QWidget* form) {
    auto* tree = form->findChild<TSkinTree*>(QStringLiteral("SkinTree"));
    if (!tree)
        return;
    QWidget* actions = form->findChild<QWidget*>(QStringLiteral("ActionTree"));
    QWidget* panel = form->findChild<QWidget*>(QStringLiteral("pnlButtons"));
    const int panel_top = panel ? panel->geometry().top() : form->height();
    const int top = std::max(0, panel_top - 500);
    const int left = std::max(actions ? actions->geometry().right() + 1 : 0, form->width() - 400);
    tree->setGeometry(left, top, std::max(0, form->width() - left), std::max(0, panel_top - top));
    tree->setColumnWidth(0, std::max(0, tree->width() - 22));
    tree->raise();
}

void show_skin_chooser(QWidget* form) {
    if (!form || !(form->inherits("zeter::Tvf_n_prazna") || form->inherits("zeter::Tvf_n_prazna_cel")))
        return;
    auto* tree = form->findChild<TSkinTree*>(QStringLiteral("SkinTree"));
    if (!tree)
        tree = new TSkinTree(form);
    // Set on each call, also for a tree that an earlier call created.
    tree->Prazna = is_new_gen_prazna(form);
    place_skin_chooser(form);
    tree->fill();
    tree->show();
}

bool apply_skin(const QString& name) {
    const QString base = start_style();
    const QString style = name.isEmpty() || name == kNone ? base : name;
    // Style keys are compared without regard to case, as QStyleFactory::create does.
    if (!QStyleFactory::keys().contains(style, Qt::CaseInsensitive)) {
        show_error(QStringLiteral("Tema \"%1\" na tem računalniku ne obstaja.").arg(name));
        return false;
    }
    if (QStyle* s = QStyleFactory::create(style)) {
        QApplication::setStyle(s);
        // The palette goes with the style; native_skin_colors later reads the new skin's colours
        // from it.
        QApplication::setPalette(s->standardPalette());
    }
    return true;
}

bool choose_skin(const QString& name) {
    // Notes the start style before apply_skin can replace it.
    start_style();
    write_setting(QString(), skin_setting_name(), name, RegistryRoot::CurrentUser, true);
    TPodatkiPodjetja& company = current_company();
    company.dxSkinStari = company.dxSkin;
    company.dxSkin = name == kNone ? QString() : name;
    return apply_skin(name);
}

void apply_stored_skin() {
    start_style();
    const QString name =
        read_setting(QString(), skin_setting_name(), QString(), false, RegistryRoot::CurrentUser, true).toString();
    if (name.isEmpty())
        return;
    TPodatkiPodjetja& company = current_company();
    // dxSkin is set only after the style was applied, so a style this machine lacks doesn't count
    // as the one in use.
    if (!apply_skin(name))
        return;  // the stored choice stays for a machine that has the style
    company.dxSkin = name == kNone ? QString() : name;
}

}  // namespace zeter
