// The keyboard after a modal dialog: back at the control of the window that opened it,
// whether the dialog had that window as its parent or none, and not taken from a second
// dialog that opened at once.
#include "core/ui/qt/modal_focus.h"
#include "testsupport/wait_bound.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace zeter {
namespace {

template <class Condition>
bool wait_until(Condition condition, int bound_ms = 5000) {
    QElapsedTimer bound;
    bound.start();
    while (!condition() && bound.elapsed() < bound_ms) QTest::qWait(5);
    return condition();
}

// Shows a dialog modally and closes it once it is the active modal window.
void run_dialog(QWidget* parent, const std::function<void()>& while_open = {}) {
    QDialog dialog(parent);
    auto* edit = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(edit);
    QTimer::singleShot(0, &dialog, [&] {
        wait_until([&] { return QApplication::activeModalWidget() == &dialog && dialog.isActiveWindow(); });
        if (while_open) while_open();
        dialog.accept();
    });
    const test::WaitBound bound("the accepted dialog's exec() to end", std::chrono::seconds(40));
    dialog.exec();
}

class ModalFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        return_focus_after_modal_dialogs();
        return_focus_after_modal_dialogs();  // once is enough
        auto* layout = new QVBoxLayout(&window_);
        layout->addWidget(first_ = new QLineEdit(&window_));
        layout->addWidget(second_ = new QLineEdit(&window_));
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        second_->setFocus();
        ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == second_; }));
    }
    void TearDown() override { stop_returning_focus_after_modal_dialogs(); }

    QWidget window_;
    QLineEdit* first_ = nullptr;
    QLineEdit* second_ = nullptr;
};

TEST_F(ModalFocusTest, TheOpenersControlHasTheKeyboardAgain) {
    for (QWidget* parent : {static_cast<QWidget*>(&window_), static_cast<QWidget*>(nullptr)}) {
        SCOPED_TRACE(parent ? "with the window as parent" : "without a parent");
        run_dialog(parent);
        EXPECT_TRUE(wait_until([&] { return QApplication::focusWidget() == second_; }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        EXPECT_EQ(QApplication::activeWindow(), &window_);
        QTest::keyClicks(QApplication::focusWidget(), "abc");
        EXPECT_EQ(second_->text(), "abc");
        second_->clear();
    }
}

TEST_F(ModalFocusTest, ADialogOpenedRightAfterKeepsTheKeyboard) {
    run_dialog(nullptr);
    QDialog next;
    auto* edit = new QLineEdit(&next);
    (new QVBoxLayout(&next))->addWidget(edit);
    bool kept = false;
    QTimer::singleShot(0, &next, [&] {
        wait_until([&] { return next.isActiveWindow(); });
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();  // the first dialog's hand-back had its turn
        kept = next.isActiveWindow() && QApplication::focusWidget() == edit;
        next.accept();
    });
    {
        const test::WaitBound bound("the second dialog's exec() to end", std::chrono::seconds(40));
        next.exec();
    }
    EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace zeter
