#pragma once
// The drop-down lists over small integer codes ("0 - Izključeno", "1 - Vključeno").
// TVComboBox writes the picked item's number into the integer field ime_polje when the
// user picks an item or leaves the list; TVDBComboBox stores the item number plus an
// offset, or the number written at the start of each item. Both follow their field
// through a FieldLink and drop their list wide enough for the longest item.

#include "forms/binding/field_link.h"
#include "forms/combos/combo_items.h"
#include "forms/interfaces/data_aware_control.h"

#include <QComboBox>
#include <QVariant>

namespace zeter {

class TVComboBox : public QComboBox, public DataAwareControl {
    Q_OBJECT
    Q_PROPERTY(QString ime_polje READ ime_polje WRITE setIme_polje)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
public:
    explicit TVComboBox(QWidget* parent = nullptr);
    ~TVComboBox() override;

    const QString& ime_polje() const { return link_.field_name(); }
    void setIme_polje(const QString& name) { link_.set_field_name(name); }
    db::Dataset* DataSource() const { return link_.dataset(); }
    void setDataSource(db::Dataset* dataset) { link_.set_dataset(dataset); }
    // When set, the dataset written on exit instead of the data source's.
    db::Dataset* fdat = nullptr;
    bool ReadOnly() const { return link_.read_only(); }
    void setReadOnly(bool on) { link_.set_read_only(on); }
    FieldLink& link() { return link_; }

    bool has_data_source() const override { return link_.dataset() != nullptr; }
    db::Dataset* data_source_dataset() const override { return link_.dataset(); }

    // Shows the field: its integer value is the item number; no item without a field.
    void show_field();
    // Writes the item number (-1 for none) into ime_polje; false after "Missing
    // DataSource property!" when there is nowhere to write, or the dataset's error. A
    // read-only list writes nothing and shows the field again.
    bool write_field();

signals:
    void exited();  // OnExit

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showPopup() override;

private:
    void picked(int index);

    FieldLink link_;
    FieldLink fdat_link_;  // ime_polje of fdat
};

class TVDBComboBox : public QComboBox, public DataAwareControl {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
public:
    explicit TVDBComboBox(QWidget* parent = nullptr);
    ~TVDBComboBox() override;

    db::Dataset* DataSource() const { return link_.dataset(); }
    void setDataSource(db::Dataset* dataset) { link_.set_dataset(dataset); }
    QString DataField() const { return link_.field_name(); }
    void setDataField(const QString& name) { link_.set_field_name(name); }
    bool ReadOnly() const { return link_.read_only(); }
    void setReadOnly(bool on) { link_.set_read_only(on); }
    db::Field Field() const { return link_.field(); }
    FieldLink& link() { return link_; }

    bool has_data_source() const override { return link_.dataset() != nullptr; }
    db::Dataset* data_source_dataset() const override { return link_.dataset(); }

    ComboNumbering numbering;  // ShrStevilko, ShrStevMest, ItemIndexZamik, ShrStevNastaviDefault, ShrStevDefault

    // Shows the bound field again (after the items or the numbering changed).
    void show_field();
    // The stored value shown: selects the item it stands for (none when it matches none).
    void set_value(const QVariant& value);
    // The value the selected item stores; invalid with no item or no number.
    QVariant value() const;

signals:
    // The user picked an item that stands for another value than the shown one.
    void value_changed(const QVariant& value);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showPopup() override;

private:
    QStringList items() const;
    void picked(int index);
    // Writes the selected item's value into the field (nothing without an item).
    bool write_field();

    QVariant shown_;
    FieldLink link_;
};

// Widens the drop-down list of the combo box for its longest item.
void widen_drop_down(QComboBox* combo);

}  // namespace zeter
