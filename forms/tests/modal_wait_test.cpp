// The modal wait: the window shows application-modal and the wait ends exactly when the
// window is hidden or destroyed, however that comes (its own close, a refused close that
// keeps it, a window deleted under the wait, a window that closes in its showing).
#include "forms/base/modal_wait.h"

#include "forms/base/vf_prazna_cel.h"
#include "form_test_support.h"
#include "testsupport/wait_bound.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace zeter {
namespace {

// A window that closes only when allowed; a close request allows it.
class GuardedWindow : public Tvf_prazna_cel {
public:
    GuardedWindow() { resize(300, 200); }  // a window of no size is never mapped

    bool allowed = false;
    int asked = 0;
    void FormCloseQuery(bool& CanClose) override {
        Tvf_prazna_cel::FormCloseQuery(CanClose);
        ++asked;
        if (!allowed && !closing_on_request()) CanClose = false;
    }
};

using ModalWaitTest = test::FormTest;

TEST_F(ModalWaitTest, EndsWhenTheWindowIsHiddenOrGoneAndNotBefore) {
    struct Case {
        const char* what;
        std::function<void(QPointer<GuardedWindow>)> act;  // runs once the wait has begun
        bool window_stays;                                 // the window is still there after the wait
    };
    const Case cases[] = {
        {"a close it allows",
         [](QPointer<GuardedWindow> w) {
             w->allowed = true;
             w->close();
         },
         true},
        {"a refused close, then one it allows",
         [](QPointer<GuardedWindow> w) {
             w->close();
             // The refusal did not end the wait: the window is still modal and shown.
             EXPECT_TRUE(w->isVisible());
             EXPECT_EQ(QApplication::activeModalWidget(), w.data());
             w->allowed = true;
             w->close();
         },
         true},
        {"a close request",
         [](QPointer<GuardedWindow> w) {
             set_closing_on_request(true);
             w->close();
             set_closing_on_request(false);
         },
         true},
        {"the window deleted under the wait", [](QPointer<GuardedWindow> w) { w->deleteLater(); }, false},
        {"hidden", [](QPointer<GuardedWindow> w) { w->hide(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<GuardedWindow> window = new GuardedWindow;
        bool acted = false;
        QTimer::singleShot(0, window.data(), [&] {
            acted = true;
            EXPECT_TRUE(window && window->isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), window.data());
            c.act(window);
        });
        {
            const test::WaitBound bound(QString("the modal wait to end after ") + c.what);
            show_modal_and_wait(*window);
        }
        EXPECT_TRUE(acted) << "the wait ended before anything closed the window";
        EXPECT_EQ(bool(window), c.window_stays);
        if (window) {
            EXPECT_FALSE(window->isVisible());
            EXPECT_TRUE(window->isModal());
        }
        delete window.data();
    }
}

TEST_F(ModalWaitTest, AWindowThatClosesInItsShowingIsNotWaitedFor) {
    GuardedWindow window;
    window.allowed = true;
    // Closed by its own showing, before any event of a wait runs.
    struct Closer : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show) QMetaObject::invokeMethod(watched, "close", Qt::DirectConnection);
            return false;
        }
    } on_show;
    window.installEventFilter(&on_show);
    bool waited_for_events = false;
    QTimer::singleShot(0, &window, [&] { waited_for_events = true; });
    {
        const test::WaitBound bound("the modal wait of a window that closed in its showing to end");
        show_modal_and_wait(window);
    }
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(waited_for_events);
    window.removeEventFilter(&on_show);
}

}  // namespace
}  // namespace zeter
