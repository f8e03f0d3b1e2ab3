#pragma once
// TVDBCheckBox: the check box bound to one field of a dataset through a FieldLink. It is
// checked while the field holds ValueChecked (1 by default); clicking writes ValueChecked
// or ValueUnchecked (0 by default) into the field, entering edit mode first. Any other
// value, and NULL, show unchecked.

#include "forms/binding/field_link.h"
#include "forms/interfaces/data_aware_control.h"

#include <QCheckBox>
#include <QString>

namespace zeter {

class TVDBCheckBox : public QCheckBox, public DataAwareControl {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(QString ValueChecked READ ValueChecked WRITE setValueChecked)
    Q_PROPERTY(QString ValueUnchecked READ ValueUnchecked WRITE setValueUnchecked)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
public:
    explicit TVDBCheckBox(QWidget* parent = nullptr);
    TVDBCheckBox(const QString& caption, QWidget* parent = nullptr);
    ~TVDBCheckBox() override;

    db::Dataset* DataSource() const { return link_.dataset(); }
    void setDataSource(db::Dataset* dataset) { link_.set_dataset(dataset); }
    QString DataField() const { return link_.field_name(); }
    void setDataField(const QString& name) { link_.set_field_name(name); }
    const QString& ValueChecked() const { return checked_; }
    void setValueChecked(const QString& value);
    const QString& ValueUnchecked() const { return unchecked_; }
    void setValueUnchecked(const QString& value);
    bool ReadOnly() const { return link_.read_only(); }
    void setReadOnly(bool on) { link_.set_read_only(on); }
    db::Field Field() const { return link_.field(); }
    FieldLink& link() { return link_; }

    bool has_data_source() const override { return link_.dataset() != nullptr; }
    db::Dataset* data_source_dataset() const override { return link_.dataset(); }

    // Shows the bound field again.
    void show_field();
    // The field's value stands for checked.
    bool value_is_checked(const db::Field& field) const;

protected:
    void nextCheckState() override;

private:
    QVariant typed(const QString& value) const;

    QString checked_ = QStringLiteral("1");
    QString unchecked_ = QStringLiteral("0");
    FieldLink link_;
};

}  // namespace zeter
