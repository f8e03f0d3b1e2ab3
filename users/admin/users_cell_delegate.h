#pragma once
// The cell drawing of the user administration grids: group rows as the grid view itself
// draws them (the group text runs on across the row, so "Podjetje : 001 - name" is read
// whole), data rows in the window's own colours.

#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace zeter {

class UsersCellDelegate : public QStyledItemDelegate {
public:
    // Takes over from the grid's current delegate, which keeps drawing the group rows.
    explicit UsersCellDelegate(QAbstractItemView* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const final;

protected:
    virtual void paint_cell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const = 0;

private:
    QPointer<QAbstractItemDelegate> grid_delegate_;
};

}  // namespace zeter
