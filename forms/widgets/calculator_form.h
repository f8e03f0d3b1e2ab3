#pragma once
// Tvf_kalkulator: the desk calculator a base form opens with Shift+F12, with its paper
// tape above the display; Tvf_koledar: the month calendar of Ctrl+F12. Both are owned
// by the form that opens them and shown without blocking it.

#include "forms/base/vf_prazna.h"
#include "forms/widgets/calculator_engine.h"
#include "forms/widgets/calculator_tape.h"

#include <QLineEdit>
#include <QWidget>

class QCalendarWidget;
class QFrame;
class QPlainTextEdit;

namespace zeter {

class TcxCalculator;

// The display: linked to a calculator, it sends every key to it and takes none itself.
class TcxCurrencyEditAccess : public QLineEdit {
    Q_OBJECT
public:
    explicit TcxCurrencyEditAccess(QWidget* parent = nullptr);
    TcxCalculator* CalcControl = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The keypad and the arithmetic; the tape hears of every button before it is carried
// out (OnButtonClick) and of every result (OnResult).
class TcxCalculator : public QWidget {
    Q_OBJECT
public:
    explicit TcxCalculator(QWidget* parent = nullptr);

    void link_edit(TcxCurrencyEditAccess* edit);
    // Presses a button as a click would.
    void press(CalcButton button);
    // A typed character or key ("0"-"9", ",", ".", "+", "-", "*", "/", "%", "=", Enter,
    // Backspace, Esc, Delete; Shift+Insert pastes, Ctrl+Insert copies). True when taken.
    bool key(QKeyEvent* event);

    const CalculatorEngine& engine() const { return engine_; }

signals:
    void button_clicked(CalcButton button, double display);  // OnButtonClick
    void result(double value);                                // OnResult

private:
    void show_value();

    CalculatorEngine engine_;
    TcxCurrencyEditAccess* FEdit = nullptr;
};

class Tvf_kalkulator : public Tvf_prazna {
    Q_OBJECT
public:
    explicit Tvf_kalkulator(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    TcxCurrencyEditAccess* cxCurrencyEdit1 = nullptr;
    TcxCalculator* Calculator1 = nullptr;
    const CalculatorTape& tape() const { return tape_; }

    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyLeft(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyRight(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyUpMove(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyDownMove(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyEnter(QObject*, quint16& key, Qt::KeyboardModifiers);

private:
    void Calculator1ButtonClick(CalcButton button, double display);
    void Calculator1Result(double value);
    void show_tape();

    CalculatorTape tape_;
};

class Tvf_koledar : public Tvf_prazna {
    Q_OBJECT
public:
    explicit Tvf_koledar(QWidget* parent = nullptr);
    QCalendarWidget* MonthCalendar1 = nullptr;

    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers);
};

// The hooks of the base forms: each opens its window owned by the form, not modal.
Tvf_kalkulator* show_calculator(QWidget* owner);
Tvf_koledar* show_calendar(QWidget* owner);

}  // namespace zeter
