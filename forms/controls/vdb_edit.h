#pragma once
// TVDBEdit: the edit box bound to one field of a dataset through a FieldLink. Integer,
// float and currency fields type calculator-style, dates with step keys, short forms
// (completed when the edit is left) and a pop-up calendar on F1, times as HH:MM. The
// field is written when the focus leaves (or the dataset posts).

#include "forms/binding/field_link.h"
#include "forms/typing/edit_text.h"
#include "forms/typing/numeric_typing.h"

#include <QLineEdit>
#include <QPointer>

class QCalendarWidget;

namespace zeter {

enum class TDateEditType { detDate, detTime, detDateTime };

class TVDBEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool NastaviPretekloLetoObPrehodu READ NastaviPretekloLetoObPrehodu WRITE setNastaviPretekloLetoObPrehodu)
    Q_PROPERTY(int NastaviPretekloLetoObPrehoduOdMeseca READ NastaviPretekloLetoObPrehoduOdMeseca WRITE
                   setNastaviPretekloLetoObPrehoduOdMeseca)
    Q_PROPERTY(bool KoledarNePrikazi READ KoledarNePrikazi WRITE setKoledarNePrikazi)
    Q_PROPERTY(QString FormatMask READ FormatMask WRITE setFormatMask)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)

public:
    // What the linked field is typed as.
    enum class Kind { None, Integer, Float, Currency, Date, Time, Text };

    explicit TVDBEdit(QWidget* parent = nullptr);
    ~TVDBEdit() override;

    void setDataSource(db::Dataset* dataset) { link_.set_dataset(dataset); }
    db::Dataset* DataSource() const { return link_.dataset(); }
    QString DataField() const { return link_.field_name(); }
    void setDataField(const QString& name) { link_.set_field_name(name); }
    db::Field Field() const { return link_.field(); }
    FieldLink& link() { return link_; }

    bool ReadOnly() const { return link_.read_only(); }
    void setReadOnly(bool on) { link_.set_read_only(on); }
    bool NastaviPretekloLetoObPrehodu() const { return previous_year_; }
    void setNastaviPretekloLetoObPrehodu(bool on) { previous_year_ = on; }
    int NastaviPretekloLetoObPrehoduOdMeseca() const { return from_month_; }
    void setNastaviPretekloLetoObPrehoduOdMeseca(int month) { from_month_ = month; }
    bool KoledarNePrikazi() const { return no_calendar_; }
    void setKoledarNePrikazi(bool on) { no_calendar_ = on; }
    const QString& FormatMask() const { return mask_; }
    void setFormatMask(const QString& mask);
    int Decimals() const { return decimals_; }
    TDateEditType DateEditType() const { return date_type_; }
    void setDateEditType(TDateEditType type);
    bool AutoSelect() const { return auto_select_; }
    void setAutoSelect(bool on) { auto_select_ = on; }

    Kind kind() const;
    // The pop-up calendar while it is open.
    QCalendarWidget* calendar() const;

signals:
    void OnExit();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void show_field();
    void editing_changed();
    NumberRules number_rules() const;
    void apply(const EditText& e);
    bool start_edit();
    bool valid_char(QChar c) const;
    // The edit's text as the field's value; an error text when it cannot be one.
    bool converted_value(QVariant& value, QString& error) const;
    bool write_field();
    bool leave();
    // True when the edit box is to type the key itself.
    bool key_press(QChar key);
    void date_key(QChar key);
    void time_key(QChar key);
    void write_or_report(const QVariant& value);
    void open_calendar();
    void close_calendar();

    FieldLink link_;
    bool focused_ = false;
    bool previous_year_ = true;
    int from_month_ = 12;
    bool no_calendar_ = false;
    bool auto_select_ = true;
    QString mask_ = QStringLiteral("#,###,###,##0.00");
    int decimals_ = 2;
    TDateEditType date_type_ = TDateEditType::detDate;
    QPointer<QWidget> calendar_;
};

}  // namespace zeter
