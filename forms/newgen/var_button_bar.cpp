/*
 * Runs the bar of action buttons on a new-generation form. The constructor builds the controls,
 * create() measures the panel and lets the owner declare its default buttons, and
 * load_default_buttons puts them on the bar through add_var_button. VarButtons holds each button
 * twice, in the flat Buttons list and by row in Lines, and both must change together. Arrangement
 * mode fills the rows with empty buttons that take dragged actions; bcx_MerkoStartClick ends it
 * and drops those still empty. Positions and sizes are kept in design units and multiplied by
 * scale() on placement.
 */
#include "forms/newgen/var_button_bar.h"

#include "core/ui/messages.h"
#include "forms/base/form_services.h"
#include "forms/buttons/drag_action.h"
#include "forms/buttons/layout_manager.h"
#include "forms/buttons/layout_store.h"
#include "forms/buttons/var_button_rules.h"
#include "forms/keys/vc_key.h"
#include "forms/newgen/action_category.h"
#include "forms/newgen/new_gen_form.h"
#include "forms/skin/skin_chooser.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace zeter {

namespace {

// Design units: the start button begins at 4 and is 28 wide, so it ends at 32; create() adds 10
// and starts the first variable button at 42.
constexpr int kStartLeft = 4, kStartTop = 2, kStartSize = 28, kGap = 5;
constexpr int kMoreLeft = 48, kMoreWidth = 640, kMoreHeight = 10;

int px(double v) { return static_cast<int>(std::lround(v)); }

// The more-rows image: a click or an action held over it adds a row.
class MoreButtonsImage : public QLabel {
public:
    MoreButtonsImage(VarButtonBar& bar, QWidget* parent) : QLabel(parent), bar_(bar) { setAcceptDrops(true); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DashLine));
        const int y = height() / 2;
        p.drawLine(0, y, width() - 1, y);
        p.setBrush(palette().color(QPalette::Highlight));
        p.setPen(Qt::NoPen);
        const int cx = width() / 2;
        p.drawPolygon(QPolygon({QPoint(cx - 5, 1), QPoint(cx + 5, 1), QPoint(cx, height() - 1)}));
    }
    void mousePressEvent(QMouseEvent*) override { bar_.imgMoreButtonsClick(); }
    void dragEnterEvent(QDragEnterEvent* e) override {
        // Entering with an action also starts the one-second timer in the bar; it is that timer,
        // not the drop, that adds the row.
        if (bar_.imgMoreButtonsDragOver(e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (bar_.imgMoreButtonsDragOver(e->mimeData()))
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        bar_.imgMoreButtonsDragDrop();
        e->acceptProposedAction();
    }

private:
    VarButtonBar& bar_;
};

// pnlButtonsResize: the bar's controls follow the panel's size; during arrangement the
// trees above it follow its place too (a resize of the form moves the panel).
class PanelResizeFilter : public QObject {
public:
    PanelResizeFilter(VarButtonBar& bar, QObject* parent) : QObject(parent), bar_(bar) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize)
            bar_.place_controls();
        // NastavljamGumbe is set before the trees are ready, hence the extra test for visibility;
        // actNastaviGumbeExecute places them itself on entry.
        if ((e->type() == QEvent::Resize || e->type() == QEvent::Move) && bar_.NastavljamGumbe &&
            bar_.ActionTree && bar_.ActionTree->isVisible())
            bar_.place_arrangement_trees();
        // False lets the panel go on to handle the event itself.
        return false;
    }

private:
    VarButtonBar& bar_;
};

// "Ctrl+G Nastavi gumbe" -> "Nastavi gumbe": the shortcut text ("+" as "-") in front of
// the caption is dropped from the start menu.
QString menu_caption(const QAction* action) {
    QString caption = action->text();
    if (action->shortcut().isEmpty())
        return caption;
    // PortableText gives "Ctrl+G" whatever the interface language. With "-" for "+" it matches the
    // first six characters of "Ctrl-G Nastavi gumbe", and trimming takes the space left in front.
    const QString key = action->shortcut().toString(QKeySequence::PortableText).replace(QLatin1Char('+'), QLatin1Char('-'));
    if (caption.startsWith(key, Qt::CaseInsensitive))
        caption = caption.mid(key.size()).trimmed();
    return caption;
}

}  // namespace

// owner.widget() must already return the form here: it becomes the parent of the bar, the panel,
// the menus and the tree, which are therefore destroyed with it.
VarButtonBar::VarButtonBar(NewGenForm& owner) : QObject(owner.widget()), owner_(owner), form_(owner.widget()) {
    pnlButtons = new QWidget(form_);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    // The bar places its controls itself; an empty layout keeps the form's scaler off them.
    new QVBoxLayout(pnlButtons);
    pnlButtons->layout()->setContentsMargins(0, 0, 0, 0);
    pnlButtons->setFixedHeight(32);
    pnlButtons->installEventFilter(new PanelResizeFilter(*this, this));

    puVedi = new QMenu(form_);
    puVedi->setObjectName(QStringLiteral("puVedi"));
    bcx_MerkoStart = new QToolButton(pnlButtons);
    bcx_MerkoStart->setObjectName(QStringLiteral("bcx_MerkoStart"));
    bcx_MerkoStart->setText(QStringLiteral("V"));
    bcx_MerkoStart->setMenu(puVedi);
    bcx_MerkoStart->setPopupMode(QToolButton::InstantPopup);
    bcx_MerkoStart->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bcx_MerkoStart->setFocusPolicy(Qt::NoFocus);
    bcx_MerkoStart->setCursor(Qt::PointingHandCursor);
    // While the button has its menu, a press opens puVedi. The click matters in arrangement mode,
    // when the menu has been taken off.
    connect(bcx_MerkoStart, &QToolButton::clicked, this, &VarButtonBar::bcx_MerkoStartClick);

    imgMoreButtons = new MoreButtonsImage(*this, pnlButtons);
    imgMoreButtons->setObjectName(QStringLiteral("imgMoreButtons"));
    imgMoreButtons->setToolTip(QStringLiteral("Povleci opravilo sem za novo vrstico gumbov."));
    imgMoreButtons->hide();

    ActionTree = new QTreeWidget(form_);
    ActionTree->setObjectName(QStringLiteral("ActionTree"));
    ActionTree->setToolTip(QStringLiteral("Ukazi katere lahko s fukcijo povleci spusti preneseš na prazne gumbe"));
    ActionTree->setHeaderLabels({QStringLiteral("Opravilo (Nastavljanje zaprete z gumbom \"V\" ali Esc ali Ctrl-G)")});
    ActionTree->setColumnWidth(0, 200);
    ActionTree->hide();

    actNastaviGumbe = add_action(QStringLiteral("actNastaviGumbe"), QStringLiteral("Ctrl-G Nastavi gumbe"),
                                 QStringLiteral("Nastavitve"), QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(actNastaviGumbe, &QAction::triggered, this, &VarButtonBar::actNastaviGumbeExecute);
    actIzberiNastavitev = add_action(QStringLiteral("actIzberiNastavitev"), QStringLiteral("Izberi nastavitev"),
                                     QStringLiteral("Nastavitve"));
    // The handler needs the component behind the call, because the layout code is the tag on that
    // component and triggered() does not carry it.
    connect(actIzberiNastavitev, &QAction::triggered, this,
            [this] { actIzberiNastavitevExecute(running_component(actIzberiNastavitev)); });
    actNastaviGride = add_action(QStringLiteral("actNastaviGride"), QStringLiteral("Izgled razpredelnic"),
                                 QStringLiteral("Nastavitve"));

    // The start menu as designed: "Nastavitve" with "Nastavi gumbe" and a separator.
    QMenu* settings = puVedi->addMenu(QStringLiteral("Nastavitve"));
    settings->setObjectName(QStringLiteral("puVediNastavitve"));
    QAction* item = settings->addAction(actNastaviGumbe->text());
    item->setObjectName(QStringLiteral("puVediNastaviGumbe"));
    connect(item, &QAction::triggered, actNastaviGumbe, &QAction::trigger);
    settings->addSeparator()->setObjectName(QStringLiteral("N3"));

    puVarButton = new QMenu(form_);
    puVarButton->setObjectName(QStringLiteral("puVarButton"));
    VarButtonSprazni = puVarButton->addAction(QStringLiteral("Sprazni gumb"));
    VarButtonSprazni->setObjectName(QStringLiteral("VarButtonSprazni"));
    // One menu serves all the buttons: menu_button_ is read when the item is chosen and holds the
    // button whose context menu was last requested.
    connect(VarButtonSprazni, &QAction::triggered, this, [this] { VarButtonSprazniClick(menu_button_); });
    VarButtonGridi = puVarButton->addAction(QStringLiteral("Shrani izbrane izglede razpredelnic"));
    VarButtonGridi->setObjectName(QStringLiteral("VarButtonGridi"));
    connect(VarButtonGridi, &QAction::triggered, this, [this] { VarButtonGridiClick(menu_button_); });
}

// Removed buttons whose deferred deletion has not run yet are deleted here at once.
VarButtonBar::~VarButtonBar() { free_released(); }

// ---------------------------------------------------------------------------------
// Actions

QAction* VarButtonBar::add_action(const QString& name, const QString& caption, const QString& category,
                                  const QKeySequence& shortcut) {
    auto* action = new QAction(caption, form_);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    set_action_category(action, category);
    add_action(action);
    return action;
}

// An action is listed once. The order of alMerko is the order of the start menu, decides which of
// two equal shortcuts wins in key_down, and ties the entries of ActionState to their actions
// during arrangement, so new actions must go at the end.
void VarButtonBar::add_action(QAction* action) {
    if (std::find(alMerko.begin(), alMerko.end(), action) == alMerko.end())
        alMerko.push_back(action);
}

void VarButtonBar::setNastavljiviGumbi(bool on) {
    // The designed item is found by its name. After build_start_menu has rebuilt the menu no item
    // has that name, and the new one follows the enabled state of actNastaviGumbe instead.
    if (QAction* item = puVedi->findChild<QAction*>(QStringLiteral("puVediNastaviGumbe")))
        item->setVisible(on);
    actNastaviGumbe->setEnabled(on);
    nastavljivi_ = on;
}

// ---------------------------------------------------------------------------------
// Creation

void VarButtonBar::attach_panel() {
    QLayout* layout = form_->layout();
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        box->addWidget(pnlButtons);
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        // rowCount() is one past the last row, so the panel gets a new row of its own across all
        // columns.
        grid->addWidget(pnlButtons, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        form->addRow(pnlButtons);
    } else {
        // With no layout of a known type, place_controls pins the panel to the bottom of the form
        // by hand.
        absolute_panel_ = true;
    }
}

int VarButtonBar::panel_width_design() const {
    // The layout has not sized the panel yet at creation, so the width is worked out from the
    // form: 800 with side margins of 9 gives 782.
    int width = form_->width();
    if (!absolute_panel_ && form_->layout()) {
        const QMargins m = form_->layout()->contentsMargins();
        width -= m.left() + m.right();
    }
    // Before the form's zoom is applied (creation) the form stands at its design size.
    return width;
}

void VarButtonBar::create() {
    if (created_)
        return;
    // Set first, so that a second call cannot declare the default buttons again or reset the rows.
    created_ = true;
    IsShowing = false;
    attach_panel();
    // isHidden() tells whether the panel itself was hidden. isVisible() would not do, being false
    // as long as the form is not on screen. A hidden panel counts as height 0 and turns arranging
    // off.
    setNastavljiviGumbi(!pnlButtons->isHidden());

    // Buttons a row: as many as fit at ButtonWidth, at least 3.
    BtnNum = 10;
    VarButtons.ButtonHeight = 30;
    VarButtons.ButtonWidth = 100;
    const int a = kStartLeft + kStartSize;
    const int panel = panel_width_design();
    int w = (panel - a - 10) / BtnNum - kGap;
    // With a panel of 800, ten buttons would get (800 - 42) / 10 - 5 = 70, nine 79 and eight 89;
    // seven get 103, which reaches 100 and ends the loop.
    while (w < VarButtons.ButtonWidth && BtnNum > 3) {
        --BtnNum;
        w = (panel - a - 10) / BtnNum - kGap;
    }
    VarButtons.oWidth = w;
    VarButtons.ofWidth = form_->width();
    VarButtons.opHeight = nastavljivi_ ? pnlButtons->height() : 0;
    VarButtons.ofHeight = form_->height() - VarButtons.opHeight;
    VarButtons.obLeft = a + 10;
    VarButtons.clear();
    DefVarButtons = {};
    pnlBResize = false;

    const int btn_num = BtnNum;
    FiksniMerkoMenu = false;
    owner_.services().DodajDataSetPolja = true;
    owner_.services().DodajSamoVidnaPolja = false;
    // The form may change BtnNum, ButtonWidth and FiksniMerkoMenu in this call, so their defaults
    // are set before it and the widths are corrected after it.
    owner_.DefaultButtons();
    BtnNum = std::min(BtnNum, 10);
    // A count chosen by the form shares out the whole panel: 5 buttons on 800 get (800 - 42) / 5 -
    // 5 = 146 each.
    if (BtnNum != btn_num && BtnNum > 0)
        VarButtons.oWidth = (panel - VarButtons.obLeft) / BtnNum - kGap;
    // A width chosen by the form is kept exactly, and the count gives way. At 150 on a panel of
    // 800, five buttons would end at 42 + 5 * 155 = 817, so four remain.
    if (VarButtons.ButtonWidth != 100) {
        while (panel < VarButtons.obLeft + BtnNum * (VarButtons.ButtonWidth + kGap) && BtnNum >= 1)
            --BtnNum;
        VarButtons.oWidth = VarButtons.ButtonWidth;
    }
    bcx_MerkoFontSize = 0;
    if (nastavljivi_)
        build_start_menu();
    adjust_height();
    stara_visina_pnlb = nastavljivi_ ? pnlButtons->height() : 0;
    start_visina_bpnlb = form_->height() - stara_visina_pnlb;
    // From here until shown() adjust_height leaves the size of the form alone.
    IsShowing = true;
}

void VarButtonBar::shown() {
    // An empty text with MatchContains matches every item, so the whole tree is opened.
    for (QTreeWidgetItem* item : ActionTree->findItems(QString(), Qt::MatchContains | Qt::MatchRecursive))
        item->setExpanded(true);
    IsShowing = false;
    // The height at first display is the base from which adjust_height later works out how much
    // the form must grow.
    stara_visina_pnlb = nastavljivi_ ? pnlButtons->height() : 0;
}

// ---------------------------------------------------------------------------------
// Start menu

void VarButtonBar::build_start_menu() {
    if (!FiksniMerkoMenu) {
        // clear() removes the items but leaves the submenus alive as children of puVedi. They are
        // collected and deleted, or the search by name below would find the old ones.
        const QList<QMenu*> submenus = puVedi->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
        puVedi->clear();
        qDeleteAll(submenus);
        for (QAction* action : alMerko) {
            // These two work from a button's tag: actIzberiNastavitev reads its code from the
            // sender, and VarButtonGridiClick stores the code of a grid set beside
            // actNastaviGride. A plain menu item has no such tag.
            if (action == actIzberiNastavitev || action == actNastaviGride)
                continue;
            auto* item = new QAction(menu_caption(action), puVedi);
            item->setObjectName(QStringLiteral("puVedi") + action->objectName());
            item->setIcon(action->icon());
            item->setShortcut(action->shortcut());
            item->setEnabled(action->isEnabled());
            item->setVisible(action->isVisible());
            connect(item, &QAction::triggered, action, &QAction::trigger);
            // The item is a copy with a shortened caption, so later changes of state must be
            // passed on to it. Naming it as the context ends the connection when a rebuild deletes
            // the item.
            connect(action, &QAction::changed, item, [item, action] {
                item->setEnabled(action->isEnabled());
                item->setVisible(action->isVisible());
            });
            const QString category = action_category(action);
            if (category.isEmpty()) {
                puVedi->addAction(item);
                continue;
            }
            // The first word of the category names the submenu: "Nastavitve" gives
            // "puVediNastavitve", the name looked up after the loop. Categories with the same
            // first word share one submenu, titled by the first of them.
            const QString name = QStringLiteral("puVedi") + category.section(QLatin1Char(' '), 0, 0);
            QMenu* submenu = puVedi->findChild<QMenu*>(name, Qt::FindDirectChildrenOnly);
            if (!submenu) {
                submenu = puVedi->addMenu(category);
                submenu->setObjectName(name);
            }
            // As a child of the submenu the item is deleted along with it at the next rebuild.
            item->setParent(submenu);
            submenu->addAction(item);
        }
    }
    QMenu* settings = puVedi->findChild<QMenu*>(QStringLiteral("puVediNastavitve"), Qt::FindDirectChildrenOnly);
    if (!settings)
        return;
    // A fixed menu is not cleared above, so the entries of an earlier call are taken out here, or
    // they would pile up each time arrangement ends. actions() returns a copy of the list, which
    // allows removal inside the loop.
    for (QAction* item : settings->actions())
        if (item->objectName().startsWith(QLatin1String("puVediNastavitev"))) {
            settings->removeAction(item);
            delete item;
        }
    if (DefVarButtons.Buttons.empty())
        return;
    QAction* separator = settings->addSeparator();
    separator->setObjectName(QStringLiteral("puVediNastavitevSeparator1"));
    QAction* privzeto = settings->addAction(QStringLiteral("[Privzeto]"));
    privzeto->setObjectName(QStringLiteral("puVediNastavitevD"));
    // -1 is the code that NaloziNastavitevGumbov answers with the default buttons.
    privzeto->setProperty("tag", -1);
    connect(privzeto, &QAction::triggered, this, [this, privzeto] { actIzberiNastavitevExecute(privzeto); });
}

void VarButtonBar::actIzberiNastavitevExecute(QObject* sender) {
    if (!sender || !(qobject_cast<QWidget*>(sender) || qobject_cast<QAction*>(sender)))
        return;
    // Through the form: a derived form may load its layouts its own way.
    if (auto* b = qobject_cast<VarButton*>(sender))
        owner_.NaloziNastavitevGumbov(b->tag, true);
    else
        owner_.NaloziNastavitevGumbov(sender->property("tag").toInt(), true);
}

// ---------------------------------------------------------------------------------
// Default buttons and loading

void VarButtonBar::load_default_buttons(bool ShranimIzbiro) {
    // Removal spares buttons that have an action, so all of them are emptied first.
    if (!VarButtons.Buttons.empty()) {
        for (const TVarButton& b : VarButtons.Buttons)
            b.Button->empty();
        remove_empty_var_buttons();
    }
    for (int i = 0; i < static_cast<int>(DefVarButtons.Lines.size()); ++i)
        for (const TDefVarButton& d : DefVarButtons.Lines[i]) {
            VarButton* b = add_var_button(i, d.PosIndex);
            // No button comes back when the plan finds no place; that default is left out and the
            // rest still load.
            if (!b)
                continue;
            b->set_action(d.Action);
            b->tag = d.Tag;
            // Set after the action, so that a caption from the definition has the last word; an
            // empty one leaves the text alone.
            if (!d.Caption.isEmpty())
                b->setText(d.Caption);
        }
    VarButtons.SifraNastavitve = -1;
    // The choice is stored under the form's object name, and only when asked for and with the
    // store ready; the code in VarButtons is set either way.
    if (ShranimIzbiro && layout_store_ready())
        save_chosen_layout(form_->objectName(), -1);
    adjust_height();
}

void VarButtonBar::NaloziNastavitevGumbov(int ASifra, bool ShranimIzbiro) {
    if (ASifra == -1) {
        load_default_buttons(ShranimIzbiro);
        return;
    }
    const bool had = !VarButtons.Buttons.empty();
    for (const TVarButton& b : VarButtons.Buttons)
        b.Button->empty();
    remove_empty_var_buttons();
    // The code is remembered only when there were buttons to clear and the form is of kind Prazna;
    // otherwise the previous code stays.
    if (had && owner_.services().form_kind() == FormKind::Prazna)
        VarButtons.SifraNastavitve = ASifra;
    adjust_height();
}

// ---------------------------------------------------------------------------------
// Adding and removing buttons

double VarButtonBar::scale() const {
    const FormZoom& zoom = owner_.services().zoom();
    // The start size serves as reference while no design size is known. A form 1200 wide on a
    // reference of 800 gives 1.5, and layout mode multiplies that by its own zoom.
    const QSize reference = zoom.design_size().width() >= 1 ? zoom.design_size() : zoom.start_size();
    double s = reference.width() > 0 ? static_cast<double>(form_->width()) / reference.width() : 1.0;
    if (zoom.layout_mode()) {
        s *= zoom.factors().zoom();
    }
    // A form with hardly any width would shrink the controls to nothing, so a factor of 0.05 or
    // less counts as 1.
    return s > 0.05 ? s : 1.0;
}

VarButton* VarButtonBar::button_at(int position) const {
    const int i = VarButtons.index_of(position);
    return i < 0 ? nullptr : VarButtons.Buttons[i].Button;
}

void VarButtonBar::place_button(VarButton* b, int line) {
    const double s = scale();
    b->line = line;
    b->setGeometry(px(b->design_left * s), px((line * (VarButtons.ButtonHeight + 3) + 1) * s),
                   px(VarButtons.oWidth * s), px(VarButtons.ButtonHeight * s));
}

VarButton* VarButtonBar::add_var_button(int line, int position) {
    std::vector<var_buttons::Placed> placed;
    for (const TVarButton& b : VarButtons.Buttons)
        placed.push_back({b.PosIndex, b.Button->design_left});
    const var_buttons::Pitch pitch{VarButtons.obLeft, VarButtons.oWidth, kGap};
    // The plan sees positions and left edges only. It names the buttons that must move and the
    // place of the new one, whose line and position can differ from those asked for; callers that
    // need a certain row must check b->line.
    const std::optional<var_buttons::AddPlan> plan = var_buttons::plan_add(placed, line, position, BtnNum, pitch);
    if (!plan)
        return nullptr;
    for (const var_buttons::Placed& m : plan->moved)
        if (VarButton* b = button_at(m.position)) {
            b->design_left = m.left;
            place_button(b, b->line);
        }
    auto* b = new VarButton(*this, pnlButtons);
    b->setObjectName(QStringLiteral("cxbVarButton%1").arg(plan->position));
    b->design_left = plan->left;
    place_button(b, plan->line);
    b->setContextMenuPolicy(Qt::PreventContextMenu);
    // The signal comes only under the custom context menu policy, which set_button_arranging
    // switches on for arrangement.
    connect(b, &QWidget::customContextMenuRequested, this, [this, b](const QPoint& at) {
        if (!NastavljamGumbe)
            return;
        menu_button_ = b;
        puVarButton->popup(b->mapToGlobal(at));
    });
    set_button_arranging(b, NastavljamGumbe);
    b->show();

    const TVarButton entry{b, plan->position};
    VarButtons.Buttons.push_back(entry);
    if (static_cast<int>(VarButtons.Lines.size()) < plan->line + 1)
        VarButtons.Lines.resize(plan->line + 1);
    VarButtons.Lines[plan->line].push_back(entry);
    VarButtons.Count = static_cast<int>(VarButtons.Buttons.size());
    VarButtons.LineCount = static_cast<int>(VarButtons.Lines.size());
    // Sorting changes the indices in Buttons, so MaxTopIndex is worked out after it.
    sort_buttons();
    update_max_top();
    return b;
}

void VarButtonBar::sort_buttons() {
    auto by_position = [](const TVarButton& a, const TVarButton& b) { return a.PosIndex < b.PosIndex; };
    std::stable_sort(VarButtons.Buttons.begin(), VarButtons.Buttons.end(), by_position);
    for (auto& row : VarButtons.Lines)
        std::stable_sort(row.begin(), row.end(), by_position);
}

void VarButtonBar::update_max_top() {
    VarButtons.MaxTopIndex = -1;
    int lowest = -1;
    for (int i = 0; i < static_cast<int>(VarButtons.Buttons.size()); ++i)
        if (VarButtons.Buttons[i].Button->line > lowest) {
            lowest = VarButtons.Buttons[i].Button->line;
            VarButtons.MaxTopIndex = i;
        }
}

void VarButtonBar::remove_empty_var_buttons() {
    if (VarButtons.Buttons.empty())
        return;
    std::vector<std::vector<var_buttons::RowButton>> rows;
    for (const auto& line : VarButtons.Lines) {
        rows.emplace_back();
        for (const TVarButton& b : line)
            rows.back().push_back({b.PosIndex, b.Button->design_left, b.Button->has_action()});
    }
    const var_buttons::RemovePlan plan =
        var_buttons::plan_remove_empty(rows, {VarButtons.obLeft, VarButtons.oWidth, kGap});
    // The panel is hidden while buttons go and move. Its own hidden flag is saved, not its
    // visibility, so a panel on a form not yet shown is not left hidden.
    const bool visible = !pnlButtons->isHidden();
    pnlButtons->hide();
    for (const int position : plan.removed) {
        const int i = VarButtons.index_of(position);
        VarButton* b = VarButtons.Buttons[i].Button;
        VarButtons.Buttons.erase(VarButtons.Buttons.begin() + i);
        // The button lives on until the event loop deletes it. Until then it takes no mouse input,
        // and without its name a search cannot confuse it with a new button at the same position.
        b->setAttribute(Qt::WA_TransparentForMouseEvents);
        b->empty();
        b->hide();
        b->setObjectName(QString());
        ReleaseObject(b);
    }
    VarButtons.Lines.clear();
    // Rows are rebuilt from the plan, and the index r becomes the new line number. Every position
    // in plan.rows must still be in Buttons, as the result of index_of is used unchecked.
    for (int r = 0; r < static_cast<int>(plan.rows.size()); ++r) {
        VarButtons.Lines.emplace_back();
        for (const var_buttons::RowButton& rb : plan.rows[r]) {
            const int i = VarButtons.index_of(rb.position);
            VarButton* b = VarButtons.Buttons[i].Button;
            b->design_left = rb.left;
            place_button(b, r);
            VarButtons.Lines.back().push_back(VarButtons.Buttons[i]);
        }
    }
    VarButtons.Count = static_cast<int>(VarButtons.Buttons.size());
    VarButtons.LineCount = static_cast<int>(VarButtons.Lines.size());
    // Freed by the event loop once the current event is done: the removed button's own
    // click may still run, also through a modal loop it opens.
    release_later();
    pnlButtons->setVisible(visible);
    update_max_top();
    adjust_height();
}

// The list holds guarded pointers: an object deleted elsewhere, for instance with the panel, turns
// into null and is not deleted twice.
void VarButtonBar::ReleaseObject(QObject* object) { ReleaseList.emplace_back(object); }

int VarButtonBar::released_pending() const {
    return static_cast<int>(std::count_if(ReleaseList.begin(), ReleaseList.end(), [](const auto& p) { return !p.isNull(); }));
}

void VarButtonBar::release_later() {
    // Entries already deleted are dropped here; calling deleteLater again on one still waiting
    // does no harm in Qt.
    std::erase_if(ReleaseList, [](const QPointer<QObject>& p) { return p.isNull(); });
    for (const QPointer<QObject>& p : ReleaseList)
        p->deleteLater();
}

void VarButtonBar::free_released() {
    std::vector<QPointer<QObject>> list;
    // The list is emptied before the first delete, so whatever a destructor sets off finds no
    // half-processed entries.
    list.swap(ReleaseList);
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        delete it->data();
}

// ---------------------------------------------------------------------------------
// Height and placement

int VarButtonBar::wanted_height_design() const {
    if (VarButtons.Buttons.empty() || VarButtons.MaxTopIndex < 0)
        return kStartSize + 3;
    // Two rows of height 30 end at 1 * 33 + 1 + 30 = 64. The panel then wants 66, or 76 with the
    // more-rows image shown, which is 10 high. It does not go below 31, the room for the start
    // button.
    const int line = VarButtons.Buttons[VarButtons.MaxTopIndex].Button->line;
    const int bottom = line * (VarButtons.ButtonHeight + 3) + 1 + VarButtons.ButtonHeight;
    return std::max(bottom + (imgMoreButtons->isHidden() ? 2 : 12), kStartSize + 3);
}

void VarButtonBar::adjust_height() {
    // Changing the height of the panel or the form can lead back here; the flag keeps such a
    // nested call out.
    if (pnlBResize)
        return;
    pnlBResize = true;
    const int h = px(wanted_height_design() * scale());
    if (h != pnlButtons->height()) {
        pnlButtons->setFixedHeight(h);
        // The form takes up the difference, so its other content keeps its height: a form of 600
        // whose panel goes from 32 to 66 becomes 634, limited by the area's height if there is
        // one. Differences of one pixel are ignored as rounding, and a maximised form is left as
        // it is.
        if (nastavljivi_ && !IsShowing && form_->isVisible() && !form_->isMaximized() &&
            std::abs(h - stara_visina_pnlb) > 1) {
            const QRect area = owner_.services().position().vf_rect();
            int height = form_->height() - stara_visina_pnlb + h;
            if (area.height() > 0)
                height = std::min(height, area.height());
            owner_.services().zoom().set_form_size({form_->width(), height});
            stara_visina_pnlb = h;
        }
    }
    place_controls();
    pnlBResize = false;
}

void VarButtonBar::place_controls() {
    const double s = scale();
    if (absolute_panel_)
        pnlButtons->setGeometry(0, form_->height() - pnlButtons->height(), form_->width(), pnlButtons->height());
    const int h = pnlButtons->height();
    const int start = px(kStartSize * s);
    // Measured from the lower edge, so the start button stays beside the lowest row when rows are
    // added.
    bcx_MerkoStart->setGeometry(px(kStartLeft * s), h - start - px(kStartTop * s), start, start);
    QFont font = bcx_MerkoStart->font();
    font.setBold(true);
    font.setPixelSize(std::max(8, px((bcx_MerkoFontSize > 0 ? bcx_MerkoFontSize : 16) * s)));
    // While the blink timer exists the font belongs to blink(), and setting it here would disturb
    // the rhythm.
    if (!tmrMerkoBlink)
        bcx_MerkoStart->setFont(font);
    const int more_h = px(kMoreHeight * s);
    imgMoreButtons->setGeometry(px(kMoreLeft * s), h - more_h,
                                std::min(px(kMoreWidth * s), std::max(0, pnlButtons->width() - px(kMoreLeft * s))),
                                more_h);
    for (const TVarButton& b : VarButtons.Buttons)
        place_button(b.Button, b.Button->line);
}

// ---------------------------------------------------------------------------------
// Keys

bool VarButtonBar::key_down(quint16& key, Qt::KeyboardModifiers shift) {
    const bool ctrl = shift & Qt::ControlModifier;
    // Arrangement swallows every key so that no action runs by its shortcut; Ctrl+G, Escape and F9
    // end the mode.
    if (NastavljamGumbe) {
        if ((key == 'G' && ctrl) || key == vk::Escape || key == vk::F9) {
            key = 0;
            bcx_MerkoStartClick();
        }
        key = 0;
        return true;
    }
    const int qt_key = qt_key_from_vk(key);
    if (!qt_key)
        return false;
    const QKeySequence pressed(QKeyCombination(shift_state(shift), static_cast<Qt::Key>(qt_key)));
    // The first enabled match in the order of alMerko wins, and a disabled action with the same
    // shortcut is passed over. The key is cleared to mark it as used.
    for (QAction* action : alMerko)
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed && action->isEnabled()) {
            key = 0;
            action->trigger();
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------
// Arrangement mode

void VarButtonBar::set_button_arranging(VarButton* b, bool on) {
    b->setContextMenuPolicy(on ? Qt::CustomContextMenu : Qt::PreventContextMenu);
}

void VarButtonBar::fill_rows_for_arrangement() {
    // An empty bar still gets one row, since arranging needs buttons to drop on.
    const int last = std::max(0, VarButtons.LineCount - 1);
    for (int line = 0; line <= last; ++line)
        while (line >= static_cast<int>(VarButtons.Lines.size()) ||
               static_cast<int>(VarButtons.Lines[line].size()) < BtnNum)
            if (!add_var_button(line, 0))
                break;
}

void VarButtonBar::show_more_rows_image() {
    if (!VarButtons.Buttons.empty()) {
        imgMoreButtons->setVisible(VarButtons.LineCount < var_buttons::kMaxLines);
        // The visible image makes the panel 10 higher, so the height is worked out again.
        adjust_height();
    }
}

void VarButtonBar::actNastaviGumbeExecute() {
    if (!nastavljivi_)
        return;
    if (NastavljamGumbe) {
        bcx_MerkoStartClick();
        return;
    }
    NastavljamGumbe = true;
    QWidget* focused = QApplication::focusWidget();
    if (focused && !form_->isAncestorOf(focused))
        focused = nullptr;
    // An empty button is deleted when arrangement ends, so for a focused button the panel is
    // remembered instead; for focus outside the form it is the form.
    BActiveControl = !focused ? form_
                     : focused->objectName().startsWith(QLatin1String("cxbVarButton")) ? pnlButtons
                                                                                        : focused;
    // Without the menu a press on the start button arrives as a click, which ends the mode.
    bcx_MerkoStart->setMenu(nullptr);
    bcx_MerkoStart->setPopupMode(QToolButton::DelayedPopup);

    disabled_.clear();
    for (QWidget* child : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Controls that are already disabled are skipped and not recorded, so leave_arrangement
        // does not enable them by mistake. The trees and the panel stay usable.
        if (child == ActionTree || child == pnlButtons || child->objectName() == QLatin1String("SkinTree") ||
            child->isWindow() || !child->isEnabled())
            continue;
        child->setEnabled(false);
        disabled_.emplace_back(child);
    }

    place_arrangement_trees();

    pnlButtons->hide();
    fill_rows_for_arrangement();
    ActionState.clear();
    for (QAction* action : alMerko) {
        // The true visibility is stored by index and all actions are shown, so that hidden ones
        // can be arranged too.
        ActionState.push_back(action->isVisible());
        action->setVisible(true);
    }
    for (const TVarButton& b : VarButtons.Buttons)
        set_button_arranging(b.Button, true);
    show_more_rows_image();
    pnlButtons->show();
    ActionTree->show();
    place_arrangement_trees();  // the panel may have grown meanwhile
    show_skin_chooser(form_);
    if (bcx_MerkoFontSize == 0)
        bcx_MerkoFontSize = 16;
    tmrMerkoBlink = new QTimer(this);
    tmrMerkoBlink->setObjectName(QStringLiteral("tmrMerkoBlink"));
    tmrMerkoBlink->setInterval(1000);
    connect(tmrMerkoBlink, &QTimer::timeout, this, &VarButtonBar::blink);
    tmrMerkoBlink->start();
    // The control that had the focus may just have been disabled.
    form_->setFocus();
}

void VarButtonBar::blink() {
    QFont font = bcx_MerkoStart->font();
    const int saved = std::max(8, px(bcx_MerkoFontSize * scale()));
    // At scale 1 the pixel size alternates between a bold 16 and a normal 12; the current size
    // tells which of the two comes next.
    const bool at_saved = font.pixelSize() == saved;
    font.setPixelSize(at_saved ? std::max(4, saved - 4) : saved);
    font.setBold(!at_saved);
    bcx_MerkoStart->setFont(font);
}

void VarButtonBar::bcx_MerkoStartClick() {
    if (!NastavljamGumbe)
        return;
    try {
        // The timer goes first, as place_controls sets the normal font again only once the pointer
        // is null.
        delete tmrMerkoBlink;
        tmrMerkoBlink = nullptr;
        bcx_MerkoFontSize = 0;
        if (TSkinTree* tree = skin_tree())
            tree->hide();
        ActionTree->hide();
        imgMoreButtons->hide();
        delete tmrMoreButtons;
        tmrMoreButtons = nullptr;
        // Empty buttons are removed before the layout manager opens, so it is given only those
        // with an action.
        remove_empty_var_buttons();
        // Bounded by both lists, because actions may have been added since the states were stored.
        for (int i = 0; i < static_cast<int>(alMerko.size()) && i < static_cast<int>(ActionState.size()); ++i)
            alMerko[i]->setVisible(ActionState[i]);
        ActionState.clear();
        int code = VarButtons.SifraNastavitve;
        if (open_layout_manager(form_, VarButtons, code))
            VarButtons.SifraNastavitve = code;
    } catch (const std::exception& e) {
        show_error(QString::fromUtf8(e.what()));
    }
    // Reached also after a reported exception, so that the form's controls do not stay disabled.
    leave_arrangement();
}

void VarButtonBar::leave_arrangement() {
    for (const TVarButton& b : VarButtons.Buttons)
        set_button_arranging(b.Button, false);
    for (const QPointer<QWidget>& w : disabled_)
        if (w)
            w->setEnabled(true);
    disabled_.clear();
    bcx_MerkoStart->setPopupMode(QToolButton::InstantPopup);
    bcx_MerkoStart->setMenu(puVedi);
    NastavljamGumbe = false;
    // Comes after the visibility of the actions is restored, because the new items copy it.
    build_start_menu();
    place_controls();
    for (QAbstractItemView* grid : form_->findChildren<QAbstractItemView*>())
        grid->viewport()->update();
    // The controls must be enabled again by now, or this test would turn the old focus down.
    if (BActiveControl && BActiveControl->isEnabled() && BActiveControl->isVisible())
        BActiveControl->setFocus();
}

void VarButtonBar::add_button_row() {
    if (VarButtons.LineCount >= var_buttons::kMaxLines)
        return;
    const int line = VarButtons.LineCount;
    while (line >= static_cast<int>(VarButtons.Lines.size()) ||
           static_cast<int>(VarButtons.Lines[line].size()) < BtnNum) {
        VarButton* b = add_var_button(line, 0);
        // A button placed on another line means this row takes no more; going on would not fill
        // it.
        if (!b || b->line != line)
            break;
    }
    show_more_rows_image();
}

void VarButtonBar::imgMoreButtonsClick() {
    // Dropping a pending timer keeps one click from adding a second row a moment later.
    delete tmrMoreButtons;
    tmrMoreButtons = nullptr;
    // Two existing rows still allow a third; from three on the click does nothing.
    if (NastavljamGumbe && VarButtons.LineCount <= 2)
        add_button_row();
}

bool VarButtonBar::imgMoreButtonsDragOver(const QMimeData* data) {
    const TDragActionObject* d = drag_action_of(data);
    // Move events keep coming while the drag is held, so a running timer is not restarted and the
    // second counts from the first event.
    if (NastavljamGumbe && d && d->Action && !tmrMoreButtons) {
        tmrMoreButtons = new QTimer(this);
        tmrMoreButtons->setObjectName(QStringLiteral("tmrMoreButtons"));
        tmrMoreButtons->setSingleShot(true);
        tmrMoreButtons->setInterval(1000);
        connect(tmrMoreButtons, &QTimer::timeout, this, &VarButtonBar::tmrMoreButtonsTimer);
        tmrMoreButtons->start();
    }
    return true;
}

void VarButtonBar::imgMoreButtonsDragDrop() {
    delete tmrMoreButtons;
    tmrMoreButtons = nullptr;
}

void VarButtonBar::tmrMoreButtonsTimer() {
    if (tmrMoreButtons)
        tmrMoreButtons->deleteLater();
    tmrMoreButtons = nullptr;
    // Leaving the image does not stop the timer, so the place of the cursor is tested when it
    // fires.
    const bool under_mouse = imgMoreButtons->isVisible() &&
                             imgMoreButtons->rect().contains(imgMoreButtons->mapFromGlobal(QCursor::pos()));
    if (NastavljamGumbe && under_mouse && VarButtons.LineCount <= 2)
        add_button_row();
}

void VarButtonBar::VarButtonSprazniClick(VarButton* button) {
    // The button keeps its place as an empty target until arrangement ends and removes it.
    if (button)
        button->empty();
}

void VarButtonBar::VarButtonGridiClick(VarButton* button) {
    if (!button)
        return;
    // Emptied first: when the row cannot be written the button stays empty.
    const std::optional<GridLayoutSet> set = ask_and_save_grid_layout_set(form_, [button] { button->empty(); });
    if (!set)
        return;
    // The caption follows the action so that the description of the set is what shows; tag keeps
    // the code of the set.
    button->set_action(actNastaviGride);
    button->setText(set->opis);
    button->tag = set->sifra;
}

void VarButtonBar::place_arrangement_trees() {
    const int panel_top = pnlButtons->geometry().top();
    // The tree takes up to 500 pixels above the panel: a panel at 560 puts it at 60, one at 300
    // puts it at 0 with a height of 300.
    const int top = std::max(0, panel_top - 500);
    ActionTree->setGeometry(0, top, std::min(form_->width(), 400), std::max(0, panel_top - top));
    ActionTree->setColumnWidth(0, std::max(0, ActionTree->width() - 22));
    ActionTree->raise();
    place_skin_chooser(form_);
}

TSkinTree* VarButtonBar::skin_tree() const { return form_->findChild<TSkinTree*>(QStringLiteral("SkinTree")); }

// ---------------------------------------------------------------------------------
// Drag and drop of actions

void VarButtonBar::VarButtonStartDrag(VarButton* button) {
    if (!NastavljamGumbe || !button->has_action())
        return;
    auto* data = new TDragActionObject;
    data->Action = button->action();
    // The caption travels only when it differs from the action's own text; otherwise the target
    // shows what set_action gives it.
    data->Caption = button->text() != button->action()->text() ? button->text() : QString();
    data->Tag = button->tag;
    data->Source = button;
    QDrag drag(button);
    drag.setMimeData(data);
    drag.setPixmap(button->grab());
    // The result is not needed: the drop handler runs before exec returns and empties the source
    // itself.
    drag.exec(Qt::MoveAction);
}

bool VarButtonBar::VarButtonDragOver(VarButton*, const QMimeData* data) {
    const TDragActionObject* d = drag_action_of(data);
    // The target is not looked at, so a button that already has an action accepts a drop too.
    return d && d->Action;
}

void VarButtonBar::VarButtonDragDrop(VarButton* target, const QMimeData* data) {
    const TDragActionObject* d = drag_action_of(data);
    if (!d || !d->Action)
        return;
    QAction* action = d->Action;
    const QString caption = d->Caption;
    const int tag = d->Tag;
    // The target's former action is replaced, not swapped back to the source.
    target->empty();
    target->set_action(action);
    if (!caption.isEmpty())
        target->setText(caption);
    target->tag = tag;
    auto* source = qobject_cast<VarButton*>(d->Source.data());
    // A drag that did not start on a variable button has nothing to empty, and a button dropped on
    // itself must keep what it has just been given.
    if (source && source != target)
        source->empty();
}

}  // namespace zeter
