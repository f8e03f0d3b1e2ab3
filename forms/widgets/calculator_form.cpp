/*
 * Builds the calculator window and the calendar window. A click on the keypad and a key typed in
 * the display both end in TcxCalculator::press(), which announces the button, lets the engine
 * carry it out, refreshes the display and then announces a result if there is one. Tvf_kalkulator
 * listens to both signals, passes them to its tape and redraws it. The display has to be linked
 * with link_edit() before it forwards keys or shows values. Escape closes either window, and in
 * the calculator the arrow keys move the window.
 */
#include "forms/widgets/calculator_form.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextOption>
#include <QVBoxLayout>

namespace zeter {

namespace {

// One key of the keypad: its caption in UTF-8, the button it presses and its cell in the grid.
struct KeypadButton {
    const char* text;
    CalcButton button;
    int row, column;
};

// The keypad as the desk calculator lays it out.
constexpr KeypadButton kKeypad[] = {
    {"←", CalcButton::Back, 0, 1},      {"CE", CalcButton::Cancel, 0, 2},   {"C", CalcButton::Clear, 0, 3},
    {"MC", CalcButton::MemClear, 1, 0}, {"7", CalcButton::Digit7, 1, 1},    {"8", CalcButton::Digit8, 1, 2},
    {"9", CalcButton::Digit9, 1, 3},    {"/", CalcButton::Divide, 1, 4},    {"√", CalcButton::Sqrt, 1, 5},
    {"MR", CalcButton::MemRecall, 2, 0}, {"4", CalcButton::Digit4, 2, 1},   {"5", CalcButton::Digit5, 2, 2},
    {"6", CalcButton::Digit6, 2, 3},    {"*", CalcButton::Multiply, 2, 4},  {"%", CalcButton::Percent, 2, 5},
    {"MS", CalcButton::MemStore, 3, 0}, {"1", CalcButton::Digit1, 3, 1},    {"2", CalcButton::Digit2, 3, 2},
    {"3", CalcButton::Digit3, 3, 3},    {"-", CalcButton::Subtract, 3, 4},  {"1/x", CalcButton::Reciprocal, 3, 5},
    {"M+", CalcButton::MemPlus, 4, 0},  {"0", CalcButton::Digit0, 4, 1},    {"+/-", CalcButton::Sign, 4, 2},
    {",", CalcButton::Comma, 4, 3},     {"+", CalcButton::Add, 4, 4},       {"=", CalcButton::Equals, 4, 5},
};

std::optional<CalcButton> button_of_char(QChar c) {
    // Relies on Digit0 to Digit9 standing next to each other in CalcButton: "7" is Digit0 plus 7.
    if (c >= u'0' && c <= u'9')
        return static_cast<CalcButton>(static_cast<int>(CalcButton::Digit0) + (c.unicode() - u'0'));
    switch (c.unicode()) {
    case u',': case u'.': return CalcButton::Comma;
    case u'+': return CalcButton::Add;
    case u'-': return CalcButton::Subtract;
    case u'*': return CalcButton::Multiply;
    case u'/': return CalcButton::Divide;
    case u'%': return CalcButton::Percent;
    case u'=': return CalcButton::Equals;
    // The square root has no character of its own on a keyboard, so "@" stands in for it.
    case u'@': return CalcButton::Sqrt;
    default: return std::nullopt;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------

TcxCurrencyEditAccess::TcxCurrencyEditAccess(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFocusPolicy(Qt::ClickFocus);  // no tab stop
    setText(QStringLiteral("0"));
}

void TcxCurrencyEditAccess::keyPressEvent(QKeyEvent* event) {
    // Without a calculator this is an ordinary line edit.
    if (!CalcControl) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    CalcControl->key(event);
    // Accepted even when key() returns false; an ignored key event would be passed on by Qt to the
    // parent widget.
    event->accept();  // the edit handles none of the keys itself
}

// ---------------------------------------------------------------------------------

TcxCalculator::TcxCalculator(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setSpacing(3);
    grid->setContentsMargins(0, 4, 0, 4);
    for (const KeypadButton& k : kKeypad) {
        auto* b = new QPushButton(QString::fromUtf8(k.text), this);
        // A click must not take the focus from the display, or the keys typed after it would no
        // longer reach the calculator.
        b->setFocusPolicy(Qt::NoFocus);
        // The name carries the number of the enumerator, e.g. calc_0 for Back, so reordering
        // CalcButton renames the buttons.
        b->setObjectName(QStringLiteral("calc_") + QString::number(static_cast<int>(k.button)));
        const CalcButton button = k.button;
        connect(b, &QPushButton::clicked, this, [this, button] { press(button); });
        grid->addWidget(b, k.row, k.column);
    }
}

// Ties both directions: the edit gets the calculator for its keys, the calculator the edit for its
// text, which is overwritten at once with the current value. With null the calculator goes on
// working without a display.
void TcxCalculator::link_edit(TcxCurrencyEditAccess* edit) {
    FEdit = edit;
    if (edit)
        edit->CalcControl = this;
    show_value();
}

void TcxCalculator::show_value() {
    // A read-only edit keeps its text, although the engine's value moves on.
    if (FEdit && !FEdit->isReadOnly())
        FEdit->setText(engine_.display_text());
}

void TcxCalculator::press(CalcButton button) {
    // Has to come before engine_.press(), because the tape needs the operand that the button is
    // about to replace. With 5 + 3 = the "=" is announced with 3 on display, and result() follows
    // with 8.
    emit button_clicked(button, engine_.value());
    const std::optional<double> r = engine_.press(button);
    show_value();
    if (r)
        emit result(*r);
}

bool TcxCalculator::key(QKeyEvent* event) {
    // Leaves out the keypad modifier, so Insert on the numeric keypad matches as well.
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_Insert && mods == Qt::ShiftModifier) {
        bool ok = false;
        // Reads the number as it is written with a decimal comma: "1.234,50" loses its point, the
        // comma becomes a point, and 1234.5 is set. Text that is no number leaves the display
        // alone, but the key still counts as taken.
        const double x = QApplication::clipboard()->text().trimmed().remove(u'.').replace(u',', u'.').toDouble(&ok);
        if (ok) {
            engine_.set_display(x);
            show_value();
        }
        return true;
    }
    if (event->key() == Qt::Key_Insert && mods == Qt::ControlModifier) {
        QApplication::clipboard()->setText(engine_.display_text());
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: press(CalcButton::Equals); return true;
    case Qt::Key_Backspace: press(CalcButton::Back); return true;
    case Qt::Key_Delete: press(CalcButton::Cancel); return true;
    case Qt::Key_Escape: return false;  // the form closes
    default: break;
    }
    // Going by the character instead of the key code makes "+" or "%" work wherever the keyboard
    // layout puts them.
    const QString text = event->text();
    if (text.size() == 1) {
        if (const auto b = button_of_char(text.at(0))) {
            press(*b);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------

Tvf_kalkulator::Tvf_kalkulator(QWidget* parent) : Tvf_prazna(parent) {
    setObjectName(QStringLiteral("vf_kalkulator"));
    setWindowTitle(QStringLiteral("Kalkulator"));
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);

    auto* panel1 = new QWidget(this);
    auto* p1 = new QVBoxLayout(panel1);
    p1->setContentsMargins(10, 0, 10, 0);
    Memo1 = new QPlainTextEdit(panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // Together with the buttons' NoFocus this keeps the keyboard on the display; the tape is only
    // read and scrolled.
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    Memo1->setFont(mono);
    // Lines end in an operation sign, so they are set against the right edge like a printed tape.
    Memo1->document()->setDefaultTextOption(QTextOption(Qt::AlignRight));
    cxCurrencyEdit1 = new TcxCurrencyEditAccess(panel1);
    cxCurrencyEdit1->setObjectName(QStringLiteral("cxCurrencyEdit1"));
    cxCurrencyEdit1->setFixedHeight(25);
    p1->addWidget(Memo1, 1);
    p1->addWidget(cxCurrencyEdit1);

    auto* panel2 = new QWidget(this);
    auto* p2 = new QVBoxLayout(panel2);
    p2->setContentsMargins(10, 0, 10, 0);
    Calculator1 = new TcxCalculator(panel2);
    Calculator1->setObjectName(QStringLiteral("Calculator1"));
    // The keypad keeps its height and the tape has the stretch, so a taller window shows more
    // tape.
    panel2->setFixedHeight(169);
    p2->addWidget(Calculator1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel1, 1);
    layout->addWidget(panel2);
    resize(288, 422);

    // Linked before the window is shown, so that the display starts with the engine's value and
    // its keys go to the calculator.
    Calculator1->link_edit(cxCurrencyEdit1);
    connect(Calculator1, &TcxCalculator::button_clicked, this, &Tvf_kalkulator::Calculator1ButtonClick);
    connect(Calculator1, &TcxCalculator::result, this, &Tvf_kalkulator::Calculator1Result);
    tape_.clear();
    show_tape();

    // Each handler bound here sets key to 0 except vc_keyEnter, which leaves Return as it came.
    vc_key->bind(vk::Escape, this, &Tvf_kalkulator::vc_keyEscape);
    vc_key->bind(vk::Left, this, &Tvf_kalkulator::vc_keyLeft);
    vc_key->bind(vk::Right, this, &Tvf_kalkulator::vc_keyRight);
    vc_key->bind(vk::Up, this, &Tvf_kalkulator::vc_keyUpMove);
    vc_key->bind(vk::Down, this, &Tvf_kalkulator::vc_keyDownMove);
    vc_key->bind(vk::Return, this, &Tvf_kalkulator::vc_keyEnter);
    cxCurrencyEdit1->setFocus();
}

void Tvf_kalkulator::Calculator1ButtonClick(CalcButton button, double display) {
    tape_.button_click(button, display);
    show_tape();
}

void Tvf_kalkulator::Calculator1Result(double value) {
    tape_.result(value);
    show_tape();
}

// Rewrites the whole text, since a button may change the last line and not only add new ones.
// setPlainText() goes back to the top, hence the scroll to the end, where the newest line stands.
void Tvf_kalkulator::show_tape() {
    Memo1->setPlainText(tape_.lines().join(u'\n'));
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void Tvf_kalkulator::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    close();
}

// Shifts the window by 20 pixels per key press, to uncover what lies beneath it.
void Tvf_kalkulator::vc_keyLeft(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    move(pos() + QPoint(-20, 0));
}

void Tvf_kalkulator::vc_keyRight(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    move(pos() + QPoint(20, 0));
}

void Tvf_kalkulator::vc_keyUpMove(QObject* sender, quint16& key, Qt::KeyboardModifiers shift) {
    // The inherited handler runs first, while key still holds its code; only then is it zeroed and
    // the window moved.
    vc_keyUp(sender, key, shift);
    key = 0;
    move(pos() + QPoint(0, -20));
}

void Tvf_kalkulator::vc_keyDownMove(QObject* sender, quint16& key, Qt::KeyboardModifiers shift) {
    // Same order as in vc_keyUpMove: the inherited handler before the key is zeroed.
    vc_keyDown(sender, key, shift);
    key = 0;
    move(pos() + QPoint(0, 20));
}

// Enter is the calculator's "=": the base form's move to the next field is off here.
void Tvf_kalkulator::vc_keyEnter(QObject*, quint16&, Qt::KeyboardModifiers) {}

// ---------------------------------------------------------------------------------

Tvf_koledar::Tvf_koledar(QWidget* parent) : Tvf_prazna(parent) {
    setObjectName(QStringLiteral("vf_koledar"));
    setWindowTitle(QStringLiteral("Koledar"));
    MonthCalendar1 = new QCalendarWidget(this);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setFirstDayOfWeek(Qt::Monday);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(19);
    MonthCalendar1->setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(MonthCalendar1);
    resize(268, 257);
    vc_key->bind(vk::Escape, this, &Tvf_koledar::vc_keyEscape);
}

void Tvf_koledar::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    close();
}

// Makes a new window on each call. The owner, as its Qt parent, deletes it; with a null owner that
// is left to the caller.
Tvf_kalkulator* show_calculator(QWidget* owner) {
    auto* w = new Tvf_kalkulator(owner);
    w->show();
    return w;
}

// Ownership is as in show_calculator(), but centriraj_formo() is called before the window is
// shown.
Tvf_koledar* show_calendar(QWidget* owner) {
    auto* w = new Tvf_koledar(owner);
    w->centriraj_formo();
    w->show();
    return w;
}

}  // namespace zeter
