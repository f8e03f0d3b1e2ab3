/*
 * Draws the cells from their edit value as trimmed text or a bare date, and asks the hint_
 * callback for the tool tip of a row.
 */
#include "scanning/viewer/fixed_column_delegate.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QHelpEvent>
#include <QToolTip>

namespace zeter::scanning {

// Types are checked before toString() so that a date and time loses its time part: 5 March 2024
// 14:30 gives "05.03.2024".
QString FixedColumnDelegate::fixed_text(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
    if (value.typeId() == QMetaType::QDate) return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return value.toString().trimmed();
}

void FixedColumnDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The base call fills the text from the display role, so it must run first or it would
    // overwrite this one.
    option->text = fixed_text(index.data(Qt::EditRole));
}

bool FixedColumnDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && hint_) {
        const QString text = hint_(index.row());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), text, view);
        // True ends the event here, also for an empty hint, so the base class shows no tip of its
        // own.
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace zeter::scanning
