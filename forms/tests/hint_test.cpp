/*
 * The width and position rules are checked as plain functions on made-up sizes, so those results
 * do not depend on the machine's screen. The other tests drive a real form through PokaziHint and
 * then look at HintWin, which must be null once the hint has closed. Between them they close a
 * hint by its timer, a click, an empty text and the end of the form.
 */
#include "forms/base/hint_window.h"

#include "forms/base/vf_prazna.h"
#include "forms/base/vf_prazna_cel.h"
#include "form_test_support.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FormTest;

// The width is the text plus the scroll bar plus 10, capped at half the screen: 200 + 17 + 10 =
// 227, while 1500 + 10 = 1510 is cut to 1920 / 2 = 960.
TEST(HintGeometry, Width) {
    EXPECT_EQ(hint_width(200, 0, 1920), 210);
    EXPECT_EQ(hint_width(200, 17, 1920), 227) << "with the memo's scroll bar";
    EXPECT_EQ(hint_width(1500, 0, 1920), 960) << "at most half the screen";
}

// The form spans x 300 to 700 and the hint is 210 by 60. On the left it starts at 300 - 210 = 90,
// and at 100 - 210 = -110 it is held at 0. On the right, 1280 + 210 passes the monitor, so it
// moves back to 1280 - 210 = 1070. Above the mouse it starts at 400 - 60 = 340; with the mouse at
// 20 that would be -40, so it opens downwards from 20. Near the right edge it flips to the
// pointer's other side, 1200 - 210 = 990, instead of stopping at 1070.
TEST(HintGeometry, Positions) {
    const QRect monitor(0, 0, 1280, 1024);
    const QRect form(300, 200, 400, 300);
    const QSize hint(210, 60);
    // Kept different from the form's top of 200, so the case where the hint has to overlap the
    // form shows that it starts at the client area and leaves the caption free.
    const int client_top = 230;
    struct Case {
        const char* name;
        THintPosition pos;
        QRect form;
        QPoint mouse;
        QPoint expected;
    } cases[] = {
        {"left of the form", THintPosition::hpFormLeft, form, {}, {90, 200}},
        {"left of a form at the edge", THintPosition::hpFormLeft, {100, 200, 400, 300}, {}, {0, 200}},
        {"right of the form", THintPosition::hpFormRight, form, {}, {700, 200}},
        {"right of a form at the monitor's edge", THintPosition::hpFormRight, {880, 200, 400, 300}, {},
         {1070, client_top}},
        {"screen left", THintPosition::hpScreenLeft, form, {}, {0, 200}},
        {"screen right", THintPosition::hpScreenRight, form, {}, {1070, 200}},
        {"above the mouse", THintPosition::hpMouse, form, {500, 400}, {500, 340}},
        {"mouse near the top", THintPosition::hpMouse, form, {500, 20}, {500, 20}},
        {"mouse near the right edge", THintPosition::hpMouse, form, {1200, 400}, {990, 340}},
        {"mouse on the left", THintPosition::hpMouse, form, {100, 400}, {100, 340}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hint_position(c.pos, c.form, client_top, hint, monitor, monitor, c.mouse), c.expected);
    }
    // A hint taller than the room below the pointer goes to the top of the screen.
    EXPECT_EQ(hint_position(THintPosition::hpMouse, form, 0, {210, 1000}, monitor, monitor, {500, 100}),
              QPoint(500, 0));
}

TEST_F(FormTest, HintShowsClosesAndReplaces) {
    Tvf_prazna_cel form;
    form.resize(400, 300);
    form.show();
    form.PokaziHint("Prva vrstica\nDruga, precej daljša vrstica\nTretja", THintPosition::hpFormRight);
    // A QPointer turns null when the window is deleted, so the test can still ask about the first
    // hint after it has been replaced.
    QPointer<HintWindow> first = form.HintWin();
    ASSERT_TRUE(first);
    EXPECT_TRUE(form.HintVisible());
    EXPECT_TRUE(first->isVisible());
    const QFontMetrics fm(first->font());
    // The longest of the three lines sets the width, with the same 10 pixels added as in
    // hint_width.
    EXPECT_EQ(first->width(), fm.horizontalAdvance("Druga, precej daljša vrstica") + 10);
    // QRect::right() is the last column inside the rectangle, so the hint begins one pixel
    // further, directly beside the frame.
    EXPECT_EQ(first->pos().x(), form.frameGeometry().right() + 1);
    EXPECT_EQ(form.hints().timer(), nullptr) << "no time-out: stays until closed";

    // One hint per form: a new one replaces it; an empty text only closes.
    form.PokaziHint("Druga", THintPosition::hpFormLeft);
    EXPECT_NE(form.HintWin(), first.data());
    // Either outcome passes: the old window already deleted, or still alive but hidden.
    EXPECT_FALSE(first && first->isVisible());
    form.PokaziHint("", THintPosition::hpFormLeft);
    EXPECT_EQ(form.HintWin(), nullptr);
    EXPECT_FALSE(form.HintVisible());
}

TEST_F(FormTest, HintClosesOnItsTimerAndOnAClick) {
    Tvf_prazna form;
    form.show();
    form.PokaziHint("Namig", THintPosition::hpScreenLeft, 3);
    QTimer* timer = form.hints().timer();
    ASSERT_NE(timer, nullptr);
    // PokaziHint takes the time-out in seconds and the timer runs in milliseconds, so 3 becomes
    // 3000.
    EXPECT_EQ(timer->interval(), 3000);
    EXPECT_TRUE(timer->isActive());
    // Fire the timer without waiting for it.
    QTimerEvent tick(timer->timerId());
    // sendEvent delivers the event before it returns, so the hint must already be gone on the next
    // line, with no event loop run.
    QCoreApplication::sendEvent(timer, &tick);
    EXPECT_EQ(form.HintWin(), nullptr);
    EXPECT_FALSE(form.HintVisible());

    // The last argument decides whether a click closes the hint; the second half repeats the click
    // with false and expects the window to stay.
    form.PokaziHint("Klikni me", THintPosition::hpScreenLeft, 0, true);
    QTest::mouseClick(form.HintWin(), Qt::LeftButton);
    EXPECT_EQ(form.HintWin(), nullptr);

    form.PokaziHint("Ne zapri", THintPosition::hpScreenLeft, 0, false);
    QTest::mouseClick(form.HintWin(), Qt::LeftButton);
    EXPECT_NE(form.HintWin(), nullptr);
}

TEST_F(FormTest, HintFollowsTheFormAndClosesWithIt) {
    Tvf_prazna form;
    form.resize(300, 200);
    form.show();
    form.move(100, 100);
    form.PokaziHint("Sledi", THintPosition::hpFormRight);
    const QPoint before = form.HintWin()->pos();
    form.move(150, 120);
    // The form moved from (100, 100) to (150, 120), and the hint must shift by the same (50, 20)
    // without being shown again.
    EXPECT_EQ(form.HintWin()->pos(), before + QPoint(50, 20));
    form.accept();
    EXPECT_EQ(form.HintWin(), nullptr);
}

TEST_F(FormTest, HintWithAScrollingMemo) {
    Tvf_prazna form;
    form.show();
    QString text;
    // Two hundred lines are meant to be more than a screen holds, so that the height limit is put
    // to the test.
    for (int i = 0; i < 200; ++i)
        text += QString("Vrstica %1\n").arg(i);
    form.PokaziHint(text, THintPosition::hpScreenLeft, 0, true, true);
    HintWindow* hint = form.HintWin();
    ASSERT_NE(hint, nullptr);
    auto* memo = hint->findChild<QPlainTextEdit*>();
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_LE(hint->height(), form.screen()->geometry().height()) << "never taller than the screen";
}

}  // namespace
}  // namespace zeter
