/*
 * Reads the geometry, texts and fonts of a window's widgets and returns a line of text per fault,
 * so an empty list means that none was found. The checks of controls take their widgets from
 * shown_controls and word their faults through describe; header sections and item views are
 * searched for separately, because is_control does not accept them. The checks change nothing in
 * the window and keep no state, so they can run in any order and again after a change. Sizes are
 * taken as they stand, so the window has to be laid out first.
 */
#include "testsupport/window_check.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QRadioButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTextDocument>
#include <QTextEdit>

namespace zeter::test {

namespace {

// A widget of a class not listed here is passed over by the checks built on shown_controls, so a
// new kind of control has to be added here to be measured.
bool is_control(QWidget* w) {
    return qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QGroupBox*>(w) ||
           qobject_cast<QPlainTextEdit*>(w);
}

// The controls a user sees: not Qt's own parts, not the insides of a combo or spin box.
QList<QWidget*> shown_controls(QWidget* window) {
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Visibility is asked relative to the window, so a control on a hidden page is left out
        // even if it was not hidden itself. A child dialog and its contents belong to another
        // window and are left out too.
        if (!w->isVisibleTo(window) || w->isWindow() || w->window() != window ||
            w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (!is_control(w)) continue;
        // The parts of a combo, spin or edit box (an edit's own buttons) are the box's.
        bool part = false;
        // Looks at the ancestors below the window: the line edit inside an editable combo box has
        // the combo box as a parent and is dropped, while the combo box itself stays.
        for (QWidget* p = w->parentWidget(); p && p != window && !part; p = p->parentWidget())
            part = qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QLineEdit*>(p);
        if (part) continue;
        out << w;
    }
    return out;
}

QString describe(QWidget* w, QWidget* window, const QString& fault) {
    // The place is in the window's coordinates, not the parent's, so controls in nested containers
    // can be compared with one another. A finished line reads like: QPushButton "Close" (10,40
    // 80x20) below its minimum 80x24.
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) name += " \"" + b->text() + "\"";
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) name += " \"" + l->text().left(40) + "\"";
    return QStringLiteral("%1 (%2,%3 %4x%5) %6").arg(name).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(fault);
}

// The width the button's caption needs: its text (and icon) at the button's font, with
// the style's margins.
int caption_width(QPushButton* b) {
    QStyleOptionButton o;
    o.initFrom(b);
    o.text = b->text();
    o.icon = b->icon();
    o.iconSize = b->iconSize();
    // A style may reserve extra room for the frame of a default button, so the flag has to match
    // the button for the width to be right.
    o.features = b->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
    const QFontMetrics fm = b->fontMetrics();
    QSize content(fm.horizontalAdvance(QString(b->text()).remove(u'&')), fm.height());
    // The 4 pixels are the gap between icon and text: a caption of 50 with an icon of 16 gives a
    // content 70 wide, to which the style adds its margins.
    if (!b->icon().isNull()) content.rwidth() += b->iconSize().width() + 4;
    return b->style()->sizeFromContents(QStyle::CT_PushButton, &o, content, b).width();
}

// A label's text as it shows: rich text as its plain words, a buddy's mnemonic without '&'.
QString shown_text(QLabel* l) {
    QString text = l->text();
    if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument d;
        d.setHtml(text);
        text = d.toPlainText();
    }
    // A doubled "&&" is parked as \x01 while single marks are removed, then comes back as one '&':
    // "Save && &close" becomes "Save & close". Without a buddy QLabel draws '&' as it is, so the
    // text is left alone.
    if (l->buddy()) text.replace(QLatin1String("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    return text;
}

// The fault of a label whose text needs more than the room it draws it in (its contents
// rectangle less its margin and indent), or an empty string.
QString label_cut(QLabel* l) {
    // A label that shows a picture or only blanks has no text to cut.
    if (!l->pixmap().isNull() || l->text().trimmed().isEmpty()) return {};
    const QString text = shown_text(l);
    const QFontMetrics fm = l->fontMetrics();
    const int m = l->margin();
    QRect room = l->contentsRect().adjusted(m, m, -m, -m);
    int indent = l->indent();
    // A negative indent leaves the choice to QLabel, which takes half the width of an 'x' when the
    // label has a frame. Without a frame it stays negative and the next line takes nothing off.
    if (indent < 0 && l->frameWidth() > 0) indent = fm.horizontalAdvance(u'x') / 2;
    if (indent > 0 && (l->alignment() & (Qt::AlignLeft | Qt::AlignRight))) room.setWidth(room.width() - indent);
    const int flags = int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0);
    // The bounds of 1 << 20 are far larger than a label, so the text's own size comes back. With
    // word wrap the width is the label's room instead, and a text that is too long shows as too
    // much height: room for two lines of 16 is exceeded by a third, 48 against 32.
    const QRect need = fm.boundingRect(QRect(0, 0, l->wordWrap() ? room.width() : 1 << 20, 1 << 20), flags, text);
    if (need.width() <= room.width() && need.height() <= room.height()) return {};
    return QStringLiteral("cuts its text (needs %1x%2, has %3x%4)")
        .arg(need.width()).arg(need.height()).arg(room.width()).arg(room.height());
}

// The width a header section needs for its caption, as the header measures it itself.
int section_need(QHeaderView* h, int logical) {
    QStyleOptionHeader o;
    o.initFrom(h);
    o.section = logical;
    o.orientation = h->orientation();
    o.text = h->model()->headerData(logical, h->orientation(), Qt::DisplayRole).toString();
    QFont font = h->font();
    // A font the model gives for this section replaces the header's own, so the caption is
    // measured as it is drawn.
    const QVariant own = h->model()->headerData(logical, h->orientation(), Qt::FontRole);
    if (own.canConvert<QFont>()) font = own.value<QFont>();
    // Highlighted sections turn bold when their cells are selected, so the wider bold text is
    // measured even while nothing is selected.
    if (h->highlightSections()) font.setBold(true);
    o.fontMetrics = QFontMetrics(font);
    o.icon = h->model()->headerData(logical, h->orientation(), Qt::DecorationRole).value<QIcon>();
    // The arrow's direction does not matter here; setting one makes the style add room for it,
    // whichever section is sorted at the moment.
    if (h->isSortIndicatorShown()) o.sortIndicator = QStyleOptionHeader::SortDown;
    return h->style()->sizeFromContents(QStyle::CT_HeaderSection, &o, QSize(), h).width();
}

QStringList headers_cut(QWidget* window) {
    QStringList out;
    for (QHeaderView* h : window->findChildren<QHeaderView*>()) {
        if (!h->isVisibleTo(window) || h->window() != window || h->orientation() != Qt::Horizontal || !h->model())
            continue;
        // c is a logical index, as headerData, isSectionHidden and sectionSize expect, so columns
        // the user has moved are still matched with their own captions.
        for (int c = 0; c < h->count(); ++c) {
            if (h->isSectionHidden(c)) continue;
            const QString caption = h->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            const int need = section_need(h, c);
            if (!caption.trimmed().isEmpty() && need > h->sectionSize(c))
                out << describe(h, window, QStringLiteral("cuts the caption \"%1\" (needs %2, has %3)")
                                               .arg(caption).arg(need).arg(h->sectionSize(c)));
        }
    }
    return out;
}

// The text a control shows, for the elide check.
QString control_text(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return shown_text(l);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
}

// The fault of a text shortened with "…": without the whole text in the tooltip, or
// though the control at the whole text's width would take at most half the screen.
QString shortened(QWidget* w) {
    const QString text = control_text(w);
    if (!text.contains(QChar(0x2026))) return {};
    const QString whole = w->toolTip();
    // The tooltip has to be longer than what is left of the text without the mark: "/tmp…emo/"
    // leaves 8 characters, so an empty tooltip is a fault and "/tmp/zeter/demo/" with 16 passes.
    if (whole.size() <= QString(text).remove(QChar(0x2026)).size())
        return QStringLiteral("is shortened without the whole text in its tooltip");
    const QFontMetrics fm = w->fontMetrics();
    // What the control adds around its text is kept: a control 100 wide with a text of 60 and a
    // whole text of 200 needs 240. On a work area 1920 wide that is below 960, so shortening it is
    // a fault.
    const int need = w->width() - fm.horizontalAdvance(text) + fm.horizontalAdvance(whole);
    const QScreen* screen = w->screen();
    if (screen && need <= screen->availableGeometry().width() / 2)
        return QStringLiteral("is shortened though %1 px show its whole text").arg(need);
    return {};
}

}  // namespace

QStringList texts_cut(QWidget* window) {
    QStringList out;
    for (QWidget* w : shown_controls(window)) {
        if (auto* l = qobject_cast<QLabel*>(w))
            if (const QString fault = label_cut(l); !fault.isEmpty()) out << describe(w, window, fault);
        // Check and radio buttons and group boxes: their caption is in their minimum size.
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QGroupBox*>(w)) {
            const QSize least = w->minimumSizeHint();
            // Just the width is compared here; too little height is reported by
            // controls_too_small.
            if (least.isValid() && w->width() < least.width())
                out << describe(w, window, QStringLiteral("cuts its caption (needs %1)").arg(least.width()));
        }
        if (const QString fault = shortened(w); !fault.isEmpty()) out << describe(w, window, fault);
    }
    return out + headers_cut(window);
}

namespace {

// A view of a listing in characters' columns keeps the fixed font its columns need. Told
// by the font the view asks for, never by the one the machine's fonts give for it (a
// monospace font without fontconfig's spacing mark reads as proportional).
bool listing_view(QWidget* w) {
    if (!qobject_cast<QPlainTextEdit*>(w) && !qobject_cast<QTextEdit*>(w)) return false;
    const QFont f = w->font();
    return f.fixedPitch() || f.styleHint() == QFont::TypeWriter || f.styleHint() == QFont::Monospace ||
           f.family() == QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

}  // namespace

QStringList fonts_not_the_programs(QWidget* window) {
    QStringList out;
    const QFont program = QApplication::font();
    for (QWidget* w : shown_controls(window)) {
        if (listing_view(w)) continue;
        const QFont f = w->font();
        // A font set in pixels has a pointSizeF() of -1, so it differs from a program font given
        // in points even if both look alike.
        if (f.family() != program.family() || f.pointSizeF() != program.pointSizeF())
            out << describe(w, window, QStringLiteral("in %1 %2 pt, not the program's %3 %4 pt")
                                           .arg(f.family()).arg(f.pointSizeF()).arg(program.family())
                                           .arg(program.pointSizeF()));
    }
    // Tables, lists and trees are not among the shown controls. Header views derive from
    // QAbstractItemView and are checked here too, while a combo box's open list is a window of its
    // own and is skipped.
    for (QAbstractItemView* v : window->findChildren<QAbstractItemView*>()) {
        if (!v->isVisibleTo(window) || v->window() != window) continue;
        const QFont f = v->font();
        if (f.family() != program.family() || f.pointSizeF() != program.pointSizeF())
            out << describe(v, window, QStringLiteral("in %1 %2 pt, not the program's %3 %4 pt")
                                           .arg(f.family()).arg(f.pointSizeF()).arg(program.family())
                                           .arg(program.pointSizeF()));
    }
    return out;
}

QStringList controls_outside(QWidget* window) {
    QStringList out;
    const QRect frame = window->rect();
    for (QWidget* w : shown_controls(window)) {
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        QScrollArea* area = nullptr;
        // The search stops at the nearest scroll area, so with nested areas the inner one's view
        // decides.
        for (QWidget* p = w->parentWidget(); p && p != window && !area; p = p->parentWidget())
            area = qobject_cast<QScrollArea*>(p);
        bool inside = frame.contains(r);
        if (area) {
            const QRect view(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
            // right() is left + width - 1 on both sides: in a view 100 wide from 0, a control at
            // 60 that is 40 wide ends at 99 and still fits.
            const bool across = r.left() >= view.left() && r.right() <= view.right();
            const bool down = (r.top() >= view.top() && r.bottom() <= view.bottom()) ||
                              (area->verticalScrollBar() && area->verticalScrollBar()->isVisibleTo(window));
            // The window's top and bottom are left out, because a row waiting below the view may
            // lie past them as well. Sideways the control must fit both the view and the window.
            inside = across && down && r.left() >= frame.left() && r.right() <= frame.right();
        }
        if (!inside) out << describe(w, window, QStringLiteral("outside %1x%2").arg(frame.width()).arg(frame.height()));
    }
    return out;
}

QStringList controls_too_small(QWidget* window) {
    QStringList out;
    for (QWidget* w : shown_controls(window)) {
        // A control of a scroll area is as large as the area's content wants.
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        // The larger of hint and set minimum counts for width and height separately: a hint of
        // 80x24 with a minimum of 0x30 asks for 80x30. A widget without a hint reports -1x-1,
        // which a minimum of 0x0 raises to 0x0, so it cannot be too small.
        const bool shrunk = least.isValid() && (w->width() < least.width() || w->height() < least.height());
        // Labels are left to label_cut, which measures the text itself. The continue below keeps a
        // button to one fault, its size before its caption.
        if (shrunk && !qobject_cast<QLabel*>(w)) {
            out << describe(w, window, QStringLiteral("below its minimum %1x%2").arg(least.width()).arg(least.height()));
            continue;
        }
        if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty() && caption_width(b) > b->width())
            out << describe(w, window, QStringLiteral("cuts its caption (needs %1)").arg(caption_width(b)));
    }
    return out;
}

QStringList window_off_screen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return {};
    const QRect area = screen->availableGeometry();
    // The frame includes the title bar and borders the window system adds. With no borders and a
    // work area 1920 wide from 0, a window at 10 that is 1920 wide ends at 1929, past 1919, and is
    // reported.
    const QRect frame = window->frameGeometry();
    if (area.contains(frame)) return {};
    return {QStringLiteral("the window (%1,%2 %3x%4) reaches past the work area (%5,%6 %7x%8)")
                .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())};
}

QStringList window_faults(QWidget* window) {
    QStringList out = controls_outside(window) + controls_too_small(window);
    QWidget* focus = QApplication::focusWidget();
    // An inactive window may rightly be without the focus, so the focus is judged only while the
    // window is active.
    if (window->isActiveWindow() && (!focus || focus->window() != window))
        out << QStringLiteral("the keyboard's focus is %1")
                   .arg(focus ? QStringLiteral("in the window \"%1\"").arg(focus->window()->windowTitle())
                              : QStringLiteral("nowhere"));
    return out;
}

}  // namespace zeter::test
