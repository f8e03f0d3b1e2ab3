/*
 * Keeps two kinds of drop-down list in step with an integer field. The link's data_changed signal
 * leads to show_field, which selects the item; the activated signal, sent by Qt for user picks
 * only, leads to picked, so showing a row does not count as a pick. TVComboBox writes the item
 * index at once and again when it loses the focus. TVDBComboBox converts through its numbering,
 * only marks the link modified on a pick, and writes when the link calls its writer.
 */
#include "forms/combos/vcombo_box.h"

#include "core/db/dataset.h"
#include "core/ui/messages.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QToolTip>

namespace zeter {

void widen_drop_down(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    const int width = dropped_list_width(items, combo->fontMetrics(), combo->font().pointSizeF(), combo->width());
    combo->view()->setMinimumWidth(width);  // 0: as wide as the control
}

// ---------------------------------------------------------------------------------

namespace {

// Keys that change the item of a closed list.
bool changes_item(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F4:
    case Qt::Key_Space: return true;
    // Typed characters count too, since a combo box jumps to the item starting with them. Tab and
    // Escape are not printable and pass, so the focus can still leave a read-only list.
    default: return !event->text().isEmpty() && event->text().at(0).isPrint();
    }
}

}  // namespace

TVComboBox::TVComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);  // the user can only pick items
    connect(this, &QComboBox::activated, this, &TVComboBox::picked);
    connect(&link_, &FieldLink::data_changed, this, &TVComboBox::show_field);
}

TVComboBox::~TVComboBox() = default;

void TVComboBox::show_field() {
    if (!link_.has_field()) {
        setCurrentIndex(-1);
        return;
    }
    const db::Field field = link_.field();
    const qint64 value = field.as_integer();
    // The range is tested on the 64-bit value, before the cast to int could cut a large one down
    // to a valid index.
    setCurrentIndex(field.is_null() || value < 0 || value >= count() ? -1 : static_cast<int>(value));
}

bool TVComboBox::write_field() {
    if (ime_polje().isEmpty())
        return true;
    // This flag belongs to the data source's link, yet it also stops the write into fdat.
    if (link_.read_only()) {
        show_field();
        return true;
    }
    FieldLink* target = &link_;
    // fdat is a public member that can change at any time, so its link is set up again before each
    // write. The list goes on showing the data source's field.
    if (fdat) {
        fdat_link_.set_dataset(fdat);
        fdat_link_.set_field_name(ime_polje());
        target = &fdat_link_;
    }
    if (!target->dataset()) {
        show_error(QStringLiteral("Missing DataSource property!"));
        return false;
    }
    if (!target->write_value(currentIndex())) {
        show_error(target->error());
        return false;
    }
    return true;
}

void TVComboBox::picked(int index) {
    setToolTip(itemText(index));
    QToolTip::showText(mapToGlobal(QPoint(0, height())), toolTip(), this);
    write_field();  // as on exit, but OnExit is not fired
}

void TVComboBox::focusInEvent(QFocusEvent* event) {
    // The width is worked out at each focus gain, as the items or the control's size may have
    // changed since the last one.
    widen_drop_down(this);
    QComboBox::focusInEvent(event);
}

void TVComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;  // its own list or another window: the control is not left
    write_field();
    emit exited();
}

void TVComboBox::keyPressEvent(QKeyEvent* event) {
    if (link_.read_only() && changes_item(event)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TVComboBox::wheelEvent(QWheelEvent* event) {
    if (link_.read_only()) {
        // Accepting the event keeps the wheel from scrolling a parent widget instead.
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

void TVComboBox::showPopup() {
    // Qt opens the list through this method on a mouse press too, so a read-only list needs no
    // mouse handler.
    if (!link_.read_only())
        QComboBox::showPopup();
}

// ---------------------------------------------------------------------------------

TVDBComboBox::TVDBComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    connect(this, &QComboBox::activated, this, &TVDBComboBox::picked);
    connect(&link_, &FieldLink::data_changed, this, &TVDBComboBox::show_field);
    // This is the one way write_field is reached: the class does not call it directly.
    link_.set_writer([this] { return write_field(); });
}

// The writer captures this, so it is taken off before the combo box is torn down.
TVDBComboBox::~TVDBComboBox() { link_.set_writer({}); }

QStringList TVDBComboBox::items() const {
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

void TVDBComboBox::show_field() {
    if (!link_.dataset())
        return;  // unbound: the caller shows values with set_value
    if (view()->isVisible())
        return;  // not while the list is dropped down
    set_value(link_.has_field() ? link_.field().value() : QVariant());
}

void TVDBComboBox::set_value(const QVariant& value) {
    // The value is kept even when no item matches it. If 7 falls back to a default item 0, shown_
    // stays 7, and picking that item still emits value_changed(0).
    shown_ = value;
    bool ok = false;
    const int n = value.toInt(&ok);
    setCurrentIndex(value.isNull() || !value.isValid() || !ok ? -1 : item_index_for_value(items(), numbering, n));
}

QVariant TVDBComboBox::value() const {
    const std::optional<int> v = value_for_item_index(items(), numbering, currentIndex());
    return v ? QVariant(*v) : QVariant();
}

void TVDBComboBox::picked(int index) {
    const std::optional<int> v = value_for_item_index(items(), numbering, index);
    if (link_.dataset()) {
        // Edit mode comes before the modified mark. When it is refused, the pick is undone by
        // showing the field again, and value_changed is not sent.
        if (!link_.edit()) {
            show_error(link_.error());
            show_field();
            return;
        }
        if (currentIndex() != index)
            setCurrentIndex(index);  // entering edit mode may have shown the row again
        link_.modified();
    }
    // Reached without a dataset as well, so an unbound list reports its picks through the signal
    // alone.
    if (!v || QVariant(*v) == shown_)
        return;
    shown_ = *v;
    emit value_changed(shown_);
}

bool TVDBComboBox::write_field() {
    const QVariant v = value();
    if (!v.isValid() || !link_.has_field())
        return true;  // no item, or an item without a number: nothing is written
    const db::Field f = link_.field();
    // An equal value is not written again. Null is tested first, as a null field read as a number
    // could pass for an item that stores 0.
    if (!f.is_null() && f.as_integer() == v.toInt())
        return true;
    if (link_.write_value(v))
        return true;
    show_error(link_.error());
    return false;
}

void TVDBComboBox::focusInEvent(QFocusEvent* event) {
    widen_drop_down(this);
    QComboBox::focusInEvent(event);
}

void TVDBComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    // Opening the list or switching windows must not trigger the update below, because the user is
    // still choosing.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (!link_.update_record())
        setFocus();  // the entry stays for correction
}

void TVDBComboBox::keyPressEvent(QKeyEvent* event) {
    // Escape is used up only while there is an entry to cancel. Otherwise it goes on to the base
    // class, so that a dialog can still close on it.
    if (event->key() == Qt::Key_Escape && link_.dataset() && link_.is_modified()) {
        link_.reset();
        event->accept();
        return;
    }
    if (link_.read_only() && changes_item(event)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TVDBComboBox::wheelEvent(QWheelEvent* event) {
    if (link_.read_only()) {
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

void TVDBComboBox::showPopup() {
    if (!link_.read_only())
        QComboBox::showPopup();
}

}  // namespace zeter
