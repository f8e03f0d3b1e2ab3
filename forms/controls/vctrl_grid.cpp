/*
 * Draws and edits a table whose columns carry a type letter and a number of decimals. The delegate
 * asks the grid for them: painting derives alignment and yes/no pictures from the type, and
 * editing creates a TNumericInplaceEdit, fills it from the cell and writes back changed text.
 * Moving by keyboard sets a flag in the grid before the current cell changes, and the next editor
 * to be filled takes it as its caret rule.
 */
#include "forms/controls/vctrl_grid.h"

#include "forms/base/control_kind.h"
#include "forms/controls/numeric_inplace_edit.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <stdexcept>

namespace zeter {

namespace {

Qt::Alignment drawn_alignment(QChar type) {
    switch (type.unicode()) {
    case u'B': return Qt::AlignHCenter;
    case u' ':
    case u'C':
    case u'D': return Qt::AlignLeft;
    default: return Qt::AlignRight;  // A, I, R and any other letter (also a new grid's 0)
    }
}

class CtrlGridDelegate : public QStyledItemDelegate {
public:
    explicit CtrlGridDelegate(TVCtrlGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const int row = index.row();
        const int col = index.column();
        const bool fixed_row = row < grid_->FixedRows;
        const bool fixed_col = col < grid_->FixedCols;
        // Body cells go to the handler whenever one is set, fixed cells only when their drawing is
        // enabled; a corner cell needs both switches. Fixed cells left out get the button colour.
        if (grid_->OnGetCellParams && (!fixed_col || grid_->DrawFixedCols) && (!fixed_row || grid_->DrawFixedRows)) {
            // The handler starts from the cell's present colour and font, so what it leaves alone
            // is drawn unchanged.
            QColor background = opt.backgroundBrush.style() != Qt::NoBrush ? opt.backgroundBrush.color()
                                                                           : opt.palette.color(QPalette::Base);
            QFont font = opt.font;
            grid_->OnGetCellParams(col, row, font, background);
            opt.backgroundBrush = background;
            opt.font = font;
        } else if (fixed_row || fixed_col) {
            opt.backgroundBrush = opt.palette.color(QPalette::Button);
        }
        const QChar type = grid_->ColTypes(col);
        const Qt::Alignment h = (grid_->AlignFixedRow || !fixed_row) ? drawn_alignment(type) : Qt::AlignLeft;
        opt.displayAlignment = h | Qt::AlignVCenter;
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        if (grid_->ShowBoolImage && !fixed_row && type == QLatin1Char('B') && !grid_->BoolImageTrue.isNull()) {
            // The text is saved to choose the picture, then cleared so that the style does not
            // draw it. A text that is neither boolean value leaves the cell blank.
            const QString text = opt.text;
            opt.text.clear();
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
            const QPixmap* image = text == grid_->BoolCharTrue    ? &grid_->BoolImageTrue
                                   : text == grid_->BoolCharFalse ? &grid_->BoolImageFalse
                                                                  : nullptr;
            if (image && !image->isNull()) {
                // The picture is scaled into a 16 by 16 square around the middle: a centre at 50,
                // 20 puts its corner at 42, 12.
                const QRect r(opt.rect.center().x() - 8, opt.rect.center().y() - 8, 16, 16);
                painter->drawPixmap(r, *image);
            }
            return;
        }
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        return new TNumericInplaceEdit(grid_, parent);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* e = static_cast<TNumericInplaceEdit*>(editor);
        e->fill(grid_->ColTypes(index.column()), grid_->ColDecimalk(index.column()),
                index.data(Qt::EditRole).toString());
        // Taking the rule also clears it, so an editor opened later by mouse is not affected by an
        // old key press.
        e->set_caret_rule(grid_->take_pending_caret_rule());
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* e = static_cast<TNumericInplaceEdit*>(editor);
        // The editor shows a zero text for an empty number cell; this check keeps it from being
        // stored when nothing was typed.
        if (e->changed()) model->setData(index, e->text(), Qt::EditRole);
    }

    // A date that cannot be completed keeps the editor open and focused.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* e = qobject_cast<TNumericInplaceEdit*>(object);
        if (e && e->column_type() == QLatin1Char('D')) {
            bool leaving = false;
            if (event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                leaving = key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter;
            } else if (event->type() == QEvent::FocusOut) {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                // An opened menu or a switch to another window does not count as leaving the cell.
                leaving = reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
            }
            // This runs before the base filter, which would commit and close the editor. Returning
            // true stops the event, so the unreadable date stays selected for correction.
            if (leaving && !e->leave_check()) {
                e->setFocus(Qt::OtherFocusReason);
                e->selectAll();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TVCtrlGrid* grid_;
};

}  // namespace

TVCtrlGrid::TVCtrlGrid(QWidget* parent) : QTableWidget(parent) {
    types_.fill(QChar(0));
    decimals_.fill(0);
    setItemDelegate(new CtrlGridDelegate(this));
    // These triggers include a change of the current cell, so moving to a cell opens its editor
    // without another key.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    connect(this, &QTableWidget::currentCellChanged, this, &TVCtrlGrid::current_changed);
    // The base forms give it the typed grid's handler, not a database grid's.
    set_grid_kind(this, GridKind::Ctrl);
}

QChar TVCtrlGrid::ColTypes(int index) const {
    // A column without a stored type reads as blank and is drawn left, unlike the initial 0 of a
    // typed column, which is drawn right.
    if (index < 0 || index >= columnCount() || index >= kTypedColumns) return QLatin1Char(' ');
    return types_[static_cast<std::size_t>(index)];
}

void TVCtrlGrid::setColTypes(int index, QChar type) {
    // A missing column is an error, while an existing one beyond kTypedColumns is ignored, as the
    // array has no place for it.
    if (index < 0 || index >= columnCount()) throw std::out_of_range("Grid index out of range");
    if (index >= kTypedColumns) return;
    types_[static_cast<std::size_t>(index)] = type;
    viewport()->update();
}

int TVCtrlGrid::ColDecimalk(int index) const {
    if (index < 0 || index >= columnCount() || index >= kTypedColumns) return 0;
    return decimals_[static_cast<std::size_t>(index)];
}

void TVCtrlGrid::setColDecimalk(int index, int decimals) {
    if (index < 0 || index >= columnCount()) throw std::out_of_range("Grid index out of range");
    if (index >= kTypedColumns) return;
    // Kept in one byte, so the value must lie within 0 to 255; 256 would be stored as 0.
    decimals_[static_cast<std::size_t>(index)] = static_cast<unsigned char>(decimals);
}

int TVCtrlGrid::take_pending_caret_rule() {
    const bool moved = moved_by_key_;
    moved_by_key_ = false;
    return moved ? EditSelectType : 0;
}

void TVCtrlGrid::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Noted before the base class moves the current cell, because that move can open the next
        // editor, which takes the flag.
        note_keyboard_move();
        break;
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (event->modifiers() & Qt::ControlModifier) note_keyboard_move();
        break;
    default:
        break;
    }
    QTableWidget::keyPressEvent(event);
}

void TVCtrlGrid::current_changed(int row, int, int old_row, int) {
    // Moving within a row repaints nothing here. On a change of row both the old and the new one
    // are redrawn, so that drawing based on the current row follows it; a negative row means there
    // was no cell.
    if (row == old_row) return;
    for (int r : {old_row, row}) {
        if (r < 0) continue;
        viewport()->update(QRect(0, rowViewportPosition(r), viewport()->width(), rowHeight(r)));
    }
}

}  // namespace zeter
