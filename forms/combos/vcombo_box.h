#pragma once
// The drop-down lists over small integer codes ("0 - Izključeno", "1 - Vključeno").
// TVComboBox writes the picked item's number into the integer field ime_polje when the
// user picks an item or leaves the list; TVDBComboBox stores the item number plus an
// offset, or the number written at the start of each item. Both drop their list wide
// enough for the longest item.

#include "forms/combos/combo_items.h"
#include "forms/interfaces/data_aware_control.h"

#include <QComboBox>
#include <QVariant>

namespace zeter {

class TVComboBox : public QComboBox, public DataAwareControl {
    Q_OBJECT
    Q_PROPERTY(QString ime_polje READ ime_polje WRITE setIme_polje)
public:
    explicit TVComboBox(QWidget* parent = nullptr);

    const QString& ime_polje() const { return fime_polje; }
    void setIme_polje(const QString& name) { fime_polje = name; }
    db::Dataset* DataSource() const { return FDataSource; }
    void setDataSource(db::Dataset* dataset) { FDataSource = dataset; }
    // When set, the dataset written on exit instead of the data source's.
    db::Dataset* fdat = nullptr;

    bool has_data_source() const override { return FDataSource != nullptr; }
    db::Dataset* data_source_dataset() const override { return FDataSource; }

    // Shows the field: its integer value is the item number; no item without a field.
    void show_field();
    // Writes the item number (-1 for none) into ime_polje; false after "Missing
    // DataSource property!" when there is nowhere to write, or the dataset's error.
    bool write_field();

signals:
    void exited();  // OnExit

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void picked(int index);

    QString fime_polje;
    db::Dataset* FDataSource = nullptr;
};

class TVDBComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString DataField MEMBER DataField)
public:
    explicit TVDBComboBox(QWidget* parent = nullptr);

    QString DataField;
    ComboNumbering numbering;  // ShrStevilko, ShrStevMest, ItemIndexZamik, ShrStevNastaviDefault, ShrStevDefault

    // The stored value shown: selects the item it stands for (none when it matches none).
    void set_value(const QVariant& value);
    // The value the selected item stores; invalid with no item or no number.
    QVariant value() const;

signals:
    // The user picked an item that stands for another value than the shown one.
    void value_changed(const QVariant& value);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    QStringList items() const;
    QVariant shown_;
};

// Widens the drop-down list of the combo box for its longest item.
void widen_drop_down(QComboBox* combo);

}  // namespace zeter
