#pragma once
// TVNumericEdit: the edit box for one number, date or time that is not bound to a
// dataset. The kind (NumericType) and the mask (NumericXMask) decide how it types
// (forms/typing) and shows its value; the As... properties set and read it.

#include "forms/typing/edit_text.h"
#include "forms/typing/numeric_typing.h"

#include <QDate>
#include <QLineEdit>
#include <QTime>
#include <QVariant>

namespace zeter {

enum class VNumericType { vntFloat, vntCurrency, vntInteger, vntDate, vntTime, vntInt64, vntNone };

class TVNumericEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(double MinValue READ MinValue WRITE setMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE setMaxValue)
    Q_PROPERTY(QString NumericXMask READ NumericXMask WRITE setNumericXMask)
    Q_PROPERTY(double AsFloat READ AsFloat WRITE setAsFloat STORED false)
    Q_PROPERTY(double AsCurrency READ AsCurrency WRITE setAsCurrency STORED false)
    Q_PROPERTY(int AsInteger READ AsInteger WRITE setAsInteger STORED false)
    Q_PROPERTY(qint64 AsInt64 READ AsInt64 WRITE setAsInt64 STORED false)
    Q_PROPERTY(QDate AsDate READ AsDate WRITE setAsDate STORED false)
    Q_PROPERTY(QTime AsTime READ AsTime WRITE setAsTime STORED false)
    Q_PROPERTY(QVariant NumericValue READ NumericValue WRITE setNumericValue STORED false)

public:
    explicit TVNumericEdit(QWidget* parent = nullptr);

    VNumericType NumericType() const { return type_; }
    void setNumericType(VNumericType type);
    const QString& NumericXMask() const { return mask_; }
    void setNumericXMask(const QString& mask);
    int Decimals() const { return decimals_; }
    double MinValue() const { return min_; }
    void setMinValue(double v) { min_ = v; }
    double MaxValue() const { return max_; }
    void setMaxValue(double v) { max_ = v; }
    bool AutoSelect() const { return auto_select_; }
    // True while the last leaving of the field refused its text (its box already said why).
    bool entry_refused() const { return refused_; }
    void setAutoSelect(bool on) { auto_select_ = on; }

    // Readers of the shown text; an unreadable text becomes the zero text and gives 0.
    double AsFloat();
    double AsCurrency();
    int AsInteger();
    qint64 AsInt64();
    // A null QDate / QTime is "no date" / "no time".
    QDate AsDate() const;
    QTime AsTime() const;
    void setAsFloat(double v);
    void setAsCurrency(double v);
    void setAsInteger(int v);
    void setAsInt64(qint64 v);
    void setAsDate(const QDate& d);
    void setAsTime(const QTime& t);

    QVariant NumericValue() const { return value_; }
    void setNumericValue(const QVariant& value);
    // The zero text for numbers, empty for dates, times and texts; the value stays.
    void Clear();

signals:
    void OnInvalidEntry();
    void OnEnter();
    void OnExit();
    void OnSystemDrop(const QString& file_name);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool is_number() const;
    NumberRules number_rules() const;
    void apply(const EditText& e);
    void key_press(QChar key);
    void date_key(QChar key);
    void time_key(QChar key);
    void set_time_value(const std::optional<QTime>& t);
    void paste_text();
    void cut_text();
    bool leave();
    std::optional<double> read_text() const;

    VNumericType type_ = VNumericType::vntFloat;
    QString mask_ = QStringLiteral("###0.00");
    int decimals_ = 2;
    double min_ = 0;
    double max_ = 0;
    bool auto_select_ = true;
    bool refused_ = false;
    QVariant value_;
};

}  // namespace zeter
