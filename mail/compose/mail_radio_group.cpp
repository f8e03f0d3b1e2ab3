#include "mail/compose/mail_radio_group.h"

#include <QAbstractButton>

#include <algorithm>

namespace zeter {

QSize MailRadioGroup::minimumSizeHint() const {
    // The room arrange() needs: the title line, then the rows of the widest and highest button.
    const QList<QAbstractButton*> buttons = findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    int width = 0, height = 0;
    for (const QAbstractButton* b : buttons) {
        const QSize s = b->sizeHint();
        width = std::max(width, s.width());
        height = std::max(height, s.height());
    }
    const int n = int(buttons.size());
    const int rows = n == 0 ? 0 : (n + columns() - 1) / columns();
    const int top = fontMetrics().height() + 2;
    const QSize own = QGroupBox::minimumSizeHint();
    return {std::max(own.width(), 16 + columns() * width), std::max(own.height(), top + rows * height + 4)};
}

QSize MailRadioGroup::sizeHint() const { return minimumSizeHint(); }

}  // namespace zeter
