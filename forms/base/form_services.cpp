/*
 * Runs the life of a base form by turning its window events into the virtual Form* steps and
 * passing the work to the position, zoom, grid, hint, key and menu collaborators. A show first
 * completes the creation, once, and then runs FormShow; a close runs FormCloseQuery and then
 * FormClose, and either a refusal or an open progress window keeps the form. Keys go from the
 * preview to FormKeyDown, then to vc_key and the handlers bound to it. Resizes are ignored until
 * creation has started and while the zoom is itself resizing.
 */
#include "forms/base/form_services.h"

#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/qt/center_form.h"
#include "core/ui/splash.h"
#include "core/ui/ui_text_hook.h"
#include "forms/interfaces/described_control.h"
#include "forms/interfaces/key_hook_control.h"
#include "forms/base/form_caption.h"
#include "forms/interfaces/grid_handlers.h"
#include "forms/base/help_links.h"
#include "forms/base/window_frame.h"
#include "forms/keys/key_preview.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableView>

namespace zeter {

// ---------------------------------------------------------------------------------
// Creation

FormServices::FormServices(QWidget* self, FormKind kind)
    : self_(self),
      kind_(kind),
      hint_(self, kind),
      grids_(self, kind),
      keys_(self, kind, grids_),
      zoom_(self, kind, [this] { return content_widget(); }, position_),
      position_(self, kind, zoom_),
      menu_(*this) {
    // Bound in the base constructor, so vc_key is ready when the derived constructor binds its own
    // keys.
    vc_key = new Tvc_key(self);
    vc_key->bind(vk::Return, this, &FormServices::vc_keyReturn);
    vc_key->bind(vk::F12, this, &FormServices::vc_keyF12);
    vc_key->bind(vk::Up, this, &FormServices::vc_keyUp);
    vc_key->bind(vk::Down, this, &FormServices::vc_keyDown);
    if (kind == FormKind::PraznaCel) {
        vc_key->bind(vk::Home, this, &FormServices::vc_keyHome);
        vc_key->bind(vk::End, this, &FormServices::vc_keyEnd);
    }
    // The call goes through the virtual FormKeyDown, so an override in a derived form sees the key
    // before vc_key does.
    key_preview_ = new KeyPreview(self, [this](quint16& key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); });
    pu_merko = menu_.pu_merko();
    puSledDok = menu_.puSledDok();

    // The form takes over the main form's font, at most 36 points: a main font of 48 gives 36
    // here. A font set in pixels reports a point size of -1 and passes unchanged. The main form
    // itself is left out.
    if (QWidget* main = main_form(); main && main != self) {
        QFont font = main->font();
        if (font.pointSizeF() > 36)
            font.setPointSizeF(36);
        self->setFont(font);
    }
}

FormServices::~FormServices() = default;

void FormServices::complete_creation() {
    if (created_)
        return;
    // Set before FormCreate, so a call of complete_creation() from inside it returns at once
    // instead of starting over.
    created_ = true;
    FormCreate();
    if (kind_ == FormKind::PraznaCel)
        apply_vgrid_widths();
    // The design geometry is recorded before the saved position is applied; the other way round, a
    // restored size would be taken for the designed one.
    zoom_.record_design();
    position_.apply_at_creation();
    prepare_controls();
}

void FormServices::prepare_controls() {
    const QList<QWidget*> controls = self_->findChildren<QWidget*>();
    // Counts nested widgets too, as findChildren searches the whole tree. Controls added after
    // this point are not included.
    prvotnih_kontrol_ = static_cast<int>(controls.size());
    for (QWidget* c : controls) {
        if (auto* box = qobject_cast<QScrollArea*>(c)) {
            // Scrolled to the start, without a resize of the form meanwhile.
            zoom_.without_resize([box] {
                box->horizontalScrollBar()->setValue(0);
                box->verticalScrollBar()->setValue(0);
                box->verticalScrollBar()->setTracking(true);
            });
        } else if (auto* label = qobject_cast<QLabel*>(c)) {
            QMovie* movie = label->movie();
            // QMovie reports 0 frames when the format does not tell the number, so such a movie is
            // not started here, nor is a single picture.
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

void FormServices::apply_vgrid_widths() {
    for (QAbstractItemView* view : self_->findChildren<QAbstractItemView*>()) {
        auto* table = qobject_cast<QTableView*>(view);
        if (!table || grid_kind(view) != GridKind::Ctrl)
            continue;
        // The setting is found by both object names: form "form_primer" with a grid "grid1" reads
        // "form_primer-grid1". Renaming either one loses the stored widths.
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
    // A spontaneous show comes from the window system, for example on restoring a minimized
    // window, and must not run the set-up again. Each show made by the program does run FormShow
    // again; only complete_creation() is limited to once.
    if (event->spontaneous())
        return;
    complete_creation();
    FormShow();
    // Grids the derived form built or rebuilt in its own show (after the base made the
    // handlers) are served too.
    grids_.after_show();
    // Repeated after FormShow already did it, because after_show() may have taken in further
    // grids.
    menu_.update_items(grids_.blocked());
    zoom_.shown();
    // Taken after FormShow and the zoom, which can both still change the geometry.
    position_.take_reference();
    // The real frame is known only once a window manager has framed the window.
    when_window_framed(self_, [this] { position_.fit_frame_in_work_area(); });
}

void FormServices::FormShow() {
    if (kind_ == FormKind::PraznaCel) {
        QString caption = translate_ui_text(self_->windowTitle(), 0);
        menu_oznaka_ = menu_caption_mark(current_company().izbran_menu);
        self_->setWindowTitle(caption_with_menu_mark(caption, current_company().izbran_menu));
    }
    FormResize();
    apply_help_links();
    // Fields and grids are set up before the grid handlers are made, so that these meet the grids
    // as NastaviPolja leaves them. The translation comes last and so also reaches texts set by the
    // steps above.
    NastaviPolja();
    grids_.set_up();
    menu_.update_items(grids_.blocked());
    if (PrevediJezik && kind_ == FormKind::PraznaCel)
        translate_form_texts(self_);
}

void FormServices::FormActivate() { position_.activated(); }

void FormServices::change_event(QEvent* event) {
    // Only the change to maximized is handled here; other window state changes fall through to the
    // next test and end there.
    if (event->type() == QEvent::WindowStateChange && self_->isMaximized()) {
        position_.became_maximized();
        return;
    }
    if (event->type() != QEvent::ActivationChange)
        return;
    if (self_->isActiveWindow()) {
        hint_.keep_above();
        FormActivate();
    } else if (splash_open() && self_->isMinimized()) {
        // FormDeactivate: a minimized form comes back while a progress window runs.
        self_->setWindowState(self_->windowState() & ~Qt::WindowMinimized);
    }
}

void FormServices::FormCloseQuery(bool& CanClose) {
    (void)CanClose;
    // Saved before a derived override that calls the base first can refuse the close, so a refused
    // close has gone through this too.
    position_.save_once();
}

void FormServices::FormClose() {
    hint_.hide();
    // Called again for a derived form whose FormCloseQuery leaves out the base version;
    // save_once() is also reached from destroy_form().
    position_.save_once();
    if (grids_.switches().AutoSaveGrids)
        grids_.ShraniGridOnClose(nullptr);
}

// A modal form closes even while a progress window is open.
bool FormServices::keeps_close_open() const { return !self_->isModal() && splash_open(); }

bool FormServices::close_steps() {
    bool can_close = true;
    FormCloseQuery(can_close);
    if (!can_close)
        return false;
    FormClose();
    // Tested after FormClose, so a form kept open by a progress window has already hidden its hint
    // and run its saves.
    if (keeps_close_open())
        return false;
    // Qt looks at this attribute after the close event is accepted, so setting it this late is
    // enough, and a form that stays open does not get it. A modal form is left to the code that
    // called exec().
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

// Works on the collaborators directly and not through FormClose, so no override of a derived form
// runs here. The position and hint are dealt with before the grids are released.
void FormServices::destroy_form() {
    position_.save_once();
    hint_.hide();
    grids_.release();
}

// ---------------------------------------------------------------------------------
// Keys

void FormServices::FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) {
    // The focused control gets the key first if it implements the hook. By setting key to 0 it
    // uses the key up, and vc_key is then not asked.
    if (auto* hook = dynamic_cast<KeyHookControl*>(focused_in(self_)))
        hook->vp_prazna_keydown_klic(self_, key, shift);
    if (key != 0)
        vc_key->KeyDownCheck(self_, key, shift);
}

void FormServices::vc_keyReturn(QObject*, quint16& key, Qt::KeyboardModifiers) { keys_.enter(key); }

// false goes to the previous tab stop, true in vc_keyDown to the next. Where arrows may not move
// the focus, key stays as it is.
void FormServices::vc_keyUp(QObject*, quint16& key, Qt::KeyboardModifiers) { keys_.arrow(key, false); }

void FormServices::vc_keyDown(QObject*, quint16& key, Qt::KeyboardModifiers) { keys_.arrow(key, true); }

void FormServices::vc_keyHome(QObject*, quint16& key, Qt::KeyboardModifiers) { keys_.grid_end(key, false); }

void FormServices::vc_keyEnd(QObject*, quint16& key, Qt::KeyboardModifiers) { keys_.grid_end(key, true); }

// The key is not passed on, so F12 is not set to 0 here, whatever command it starts.
void FormServices::vc_keyF12(QObject*, quint16&, Qt::KeyboardModifiers shift) { keys_.f12(shift); }

// ---------------------------------------------------------------------------------
// Moves and resizes

void FormServices::move_event() {
    position_.moved();
    hint_.move_along();
}

void FormServices::resize_event(QResizeEvent* event) {
    // The zoom resizes the form itself; without this test that resize would come back here and
    // start another scaling.
    if (!created_ || zoom_.resizing())
        return;
    // Stored because FormResize takes no argument. When FormShow or a derived form calls
    // FormResize directly, the value of the last resize event applies, or false before the first.
    last_resize_spontaneous_ = event->spontaneous();
    FormResize();
    // A form not yet on the screen is left alone; show_event fits its frame once the window is
    // framed.
    if (self_->isVisible())
        position_.keep_inside_work_area();
}

void FormServices::FormResize() {
    // Tested again because FormResize is also called without a resize event, as in FormShow.
    if (!created_ || zoom_.resizing())
        return;
    position_.resized(last_resize_spontaneous_);
    zoom_.form_resized();
}

// ---------------------------------------------------------------------------------
// Service menu, help links

void FormServices::apply_help_links() {
    for (QLabel* label : self_->findChildren<QLabel*>())
        if (help_context(label) > 0)
            make_help_link(label);
}

// Returns true for every event, whatever popup_at() did with it.
bool FormServices::context_menu_event(QContextMenuEvent* event) {
    menu_.popup_at(event);
    return true;
}

}  // namespace zeter
