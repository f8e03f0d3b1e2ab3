/*
 * Keeps a set of exclusive radio buttons whose button-group ids equal their item positions, so the
 * checked id serves directly as the item index. Clicks are passed on through the group's signal,
 * while a resize leads to arrange, which lays the buttons out with the same caption and margin
 * allowances that needed_height adds up.
 */
#include "paramdialog/ekran/radio_group.h"

#include <QButtonGroup>
#include <QRadioButton>

#include <algorithm>

namespace zeter {

EkranRadioGroup::EkranRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), items_(items), columns_(std::max(1, columns)), group_(new QButtonGroup(this)) {
    for (int i = 0; i < items_.size(); ++i) {
        auto* button = new QRadioButton(items_[i], this);
        button->setObjectName(QStringLiteral("item_%1").arg(i));
        group_->addButton(button, i);
    }
    // idClicked answers clicks and not setChecked, so set_item_index changes the selection without
    // emitting clicked_item.
    connect(group_, &QButtonGroup::idClicked, this, &EkranRadioGroup::clicked_item);
}

int EkranRadioGroup::item_index() const { return group_->checkedId(); }

void EkranRadioGroup::set_item_index(int index) {
    if (items_.isEmpty()) return;
    if (index < 0) {
        // -1 chooses none: an exclusive group lets go of its checked button only this way.
        if (QAbstractButton* checked = group_->checkedButton()) {
            group_->setExclusive(false);
            checked->setChecked(false);
            group_->setExclusive(true);
        }
        return;
    }
    index = std::min(index, int(items_.size()) - 1);
    if (QAbstractButton* b = group_->button(index)) b->setChecked(true);
}

int EkranRadioGroup::needed_height() const {
    const int n = int(items_.size());
    const int rows = (n + columns_ - 1) / columns_;
    int row = 0;
    for (QAbstractButton* b : group_->buttons()) row = std::max(row, b->minimumSizeHint().height());
    return fontMetrics().height() + 2 + rows * row + 4;
}

void EkranRadioGroup::arrange() {
    const int n = int(items_.size());
    // Without items rows would be 0 and the row height below would divide by it.
    if (n == 0) return;
    const int rows = (n + columns_ - 1) / columns_;
    const int top = fontMetrics().height() + 2;
    const int row_height = std::max(1, (height() - top - 4) / rows);
    const int column_width = std::max(1, (width() - 16) / columns_);
    for (int i = 0; i < n; ++i) {
        QAbstractButton* b = group_->button(i);
        // Items run down a column before the next one starts: five items in two columns give three
        // rows, so 0 to 2 fill the first column and 3 and 4 the second.
        const int column = i / rows;
        const int row = i % rows;
        b->setGeometry(8 + column * column_width, top + row * row_height, column_width, row_height);
    }
}

void EkranRadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    arrange();
}

}  // namespace zeter
