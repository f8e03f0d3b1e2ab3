/*
 * Keeps the controls of a form in proportion to its window, working from rectangles stored at
 * creation. record_design must run first, since ResizeControls places no control before it. A
 * resize then passes through form_resized, which enlarges the form if that is still pending,
 * scales the listed controls, fits the form to the work area and, for a form with a layout, zooms
 * its font and size limits. The steps share three factors (correction, enlargement, reduction), a
 * reference size and the switches, two of which enlarge and fit clear behind them so that they act
 * once.
 */
#include "forms/base/form_zoom.h"

#include "core/settings/settings.h"
#include "forms/base/saved_position.h"
#include "forms/base/window_frame.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace zeter {

namespace {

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

// Feeds fixed_height in traits_of. On a form that is not PraznaCel these are also the controls
// that count towards max_x_ and max_y_, and so towards the size fit works with.
bool keeps_height(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QCheckBox*>(w) ||
           qobject_cast<const QRadioButton*>(w);
}

QSize scaled(QSize s, double f) {
    return {zoom::round_even(s.width() * f), zoom::round_even(s.height() * f)};
}

}  // namespace

// position is kept by reference and must outlive this object. content is stored and called anew at
// each layout_mode().
FormZoom::FormZoom(QWidget* form, FormKind kind, std::function<QWidget*()> content, SavedPosition& position)
    : form_(form), kind_(kind), content_(std::move(content)), position_(position) {
    // For the other kinds the switch starts off, and unless it is turned on the first form_resized
    // sets both factors to 1 and cancels the enlargement and the fitting.
    sw_.upostevaj_faktor = kind == FormKind::Prazna;
    faktor_korekcije_ =
        zoom::correction_from_percent(read_setting(QString(), QStringLiteral("Faktor povecave"), 100).toInt());
}

void FormZoom::record_design() {
    // Opens ResizeControls, DodajKontrolo and PremakniKontrolo, which return early while this is
    // false.
    recorded_ = true;
    // The design geometry of the scaler: every absolutely placed control as it stands.
    for (QWidget* c : scaled_controls())
        controls_.push_back({c, c->geometry(), false});
    // apply_layout_zoom multiplies this font, not the one in use, so repeated zooms do not build
    // on each other.
    base_font_ = form_->font();
    if (!layout_mode())
        return;
    // Controls without a limit of their own are left out, so a zoom does not give them one.
    for (QWidget* c : form_->findChildren<QWidget*>()) {
        const bool min_set = c->minimumWidth() > 0 || c->minimumHeight() > 0;
        const bool max_set = c->maximumWidth() < QWIDGETSIZE_MAX || c->maximumHeight() < QWIDGETSIZE_MAX;
        if (min_set || max_set)
            design_limits_.insert(c, {c->minimumSize(), c->maximumSize()});
    }
    // Column widths and row heights of the grids grow with the font.
    for (QHeaderView* header : form_->findChildren<QHeaderView*>()) {
        // Sizes are stored by logical index, so a column the user has moved still gets its own
        // width back.
        HeaderDesign d{header, header->defaultSectionSize(), {}};
        for (int i = 0; i < header->count(); ++i)
            d.sections.append(header->sectionSize(i));
        design_headers_.push_back(d);
    }
    // With a correction of 1.25 a form of 800 x 600 becomes 1000 x 750 here, and its font and
    // limits grow by the same factor.
    if (!qFuzzyCompare(faktor_korekcije_, 1.0)) {
        apply_layout_zoom();
        set_form_size(scaled(form_->size(), faktor_korekcije_));
    }
}

// Prepares the scaler for a size that comes from storage instead of from the enlargement.
void FormZoom::take_saved_size(QSize start, bool clear_factor) {
    if (clear_factor)
        sw_.upostevaj_faktor = false;  // a saved size is not enlarged
    // With both off, form_resized skips enlarge, and fit passes over its one-time branch; a
    // PraznaCel form that is not maximized is still cut to the work area.
    sw_.lahko_prilagodi_velikost = false;
    sw_.lahko_resize_form = false;
    // The design size is taken from the form once and kept by later calls. From then on
    // ResizeControls measures against it and no longer against the start size.
    if (design_sirina_ < 1 || design_visina_ < 1) {
        design_sirina_ = form_->width();
        design_visina_ = form_->height();
    }
    start_sirina_ = start.width();
    start_visina_ = start.height();
}

// The earlier value is put back, not false, so calls can be nested. form_resized does not look at
// this flag; the form's resize handling has to ask resizing().
void FormZoom::without_resize(const std::function<void()>& action) {
    const bool was = in_resize_;
    in_resize_ = true;
    action();
    in_resize_ = was;
}

// The order matters: each step uses values that the step before it has set.
void FormZoom::form_resized() {
    // The size of a minimized window must not become the start size or a scaling factor.
    if (form_->isMinimized())
        return;
    // Stands before the lahko_resize test, so the factors are reset even while scaling is blocked.
    if (!sw_.upostevaj_faktor) {
        faktor_povecanja_ = faktor_zmanjsanja_ = 1.0;
        sw_.lahko_resize_form = sw_.lahko_prilagodi_velikost = false;
    }
    if (!sw_.lahko_resize)
        return;
    // The first pass that gets here takes the current size as the start size, unless
    // take_saved_size has already given one.
    if (start_sirina_ < 1 || start_visina_ < 1) {
        start_sirina_ = form_->width();
        start_visina_ = form_->height();
    }
    if (sw_.lahko_prilagodi_velikost)
        enlarge();
    // Must come before fit, which needs the max_x_ and max_y_ measured here.
    ResizeControls();
    fit();
    // Must come after fit, which may have lowered faktor_zmanjsanja_, a part of the font zoom.
    if (layout_mode())
        apply_layout_zoom();
}

// Asked afresh each time, so a layout set after construction counts. content_ has to return a
// widget, as the result is used without a check.
bool FormZoom::layout_mode() const { return content_()->layout() != nullptr; }

// An invalid or unchanged size is ignored.
void FormZoom::set_form_size(QSize size) {
    if (!size.isValid() || size == form_->size())
        return;
    const bool was = sw_.lahko_resize;
    const bool was_in = in_resize_;
    // The resize can lead straight back into form_resized. With lahko_resize off that call stops
    // before it scales, so enlarge and fit do not run into themselves.
    sw_.lahko_resize = false;
    in_resize_ = true;
    form_->resize(size);
    in_resize_ = was_in;
    sw_.lahko_resize = was;
}

// Works out the enlargement once, stores it in faktor_povecanja_ and moves the start size along
// with it. ResizeControls, which runs next, uses both.
void FormZoom::enlarge() {
    // Cleared first, so a later resize does not enlarge the form a second time.
    sw_.lahko_prilagodi_velikost = false;
    const bool maximized = form_->isMaximized();
    const QSize current = form_->size();
    double f = 1.0;
    if (kind_ == FormKind::PraznaCel) {
        f = zoom::enlargement(kind_, startup_area().size(), {});
        // A maximized form already has its final size, so that size becomes the start size.
        // Otherwise 800 x 600 with a factor of 1.25 starts from 1000 x 750.
        const QSize start = sw_.upostevaj_faktor && maximized ? current : scaled(current, f);
        start_sirina_ = start.width();
        start_visina_ = start.height();
        // A gain of one percent or less does not resize the window, though the start size and the
        // factor are still stored.
        if (f > 1.01)
            set_form_size(start);
    } else {
        f = zoom::enlargement(kind_, position_.vf_rect().size(), {start_sirina_, start_visina_});
        const QSize start = scaled(current, f);
        start_sirina_ = start.width();
        start_visina_ = start.height();
        // A maximized window keeps its size and place; the factor and the start size are recorded
        // all the same.
        if (!maximized && f > 1.01) {
            set_form_size(start);
            position_.centriraj_formo();
        }
    }
    faktor_povecanja_ = f;
}

// Brings the form inside the work area. The first branch runs once, while lahko_resize_form is on;
// afterwards a PraznaCel form that is not maximized is merely kept within bounds.
void FormZoom::fit() {
    const bool maximized = form_->isMaximized();
    const bool may_centre = position_.in_startup_phase() || maximized;
    // A maximized Prazna form leaves the switch on, so its fitting waits for a resize after it has
    // been restored.
    if (sw_.lahko_resize_form && !(kind_ == FormKind::Prazna && maximized)) {
        const QSize before = form_->size();
        // The size is judged by the right and bottom edges from the last ResizeControls, against
        // the work area less the window frame.
        zoom::Fit fit = zoom::fit_form({start_sirina_, start_visina_}, max_x_, max_y_,
                                       position_.vf_rect().size() - window_frame_extra(form_));
        // Controls in a layout are not in the scaled list, so the edges say nothing about them and
        // the form's minimum hint takes their place. A fit of 600 x 400 with a hint of 700 x 900
        // in an area of 1000 x 800 gives 700 x 800.
        if (layout_mode())
            fit.size = fit.size.expandedTo(form_->minimumSizeHint().boundedTo(position_.vf_rect().size()));
        if (fit.size.width() > 0 && fit.size.height() > 0)
            set_form_size(fit.size);
        // A result of 1 or more leaves the earlier reduction in force.
        if (fit.zmanjsanja < 1.0)
            faktor_zmanjsanja_ = fit.zmanjsanja;
        if (kind_ == FormKind::Prazna || may_centre)
            position_.centriraj_formo();
        sw_.lahko_resize_form = false;
        // The size really reached becomes the new start size, which may differ from the one asked
        // for.
        start_sirina_ = form_->width();
        start_visina_ = form_->height();
        // The pass made before fit used the old form size and reduction, so the controls are
        // placed again with the new ones.
        if (form_->size() != before || fit.zmanjsanja < 1.0)
            ResizeControls();
        return;
    }
    if (kind_ == FormKind::PraznaCel && !maximized) {
        const QSize bounds = position_.vf_rect().size() - window_frame_extra(form_);
        // Each side is cut on its own: 1200 x 700 within bounds of 1000 x 800 becomes 1000 x 700.
        if (form_->width() > bounds.width() || form_->height() > bounds.height())
            set_form_size(form_->size().boundedTo(bounds));
        if (may_centre)
            position_.centriraj_formo();
    }
}

// Sets font, size limits and grid sections from their recorded values times one zoom, so going
// back to 1 restores the recorded sizes.
void FormZoom::apply_layout_zoom() {
    // A form laid out by its layout keeps the application's font on a large screen: its
    // layout fills the enlarged window. Only the user's own zoom and the shrinking that
    // fits a small screen change its font.
    const double z = faktor_korekcije_ * faktor_zmanjsanja_;
    // layout_zoom_ starts at 1, so a form without any zoom is not touched, and a plain resize does
    // not set the fonts again.
    if (std::abs(z - layout_zoom_) < 1e-6)
        return;
    layout_zoom_ = z;
    QFont font = base_font_;
    // A QFont has its size either in points or in pixels and reports -1 for the other, so the unit
    // that was set is the one scaled.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(base_font_.pointSizeF() * z);
    else if (font.pixelSize() > 0)
        font.setPixelSize(zoom::round_even(base_font_.pixelSize() * z));
    form_->setFont(font);
    for (auto it = design_limits_.cbegin(); it != design_limits_.cend(); ++it) {
        QWidget* c = it.key();
        if (!form_->isAncestorOf(c))
            continue;
        const QSize min = it.value().first, max = it.value().second;
        c->setMinimumSize(scaled(min, z));
        // An unlimited side stays unlimited. A maximum of 200 wide with free height becomes 300
        // wide with free height at a zoom of 1.5.
        c->setMaximumSize(max.width() < QWIDGETSIZE_MAX ? zoom::round_even(max.width() * z) : QWIDGETSIZE_MAX,
                          max.height() < QWIDGETSIZE_MAX ? zoom::round_even(max.height() * z) : QWIDGETSIZE_MAX);
    }
    for (const HeaderDesign& d : design_headers_) {
        // The pointer turns null when the grid has been destroyed since the recording.
        if (!d.header)
            continue;
        d.header->setDefaultSectionSize(zoom::round_even(d.default_size * z));
        // Stretched sections and those sized to their contents are left to the header. Columns
        // added after the recording have no stored size and get the default one at most.
        for (int i = 0; i < d.sections.size() && i < d.header->count(); ++i)
            if (d.header->sectionResizeMode(i) == QHeaderView::Interactive ||
                d.header->sectionResizeMode(i) == QHeaderView::Fixed)
                d.header->resizeSection(i, zoom::round_even(d.sections[i] * z));
    }
}

// Lists the controls that have to be placed by hand: a parent with a layout places its children
// itself, and windows have their own geometry.
QList<QWidget*> FormZoom::scaled_controls() const {
    QList<QWidget*> out;
    // The search goes through all levels, but the test looks at the direct parent. In a scroll
    // area the viewport is skipped for its qt_ name and the contents widget for its parent's qt_
    // name, while the controls on the contents widget are listed.
    for (QWidget* c : form_->findChildren<QWidget*>()) {
        QWidget* parent = c->parentWidget();
        if (c->isWindow() || !parent || parent->layout() || c->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Composite controls place their own parts; a scroll box's contents and a tab's
        // page hold controls of the form again.
        if (parent == form_ || !places_own_children(parent))
            out.append(c);
    }
    return out;
}

// Collects what the zoom engine needs to know about a control. It is worked out anew at each use,
// because text, font and parent can change between two passes.
zoom::ControlTraits FormZoom::traits_of(QWidget* control, bool added_later) const {
    zoom::ControlTraits t;
    t.tag = control_tag(control);
    t.added_later = added_later;
    const bool rule_on = kind_ == FormKind::PraznaCel ? !sw_.ignore_parent_sb : sw_.dovoli_korekcijo_parent_sb;
    if (rule_on) {
        // Climbs from the direct parent and stops below the form, so a tag on the form itself does
        // not switch the rule on.
        for (QWidget* p = control->parentWidget(); p && p != form_; p = p->parentWidget()) {
            const int tag = control_tag(p);
            if (qobject_cast<QScrollArea*>(p) || tag == -99 || tag == -100) {
                t.scroll_rule = true;
                break;
            }
        }
    }
    t.fixed_height = keeps_height(control);
    // An edit or a box keeps its height only while its text fits: the font in use decides.
    if (t.fixed_height && !qobject_cast<QLabel*>(control))
        t.min_height = control->minimumSizeHint().height();
    if (auto* label = qobject_cast<QLabel*>(control)) {
        t.label = true;
        t.unchanged = label->wordWrap();
        const QString text = label->text();
        // The width is measured with the form's font, so it holds just for one line of plain text
        // in that font. A label with a font of its own, such as one styled by style_link, gets no
        // caption width.
        if (!label->wordWrap() && !text.contains(QLatin1Char('\n')) && !label->testAttribute(Qt::WA_SetFont) &&
            label->textFormat() != Qt::RichText && label->pixmap().isNull())
            t.caption_width = QFontMetrics(form_->font()).horizontalAdvance(text);
    }
    return t;
}

// The pointer leads into controls_ and becomes invalid as soon as an entry is added or removed.
FormZoom::ControlEntry* FormZoom::entry_of(QWidget* control) {
    for (ControlEntry& e : controls_)
        if (e.control == control)
            return &e;
    return nullptr;
}

QRect FormZoom::design_geometry_of(const QWidget* control) const {
    for (const ControlEntry& e : controls_)
        if (e.control == control)
            return e.design;
    return {};
}

// Computes each rectangle from its stored design rectangle and the current form size. Given one
// control, it places that one alone, and max_x_ and max_y_ then cover just that control.
void FormZoom::ResizeControls(QWidget* AControl) {
    max_x_ = max_y_ = 0;
    const bool design = design_sirina_ >= 1 && design_visina_ >= 1;
    // Both sides of the design size must be known for it to count. With a reference 800 wide and a
    // form 1200 wide, fx is 1.5.
    const QSize reference = design ? QSize(design_sirina_, design_visina_) : QSize(start_sirina_, start_visina_);
    if (!recorded_ || reference.width() <= 0 || reference.height() <= 0)
        return;
    const double fx = static_cast<double>(form_->width()) / reference.width();
    const double fy = static_cast<double>(form_->height()) / reference.height();
    const zoom::Factors f{faktor_korekcije_, faktor_povecanja_, faktor_zmanjsanja_};

    for (QWidget* c : scaled_controls()) {
        // Unknown controls are recorded even when another control was asked for, so that they are
        // listed before the form changes size again.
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
        // The nearest ancestor with a stored compression wins over those further out. Names are
        // compared in upper case, as stlaci_kontrole stores them.
        for (QWidget* p = c->parentWidget(); p && p != form_; p = p->parentWidget()) {
            const QString name = p->objectName().toUpper();
            auto it = std::find_if(compressions_.begin(), compressions_.end(),
                                   [&name](const Compression& k) { return k.name == name; });
            if (it != compressions_.end()) {
                t.compression = it->faktor;
                break;
            }
        }
        // The general compression applies where no named box gave a factor; a factor of exactly 1
        // counts as none.
        if (t.compression == 1.0 && compression_no_name_set_ && (t.scroll_rule || t.tag == -99 || t.tag == -100))
            t.compression = compression_no_name_;
        const std::optional<QRect> g = zoom::scale_control(entry->design, c->geometry(), t, kind_, f, fx, fy);
        // A control without a result keeps its place and does not count towards the edges.
        if (!g)
            continue;
        // On other kinds of form, panels and similar stretching controls are left out of the
        // edges, so they do not hold the form at a larger size.
        if (kind_ == FormKind::PraznaCel || t.fixed_height) {
            max_x_ = std::max(max_x_, g->x() + g->width());
            max_y_ = std::max(max_y_, g->y() + g->height());
        }
        if (c->geometry() != *g)
            c->setGeometry(*g);
    }
}

// Works the design rectangle back from where the control stands now. For a control already listed
// it replaces the rectangle and keeps its added_later mark.
void FormZoom::DodajKontrolo(QWidget* AControl) {
    if (!AControl || !recorded_)
        return;
    const bool design = design_sirina_ >= 1 && design_visina_ >= 1;
    const QSize reference = design ? QSize(design_sirina_, design_visina_) : QSize(start_sirina_, start_visina_);
    // Without a reference size the factor is 1, as nothing can be compared yet.
    const double fx = reference.width() > 0 ? static_cast<double>(form_->width()) / reference.width() : 1.0;
    const double fy = reference.height() > 0 ? static_cast<double>(form_->height()) / reference.height() : 1.0;
    const zoom::Factors f{faktor_korekcije_, faktor_povecanja_, faktor_zmanjsanja_};
    ControlEntry* entry = entry_of(AControl);
    const bool added = entry ? entry->added_later : true;
    const QRect d = zoom::design_geometry(AControl->geometry(), traits_of(AControl, added), kind_, f, fx, fy);
    if (entry)
        entry->design = d;
    else
        controls_.push_back({AControl, d, added});
}

// Changes the stored rectangle, not the control, which moves at the next ResizeControls. Note that
// the height comes before the width in the parameters.
void FormZoom::PremakniKontrolo(QWidget* AControl, int ALeft, int ATop, int AHeight, int AWidth, bool DoSize,
                                    bool DoTop, bool DoLeft) {
    ControlEntry* entry = entry_of(AControl);
    if (!entry || !recorded_ || (start_sirina_ < 1 && design_sirina_ < 1))
        return;
    const bool design = design_sirina_ >= 1 && design_visina_ >= 1;
    const QSize reference = design ? QSize(design_sirina_, design_visina_) : QSize(start_sirina_, start_visina_);
    const double fx = static_cast<double>(form_->width()) / std::max(reference.width(), 1);
    const double fy = static_cast<double>(form_->height()) / std::max(reference.height(), 1);
    const zoom::Factors f{faktor_korekcije_, faktor_povecanja_, faktor_zmanjsanja_};
    const zoom::ControlTraits t = traits_of(AControl, entry->added_later);
    const zoom::ControlFactors c = zoom::control_factors(t, f, fx, fy);
    // A control added later has the enlargement multiplied in as well as the reduction.
    const double z = entry->added_later ? f.povecanja * f.zmanjsanja : f.zmanjsanja;
    const QRect g = AControl->geometry();
    // As -1 stands for the current value, a position of -1 cannot be asked for.
    auto value = [](int given, int current) { return given == -1 ? current : given; };
    // Turns a position on the screen into design units: a left of 300 with z = 1 and c.h = 1.5 is
    // stored as 200.
    if (DoLeft)
        entry->design.moveLeft(zoom::round_even(value(ALeft, g.x()) * z / c.h));
    if (DoTop)
        entry->design.moveTop(zoom::round_even(value(ATop, g.y()) * z / c.v));
    if (DoSize) {
        entry->design.setHeight(zoom::round_even(value(AHeight, g.height()) * z / c.v));
        entry->design.setWidth(zoom::round_even(value(AWidth, g.width()) * z / c.h));
    }
}

// A control that still stands on the form is recorded again by the next ResizeControls, now as
// added later. Passing null drops the entries of destroyed controls.
void FormZoom::BrisiKontrolo(QWidget* AControl) {
    controls_.erase(std::remove_if(controls_.begin(), controls_.end(),
                                   [AControl](const ControlEntry& e) { return e.control == AControl; }),
                    controls_.end());
}

// Derives the factor from the current top and height of c1 and the current top of c2. Names are
// compared without regard to case or outer spaces.
double FormZoom::stlaci_kontrole(const QString& c1, const QString& c2, const QString& sb, double korekcija) {
    const QString n1 = c1.trimmed().toUpper(), n2 = c2.trimmed().toUpper(), box = sb.trimmed().toUpper();
    // A control that is not found leaves its top at -1, which goes to compression_factor as it is.
    int t1 = -1, h1 = 0, t2 = -1;
    for (QWidget* c : form_->findChildren<QWidget*>()) {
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
    // Nothing is stored in this case, so earlier compressions stay in force.
    if (!f)
        return 1.0;
    if (!box.isEmpty()) {
        compressions_.push_back({box, *f});
    } else {
        compression_no_name_ = *f;
        compression_no_name_set_ = true;
    }
    // Before the form is shown the factor is just stored and takes effect with the next scaling.
    if (shown_)
        ResizeControls();
    return *f;
}

}  // namespace zeter
