/*
 * Checks how show_error_and_focus prepares its text, brings a field on a hidden tab page into view
 * and gives it the focus. EntryForm builds a real widget tree with fields at different depths, and
 * the recorder in the fixture collects the boxes for the tests to read. Tests that expect focus
 * must call EntryForm::show first, because a widget has focus only in an active window.
 */
#include "core/ui/messages.h"

#include "testsupport/qt_printers.h"
#include "testsupport/recording_ui.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace zeter {
namespace {

// An entry form: a tab widget whose pages hold fields the way real forms nest them.
struct EntryForm {
    // Owns the whole tree: the raw pointers below are children of the form, directly or through
    // their pages, and Qt deletes them with it.
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    QTabWidget* tabs = nullptr;
    QLineEdit* first = nullptr;        // page 0, directly
    QLineEdit* in_panel = nullptr;     // page 1: group box > panel > field
    QLineEdit* in_scroll = nullptr;    // page 2: scroll area > contents > field
    QTabWidget* inner_tabs = nullptr;  // page 3: tab widget > page 1 > field
    QLineEdit* in_inner = nullptr;

    EntryForm() {
        auto* layout = new QVBoxLayout(form.get());
        tabs = new QTabWidget(form.get());
        layout->addWidget(tabs);

        // The page has no parent yet; addTab makes it a child of the tab widget, which then owns
        // it. The other pages do the same.
        auto* page0 = new QWidget;
        first = new QLineEdit(page0);
        tabs->addTab(page0, "Splošno");

        auto* page1 = new QWidget;
        auto* group = new QGroupBox("Naslov", page1);
        auto* panel = new QFrame(group);
        new QVBoxLayout(page1);
        page1->layout()->addWidget(group);
        new QVBoxLayout(group);
        group->layout()->addWidget(panel);
        in_panel = new QLineEdit(panel);
        tabs->addTab(page1, "Naslov");

        auto* scroll = new QScrollArea;
        auto* contents = new QWidget;
        in_scroll = new QLineEdit(contents);
        // setWidget puts the contents under the scroll area's viewport, so the path from field to
        // tab page also passes through that extra widget.
        scroll->setWidget(contents);
        tabs->addTab(scroll, "Opombe");

        auto* page3 = new QWidget;
        inner_tabs = new QTabWidget(page3);
        // The empty page comes first and stays current, so in_inner starts hidden at two levels
        // and both tab widgets have to switch.
        inner_tabs->addTab(new QWidget, "A");
        auto* inner_page = new QWidget;
        in_inner = new QLineEdit(inner_page);
        inner_tabs->addTab(inner_page, "B");
        tabs->addTab(page3, "Več");
    }

    // Focus starts on page 0, so a later move to another field is a real change. ASSERT_TRUE
    // returns from its function on failure, so it needs a void function like this one and could
    // not stand in the constructor.
    void show() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        first->setFocus();
        ASSERT_TRUE(first->hasFocus());
    }
};

class ErrorAndFocus : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test starts with its own guard.
    test::RecordingUiGuard ui;
};

// The text is trimmed and gets an exclamation mark unless it already ends in one of . ? ! : ; or a
// comma. A blank text gives no box. The null field shows that the focus part may be left out.
TEST_F(ErrorAndFocus, TextRules) {
    struct Case {
        QString text;
        QString shown;  // empty: no box
    } cases[] = {
        {"Napačna šifra", "Napačna šifra!"},
        {"  Napačna šifra  ", "Napačna šifra!"},
        {"Vnos ni pravilen.", "Vnos ni pravilen."},
        {"Ali je datum pravilen?", "Ali je datum pravilen?"},
        {"Vpiši!", "Vpiši!"},
        {"Napaka:", "Napaka:"},
        {"a;", "a;"},
        {"a,", "a,"},
        {"Znesek 0", "Znesek 0!"},
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ui->clear_messages();
        show_error_and_focus(c.text, nullptr);
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(ui->messages().empty());
            continue;
        }
        ASSERT_EQ(ui->messages().size(), 1u);
        EXPECT_EQ(ui->last_message().kind, MessageKind::Error);
        EXPECT_EQ(ui->last_message().caption, "Napaka");
        EXPECT_EQ(ui->last_message().text, c.shown);
    }
}

TEST_F(ErrorAndFocus, FieldOnHiddenPageIsShownAndFocused) {
    // The rows share one form, so each starts on the page the row before it left open. The last
    // row goes back to page 0, which proves that the switch is made from a later page too.
    EntryForm f;
    f.show();
    struct Case {
        const char* name;
        QLineEdit* field;
        int page;
    } cases[] = {
        {"group box and panel", f.in_panel, 1},
        {"scroll area", f.in_scroll, 2},
        {"nested tab widget", f.in_inner, 3},
        {"back on the first page", f.first, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui->clear_messages();
        show_error_and_focus("Napačen vnos", c.field);
        EXPECT_EQ(f.tabs->currentIndex(), c.page);
        EXPECT_TRUE(c.field->isVisible());
        EXPECT_TRUE(c.field->hasFocus());
        ASSERT_EQ(ui->messages().size(), 1u);
        EXPECT_EQ(ui->last_message().text, "Napačen vnos!");
    }
    // Moving the outer tabs back to page 0 has not reset the inner tab widget.
    EXPECT_EQ(f.inner_tabs->currentIndex(), 1);
}

TEST_F(ErrorAndFocus, BlankTextStillMovesTheFocus) {
    EntryForm f;
    f.show();
    show_error_and_focus("   ", f.in_panel);
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_EQ(f.tabs->currentIndex(), 1);
    EXPECT_TRUE(f.in_panel->hasFocus());
}

TEST_F(ErrorAndFocus, NoFocusOnHiddenFormOrDisabledField) {
    EntryForm hidden;
    // The form was not shown, yet the page is chosen. focusWidget is asked because it also reports
    // a focus request made in a hidden window, where hasFocus would be false either way.
    show_error_and_focus("Napaka", hidden.in_scroll);
    EXPECT_EQ(hidden.tabs->currentIndex(), 2);  // the page is still chosen
    EXPECT_NE(hidden.form->focusWidget(), hidden.in_scroll);

    EntryForm shown;
    shown.show();
    // A disabled field still has its page opened, but the focus stays away from it.
    shown.in_panel->setEnabled(false);
    show_error_and_focus("Napaka", shown.in_panel);
    EXPECT_EQ(shown.tabs->currentIndex(), 1);
    EXPECT_FALSE(shown.in_panel->hasFocus());
}

TEST_F(ErrorAndFocus, WalkStopsAtOtherContainers) {
    // A field inside a widget of another kind (here a line edit used as a parent) on a
    // hidden page: the walk ends there, the page stays hidden.
    EntryForm f;
    f.show();
    // The chain is now field, line edit, panel, group box, page 1. The walk meets the line edit
    // first and stops, so it does not get as far as the tab widget that would have to switch.
    auto* odd_parent = new QLineEdit(f.in_panel->parentWidget());
    auto* field = new QLineEdit(odd_parent);
    show_error_and_focus("Napaka", field);
    EXPECT_EQ(f.tabs->currentIndex(), 0);
}

}  // namespace
}  // namespace zeter
