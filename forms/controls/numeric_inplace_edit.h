#pragma once
// TNumericInplaceEdit: the in-place editor of TVCtrlGrid. The column's type letter
// decides its mask and keys: "I" and "R" type calculator-style, "D" dates with step keys
// and completion, "B" yes/no keys, the rest as typed.

#include "forms/typing/edit_text.h"
#include "forms/typing/numeric_typing.h"

#include <QDate>
#include <QLineEdit>
#include <QVariant>

namespace zeter {

class TVCtrlGrid;

class TNumericInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    TNumericInplaceEdit(TVCtrlGrid* grid, QWidget* parent);

    // Takes the column's type (and its mask) and the cell's text.
    void fill(QChar type, int decimals, const QString& text);
    QChar column_type() const { return type_; }
    const QString& mask() const { return mask_; }
    int Decimals() const { return decimals_; }

    double AsCurrency() const;
    double AsFloat() const { return AsCurrency(); }
    int AsInteger() const;
    // An unreadable text gives 1 January 1980.
    QDate AsDate() const;
    QVariant NumericValue() const { return value_; }
    void setNumericValue(const QVariant& value);

    // Where the caret goes when the editor takes the focus (EditSelectType).
    void set_caret_rule(int rule) { caret_rule_ = rule; }
    // The user changed the text since it was filled.
    bool changed() const { return text() != filled_text_; }

    // The leaving step: a date column's text is completed; false (the message shown)
    // when it is no date, the editor then keeps the focus.
    bool leave_check();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    NumberRules number_rules() const;
    void apply(const EditText& e);
    void yes_no_key(QChar c);
    void date_key(QChar c);

    TVCtrlGrid* grid_;
    QChar type_ = QChar(0);
    QString mask_ = QStringLiteral("###0.00");
    int decimals_ = 2;
    QVariant value_;
    QString filled_text_;
    int caret_rule_ = 0;
};

}  // namespace zeter
