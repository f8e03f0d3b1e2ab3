/*
 * Sends group rows to the delegate the grid had when this one was constructed, so construct it
 * before installing it, and data rows to the subclass's paint_cell; if the earlier delegate is
 * gone, Qt's standard drawing steps in.
 */
#include "users/admin/users_cell_delegate.h"

#include "users/admin/command_panel.h"

#include <QAbstractItemView>

namespace zeter {

UsersCellDelegate::UsersCellDelegate(QAbstractItemView* grid)
    : QStyledItemDelegate(grid), grid_delegate_(grid->itemDelegate()) {}

void UsersCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!is_group_row(index)) {
        paint_cell(painter, option, index);
        return;
    }
    if (grid_delegate_ && grid_delegate_ != this)
        grid_delegate_->paint(painter, option, index);
    else
        QStyledItemDelegate::paint(painter, option, index);
}

}  // namespace zeter
