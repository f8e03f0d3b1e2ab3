#pragma once
// A radio group of the parameter dialog: a captioned box of radio buttons in columns
// with one item index, as the dialog's radio rows and output choices bind it.

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

namespace zeter {

class EkranRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    EkranRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);

    const QStringList& items() const { return items_; }
    int columns() const { return columns_; }
    // -1 when no item is selected.
    int item_index() const;
    // -1 (any negative index) chooses none; an index past the items the last one.
    void set_item_index(int index);
    // Places the buttons for the group's current size.
    void arrange();
    // The height that gives every row its button's height at the group's font.
    int needed_height() const;

signals:
    void clicked_item(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList items_;
    int columns_;
    QButtonGroup* group_;
};

}  // namespace zeter
