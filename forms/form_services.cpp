/*
 * Gives a form its common behaviour from outside: key bindings, a service menu, the saved window
 * position, scaling of its controls, a hint window and handlers for its grids. The first show runs
 * complete_creation, which records the design geometry and applies the saved position; FormShow
 * follows, and resizes before that are ignored. FormResize drives the scaling in a fixed order:
 * enlarge, ResizeControls, fit. Many steps depend on the form kind, Prazna or PraznaCel. The flags
 * lahko_resize and in_resize_ keep the form's own size changes from starting the scaling again.
 */
#include "forms/form_services.h"

#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/center_form.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "core/ui/ui_text_hook.h"
#include "forms/described_control.h"
#include "forms/form_caption.h"
#include "forms/form_hooks.h"
#include "forms/form_position.h"
#include "forms/grid_handlers.h"
#include "forms/grid_helpers.h"
#include "forms/help_links.h"
#include "forms/key_preview.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QPersistentModelIndex>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QLayout>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zeter {

namespace {

const char* const kFormEkran = "FORM_EKRAN";

// Compares the first ten letters, the length of FORM_EKRAN, whatever their case, so a name such as
// form_ekran_2 passes too.
bool is_parameter_dialog_name(const QString& name) {
    return name.toUpper().left(10) == QLatin1String(kFormEkran);
}

bool grids_blocked_for_everybody() { return current_company().blokada_nastavitve_gridov; }

// Controls whose children they place themselves: the scaler leaves those children alone.
bool places_own_children(const QWidget* w) {
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTabWidget*>(w) ||
           qobject_cast<const QTabBar*>(w) || qobject_cast<const QSplitter*>(w) ||
           qobject_cast<const QStackedWidget*>(w) || qobject_cast<const QToolBar*>(w) ||
           qobject_cast<const QStatusBar*>(w) || qobject_cast<const QMainWindow*>(w) ||
           w->objectName().startsWith(QLatin1String("qt_"));
}

// For these controls traits_of sets fixed_height. On a Prazna form they alone count towards max_x
// and max_y in ResizeControls, and so towards the size fit works out.
bool keeps_height(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QCheckBox*>(w) ||
           qobject_cast<const QRadioButton*>(w);
}

QSize scaled(QSize s, double f) {
    return {zoom::round_even(s.width() * f), zoom::round_even(s.height() * f)};
}

// A name is needed to store the splitter under, and two panes because apply_splitters moves room
// between the first two.
QList<QSplitter*> named_splitters(QWidget* form) {
    QList<QSplitter*> out;
    for (QSplitter* s : form->findChildren<QSplitter*>())
        if (!s->objectName().isEmpty() && s->count() >= 2)
            out.append(s);
    return out;
}

QStringList names_of(const QList<QSplitter*>& splitters) {
    QStringList names;
    for (QSplitter* s : splitters)
        names.append(s->objectName());
    return names;
}

int first_pane(const QSplitter* s) {
    const QList<int> sizes = s->sizes();
    return sizes.isEmpty() ? 0 : sizes.first();
}

// Clicks on the form's panels, reported while the click-position display is on.
class ClickFilter : public QObject {
public:
    explicit ClickFilter(QObject* parent, std::function<bool(QWidget*, QMouseEvent*)> on_click)
        : QObject(parent), on_click_(std::move(on_click)) {}

protected:
    // A reported click ends at its panel, as a panel's own click handler would.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // isWidgetType makes the cast to QWidget valid; true from on_click_ stops the release
        // before the widget gets it.
        if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType())
            return on_click_(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
        return false;
    }

private:
    std::function<bool(QWidget*, QMouseEvent*)> on_click_;
};

}  // namespace

// ---------------------------------------------------------------------------------
// Creation

FormServices::FormServices(QWidget* self, FormKind kind) : self_(self), kind_(kind) {
    vc_key = new Tvc_key(self);
    vc_key->bind(vk::Return, this, &FormServices::vc_keyReturn);
    vc_key->bind(vk::F12, this, &FormServices::vc_keyF12);
    vc_key->bind(vk::Up, this, &FormServices::vc_keyUp);
    vc_key->bind(vk::Down, this, &FormServices::vc_keyDown);
    if (kind == FormKind::PraznaCel) {
        vc_key->bind(vk::Home, this, &FormServices::vc_keyHome);
        vc_key->bind(vk::End, this, &FormServices::vc_keyEnd);
    }
    key_preview_ = new KeyPreview(self, [this](quint16& key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); });

    if (kind == FormKind::Prazna) {
        // max_resize_count_ is the length of the start-up phase in resizes. startup_resize counts
        // them and in_startup_phase compares, so 6 here and 4 below decide how long a saved size
        // is defended.
        max_resize_count_ = 6;
        lahko_resize_preko_mainmenu = true;
        upostevaj_faktor = true;
    } else {
        max_resize_count_ = 4;
        lahko_resize_preko_mainmenu = false;
        upostevaj_faktor = false;
    }

    // Takes over the main form's font, but at most 36 points. A font set in pixels reports a point
    // size of -1 and passes without the limit.
    if (QWidget* main = main_form(); main && main != self) {
        QFont font = main->font();
        if (font.pointSizeF() > 36)
            font.setPointSizeF(36);
        self->setFont(font);
    }
    // The setting is a percentage, 100 when none is stored; apply_saved_geometry leaves the size
    // alone at a factor of 1.0.
    faktor_korekcije =
        zoom::correction_from_percent(read_setting(QString(), QStringLiteral("Faktor povecave"), 100).toInt());
    build_service_menu();
}

FormServices::~FormServices() = default;

// The object names are more than labels: FormShow finds two of the entries by name to show or hide
// them, so renaming one there or here would leave its visibility unset.
void FormServices::build_service_menu() {
    pu_merko = new QMenu(self_);
    pu_merko->setObjectName(QStringLiteral("pu_merko"));
    auto add = [this](QMenu* menu, const char* name, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    QAction* hints = add(pu_merko, "prikaz_podatkov_v_namigu", QStringLiteral("Prikaz podatkov o polju v namigu"));
    QObject::connect(hints, &QAction::triggered, self_, [this] {
        // Hooks may be unset; the entry then has no effect. The same holds for the field export
        // below and for the calculator and calendar in vc_keyF12.
        if (const auto& show = form_hooks().show_field_data_in_hints)
            show(self_);
    });
    QAction* grid = add(pu_merko, "menu_caf12", QStringLiteral("Nastavljanje trenutno izbrane preglednice"));
    // Two ways to a grid. A focused database grid is served directly, on a Prazna form even when
    // grids are blocked, on a PraznaCel form only without a block. Every other case goes on to the
    // grid of the active control, where a block for everybody ends the call and the form's own
    // block is handed to the menu.
    QObject::connect(grid, &QAction::triggered, self_, [this] {
        QWidget* focus = QApplication::focusWidget();
        const bool own_block = own_grid_block();
        if (focus && control_kind(focus) == ControlKind::DbGrid &&
            (kind_ == FormKind::Prazna || (!grids_blocked_for_everybody() && !own_block))) {
            if (GridSettingsHandler* h = grid_handler(static_cast<QAbstractItemView*>(focus))) {
                // The field bans are copied at each opening, so a change made on the form after
                // set_up_grids still reaches the handler.
                h->PrepovedanaPolja = PrepovedanaPolja;
                h->SplosnaPrepovedNabavnihPolj = SplosnaPrepovedNabavnihPolj;
                h->ShowGridMenu(false);
            }
            return;
        }
        QAbstractItemView* cx = grid_of_active_control(self_);
        if (!cx) {
            show_info(kind_ == FormKind::PraznaCel ? QStringLiteral("Nobena preglednica ni aktivna.")
                                                   : QStringLiteral("Nobena preglednica ni aktivna !!! "));
            return;
        }
        if (grids_blocked_for_everybody())
            return;
        if (GridSettingsHandler* h = grid_handler(cx)) {
            h->PrepovedanaPolja = PrepovedanaPolja;
            h->SplosnaPrepovedNabavnihPolj = SplosnaPrepovedNabavnihPolj;
            h->ShowGridMenu(own_block);
        }
    });
    QAction* save = add(pu_merko, "ShraniPozicijoForme1", QStringLiteral("Shrani trenutno pozicijo forme"));
    QObject::connect(save, &QAction::triggered, self_, [this] { ShraniPozicijoForme(false); });
    delete_position_action_ =
        add(pu_merko, kind_ == FormKind::Prazna ? "BrisiShranjenoPozicijeoForme1" : "BrisiShranjenoPozicijo1",
            QStringLiteral("Briši shranjeno pozicijo forme"));
    QObject::connect(delete_position_action_, &QAction::triggered, self_, [this] { BrisiShranjenoPozicijoForme(false); });

    // Records which program parameters are read: this system opens no parameter store,
    // so the items have nothing to act on.
    QMenu* reads = pu_merko->addMenu(QStringLiteral("Shranjevanje branj parametrov"));
    reads->menuAction()->setObjectName(QStringLiteral("Shranjevanjebranjparametrov1"));
    add(reads, "ZaniNadaljuj1", QStringLiteral("Začni / Nadaljuj"));
    add(reads, "Konaj1", QStringLiteral("Končaj"));
    add(reads, "Prikai1", QStringLiteral("Prikaži"));

    click_position_action_ = add(pu_merko, "Prikaempozicijoklikamike1", QStringLiteral("Prikažem pozicijo klika miške"));
    QObject::connect(click_position_action_, &QAction::triggered, self_, [this] { toggle_click_position(); });
    QAction* fields = add(pu_merko, "Izvozpodatkovovnosnihpoljih1", QStringLiteral("Izvoz podatkov o vnosnih poljih"));
    fields->setVisible(kind_ == FormKind::Prazna);
    QObject::connect(fields, &QAction::triggered, self_, [this] {
        if (const auto& export_fields = form_hooks().export_form_fields)
            export_fields(self_, IzvozimPoljaExcelDat);
    });

    if (kind_ == FormKind::PraznaCel) {
        puSledDok = new QMenu(self_);
        puSledDok->setObjectName(QStringLiteral("puSledDok"));
        add(puSledDok, "puSledDokCelica", QStringLiteral("Sledljivost podatkov celice"));
        add(puSledDok, "puSledDokZapis", QStringLiteral("Sledljivost podatkov zapisa"));
        add(puSledDok, "puSledDokTabela", QStringLiteral("Sledljivost podatkov tabele"));
    }
}

// Saved positions are relative to the top left corner of this area, so reading and writing have to
// use the same one. The fallbacks, the primary screen and then 1024 by 768, give a rectangle even
// without a screen.
QRect FormServices::startup_area() const {
    const QRect& wa = work_areas().startup_work_area;
    if (!wa.isEmpty())
        return wa;
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Runs once, however often the form is shown. created_ is set at the start because FormResize and
// note_maximized return at once without it, and applying the saved geometry below can already lead
// to them.
void FormServices::complete_creation() {
    if (created_)
        return;
    created_ = true;
    // A parameter dialog's position is not saved on closing; save_position_once finds the flag
    // off.
    if (kind_ == FormKind::Prazna && is_parameter_dialog_name(self_->objectName()))
        ShraniPozicijoFormClose = false;
    if (kind_ == FormKind::PraznaCel)
        apply_vgrid_widths();
    vf_rect = startup_area();

    // The design geometry of the scaler: every absolutely placed control as it stands.
    for (QWidget* c : scaled_controls())
        controls_.push_back({c, c->geometry(), false});
    base_font_ = self_->font();
    // With a layout on the content widget the controls are not placed by hand. The zoom then works
    // through the font, the size limits and the header sections, and their design values are noted
    // here for apply_layout_zoom.
    if (layout_mode()) {
        for (QWidget* c : self_->findChildren<QWidget*>()) {
            const bool min_set = c->minimumWidth() > 0 || c->minimumHeight() > 0;
            const bool max_set = c->maximumWidth() < QWIDGETSIZE_MAX || c->maximumHeight() < QWIDGETSIZE_MAX;
            // Noted only where a limit was set; a minimum of 0 or a maximum of QWIDGETSIZE_MAX
            // means no limit and must not be multiplied.
            if (min_set || max_set)
                design_limits_.insert(c, {c->minimumSize(), c->maximumSize()});
        }
        // Column widths and row heights of the grids grow with the font.
        for (QHeaderView* header : self_->findChildren<QHeaderView*>()) {
            HeaderDesign d{header, header->defaultSectionSize(), {}};
            for (int i = 0; i < header->count(); ++i)
                d.sections.append(header->sectionSize(i));
            design_headers_.push_back(d);
        }
    }
    apply_saved_geometry();
    prepare_controls();
}

void FormServices::prepare_controls() {
    const QList<QWidget*> controls = self_->findChildren<QWidget*>();
    prvotnih_kontrol = static_cast<int>(controls.size());
    for (QWidget* c : controls) {
        if (auto* box = qobject_cast<QScrollArea*>(c)) {
            // Scrolled to the start, without a resize of the form meanwhile.
            const bool was = in_resize_;
            in_resize_ = true;
            box->horizontalScrollBar()->setValue(0);
            box->verticalScrollBar()->setValue(0);
            box->verticalScrollBar()->setTracking(true);
            in_resize_ = was;
        } else if (auto* label = qobject_cast<QLabel*>(c)) {
            // frameCount is 0 where the format cannot tell the number, so such a movie is left as
            // it is, like a still picture.
            QMovie* movie = label->movie();
            if (movie && movie->frameCount() > 1 && movie->state() != QMovie::Running)
                movie->start();
        }
    }
}

void FormServices::prikazi_opis() {
    for (QWidget* c : self_->findChildren<QWidget*>())
        if (auto* described = dynamic_cast<DescribedControl*>(c))
            described->prikazi_opis();
}

// Puts the stored first-pane sizes into the splitters once the form has its size, then forgets
// them, so a second call does nothing. Layouts have to be activated first: until then the
// splitters' widths and pane sizes are not the final ones.
void FormServices::apply_splitters() {
    if (pending_splitters_.isEmpty())
        return;
    // The splitters' own size first: every layout of the form, from the top down.
    if (QLayout* layout = self_->layout())
        layout->activate();
    for (QWidget* w : self_->findChildren<QWidget*>())
        if (QLayout* layout = w->layout())
            layout->activate();
    for (QSplitter* s : named_splitters(self_)) {
        const int v = pending_splitters_.value(s->objectName());
        if (v <= 0)
            continue;
        const int c = s->orientation() == Qt::Horizontal ? s->width() : s->height();
        QList<int> sizes = s->sizes();
        // A sum of 0 means there is no room to divide yet, or no visible pane; the splitter keeps
        // its own arrangement.
        const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
        if (total <= 0)
            continue;
        // Room moves between the first two panes only: sizes 200, 300, 100 with a first pane of
        // 250 become 250, 250, 100. The clamp to 0 up to 500 in this case keeps the second pane
        // from a negative size.
        const int first = std::clamp(splitter_position(v, s->handleWidth(), c), 0, sizes[0] + sizes[1]);
        sizes[1] += sizes[0] - first;
        sizes[0] = first;
        s->setSizes(sizes);
    }
    pending_splitters_.clear();
}

// The zoom comes first and the saved position after it, because a saved size replaces the zoomed
// one. With no saved position, the form is centred unless it has already been moved.
void FormServices::apply_saved_geometry() {
    const bool layouts = layout_mode();
    if (layouts && !qFuzzyCompare(faktor_korekcije, 1.0)) {
        apply_layout_zoom();
        set_form_size(scaled(self_->size(), faktor_korekcije));
    }
    if (BeriPozicijoForme(false)) {
        // A PraznaCel form needs more than Maksimizirana: the stored flag has to be set or the
        // window has to be maximized already. Otherwise it takes saved_size_, which
        // BeriPozicijoForme fills with the whole of vf_rect less the frame in that case.
        if (Maksimizirana && (kind_ == FormKind::Prazna || ShrKeyMaximized || self_->isMaximized())) {
            self_->move(vf_rect.topLeft());
            self_->setWindowState(self_->windowState() | Qt::WindowMaximized);
        } else {
            self_->move(vf_rect.topLeft());
            // An invalid saved_size_ is ignored by set_form_size, so a form with only splitters
            // stored keeps its size.
            set_form_size(saved_size_);
        }
        apply_splitters();
        return;
    }
    if (self_->testAttribute(Qt::WA_Moved))
        return;  // placed by the form itself
    if (kind_ == FormKind::Prazna && cela_forma_vidna_na_ekranu)
        center_form(self_, true, true);
    else
        centriraj_formo();
}

// The widths are stored under the form's name, a dash and the grid's name, so renaming either one
// loses them. Only table views of the kind Ctrl are served here.
void FormServices::apply_vgrid_widths() {
    for (QAbstractItemView* view : self_->findChildren<QAbstractItemView*>()) {
        auto* table = qobject_cast<QTableView*>(view);
        if (!table || grid_kind(view) != GridKind::Ctrl)
            continue;
        const QString text =
            read_setting(QStringLiteral("VGRID"), self_->objectName() + QLatin1Char('-') + view->objectName(), QString())
                .toString();
        for (const auto& [column, width] : parse_vgrid_widths(text))
            table->setColumnWidth(column, width);
    }
}

// ---------------------------------------------------------------------------------
// Showing, activation, closing

void FormServices::show_event(QShowEvent* event) {
    // Spontaneous shows come from the window system, for instance when a minimized window is
    // restored; the form must not be set up again for them.
    if (event->spontaneous())
        return;
    // Has to precede FormShow, whose FormResize does nothing until created_ is set.
    complete_creation();
    FormShow();
    // From here on stlaci_kontrole applies a new compression at once instead of leaving it to the
    // first FormResize.
    shown_once_ = true;
    // The reference of the close's change test: the form as it opened.
    read_pos_ = self_->frameGeometry().topLeft() - startup_area().topLeft();
    read_size_ = self_->size();
    read_maximized_ = self_->isMaximized();
    for (QSplitter* s : named_splitters(self_))
        read_splitters_[s->objectName()] = first_pane(s);
}

// Runs at each show that the program causes, not only the first, so its steps have to bear
// repeating; set_up_grids, for one, drops the old handlers before it builds new ones.
void FormServices::FormShow() {
    if (kind_ == FormKind::PraznaCel) {
        // Translated before the menu mark is joined to it, so the text that is looked up does not
        // contain the mark.
        QString caption = translate_ui_text(self_->windowTitle(), 0);
        menu_oznaka = menu_caption_mark(current_company().izbran_menu);
        self_->setWindowTitle(caption_with_menu_mark(caption, current_company().izbran_menu));
    }
    FormResize();
    apply_help_links();
    NastaviPolja();
    set_up_grids();
    if (QAction* reads = pu_merko->findChild<QAction*>(QStringLiteral("Shranjevanjebranjparametrov1")))
        reads->setVisible(current_company().user_id == -1);
    if (QAction* grid = pu_merko->findChild<QAction*>(QStringLiteral("menu_caf12")))
        grid->setVisible(!grids_blocked_for_everybody() && !own_grid_block());
    if (PrevediJezik && kind_ == FormKind::PraznaCel)
        translate_form_texts(self_);
}

// Acts for Prazna forms only. Raising the count to its limit of 6 makes the next resize the
// seventh, which lies outside in_startup_phase. The refreshed read_maximized_ becomes part of the
// reference for the change test in ShraniPozicijoForme.
void FormServices::FormActivate() {
    if (kind_ != FormKind::Prazna)
        return;
    // After more than three resizes activation ends the start-up phase.
    if (resize_count_ > 3)
        resize_count_ = max_resize_count_;
    read_maximized_ = self_->isMaximized();
}

void FormServices::change_event(QEvent* event) {
    // startup_resize reports maximizing as well. The second report restarts the count but writes
    // nothing, since RegKeyMaximized is true and NewKeyMaximized 0 by then.
    if (event->type() == QEvent::WindowStateChange && self_->isMaximized()) {
        note_maximized();
        return;
    }
    if (event->type() != QEvent::ActivationChange)
        return;
    if (self_->isActiveWindow()) {
        FormActivate();
    } else if (splash_open() && self_->isMinimized()) {
        // FormDeactivate: a minimized form comes back while a progress window runs.
        self_->setWindowState(self_->windowState() & ~Qt::WindowMinimized);
    }
}

void FormServices::FormCloseQuery(bool& CanClose) {
    (void)CanClose;
    save_position_once();
}

void FormServices::FormClose() {
    SkrijHint();
    save_position_once();
    // Null stands for all grids of the kind Cx, not for no grid.
    if (AutoSaveGrids)
        ShraniGridOnClose(nullptr);
}

// Called from FormCloseQuery, FormClose and destroy_form. The flag is cleared before saving, so
// the first of them saves and the rest do nothing; a flag that was off from the start means no
// saving at all.
void FormServices::save_position_once() {
    if (!ShraniPozicijoFormClose)
        return;
    ShraniPozicijoFormClose = false;
    ShraniPozicijoForme(true);
}

// Holds back non-modal forms only; a modal form may close while the splash window is open.
bool FormServices::keeps_close_open() const { return !self_->isModal() && splash_open(); }

// True when the form may close. keeps_close_open is asked after FormClose, so a form that is held
// open has already hidden its hint and gone through its saving steps.
bool FormServices::close_steps() {
    bool can_close = true;
    FormCloseQuery(can_close);
    if (!can_close)
        return false;
    FormClose();
    if (keeps_close_open())
        return false;
    // A non-modal form deletes itself on closing; a modal one is left to the code that ran it,
    // which may still read results from it.
    if (!self_->isModal())
        self_->setAttribute(Qt::WA_DeleteOnClose);
    return true;
}

void FormServices::close_event(QCloseEvent* event) {
    if (close_steps())
        event->accept();
    else
        event->ignore();
}

// Covers a form that is destroyed without a close. It has to run while the form's child widgets
// exist, because saving reads the splitters and the handlers were made for the grids.
void FormServices::destroy_form() {
    save_position_once();
    SkrijHint();
    release_grids();
}

// ---------------------------------------------------------------------------------
// Keys

void FormServices::FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) { vc_key->KeyDownCheck(self_, key, shift); }

namespace {

// Null when the focus is in another window, so key handlers do not act on a foreign control. The
// windows are compared, so for a form embedded in a larger window a control elsewhere in that
// window counts as well.
QWidget* focused_in(QWidget* form) {
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == form->window() ? focus : nullptr;
}

// The next (or previous) tab stop after the focused control, as Tab would go.
void move_focus(QWidget* focus, bool next) {
    QWidget* w = focus;
    // The focus chain is a ring: meeting the starting control again means there is no other stop.
    // The 1000 turns are a second bound on the loop.
    for (int guard = 0; guard < 1000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == focus)
            return;
        // Passes over hidden and disabled controls, those Tab does not reach and those with a
        // focus proxy, whose proxy has its own place in the chain.
        if (w->isVisibleTo(focus->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            w->window() == focus->window() && !w->focusProxy()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

// Up and Down move the focus where the control and the form let arrows do it.
void arrow_focus(QWidget* form, FormKind kind, quint16& key, bool next) {
    QWidget* focus = focused_in(form);
    if (!focus || !arrows_move_focus(control_kind(focus), kind))
        return;
    // Zero marks the key as handled; the return above leaves it unchanged where the control needs
    // its arrows.
    key = 0;
    move_focus(focus, next);
}

// Home and End in a grid: the first or last record, in the current column.
void grid_to_end(QWidget* form, quint16& key, bool last) {
    QWidget* focus = focused_in(form);
    if (!focus || control_kind(focus) != ControlKind::DbGrid)
        return;
    auto* grid = static_cast<QAbstractItemView*>(focus);
    // With 50 records End goes to row 49 and Home to row 0. The column is -1 when no cell is
    // current, hence the max with 0. In an empty grid nothing moves, but the key still counts as
    // handled.
    if (QAbstractItemModel* model = grid->model(); model && model->rowCount() > 0)
        grid->setCurrentIndex(model->index(last ? model->rowCount() - 1 : 0, std::max(grid->currentIndex().column(), 0)));
    key = 0;
}

}  // namespace

// Enter works like Tab where enter_moves_focus allows it for the kind of control; in a cell editor
// it goes down one record in the same column instead.
void FormServices::vc_keyReturn(QObject*, quint16& key, Qt::KeyboardModifiers) {
    QWidget* focus = focused_in(self_);
    if (!focus)
        return;
    const ControlKind kind = control_kind(focus);
    if (kind == ControlKind::CellEditor) {
        // Enter in a cell editor moves the grid to the next record.
        QAbstractItemView* grid = grid_of_cell_editor(focus);
        const QModelIndex current = grid->currentIndex();
        const QModelIndex below = current.sibling(current.row() + 1, current.column());
        // In the last record the sibling below is invalid: the cell stays current and the key
        // keeps its value.
        if (below.isValid()) {
            grid->setCurrentIndex(below);
            key = 0;
        }
        return;
    }
    if (!enter_moves_focus(kind))
        return;
    key = 0;
    move_focus(focus, true);
}

void FormServices::vc_keyUp(QObject*, quint16& key, Qt::KeyboardModifiers) { arrow_focus(self_, kind_, key, false); }

void FormServices::vc_keyDown(QObject*, quint16& key, Qt::KeyboardModifiers) { arrow_focus(self_, kind_, key, true); }

void FormServices::vc_keyHome(QObject*, quint16& key, Qt::KeyboardModifiers) { grid_to_end(self_, key, false); }

void FormServices::vc_keyEnd(QObject*, quint16& key, Qt::KeyboardModifiers) { grid_to_end(self_, key, true); }

// Shift opens the calculator and Ctrl the calendar. Alt saves the layout of a grid and Ctrl+Alt
// opens its menu. F12 with no modifier, or with another combination, does nothing.
void FormServices::vc_keyF12(QObject*, quint16&, Qt::KeyboardModifiers shift) {
    shift = shift_state(shift);
    if (shift == Qt::ShiftModifier) {
        if (const auto& calculator = form_hooks().show_calculator)
            calculator(self_);
        return;
    }
    if (shift == Qt::ControlModifier) {
        if (const auto& calendar = form_hooks().show_calendar)
            calendar(self_);
        return;
    }
    const bool menu = shift == (Qt::ControlModifier | Qt::AltModifier);
    if (!menu && shift != Qt::AltModifier)
        return;

    QWidget* focus = focused_in(self_);
    const ControlKind kind = control_kind(focus);
    const bool own_block = own_grid_block();
    auto show_grid_menu = [this](GridSettingsHandler* h, bool blocked) {
        h->PrepovedanaPolja = PrepovedanaPolja;
        h->SplosnaPrepovedNabavnihPolj = SplosnaPrepovedNabavnihPolj;
        h->ShowGridMenu(blocked);
    };
    // For a focused grid of these kinds the form's own block ends the call; for the grid of the
    // active control further down it is handed to the menu.
    if (kind == ControlKind::DbGrid || kind == ControlKind::CtrlGrid) {
        if (grids_blocked_for_everybody() || own_block)
            return;
        GridSettingsHandler* h = grid_handler(static_cast<QAbstractItemView*>(focus));
        if (!h)
            return;
        if (menu) {
            show_grid_menu(h, false);
        } else {
            h->SaveCurrentLayout();
        }
        return;
    }
    QAbstractItemView* cx = grid_of_active_control(self_);
    if (!cx || grids_blocked_for_everybody())
        return;
    GridSettingsHandler* h = grid_handler(cx);
    if (!h)
        return;
    if (menu) {
        show_grid_menu(h, own_block);
    } else {
        h->SaveLayoutAs();
    }
}

// ---------------------------------------------------------------------------------
// Saved position

QString FormServices::position_key(bool for_menu) const {
    // With for_menu the trimmed name of the chosen menu goes into the key, so one form can have a
    // position for each menu; otherwise that part is empty.
    const QString menu = for_menu ? current_company().izbran_menu.trimmed() : QString();
    return form_position_key(self_->objectName(), kind_, menu);
}

// Reads the stored position, has decide_form_position turn it into vf_rect and sets the members
// that later sizing works from. The form is not moved here; apply_saved_geometry does that. True
// when a position applies or a splitter value above 0 was stored; on false vf_rect is the start-up
// area and the caller has to place the form.
bool FormServices::BeriPozicijoForme(bool APoShranitvi) {
    (void)APoShranitvi;
    QString key = position_key();
    // A position stored for the current menu wins over the general one, but only for Prazna forms
    // that ask for it.
    if (kind_ == FormKind::Prazna && FPosGledeNaMenu && form_position_exists(position_key(true)))
        key = position_key(true);
    const QList<QSplitter*> splitters = named_splitters(self_);
    const SavedFormPosition saved = read_form_position(key, names_of(splitters));

    // A copy, so the fallbacks filled in below do not change the shared work areas.
    WorkAreas areas = work_areas();
    if (areas.startup_work_area.isEmpty())
        areas.startup_work_area = startup_area();
    if (areas.monitor_work_area.isEmpty())
        areas.monitor_work_area = areas.startup_work_area;
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    // What the window frame adds to the form. vf_rect holds outer sizes and saved_size_ sizes
    // without the frame, so this is taken off further down.
    const QSize frame_extra = self_->frameGeometry().size() - self_->size();
    SavedFormPosition basis = saved;
    bool maximized = self_->isMaximized();
    if (kind_ == FormKind::PraznaCel) {
        // The flags are taken from the store only before the first counted resize. With no stored
        // value ShrKeyMaximized is false, RegKeyMaximized true and NewKeyMaximized 1, so the form
        // asks to be maximized; a stored 0 gives false, false and 0.
        if (resize_count_ < 1) {
            ShrKeyMaximized = saved.has_maximized && saved.Maximized != 0;
            RegKeyMaximized = !saved.has_maximized || saved.Maximized != 0;
            NewKeyMaximized = saved.has_maximized ? saved.Maximized : 1;
        }
        maximized = maximized || NewKeyMaximized > 0;
        basis.has_maximized = false;  // the flags decide
    }
    const PositionDecision decision =
        decide_form_position(basis, maximized, areas, screens, frame_extra.expandedTo({0, 0}));

    // Splitters are placed once the form has its size (apply_splitters).
    pending_splitters_ = saved.splitters;
    bool splitter_applied = false;
    for (int v : saved.splitters)
        splitter_applied = splitter_applied || v > 0;

    Maksimizirana = decision.maximized;
    // Splitter values alone are enough for true, but then vf_rect and the sizes below are not
    // touched.
    if (!decision.applied && !splitter_applied) {
        vf_rect = startup_area();
        return false;
    }
    if (decision.applied) {
        ShranjenaPozicijaForme = true;
        if (kind_ == FormKind::PraznaCel)
            upostevaj_faktor = false;  // a saved size is not enlarged
        // With both flags off FormResize skips enlarge and the fitting part of fit, so neither
        // changes the size that was stored.
        lahko_prilagodi_velikost = false;
        lahko_resize_form = false;
        vf_rect = decision.vf_rect;
        FormPosLeft = saved.Levo;
        FormPosTop = saved.Zgoraj;
        FormPosWidth = saved.Sirina;
        FormPosHeight = saved.Visina;
        // Taken while the form still has its designed size, because ResizeControls uses it as
        // reference: a form designed 800 wide and stored at 1200 gets a horizontal factor of 1.5.
        if (design_sirina < 1 || design_visina < 1) {
            design_sirina = self_->width();
            design_visina = self_->height();
        }
        const QSize client = vf_rect.size() - frame_extra.expandedTo({0, 0});
        start_sirina = client.width();
        start_visina = client.height();
        // Tvf_prazna_cel: a maximized position that is not kept maximized (an older key
        // without "Maximized") takes the whole work area as its size.
        const bool full_size = decision.maximized && kind_ == FormKind::PraznaCel && !ShrKeyMaximized &&
                               !self_->isMaximized();
        // Left invalid when the form is to be maximized, so that neither set_form_size nor
        // startup_resize forces a normal size on it.
        saved_size_ = decision.maximized && !full_size ? QSize() : client;
        // The decrement is part of the condition and happens only when the tests before it hold.
        // NewKeyMaximized going from 1 to 0 changes nothing else; from 0 to -1 it restarts the
        // resize count.
        if (kind_ == FormKind::PraznaCel && !decision.maximized && RegKeyMaximized && --NewKeyMaximized < 0)
            resize_count_ = 0;
    }
    return true;
}

// With APreveri the position is written only if it differs from the stored one; without it, as
// from the service menu, it is written in any case. Parameter dialogs skip the comparison.
// AGledeNaMenu has an effect on Prazna forms only.
void FormServices::ShraniPozicijoForme(bool APreveri, bool AGledeNaMenu) {
    const QString key = position_key(AGledeNaMenu && kind_ == FormKind::Prazna);
    const QRect wa = startup_area();
    FormGeometry now;
    const QRect frame = self_->frameGeometry();
    // Relative to the start-up area, as move_event and show_event keep it too, so the values can
    // be compared with each other.
    now.pos = frame.topLeft() - wa.topLeft();
    now.size = self_->size();
    now.maximized = self_->isMaximized();
    now.absolute_left = frame.x();
    const QList<QSplitter*> splitters = named_splitters(self_);
    for (QSplitter* s : splitters) {
        now.splitters[s->objectName()] = first_pane(s);
        now.splitter_visible[s->objectName()] = s->isVisibleTo(self_);
    }

    if (APreveri && !(kind_ == FormKind::Prazna && is_parameter_dialog_name(self_->objectName()))) {
        SavedFormPosition reference;
        reference.Levo = read_pos_.x();
        reference.Zgoraj = read_pos_.y();
        reference.Sirina = read_size_.width();
        reference.Visina = read_size_.height();
        reference.Maximized = read_maximized_ ? 1 : 0;
        reference.MaximizedLevo = now.absolute_left;
        reference.splitters = read_splitters_;
        const SavedFormPosition stored = read_form_position(key, names_of(splitters), reference);
        WorkAreas areas = work_areas();
        if (areas.monitor_work_area.isEmpty())
            areas.monitor_work_area = wa;
        if (!form_position_changed(now, stored, areas)) {
            // Tvf_prazna_cel brings "Maximized" in line with the unchanged form.
            if (kind_ == FormKind::PraznaCel && now.maximized && !ShrKeyMaximized)
                write_registry_value(key, QStringLiteral("Maximized"), 1);
            else if (kind_ == FormKind::PraznaCel && !now.maximized && RegKeyMaximized)
                write_registry_value(key, QStringLiteral("Maximized"), 0);
            return;
        }
    }

    // A maximized window reports its maximized frame, so the place to return to comes from
    // normalGeometry. That rectangle excludes the frame, whose left and top thickness is taken
    // off: a top of 130 with a title bar of 30 in a work area starting at 0 is stored as 100.
    FormGeometry normal = now;
    if (now.maximized) {
        const QPoint margins = self_->geometry().topLeft() - frame.topLeft();
        const QRect n = self_->normalGeometry();
        normal.pos = n.topLeft() - margins - wa.topLeft();
        normal.size = n.size();
    }
    write_form_position(key, now, normal);
    Maksimizirana = now.maximized;
    // What was just written becomes the reference for the next comparison.
    read_pos_ = now.pos;
    read_size_ = now.size;
    read_maximized_ = now.maximized;
    read_splitters_ = now.splitters;
}

// Closing could write the deleted position again; AShraniFormClose decides that. False, as from
// the service menu, turns the saving on closing off, so the deletion lasts.
void FormServices::BrisiShranjenoPozicijoForme(bool AShraniFormClose) {
    delete_registry_value(position_key(), QString());
    ShraniPozicijoFormClose = AShraniFormClose;
}

// Centres the outer frame in vf_rect: with x 100, width 1000 and an outer width of 600 the left
// edge is (100 + 100 + 1000 - 600) / 2 = 300. A form wider than vf_rect sticks out equally on both
// sides.
void FormServices::centriraj_formo() {
    const QSize outer = self_->frameGeometry().size();
    const int top = (vf_rect.y() + vf_rect.y() + vf_rect.height() - outer.height()) / 2;
    const int left = (vf_rect.x() + vf_rect.x() + vf_rect.width() - outer.width()) / 2;
    self_->move(left, top);
}

void FormServices::move_event() {
    // Tracks the normal geometry: a maximized or minimized window keeps the last one.
    if (!OnMenuMove && !(self_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        const QRect frame = self_->frameGeometry();
        const QPoint rel = frame.topLeft() - startup_area().topLeft();
        FormPosLeft = rel.x();
        FormPosTop = rel.y();
        // PraznaCel keeps the size too, because note_maximized writes these four values at a time
        // when the window itself is already maximized.
        if (kind_ == FormKind::PraznaCel) {
            FormPosWidth = self_->width();
            FormPosHeight = self_->height();
        }
    }
    // This can move the form and so lead back here; in_keep_inside_ ends the second round. The
    // hint follows last, when the form has its final place.
    keep_inside_work_area();
    move_hint_along();
}

// Brings the outer frame back into the work area of its screen. It is off while
// lahko_resize_preko_mainmenu is set, which is how Prazna forms start, and for windows that are
// hidden, maximized, minimized or full screen.
void FormServices::keep_inside_work_area() {
    if (lahko_resize_preko_mainmenu || in_keep_inside_ || !self_->isVisible() ||
        (self_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    const QRect frame = self_->frameGeometry();
    // The work area of the screen under the window (most of it, when its middle is off).
    QRect wa = startup_area();
    if (QScreen* screen = QGuiApplication::screenAt(frame.center())) {
        wa = screen->availableGeometry();
    } else {
        qint64 best = 0;
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect common = s->availableGeometry().intersected(frame);
            const qint64 area = qint64(common.width()) * common.height();
            // Screens that do not overlap the frame give 0 and cannot win, so a form outside all
            // of them is measured against the start-up area.
            if (area > best) {
                best = area;
                wa = s->availableGeometry();
            }
        }
    }
    // The larger y of the two limits holds, plus 2: a work area from 0 and a limit of 60 keep the
    // frame at 62 or lower.
    const int top_limit = std::max(wa.y(), current_company().zg_rob_za_form_prazna_cel) + 2;
    // The qualified name picks the free function; without it the name would mean this method.
    const QRect kept = zeter::keep_inside_work_area(frame, wa, top_limit);
    if (kept == frame)
        return;
    in_keep_inside_ = true;
    // kept is an outer rectangle while resizing takes the size without the frame, so the frame's
    // share is taken off.
    const QSize extra = frame.size() - self_->size();
    self_->move(kept.topLeft());
    if (kept.size() != frame.size())
        set_form_size(kept.size() - extra);
    in_keep_inside_ = false;
}

// ---------------------------------------------------------------------------------
// Zoom and scaling

bool FormServices::layout_mode() const { return content_widget()->layout() != nullptr; }

// Resizes the form without starting the scaling: for a visible form the resize event arrives
// inside resize(), while in_resize_ makes resize_event and FormResize return. Both flags go back
// to their earlier values, not to fixed ones, so a call made inside another resize does not end
// the outer guard. An invalid size is ignored. Callers that need the controls placed again have to
// call ResizeControls themselves, as fit does.
void FormServices::set_form_size(QSize size) {
    if (!size.isValid() || size == self_->size())
        return;
    const bool was = lahko_resize;
    const bool was_in = in_resize_;
    lahko_resize = false;
    in_resize_ = true;
    self_->resize(size);
    in_resize_ = was_in;
    lahko_resize = was;
}

void FormServices::resize_event(QResizeEvent* event) {
    if (!created_ || in_resize_)
        return;
    // Kept for startup_resize, which takes a spontaneous resize, one from the window system, as
    // made by the user.
    last_resize_spontaneous_ = event->spontaneous();
    FormResize();
    if (!in_keep_inside_ && self_->isVisible())
        keep_inside_work_area();
}

// The order counts. startup_resize may first put the saved size back, enlarge sets the factor,
// ResizeControls places the controls and finds their extent, and fit needs that extent in max_x
// and max_y.
void FormServices::FormResize() {
    if (!created_ || in_resize_)
        return;
    const bool maximized = self_->isMaximized();
    startup_resize(maximized);
    if (self_->isMinimized())
        return;
    // With this off the two factors from the screen size stay 1.0 and the form is not resized for
    // them; the user's own correction still applies.
    if (!upostevaj_faktor) {
        faktor_povecanja = faktor_zmanjsanja = 1.0;
        lahko_resize_form = lahko_prilagodi_velikost = false;
    }
    if (!lahko_resize)
        return;
    // The first pass without a start size takes the current one as reference, so the controls
    // begin at a ratio of 1.
    if (start_sirina < 1 || start_visina < 1) {
        start_sirina = self_->width();
        start_visina = self_->height();
    }
    if (lahko_prilagodi_velikost)
        enlarge();
    ResizeControls();
    fit();
    if (layout_mode())
        apply_layout_zoom();
}

// The phase ends when the count passes its limit, at the first resize by the user or, on a
// PraznaCel form, when NewKeyMaximized falls below 0.
bool FormServices::in_startup_phase() const {
    return !user_resized_ && resize_count_ <= max_resize_count_ &&
           (kind_ == FormKind::Prazna || NewKeyMaximized >= 0);
}

// Tvf_prazna_cel, maximized: the phase restarts shorter.
void FormServices::note_maximized() {
    if (kind_ != FormKind::PraznaCel || !created_)
        return;
    // The next two counted resizes again belong to the start-up phase, provided the user has not
    // resized the form.
    max_resize_count_ = 2;
    resize_count_ = 0;
    // The flags set at the end close this branch for later reports, so the normal geometry is
    // written once per change. The values come from move_event, since the window no longer has
    // them.
    if (NewKeyMaximized < 0 || !RegKeyMaximized) {
        // The normal geometry is stored before maximizing loses it.
        const QString key = position_key();
        write_registry_value(key, QStringLiteral("Zgoraj"), FormPosTop);
        write_registry_value(key, QStringLiteral("Levo"), FormPosLeft);
        write_registry_value(key, QStringLiteral("Sirina"), FormPosWidth);
        write_registry_value(key, QStringLiteral("Visina"), FormPosHeight);
    }
    NewKeyMaximized = 0;
    RegKeyMaximized = true;
}

// The start-up phase: the first resizes of the form keep its saved size.
void FormServices::startup_resize(bool maximized) {
    if (maximized)
        note_maximized();
    if (last_resize_spontaneous_)
        user_resized_ = true;
    // Counted after note_maximized, which sets the count to 0 on a maximized PraznaCel form, so
    // such a resize is number 1.
    ++resize_count_;
    if (in_startup_phase() && ShranjenaPozicijaForme && !maximized && saved_size_.isValid() &&
        self_->size() != saved_size_)
        set_form_size(saved_size_);
}

// Runs once, as its flag is cleared first. With a factor of 1.25 a form of 800 by 600 starts at
// 1000 by 750. A factor of up to 1.01 does not resize the form, though it is still recorded for
// the controls.
void FormServices::enlarge() {
    lahko_prilagodi_velikost = false;
    const bool maximized = self_->isMaximized();
    const QSize current = self_->size();
    double f = 1.0;
    if (kind_ == FormKind::PraznaCel) {
        f = zoom::enlargement(kind_, startup_area().size(), {});
        // A maximized form already has its final size, so that size is the reference unscaled.
        const QSize start = upostevaj_faktor && maximized ? current : scaled(current, f);
        start_sirina = start.width();
        start_visina = start.height();
        if (f > 1.01)
            set_form_size(start);
    } else {
        // A Prazna form is measured by its own start size against vf_rect; the PraznaCel branch
        // passes the start-up area alone.
        f = zoom::enlargement(kind_, vf_rect.size(), {start_sirina, start_visina});
        const QSize start = scaled(current, f);
        start_sirina = start.width();
        start_visina = start.height();
        if (!maximized && f > 1.01) {
            set_form_size(start);
            centriraj_formo();
        }
    }
    faktor_povecanja = f;
}

// The fitting part runs once, while lahko_resize_form is set: it sizes the form from its start
// size, the extent of the controls and the room in vf_rect without the frame. After that a
// PraznaCel form that is not maximized is only cut back to this room, and centred during the
// start-up phase.
void FormServices::fit() {
    const bool maximized = self_->isMaximized();
    const bool may_centre = in_startup_phase() || maximized;
    if (lahko_resize_form && !(kind_ == FormKind::Prazna && maximized)) {
        const QSize before = self_->size();
        zoom::Fit fit = zoom::fit_form({start_sirina, start_visina}, max_x, max_y,
                                       vf_rect.size() - (self_->frameGeometry().size() - self_->size()));
        // The minimum a layout needs wins over the fitted size, but not beyond vf_rect.
        if (layout_mode())
            fit.size = fit.size.expandedTo(self_->minimumSizeHint().boundedTo(vf_rect.size()));
        if (fit.size.width() > 0 && fit.size.height() > 0)
            set_form_size(fit.size);
        if (fit.zmanjsanja < 1.0)
            faktor_zmanjsanja = fit.zmanjsanja;
        if (kind_ == FormKind::Prazna || may_centre)
            centriraj_formo();
        lahko_resize_form = false;
        start_sirina = self_->width();
        start_visina = self_->height();
        // A new size or shrink factor changes the scale the controls were placed with, so they are
        // placed again, now against the start size set just above.
        if (self_->size() != before || fit.zmanjsanja < 1.0)
            ResizeControls();
        return;
    }
    if (kind_ == FormKind::PraznaCel && !maximized) {
        const QSize bounds = vf_rect.size() - (self_->frameGeometry().size() - self_->size());
        if (self_->width() > bounds.width() || self_->height() > bounds.height())
            set_form_size(self_->size().boundedTo(bounds));
        if (may_centre)
            centriraj_formo();
    }
}

// The zoom is the product of three factors: 1.25, 1.2 and 0.8 give 1.2. Font, limits and sections
// are all worked out from their design values, not from the current ones, so repeated calls
// neither multiply the zoom nor gather rounding errors.
void FormServices::apply_layout_zoom() {
    const double z = faktor_korekcije * faktor_povecanja * faktor_zmanjsanja;
    if (std::abs(z - layout_zoom_) < 1e-6)
        return;
    layout_zoom_ = z;
    QFont font = base_font_;
    // A font set in pixels has a point size of -1 and is scaled by its pixel size instead.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(base_font_.pointSizeF() * z);
    else if (font.pixelSize() > 0)
        font.setPixelSize(zoom::round_even(base_font_.pixelSize() * z));
    self_->setFont(font);
    for (auto it = design_limits_.cbegin(); it != design_limits_.cend(); ++it) {
        QWidget* c = it.key();
        if (!self_->isAncestorOf(c))
            continue;
        const QSize min = it.value().first, max = it.value().second;
        c->setMinimumSize(scaled(min, z));
        c->setMaximumSize(max.width() < QWIDGETSIZE_MAX ? zoom::round_even(max.width() * z) : QWIDGETSIZE_MAX,
                          max.height() < QWIDGETSIZE_MAX ? zoom::round_even(max.height() * z) : QWIDGETSIZE_MAX);
    }
    for (const HeaderDesign& d : design_headers_) {
        if (!d.header)
            continue;
        d.header->setDefaultSectionSize(zoom::round_even(d.default_size * z));
        // Stretched and content-sized sections get their size from the header itself and are left
        // to it. Sections added after creation have no design size, and the first bound keeps them
        // out.
        for (int i = 0; i < d.sections.size() && i < d.header->count(); ++i)
            if (d.header->sectionResizeMode(i) == QHeaderView::Interactive ||
                d.header->sectionResizeMode(i) == QHeaderView::Fixed)
                d.header->resizeSection(i, zoom::round_even(d.sections[i] * z));
    }
}

// Collects the controls that are placed by hand. It is worked out anew at each call, so
// ResizeControls also meets controls added since creation.
QList<QWidget*> FormServices::scaled_controls() const {
    QList<QWidget*> out;
    for (QWidget* c : self_->findChildren<QWidget*>()) {
        QWidget* parent = c->parentWidget();
        // Leaves out separate windows, controls a layout places and Qt's inner parts, whose names
        // start with qt_.
        if (c->isWindow() || !parent || parent->layout() || c->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Composite controls place their own parts; a scroll box's contents and a tab's
        // page hold controls of the form again.
        if (parent == self_ || !places_own_children(parent))
            out.append(c);
    }
    return out;
}

// Gathers what zoom needs to know about one control: its tag, whether it came after creation, the
// scroll rule, a fixed height and the measures of a label.
zoom::ControlTraits FormServices::traits_of(QWidget* control, bool added_later) const {
    zoom::ControlTraits t;
    t.tag = control_tag(control);
    t.added_later = added_later;
    // The scroll rule is on by default for one kind and off for the other: PraznaCel turns it off
    // with ignore_parent_sb, Prazna turns it on with dovoli_korekcijo_parent_sb.
    const bool rule_on = kind_ == FormKind::PraznaCel ? !ignore_parent_sb : dovoli_korekcijo_parent_sb;
    if (rule_on) {
        // Any ancestor below the form is enough, not just the direct parent, since a control may
        // sit on a panel inside the scroll box.
        for (QWidget* p = control->parentWidget(); p && p != self_; p = p->parentWidget()) {
            const int tag = control_tag(p);
            if (qobject_cast<QScrollArea*>(p) || tag == -99 || tag == -100) {
                t.scroll_rule = true;
                break;
            }
        }
    }
    t.fixed_height = keeps_height(control);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        t.label = true;
        t.unchanged = label->wordWrap();
        // Measured in the form's font, so it is left out for labels where that would mislead:
        // wrapped or multi-line text, rich text, a picture or a font of their own.
        const QString text = label->text();
        if (!label->wordWrap() && !text.contains(QLatin1Char('\n')) && !label->testAttribute(Qt::WA_SetFont) &&
            label->textFormat() != Qt::RichText && label->pixmap().isNull())
            t.caption_width = QFontMetrics(self_->font()).horizontalAdvance(text);
    }
    return t;
}

// The pointer leads into controls_ and must not be kept across a push_back or an erase.
FormServices::ControlEntry* FormServices::entry_of(QWidget* control) {
    for (ControlEntry& e : controls_)
        if (e.control == control)
            return &e;
    return nullptr;
}

// An unknown control gives a null rectangle, not its current geometry.
QRect FormServices::design_geometry_of(const QWidget* control) const {
    for (const ControlEntry& e : controls_)
        if (e.control == control)
            return e.design;
    return {};
}

// Places the controls from their recorded design rectangles, with the ratio of the form's size to
// the reference: 1200 over 800 gives fx 1.5. The design size is the reference where one is set,
// else the start size. With AControl only that control is moved, and max_x and max_y then cover it
// alone; controls not yet known are recorded in either case.
void FormServices::ResizeControls(QWidget* AControl) {
    max_x = max_y = 0;
    const bool design = design_sirina >= 1 && design_visina >= 1;
    const QSize reference = design ? QSize(design_sirina, design_visina) : QSize(start_sirina, start_visina);
    if (!created_ || reference.width() <= 0 || reference.height() <= 0)
        return;
    const double fx = static_cast<double>(self_->width()) / reference.width();
    const double fy = static_cast<double>(self_->height()) / reference.height();
    const zoom::Factors f{faktor_korekcije, faktor_povecanja, faktor_zmanjsanja};

    for (QWidget* c : scaled_controls()) {
        ControlEntry* entry = entry_of(c);
        if (!entry) {
            // Added after creation: recorded in design units.
            const zoom::ControlTraits t = traits_of(c, true);
            controls_.push_back({c, zoom::design_geometry(c->geometry(), t, kind_, f, fx, fy), true});
            entry = &controls_.back();
        }
        if (AControl && c != AControl)
            continue;
        zoom::ControlTraits t = traits_of(c, entry->added_later);
        // The nearest ancestor with a compression decides. The names are compared in upper case,
        // as stlaci_kontrole stores them.
        for (QWidget* p = c->parentWidget(); p && p != self_; p = p->parentWidget()) {
            const QString name = p->objectName().toUpper();
            auto it = std::find_if(compressions_.begin(), compressions_.end(),
                                   [&name](const Compression& k) { return k.name == name; });
            if (it != compressions_.end()) {
                t.compression = it->faktor;
                break;
            }
        }
        // The compression without a box name is the fallback: it holds only where the factor is
        // still 1.0, for controls under the scroll rule or with one of the two tags.
        if (t.compression == 1.0 && compression_no_name_set_ && (t.scroll_rule || t.tag == -99 || t.tag == -100))
            t.compression = compression_no_name_;
        // No result means the control stays where it is and does not count towards the extent.
        const std::optional<QRect> g = zoom::scale_control(entry->design, c->geometry(), t, kind_, f, fx, fy);
        if (!g)
            continue;
        if (kind_ == FormKind::PraznaCel || t.fixed_height) {
            max_x = std::max(max_x, g->x() + g->width());
            max_y = std::max(max_y, g->y() + g->height());
        }
        if (c->geometry() != *g)
            c->setGeometry(*g);
    }
}

// Records the control's present geometry as its design geometry, with the current factors taken
// out. Needed after a control has been placed directly; otherwise the next ResizeControls would
// work from its old place. A known control keeps its added_later mark, on which the conversion
// depends.
void FormServices::DodajKontrolo(QWidget* AControl) {
    if (!AControl || !created_)
        return;
    const bool design = design_sirina >= 1 && design_visina >= 1;
    const QSize reference = design ? QSize(design_sirina, design_visina) : QSize(start_sirina, start_visina);
    const double fx = reference.width() > 0 ? static_cast<double>(self_->width()) / reference.width() : 1.0;
    const double fy = reference.height() > 0 ? static_cast<double>(self_->height()) / reference.height() : 1.0;
    const zoom::Factors f{faktor_korekcije, faktor_povecanja, faktor_zmanjsanja};
    ControlEntry* entry = entry_of(AControl);
    const bool added = entry ? entry->added_later : true;
    const QRect d = zoom::design_geometry(AControl->geometry(), traits_of(AControl, added), kind_, f, fx, fy);
    if (entry)
        entry->design = d;
    else
        controls_.push_back({AControl, d, added});
}

// Changes the design rectangle only; the control itself follows at the next ResizeControls. A
// value of -1 stands for the current one, so -1 cannot be given as a position. AHeight comes
// before AWidth.
void FormServices::PremakniKontrolo(QWidget* AControl, int ALeft, int ATop, int AHeight, int AWidth, bool DoSize,
                                    bool DoTop, bool DoLeft) {
    ControlEntry* entry = entry_of(AControl);
    if (!entry || !created_ || (start_sirina < 1 && design_sirina < 1))
        return;
    const bool design = design_sirina >= 1 && design_visina >= 1;
    const QSize reference = design ? QSize(design_sirina, design_visina) : QSize(start_sirina, start_visina);
    // The max with 1 keeps a missing reference height or width from dividing by zero.
    const double fx = static_cast<double>(self_->width()) / std::max(reference.width(), 1);
    const double fy = static_cast<double>(self_->height()) / std::max(reference.height(), 1);
    const zoom::Factors f{faktor_korekcije, faktor_povecanja, faktor_zmanjsanja};
    const zoom::ControlTraits t = traits_of(AControl, entry->added_later);
    const zoom::ControlFactors c = zoom::control_factors(t, f, fx, fy);
    const double z = entry->added_later ? f.povecanja * f.zmanjsanja : f.zmanjsanja;
    const QRect g = AControl->geometry();
    auto value = [](int given, int current) { return given == -1 ? current : given; };
    // Turns a place on the form back into design units: 300 with z at 1 and a horizontal factor of
    // 1.5 is recorded as 200, which the same factor brings back to 300.
    if (DoLeft)
        entry->design.moveLeft(zoom::round_even(value(ALeft, g.x()) * z / c.h));
    if (DoTop)
        entry->design.moveTop(zoom::round_even(value(ATop, g.y()) * z / c.v));
    if (DoSize) {
        entry->design.setHeight(zoom::round_even(value(AHeight, g.height()) * z / c.v));
        entry->design.setWidth(zoom::round_even(value(AWidth, g.width()) * z / c.h));
    }
}

// Forgets the entry, not the control: one that still lies on the form is recorded again at the
// next ResizeControls, then as added later.
void FormServices::BrisiKontrolo(QWidget* AControl) {
    controls_.erase(std::remove_if(controls_.begin(), controls_.end(),
                                   [AControl](const ControlEntry& e) { return e.control == AControl; }),
                    controls_.end());
}

// Works out a compression factor from the top and height of control c1 and the top of c2, and
// keeps it for the controls inside box sb. Names are compared without regard to case or outer
// spaces. When no factor comes out, nothing is stored and the answer is 1.0.
double FormServices::stlaci_kontrole(const QString& c1, const QString& c2, const QString& sb, double korekcija) {
    const QString n1 = c1.trimmed().toUpper(), n2 = c2.trimmed().toUpper(), box = sb.trimmed().toUpper();
    // -1 stands for a control that was not found and is passed on as such.
    int t1 = -1, h1 = 0, t2 = -1;
    for (QWidget* c : self_->findChildren<QWidget*>()) {
        const QString name = c->objectName().toUpper();
        if (name.isEmpty() || name == box)
            continue;
        if (name == n1) {
            t1 = c->y();
            h1 = c->height();
        } else if (name == n2) {
            t2 = c->y();
        }
    }
    const std::optional<double> f = zoom::compression_factor(t1, h1, t2, korekcija);
    if (!f)
        return 1.0;
    if (!box.isEmpty()) {
        compressions_.push_back({box, *f});
    } else {
        compression_no_name_ = *f;
        compression_no_name_set_ = true;
    }
    // Before the first show it is enough to store the factor, since FormShow runs FormResize.
    if (shown_once_)
        ResizeControls();
    return *f;
}

// ---------------------------------------------------------------------------------
// Hint window

void FormServices::PokaziHint(const QString& Text, THintPosition Position, int TimeOut, bool CloseOnClick,
                              bool VerticalScroll) {
    // The old hint goes together with its timer, whose timeout would otherwise hide the new hint
    // too early. An empty text therefore just hides what is shown.
    if (hint_ || hint_timer_)
        SkrijHint();
    if (Text.isEmpty())
        return;
    auto* hint = new HintWindow(self_, Text, VerticalScroll && kind_ == FormKind::Prazna);
    hint_ = hint;
    if (CloseOnClick)
        hint->set_click_handler([this] {
            if (hint_ && hint_->isVisible())
                SkrijHint();
        });
    QScreen* screen = self_->screen() ? self_->screen() : QGuiApplication::primaryScreen();
    // The size has to be set before hint_geometry, which places the hint by it.
    hint->resize(hint->needed_size(kind_ == FormKind::PraznaCel, screen->geometry()));
    hint_position_ = Position;
    hint_geometry();
    // Used for hpMouse: when the form moves, move_hint_along keeps this distance and does not look
    // for the pointer again.
    hint_offset_ = hint->pos() - self_->frameGeometry().topLeft();
    // TimeOut is in seconds, so 5 gives 5000 ms; with 0 or less the hint stays until SkrijHint is
    // called.
    if (TimeOut > 0) {
        auto* timer = new QTimer(self_);
        timer->setObjectName(QStringLiteral("FHintTimer"));
        timer->setSingleShot(true);
        timer->setInterval(TimeOut * 1000);
        QObject::connect(timer, &QTimer::timeout, self_, [this] { SkrijHint(); });
        timer->start();
        hint_timer_ = timer;
    }
    hint->show();
    hint->raise();
    HintVisible = true;
}

void FormServices::hint_geometry() {
    if (!hint_)
        return;
    QScreen* screen = self_->screen() ? self_->screen() : QGuiApplication::primaryScreen();
    const QRect monitor = screen->geometry();
    const int client_top = self_->mapToGlobal(QPoint(0, 0)).y();
    hint_->move(hint_position(hint_position_, self_->frameGeometry(), client_top, hint_->size(), monitor, monitor,
                              QCursor::pos(screen)));
}

void FormServices::move_hint_along() {
    if (!HintVisible || !hint_)
        return;
    if (hint_position_ == THintPosition::hpMouse)
        hint_->move(self_->frameGeometry().topLeft() + hint_offset_);
    else
        hint_geometry();
}

QTimer* FormServices::hint_timer() const { return hint_timer_.data(); }

// Both objects are removed with deleteLater, because this can run inside the hint's click handler
// or the timer's own timeout, where deleting at once would destroy the object still at work. May
// be called with no hint shown.
void FormServices::SkrijHint() {
    if (hint_) {
        hint_->hide();
        hint_->deleteLater();
        hint_ = nullptr;
    }
    if (hint_timer_) {
        hint_timer_->stop();
        hint_timer_->deleteLater();
        hint_timer_ = nullptr;
    }
    HintVisible = false;
}

// ---------------------------------------------------------------------------------
// Grids

void FormServices::set_up_grids() {
    release_grids();  // a repeated show builds the handlers afresh
    const bool own_block = own_grid_block();
    const QList<QAbstractItemView*> views = self_->findChildren<QAbstractItemView*>();
    // One pass for each kind, so the handlers are created for database grids first, then Ctrl,
    // then Cx, wherever the grids lie on the form.
    for (GridKind kind : {GridKind::Db, GridKind::Ctrl, GridKind::Cx}) {
        for (QAbstractItemView* view : views) {
            if (grid_kind(view) != kind)
                continue;
            // The current record survives the start layout (database grids).
            QPersistentModelIndex bookmark;
            bool on_last = false;
            if (kind == GridKind::Db && kind_ == FormKind::PraznaCel && view->model()) {
                bookmark = view->currentIndex();
                const int rows = view->model()->rowCount();
                on_last = bookmark.isValid() && rows > 0 && bookmark.row() == rows - 1;
            }
            std::unique_ptr<GridSettingsHandler> handler =
                create_grid_handler(kind, view, self_, kind == GridKind::Ctrl ? false : BarvajZePobarvane);
            // Under the form's own block the handler exists but applies no start layout.
            if (handler && !own_block) {
                handler->PrepovedanaPolja = PrepovedanaPolja;
                handler->SplosnaPrepovedNabavnihPolj = SplosnaPrepovedNabavnihPolj;
                handler->ApplyStartLayout();
            }
            // The persistent index follows its record if the layout moves rows. If it became
            // invalid, as after a model reset, a grid that stood on its last record goes to the
            // last one there is now.
            if (bookmark.isValid()) {
                view->setCurrentIndex(bookmark);
                on_last = false;
            }
            if (on_last && view->model()) {
                const int rows = view->model()->rowCount();
                if (rows > 0)
                    view->setCurrentIndex(view->model()->index(rows - 1, std::max(view->currentIndex().column(), 0)));
            }
            // Kept even with a null handler, which is why callers of grid_handler test the result.
            grids_.push_back({kind, view, std::move(handler)});
        }
    }
}

void FormServices::release_grids() {
    // Released by kind (database, typed, cx), each in list order.
    for (GridKind kind : {GridKind::Db, GridKind::Ctrl, GridKind::Cx})
        for (GridEntry& g : grids_)
            if (g.kind == kind)
                g.handler.reset();
    grids_.clear();
}

// Null for a grid that is not in the list as well as for one without a handler.
GridSettingsHandler* FormServices::grid_handler(const QAbstractItemView* grid) const {
    for (const GridEntry& g : grids_)
        if (g.grid == grid)
            return g.handler.get();
    return nullptr;
}

// 0 opens the grid's menu, any other value saves the layout: SaveCurrentLayout for a focused grid,
// SaveLayoutAs for the grid of the active control. Unlike in vc_keyF12, the form's own block ends
// both cases here.
void FormServices::poklici_nastavitve_grida(int kaj_naredim) {
    if (grids_blocked_for_everybody() || own_grid_block())
        return;
    const bool menu = kaj_naredim == 0;
    QWidget* focus = focused_in(self_);
    const ControlKind kind = control_kind(focus);
    GridSettingsHandler* h = nullptr;
    bool cx = false;
    if (kind == ControlKind::DbGrid || kind == ControlKind::CtrlGrid) {
        h = grid_handler(static_cast<QAbstractItemView*>(focus));
    } else if (QAbstractItemView* grid = grid_of_active_control(self_)) {
        h = grid_handler(grid);
        cx = true;
    }
    if (!h)
        return;
    if (menu) {
        h->PrepovedanaPolja = PrepovedanaPolja;
        h->SplosnaPrepovedNabavnihPolj = SplosnaPrepovedNabavnihPolj;
        h->ShowGridMenu(false);
    } else if (cx) {
        h->SaveLayoutAs();
    } else {
        h->SaveCurrentLayout();
    }
}

// Only grids of the kind Cx save themselves on closing; with AGrid given, that one alone. Either
// block turns the automatic saving off.
void FormServices::ShraniGridOnClose(QAbstractItemView* AGrid) {
    if (grids_blocked_for_everybody() || own_grid_block())
        return;
    for (GridEntry& g : grids_) {
        if (g.kind != GridKind::Cx || !g.handler || (AGrid && g.grid != AGrid))
            continue;
        g.handler->AutoSaveOnClose();
    }
}

// Ignored for a grid without a handler, so it takes effect only after set_up_grids.
void FormServices::NastaviGridRecCount(QAbstractItemView* AGrid, int AColumnIndex, int ARecordCount,
                                       int AVisibleCount) {
    if (GridSettingsHandler* h = grid_handler(AGrid))
        h->SetRecordCountColumn(AColumnIndex, ARecordCount, AVisibleCount);
}

// ---------------------------------------------------------------------------------
// Service menu, help links, click position

void FormServices::apply_help_links() {
    for (QLabel* label : self_->findChildren<QLabel*>())
        if (help_context(label) > 0)
            make_help_link(label);
}

bool FormServices::context_menu_event(QContextMenuEvent* event) {
    pu_merko->popup(event->globalPos());
    return true;
}

void FormServices::open_service_menu() {
    const QRect frame = self_->frameGeometry();
    // Opens near the middle of the upper edge: a frame at 100, 50 that is 800 wide gives x 100 +
    // 400 - 50 = 450 and y 60.
    pu_merko->popup(QPoint(frame.x() + zoom::round_even(frame.width() / 2.0) - 50, frame.y() + 10));
}

// The filters are installed once, when the display is first turned on, and a property on the form
// marks that; after this a call only flips the flag that mouse_click tests. Widgets added later
// get no filter.
void FormServices::toggle_click_position() {
    PrikazemPozicijoKlikaMiske = !PrikazemPozicijoKlikaMiske;
    click_position_action_->setText(PrikazemPozicijoKlikaMiske ? QStringLiteral("Prekini prikaz pozicije klika miške")
                                                               : QStringLiteral("Prikažem pozicijo klika miške"));
    if (!PrikazemPozicijoKlikaMiske || self_->property("zeter_click_filter").toBool())
        return;
    // Panels and scroll boxes report their clicks too (they stay bound; the flag decides).
    self_->setProperty("zeter_click_filter", true);
    auto* filter = new ClickFilter(self_, [this](QWidget* w, QMouseEvent* e) { return mouse_click(w, e); });
    for (QWidget* w : self_->findChildren<QWidget*>()) {
        // Comparing the meta-objects picks plain widgets and frames but not classes derived from
        // them: a QLabel is a QFrame too, and its clicks stay its own. A scroll area receives its
        // mouse events in the viewport, so the filter goes there.
        const QMetaObject* mo = w->metaObject();
        if (mo == &QWidget::staticMetaObject || mo == &QFrame::staticMetaObject || qobject_cast<QGroupBox*>(w))
            w->installEventFilter(filter);
        else if (auto* area = qobject_cast<QScrollArea*>(w))
            area->viewport()->installEventFilter(filter);
    }
}

// ClickFilter passes this answer on: false lets the click go on to the widget, true ends it there.
bool FormServices::mouse_click(QWidget* sender, QMouseEvent* event) {
    if (!PrikazemPozicijoKlikaMiske)
        return false;
    // Measured from the corner of the clicked panel, or of the form when there is no sender.
    const QPoint p = (sender ? sender : self_)->mapFromGlobal(event->globalPosition().toPoint());
    show_info(QStringLiteral("Pozicija klika miške: X = %1, Y = %2.").arg(p.x()).arg(p.y()));
    return true;
}

}  // namespace zeter
