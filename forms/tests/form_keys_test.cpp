// Enter, arrows, Home/End and the F-keys on real forms, driven with QTest key events.
#include "forms/base/control_kind.h"
#include "forms/interfaces/form_hooks.h"
#include "forms/base/vf_prazna.h"
#include "forms/base/vf_prazna_cel.h"
#include "forms/base/window_keyboard.h"
#include "form_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FormTest;

// A column of controls of every kind the key rules tell apart.
template <class Base>
class KeyForm : public Base {
public:
    // The controls join the form one by one through the layout, which sets their tab order: first,
    // memo, second, check, combo, list, button, grid, last. The neighbours the tests expect follow
    // this order, so a control added in between changes them.
    KeyForm() {
        this->setObjectName("form_tipke");
        auto* layout = new QVBoxLayout(content());
        // The object name is how focused() reports a control and how the arrow test finds it, so
        // it must match the strings in the tests.
        auto add = [&](QWidget* w, const char* name) {
            w->setObjectName(name);
            layout->addWidget(w);
            return w;
        };
        first = static_cast<QLineEdit*>(add(new QLineEdit, "first"));
        memo = static_cast<QPlainTextEdit*>(add(new QPlainTextEdit, "memo"));
        second = static_cast<QLineEdit*>(add(new QLineEdit, "second"));
        check = static_cast<QCheckBox*>(add(new QCheckBox("Kljukica"), "check"));
        combo = static_cast<QComboBox*>(add(new QComboBox, "combo"));
        combo->addItems({"ena", "dve", "tri"});
        list = static_cast<QListWidget*>(add(new QListWidget, "list"));
        list->addItems({"a", "b", "c"});
        list->setCurrentRow(0);
        button = static_cast<QPushButton*>(add(new QPushButton("F9 Potrdi"), "button"));
        grid = static_cast<QTableView*>(add(new QTableView, "grid"));
        model.setRowCount(5);
        model.setColumnCount(2);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 2; ++c)
                model.setItem(r, c, new QStandardItem(QString("%1/%2").arg(r).arg(c)));
        grid->setModel(&model);
        last = static_cast<QLineEdit*>(add(new QLineEdit, "last"));
        this->vc_key->bind(vk::F9, this, &KeyForm::vc_keyF9);
        this->vc_key->bind(vk::Escape, this, &KeyForm::vc_keyEscape);
    }

    // The untaken branch of if constexpr is dropped in each instantiation, so ResizePanel1 is
    // looked up for Tvf_prazna_cel alone and the template compiles for a base without such a
    // member.
    QWidget* content() {
        if constexpr (std::is_same_v<Base, Tvf_prazna_cel>)
            return this->ResizePanel1;
        else
            return this;
    }

    // key is a reference, so the 0 written here is what the caller sees when the handler returns.
    // f9_shift is overwritten by each press and holds the modifiers of the latest one, while f9
    // keeps counting.
    void vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
        ++f9;
        f9_shift = shift;
        key = 0;
    }
    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
        ++escapes;
        key = 0;
    }

    QLineEdit *first, *second, *last;
    QPlainTextEdit* memo;
    QCheckBox* check;
    QComboBox* combo;
    QListWidget* list;
    QPushButton* button;
    QTableView* grid;
    QStandardItemModel model;
    int f9 = 0, escapes = 0;
    Qt::KeyboardModifiers f9_shift;
};

// The key goes to whatever has the focus at the time of the call, so consecutive calls follow the
// focus from control to control. A failed ASSERT leaves this helper, not the calling test.
void press_at_focus(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, static_cast<Qt::Key>(key), mods);
}

QString focused() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString("(none)");
}

template <class Form>
void focus_on(Form& form, QWidget* w) {
    // The window must be active first: setFocus in an inactive window just marks the control for
    // later, and QApplication::focusWidget() would not report it yet.
    test::show_active(&form);
    w->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w);
}

// Return and the keypad's Enter are different key codes in Qt, so both are pressed along the
// chain: Return from first, check and inside the memo, Enter from second.
TEST_F(FormTest, EnterMovesToTheNextFieldExceptInMemos) {
    KeyForm<Tvf_prazna> form;
    focus_on(form, form.first);
    press_at_focus(Qt::Key_Return);
    EXPECT_EQ(focused(), "memo");
    QTest::keyClicks(form.memo, "vrstica");
    press_at_focus(Qt::Key_Return);
    EXPECT_EQ(focused(), "memo") << "Enter in a memo stays";
    EXPECT_EQ(form.memo->blockCount(), 2) << "and starts a new line";
    form.second->setFocus();
    press_at_focus(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(focused(), "check");
    press_at_focus(Qt::Key_Return);
    EXPECT_EQ(focused(), "combo");
    EXPECT_TRUE(form.isVisible()) << "Enter never closed the dialog";
}

// Here the control with the focus must receive Enter itself. For the button this shows as exactly
// one click; for the grid just the focus is checked, not the row it ends on.
TEST_F(FormTest, EnterLeavesButtonsAndGridsAlone) {
    KeyForm<Tvf_prazna> form;
    int clicks = 0;
    QObject::connect(form.button, &QPushButton::clicked, [&] { ++clicks; });
    focus_on(form, form.button);
    press_at_focus(Qt::Key_Return);
    EXPECT_EQ(focused(), "button");
    EXPECT_EQ(clicks, 1) << "the button takes its Enter";
    form.grid->setFocus();
    form.grid->setCurrentIndex(form.model.index(1, 0));
    press_at_focus(Qt::Key_Return);
    EXPECT_EQ(focused(), "grid");
}

TEST_F(FormTest, EnterInACellEditorMovesToTheNextRecord) {
    KeyForm<Tvf_prazna_cel> form;
    focus_on(form, form.grid);
    form.grid->setCurrentIndex(form.model.index(1, 1));
    // edit() opens the delegate's editor inside the grid's viewport and gives it the focus, so the
    // focus widget is now the editor. The ASSERT stops the test before the cast if the grid still
    // has the focus.
    form.grid->edit(form.grid->currentIndex());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, form.grid);
    EXPECT_EQ(control_kind(editor), ControlKind::CellEditor);
    static_cast<QLineEdit*>(editor)->setText("novo");
    press_at_focus(Qt::Key_Return);
    EXPECT_EQ(form.grid->currentIndex().row(), 2);
    EXPECT_EQ(form.grid->currentIndex().column(), 1);
    EXPECT_EQ(form.model.item(1, 1)->text(), "novo") << "the edit is kept";
}

TEST_F(FormTest, ArrowsMoveBetweenFieldsByTheFormsRules) {
    struct Case {
        const char* control;
        bool in_prazna;  // Tvf_prazna moves the focus
        bool in_cel;     // Tvf_prazna_cel moves the focus
    } cases[] = {
        {"first", true, true},  {"check", true, true}, {"memo", false, false},
        {"grid", false, false}, {"combo", true, false}, {"list", true, false},
    };
    KeyForm<Tvf_prazna> prazna;
    KeyForm<Tvf_prazna_cel> cel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        for (const bool full : {false, true}) {
            QWidget* form = full ? static_cast<QWidget*>(&cel) : &prazna;
            QWidget* w = form->findChild<QWidget*>(c.control);
            test::show_active(form);
            w->setFocus();
            press_at_focus(Qt::Key_Down);
            // Checks whether the focus left the control, not where it went: Down on the combo must
            // leave it in Tvf_prazna but not in Tvf_prazna_cel.
            EXPECT_EQ(QApplication::focusWidget() != w, full ? c.in_cel : c.in_prazna) << (full ? "cel" : "prazna");
        }
    }
    // Up goes back.
    test::show_active(&prazna);
    prazna.check->setFocus();
    press_at_focus(Qt::Key_Up);
    EXPECT_EQ(focused(), "second");
    // The combo in the full form keeps the arrow for its own value.
    test::show_active(&cel);
    // The loop above already pressed Down on this combo and may have changed its value; starting
    // from 0 again makes the expected result 1.
    cel.combo->setCurrentIndex(0);
    cel.combo->setFocus();
    press_at_focus(Qt::Key_Down);
    EXPECT_EQ(cel.combo->currentIndex(), 1);
}

// The column must stay the same: from (2, 1) End goes to (4, 1), in the last of five rows, and
// Home to (0, 1). A QTableView left to itself would move along the row to its last or first
// column.
TEST_F(FormTest, HomeAndEndJumpInTheGridsOfTheFullForm) {
    KeyForm<Tvf_prazna_cel> form;
    focus_on(form, form.grid);
    form.grid->setCurrentIndex(form.model.index(2, 1));
    press_at_focus(Qt::Key_End);
    EXPECT_EQ(form.grid->currentIndex().row(), 4);
    EXPECT_EQ(form.grid->currentIndex().column(), 1);
    press_at_focus(Qt::Key_Home);
    EXPECT_EQ(form.grid->currentIndex().row(), 0);
    EXPECT_EQ(form.grid->currentIndex().column(), 1);
}

TEST_F(FormTest, FunctionKeysReachTheNamedHandlers) {
    KeyForm<Tvf_prazna> form;
    focus_on(form, form.second);
    press_at_focus(Qt::Key_F9);
    press_at_focus(Qt::Key_F9, Qt::ShiftModifier);
    EXPECT_EQ(form.f9, 2);
    EXPECT_EQ(form.f9_shift, Qt::ShiftModifier);
    // Holds F9 although the handler has set its own key to 0. It is read before Escape is pressed,
    // since that is another key press.
    EXPECT_EQ(form.vc_key->LastKeyPressed.Key, vk::F9);
    press_at_focus(Qt::Key_Escape);
    EXPECT_EQ(form.escapes, 1);
    EXPECT_TRUE(form.isVisible());
    // From a grid too: the form sees every key first.
    form.grid->setFocus();
    press_at_focus(Qt::Key_F9);
    EXPECT_EQ(form.f9, 3);
}

TEST_F(FormTest, EscapeWithoutAHandlerDoesNotCloseTheDialog) {
    // A bare form with nothing bound to Escape, unlike KeyForm; the line edit is there to give the
    // key a focus widget to go to.
    Tvf_prazna form;
    auto* edit = new QLineEdit(&form);
    focus_on(form, edit);
    press_at_focus(Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(FormTest, F12ByItsExactShiftState) {
    int calculators = 0, calendars = 0;
    // The hooks outlive the test and these lambdas capture local counters by reference, so the
    // hooks must be cleared before the test ends, or a later call would write to dead variables.
    form_hooks().show_calculator = [&](QWidget*) { ++calculators; };
    form_hooks().show_calendar = [&](QWidget*) { ++calendars; };
    KeyForm<Tvf_prazna> form;
    focus_on(form, form.first);
    press_at_focus(Qt::Key_F12, Qt::ShiftModifier);
    press_at_focus(Qt::Key_F12, Qt::ControlModifier);
    press_at_focus(Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);  // nothing
    press_at_focus(Qt::Key_F12);                                           // nothing
    EXPECT_EQ(calculators, 1);
    EXPECT_EQ(calendars, 1);
    form_hooks() = {};
}

TEST(ControlKinds, Classification) {
    QWidget parent;
    QTableWidget typed;
    // A grid whose kind isn't set, like the plain QTableView in the table, counts as DbGrid. Line
    // edits are classified by where they sit: Other on a plain parent, ComboOrSpin inside a spin
    // box, CtrlCellEditor in the viewport of the Ctrl grid, CellEditor in that of the Cx grid.
    set_grid_kind(&typed, GridKind::Ctrl);
    QTableView cx;
    set_grid_kind(&cx, GridKind::Cx);
    QSpinBox spin;
    struct Case {
        QWidget* w;
        ControlKind kind;
    } cases[] = {
        {new QLineEdit(&parent), ControlKind::Other},
        {new QCheckBox(&parent), ControlKind::Other},
        {new QPlainTextEdit(&parent), ControlKind::Memo},
        {new QTextEdit(&parent), ControlKind::RichEdit},
        {new QPushButton(&parent), ControlKind::Button},
        {new QTableView(&parent), ControlKind::DbGrid},
        {&typed, ControlKind::CtrlGrid},
        {&cx, ControlKind::CxGrid},
        {new QListWidget(&parent), ControlKind::ListBox},
        {new QComboBox(&parent), ControlKind::ComboOrSpin},
        {&spin, ControlKind::ComboOrSpin},
        {spin.findChild<QLineEdit*>(), ControlKind::ComboOrSpin},
        {new QLineEdit(typed.viewport()), ControlKind::CtrlCellEditor},
        {new QLineEdit(cx.viewport()), ControlKind::CellEditor},
    };
    for (const Case& c : cases)
        EXPECT_EQ(control_kind(c.w), c.kind) << c.w->metaObject()->className();
}

// A window shown over the form takes the keyboard: it is active, its first focusable control
// has the focus, and a control the window focused itself keeps it.
TEST(WindowsTakeKeyboard, AShownWindowIsActiveWithItsFirstControlFocused) {
    windows_take_keyboard();
    QWidget form;
    auto* form_edit = new QLineEdit(&form);
    new QVBoxLayout(&form);
    form.layout()->addWidget(form_edit);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }, 30000));
    form_edit->setFocus();
    // The first round expects the focus on first, since a QLabel doesn't accept it by default; the
    // second focuses second before the show and expects it to stay there.
    for (bool own_focus : {false, true}) {
        SCOPED_TRACE(own_focus);
        QWidget window(&form, Qt::Window);
        // This attribute tells Qt not to activate the window on show, so becoming active has to
        // come from what windows_take_keyboard() set up.
        window.setAttribute(Qt::WA_ShowWithoutActivating);
        auto* layout = new QVBoxLayout(&window);
        auto* caption = new QLabel("Seznam", &window);
        auto* first = new QLineEdit(&window);
        auto* second = new QLineEdit(&window);
        layout->addWidget(caption);
        layout->addWidget(first);
        layout->addWidget(second);
        if (own_focus) second->setFocus();
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 30000));
        EXPECT_EQ(QApplication::focusWidget(), own_focus ? second : first);
        window.close();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }, 30000));
    }
}

}  // namespace
}  // namespace zeter
