/*
 * Carries a form's geometry between its stored key and the live window. apply_at_creation reads
 * the key through BeriPozicijoForme and moves, sizes or maximizes the form and sets its splitters,
 * or else centres it. take_reference then notes how the form opened, and save_once compares
 * against that at close. In between, resized and moved track the form, with a resize counter and
 * the maximized flags deciding how long the saved size is still enforced. Stored corners are frame
 * corners relative to startup_area, while stored sizes are the form's size without its frame.
 */
#include "forms/base/saved_position.h"

#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/qt/center_form.h"
#include "forms/base/form_position.h"
#include "forms/base/form_zoom.h"
#include "forms/base/window_frame.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QSplitter>
#include <QWidget>

#include <algorithm>
#include <numeric>

namespace zeter {

namespace {

bool is_parameter_dialog_name(const QString& name) { return name.toUpper().left(10) == QLatin1String("FORM_EKRAN"); }

// The object name is the key of a saved splitter, so nameless ones are left out. The two-pane
// minimum also lets apply_splitters use sizes[0] and sizes[1] without another test.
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

}  // namespace

QRect startup_area() {
    const QRect& wa = work_areas().startup_work_area;
    if (!wa.isEmpty())
        return wa;
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The kind sets how many resizes the start-up phase lasts, 6 or 4, and whether the form is free to
// leave the work area.
SavedPosition::SavedPosition(QWidget* form, FormKind kind, FormZoom& zoom) : form_(form), kind_(kind), zoom_(zoom) {
    max_resize_count_ = kind == FormKind::Prazna ? 6 : 4;
    sw_.lahko_resize_preko_mainmenu = kind == FormKind::Prazna;
}

// Measured in the same way as the current geometry in ShraniPozicijoForme. If one changes, the
// other must too, or an untouched form would look changed at close.
void SavedPosition::take_reference() {
    read_pos_ = form_->frameGeometry().topLeft() - startup_area().topLeft();
    read_size_ = form_->size();
    read_maximized_ = form_->isMaximized();
    for (QSplitter* s : named_splitters(form_))
        read_splitters_[s->objectName()] = first_pane(s);
}

void SavedPosition::activated() {
    if (kind_ != FormKind::Prazna)
        return;
    // After more than three resizes activation ends the start-up phase.
    if (resize_count_ > 3)
        resize_count_ = max_resize_count_;
    // Taken again here, so a form maximized between take_reference and its activation does not
    // count as changed by the user.
    read_maximized_ = form_->isMaximized();
}

void SavedPosition::apply_splitters() {
    if (pending_splitters_.isEmpty())
        return;
    // The splitters' own size first: every layout of the form, from the top down.
    if (QLayout* layout = form_->layout())
        layout->activate();
    for (QWidget* w : form_->findChildren<QWidget*>())
        if (QLayout* layout = w->layout())
            layout->activate();
    for (QSplitter* s : named_splitters(form_)) {
        // A splitter without a saved value gives 0 and keeps its layout.
        const int v = pending_splitters_.value(s->objectName());
        if (v <= 0)
            continue;
        const int c = s->orientation() == Qt::Horizontal ? s->width() : s->height();
        QList<int> sizes = s->sizes();
        const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
        if (total <= 0)
            continue;
        // Only the border between the first two panes moves, and their sum stays the same. With
        // sizes 300, 500, 200 and a first pane of 400 the result is 400, 400, 200. The clamp keeps
        // the second pane from going negative.
        const int first = std::clamp(splitter_position(v, s->handleWidth(), c), 0, sizes[0] + sizes[1]);
        sizes[1] += sizes[0] - first;
        sizes[0] = first;
        s->setSizes(sizes);
    }
    // Emptied so that a later call does not undo what the user has dragged since.
    pending_splitters_.clear();
}

void SavedPosition::apply_at_creation() {
    applied_ = true;
    if (kind_ == FormKind::Prazna && is_parameter_dialog_name(form_->objectName()))
        ShraniPozicijoFormClose_ = false;  // the parameter dialog's forms keep no position
    vf_rect_ = startup_area();
    if (BeriPozicijoForme(false)) {
        // For a Tvf_prazna_cel form a maximized decision is not enough: the key must hold a
        // nonzero "Maximized" or the window must be maximized already. Otherwise it takes the
        // other branch, with the full-size area that BeriPozicijoForme put in saved_size_.
        if (Maksimizirana_ && (kind_ == FormKind::Prazna || flags_.ShrKeyMaximized || form_->isMaximized())) {
            move_frame_to(form_, vf_rect_.topLeft());
            form_->setWindowState(form_->windowState() | Qt::WindowMaximized);
        } else {
            move_frame_to(form_, vf_rect_.topLeft());
            zoom_.set_form_size(saved_size_);
        }
        apply_splitters();
        return;
    }
    if (form_->testAttribute(Qt::WA_Moved))
        return;  // placed by the form itself
    if (kind_ == FormKind::Prazna && sw_.cela_forma_vidna_na_ekranu)
        center_form(form_, true, true);
    else
        centriraj_formo();
}

QString SavedPosition::position_key(bool for_menu) const {
    const QString menu = for_menu ? current_company().izbran_menu.trimmed() : QString();
    return form_position_key(form_->objectName(), kind_, menu);
}

// Reads the key, lets decide_form_position judge it against the present screens, and leaves the
// outcome in vf_rect_, saved_size_, Maksimizirana_ and pending_splitters_ for the caller to apply.
// The form itself is not moved here. The result is also true when only a splitter has a usable
// value.
bool SavedPosition::BeriPozicijoForme(bool APoShranitvi) {
    (void)APoShranitvi;
    QString key = position_key();
    // The position of the current menu is preferred, but only when one has been stored; otherwise
    // the general key is used.
    if (kind_ == FormKind::Prazna && sw_.FPosGledeNaMenu && form_position_exists(position_key(true)))
        key = position_key(true);
    const QList<QSplitter*> splitters = named_splitters(form_);
    const SavedFormPosition saved = read_form_position(key, names_of(splitters));

    WorkAreas areas = work_areas();
    if (areas.startup_work_area.isEmpty())
        areas.startup_work_area = startup_area();
    if (areas.monitor_work_area.isEmpty())
        areas.monitor_work_area = areas.startup_work_area;
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QSize frame_extra = window_frame_extra(form_);
    SavedFormPosition basis = saved;
    bool maximized = form_->isMaximized();
    if (kind_ == FormKind::PraznaCel) {
        // The flags come from the key only while no resize has been counted, so later reads keep
        // what became_maximized has set. A missing value gives false, true, 1; a stored 0 gives
        // false, false, 0; a stored 1 gives true, true, 1.
        if (resize_count_ < 1) {
            flags_.ShrKeyMaximized = saved.has_maximized && saved.Maximized != 0;
            flags_.RegKeyMaximized = !saved.has_maximized || saved.Maximized != 0;
            flags_.NewKeyMaximized = saved.has_maximized ? saved.Maximized : 1;
        }
        maximized = maximized || flags_.NewKeyMaximized > 0;
        basis.has_maximized = false;  // the flags decide
    }
    const PositionDecision decision =
        decide_form_position(basis, maximized, areas, screens, frame_extra.expandedTo({0, 0}));

    // Splitters are placed once the form has its size (apply_splitters).
    pending_splitters_ = saved.splitters;
    bool splitter_applied = false;
    for (int v : saved.splitters)
        splitter_applied = splitter_applied || v > 0;

    Maksimizirana_ = decision.maximized;
    if (!decision.applied && !splitter_applied) {
        vf_rect_ = startup_area();
        return false;
    }
    if (decision.applied) {
        ShranjenaPozicijaForme_ = true;
        vf_rect_ = decision.vf_rect;
        FormPosLeft_ = saved.Levo;
        FormPosTop_ = saved.Zgoraj;
        FormPosWidth_ = saved.Sirina;
        FormPosHeight_ = saved.Visina;
        // vf_rect_ includes the frame and the form's size does not: 800 x 600 with a frame extra
        // of 10 x 40 leaves 790 x 560.
        const QSize client = vf_rect_.size() - frame_extra.expandedTo({0, 0});
        // A saved size is not enlarged (Tvf_prazna_cel: nor zoomed).
        zoom_.take_saved_size(client, kind_ == FormKind::PraznaCel);
        // Tvf_prazna_cel: a maximized position that is not kept maximized (an older key
        // without "Maximized") takes the whole work area as its size.
        const bool full_size = decision.maximized && kind_ == FormKind::PraznaCel && !flags_.ShrKeyMaximized &&
                               !form_->isMaximized();
        // An invalid size tells resized() that there is no normal size to restore.
        saved_size_ = decision.maximized && !full_size ? QSize() : client;
        // The decrement runs only when the conditions before it hold. After became_maximized has
        // left the value at 0, the first read that is not maximized makes it -1, which ends the
        // start-up phase for this kind; the count of 0 lets the next read take the flags from the
        // key again.
        if (kind_ == FormKind::PraznaCel && !decision.maximized && flags_.RegKeyMaximized && --flags_.NewKeyMaximized < 0)
            resize_count_ = 0;
    }
    return true;
}

void SavedPosition::ShraniPozicijoForme(bool APreveri, bool AGledeNaMenu) {
    const QString key = position_key(AGledeNaMenu && kind_ == FormKind::Prazna);
    const QRect wa = startup_area();
    FormGeometry now;
    const QRect frame = form_->frameGeometry();
    now.pos = frame.topLeft() - wa.topLeft();
    now.size = form_->size();
    now.maximized = form_->isMaximized();
    now.absolute_left = frame.x();
    const QList<QSplitter*> splitters = named_splitters(form_);
    for (QSplitter* s : splitters) {
        now.splitters[s->objectName()] = first_pane(s);
        now.splitter_visible[s->objectName()] = s->isVisibleTo(form_);
    }

    // A parameter dialog's form skips the comparison, so a save asked for with APreveri is still
    // written.
    if (APreveri && !(kind_ == FormKind::Prazna && is_parameter_dialog_name(form_->objectName()))) {
        SavedFormPosition reference;
        reference.Levo = read_pos_.x();
        reference.Zgoraj = read_pos_.y();
        reference.Sirina = read_size_.width();
        reference.Visina = read_size_.height();
        reference.Maximized = read_maximized_ ? 1 : 0;
        // take_reference records no absolute left edge, so the present one is used.
        reference.MaximizedLevo = now.absolute_left;
        reference.splitters = read_splitters_;
        const SavedFormPosition stored = read_form_position(key, names_of(splitters), reference);
        WorkAreas areas = work_areas();
        if (areas.monitor_work_area.isEmpty())
            areas.monitor_work_area = wa;
        if (!form_position_changed(now, stored, areas)) {
            // Tvf_prazna_cel brings "Maximized" in line with the unchanged form.
            if (kind_ == FormKind::PraznaCel && now.maximized && !flags_.ShrKeyMaximized)
                write_registry_value(key, QStringLiteral("Maximized"), 1);
            else if (kind_ == FormKind::PraznaCel && !now.maximized && flags_.RegKeyMaximized)
                write_registry_value(key, QStringLiteral("Maximized"), 0);
            return;
        }
    }

    FormGeometry normal = now;
    if (now.maximized) {
        // normalGeometry() leaves out the frame, so the frame's margins are taken off to get the
        // frame's corner. A normal corner at 110, 140 with margins 10, 40 and a work area at 0, 0
        // is stored as 100, 100.
        const QPoint margins = form_->geometry().topLeft() - frame.topLeft();
        const QRect n = form_->normalGeometry();
        normal.pos = n.topLeft() - margins - wa.topLeft();
        normal.size = n.size();
    }
    write_form_position(key, now, normal);
    Maksimizirana_ = now.maximized;
    // What was written becomes the new reference for the next comparison.
    read_pos_ = now.pos;
    read_size_ = now.size;
    read_maximized_ = now.maximized;
    read_splitters_ = now.splitters;
}

// With the default argument closing does not write the position back, so the deletion lasts beyond
// this form.
void SavedPosition::BrisiShranjenoPozicijoForme(bool AShraniFormClose) {
    delete_registry_value(position_key(), QString());
    ShraniPozicijoFormClose_ = AShraniFormClose;
}

// Needs vf_rect_, which apply_at_creation sets beforehand. In an area of 1920 x 1040 at 0, 0 a
// form of 800 x 600 goes to left 560, top 220.
void SavedPosition::centriraj_formo() {
    QSize outer = window_outer_rect(form_).size();
    // A form larger than the area (with the frame it will get) is cut to it first.
    if (!vf_rect_.isEmpty() && (outer.width() > vf_rect_.width() || outer.height() > vf_rect_.height())) {
        const QSize extra = window_frame_extra(form_);
        zoom_.set_form_size(outer.boundedTo(vf_rect_.size()) - extra);
        // Measured again instead of assumed, because the centring below depends on the size the
        // form really took.
        outer = window_outer_rect(form_).size();
    }
    const int top = (vf_rect_.y() + vf_rect_.y() + vf_rect_.height() - outer.height()) / 2;
    const int left = (vf_rect_.x() + vf_rect_.x() + vf_rect_.width() - outer.width()) / 2;
    move_frame_to(form_, QPoint(left, top));
}

void SavedPosition::moved() {
    // Tracks the normal geometry: a maximized or minimized window keeps the last one.
    if (!sw_.OnMenuMove && !(form_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        const QRect frame = form_->frameGeometry();
        const QPoint rel = frame.topLeft() - startup_area().topLeft();
        FormPosLeft_ = rel.x();
        FormPosTop_ = rel.y();
        // This kind also follows the size, since became_maximized writes all four values to the
        // key.
        if (kind_ == FormKind::PraznaCel) {
            FormPosWidth_ = form_->width();
            FormPosHeight_ = form_->height();
        }
    }
    keep_inside_work_area();
}

void SavedPosition::keep_inside_work_area() {
    if (sw_.lahko_resize_preko_mainmenu || in_keep_inside_ || !form_->isVisible() ||
        (form_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    const QRect frame = window_outer_rect(form_);
    // The work area of the screen under the window (most of it, when its middle is off).
    QRect wa = startup_area();
    if (QScreen* screen = QGuiApplication::screenAt(frame.center())) {
        wa = screen->availableGeometry();
    } else {
        // With the centre off every screen, the one sharing the largest area with the frame wins.
        // A screen without overlap gives 0, so when none overlaps the start-up area stays.
        qint64 best = 0;
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect common = s->availableGeometry().intersected(frame);
            const qint64 area = qint64(common.width()) * common.height();
            if (area > best) {
                best = area;
                wa = s->availableGeometry();
            }
        }
    }
    // The upper limit is the lower of the two edges on the screen plus 2 pixels: a work area
    // starting at 0 and a company setting of 60 give 62.
    const int top_limit = std::max(wa.y(), current_company().zg_rob_za_form_prazna_cel) + 2;
    const QRect kept = zeter::keep_inside_work_area(frame, wa, top_limit);
    if (kept == frame)
        return;
    // Moving or resizing the form can bring moved() back here; the flag stops that inner call
    // until both steps are done.
    in_keep_inside_ = true;
    const QSize extra = window_frame_extra(form_);
    move_frame_to(form_, kept.topLeft());
    if (kept.size() != frame.size())
        zoom_.set_form_size(kept.size() - extra);
    in_keep_inside_ = false;
}

// Differs from keep_inside_work_area in that it ignores lahko_resize_preko_mainmenu and the
// company's upper limit, and uses the reported frame instead of window_outer_rect. The flag is set
// here too, so the moves it causes are not corrected a second time.
void SavedPosition::fit_frame_in_work_area() {
    if (!form_->isVisible() ||
        (form_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    const QRect frame = form_->frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = form_->screen();
    const QRect wa = screen ? screen->availableGeometry() : startup_area();
    const QRect fitted = frame_within(frame, wa);
    if (fitted == frame) return;
    in_keep_inside_ = true;
    if (fitted.size() != frame.size()) zoom_.set_form_size(fitted.size() - window_frame_extra(form_));
    move_frame_to(form_, fitted.topLeft());
    in_keep_inside_ = false;
}

// A resize by the user ends the phase for good, as nothing clears user_resized_. The limit itself
// still counts as inside, so activated() setting the count to the maximum takes effect with the
// next resize.
bool SavedPosition::in_startup_phase() const {
    return !user_resized_ && resize_count_ <= max_resize_count_ &&
           (kind_ == FormKind::Prazna || flags_.NewKeyMaximized >= 0);
}

void SavedPosition::became_maximized() {
    // Before the creation step the flags have not been read from the key, so there is nothing to
    // decide by.
    if (kind_ != FormKind::PraznaCel || !applied_)
        return;
    // The start-up phase restarts shorter.
    max_resize_count_ = 2;
    resize_count_ = 0;
    // The FormPos values still hold the normal geometry, because moved() does not track a
    // maximized window. They are written only when the form had left its maximized start or the
    // key holds a 0 for "Maximized".
    if (flags_.NewKeyMaximized < 0 || !flags_.RegKeyMaximized) {
        // The normal geometry is stored before maximizing loses it.
        const QString key = position_key();
        write_registry_value(key, QStringLiteral("Zgoraj"), FormPosTop_);
        write_registry_value(key, QStringLiteral("Levo"), FormPosLeft_);
        write_registry_value(key, QStringLiteral("Sirina"), FormPosWidth_);
        write_registry_value(key, QStringLiteral("Visina"), FormPosHeight_);
    }
    flags_.NewKeyMaximized = 0;
    flags_.RegKeyMaximized = true;
}

// During the start-up phase a resize that did not come from the user is answered by setting the
// saved size again. That can cause another resize, which ends once the sizes match or the count
// passes its limit. became_maximized must run before the increment, since it sets the count back
// to 0.
void SavedPosition::resized(bool spontaneous) {
    const bool maximized = form_->isMaximized();
    if (maximized)
        became_maximized();
    if (spontaneous)
        user_resized_ = true;
    ++resize_count_;
    if (in_startup_phase() && ShranjenaPozicijaForme_ && !maximized && saved_size_.isValid() &&
        form_->size() != saved_size_)
        zoom_.set_form_size(saved_size_);
}

void SavedPosition::save_once() {
    if (!ShraniPozicijoFormClose_)
        return;
    // Cleared before saving, so a second close call finds nothing left to do.
    ShraniPozicijoFormClose_ = false;
    ShraniPozicijoForme(true);
}

}  // namespace zeter
