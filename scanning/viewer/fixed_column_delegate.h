#pragma once
// The fixed column of the document grid: DATUM_URA as the date alone, every text trimmed,
// and the hint naming the document and its file.

#include <QStyledItemDelegate>

#include <functional>

namespace zeter::scanning {

class FixedColumnDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // hint: the cell hint of a row, empty for none.
    FixedColumnDelegate(std::function<QString(int row)> hint, QObject* parent)
        : QStyledItemDelegate(parent), hint_(std::move(hint)) {}

    static QString fixed_text(const QVariant& value);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    std::function<QString(int)> hint_;
};

}  // namespace zeter::scanning
