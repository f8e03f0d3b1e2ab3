#include "testsupport/window_check.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>

namespace zeter::test {

namespace {

bool is_control(QWidget* w) {
    return qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QGroupBox*>(w) ||
           qobject_cast<QPlainTextEdit*>(w);
}

// The controls a user sees: not Qt's own parts, not the insides of a combo or spin box.
QList<QWidget*> shown_controls(QWidget* window) {
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow() || w->window() != window ||
            w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (!is_control(w)) continue;
        // The parts of a combo, spin or edit box (an edit's own buttons) are the box's.
        bool part = false;
        for (QWidget* p = w->parentWidget(); p && p != window && !part; p = p->parentWidget())
            part = qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QLineEdit*>(p);
        if (part) continue;
        out << w;
    }
    return out;
}

QString describe(QWidget* w, QWidget* window, const QString& fault) {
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
    o.features = b->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
    const QFontMetrics fm = b->fontMetrics();
    QSize content(fm.horizontalAdvance(QString(b->text()).remove(u'&')), fm.height());
    if (!b->icon().isNull()) content.rwidth() += b->iconSize().width() + 4;
    return b->style()->sizeFromContents(QStyle::CT_PushButton, &o, content, b).width();
}

}  // namespace

QStringList controls_outside(QWidget* window) {
    QStringList out;
    const QRect frame = window->rect();
    for (QWidget* w : shown_controls(window)) {
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        QScrollArea* area = nullptr;
        for (QWidget* p = w->parentWidget(); p && p != window && !area; p = p->parentWidget())
            area = qobject_cast<QScrollArea*>(p);
        bool inside = frame.contains(r);
        if (area) {
            const QRect view(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
            const bool across = r.left() >= view.left() && r.right() <= view.right();
            const bool down = (r.top() >= view.top() && r.bottom() <= view.bottom()) ||
                              (area->verticalScrollBar() && area->verticalScrollBar()->isVisibleTo(window));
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
        const bool shrunk = least.isValid() && (w->width() < least.width() || w->height() < least.height());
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
    const QRect frame = window->frameGeometry();
    if (area.contains(frame)) return {};
    return {QStringLiteral("the window (%1,%2 %3x%4) reaches past the work area (%5,%6 %7x%8)")
                .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())};
}

QStringList window_faults(QWidget* window) {
    QStringList out = controls_outside(window) + controls_too_small(window);
    QWidget* focus = QApplication::focusWidget();
    if (window->isActiveWindow() && (!focus || focus->window() != window))
        out << QStringLiteral("the keyboard's focus is %1")
                   .arg(focus ? QStringLiteral("in the window \"%1\"").arg(focus->window()->windowTitle())
                              : QStringLiteral("nowhere"));
    return out;
}

}  // namespace zeter::test
