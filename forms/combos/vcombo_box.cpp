#include "forms/combos/vcombo_box.h"

#include "core/db/dataset.h"
#include "core/ui/messages.h"

#include <QAbstractItemView>
#include <QFocusEvent>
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

TVComboBox::TVComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);  // the user can only pick items
    connect(this, &QComboBox::activated, this, &TVComboBox::picked);
}

void TVComboBox::show_field() {
    if (!FDataSource || fime_polje.isEmpty() || FDataSource->field_index(fime_polje) < 0) {
        setCurrentIndex(-1);
        return;
    }
    const db::Field field = FDataSource->field(fime_polje);
    const qint64 value = field.as_integer();
    setCurrentIndex(field.is_null() || value < 0 || value >= count() ? -1 : static_cast<int>(value));
}

bool TVComboBox::write_field() {
    if (fime_polje.isEmpty())
        return true;
    db::Dataset* target = fdat ? fdat : FDataSource;
    if (!target) {
        show_error(QStringLiteral("Missing DataSource property!"));
        return false;
    }
    if (target->state() == db::EditState::Browse && !target->edit()) {
        show_error(target->last_error());
        return false;
    }
    if (!target->set_value(fime_polje, currentIndex())) {
        show_error(target->last_error());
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

// ---------------------------------------------------------------------------------

TVDBComboBox::TVDBComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    connect(this, &QComboBox::activated, this, [this](int index) {
        const std::optional<int> v = value_for_item_index(items(), numbering, index);
        if (!v || QVariant(*v) == shown_)
            return;
        shown_ = *v;
        emit value_changed(shown_);
    });
}

QStringList TVDBComboBox::items() const {
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

void TVDBComboBox::set_value(const QVariant& value) {
    shown_ = value;
    bool ok = false;
    const int n = value.toInt(&ok);
    setCurrentIndex(value.isNull() || !ok ? -1 : item_index_for_value(items(), numbering, n));
}

QVariant TVDBComboBox::value() const {
    const std::optional<int> v = value_for_item_index(items(), numbering, currentIndex());
    return v ? QVariant(*v) : QVariant();
}

void TVDBComboBox::focusInEvent(QFocusEvent* event) {
    widen_drop_down(this);
    QComboBox::focusInEvent(event);
}

}  // namespace zeter
