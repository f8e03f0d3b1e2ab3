// The variable-button bar: objects it releases (removed buttons) live until the event that
// removed them is done, also through a modal loop that event opens.
#include "forms/newgen/var_button_bar.h"
#include "forms/newgen/vf_n_prazna.h"
#include "form_test_support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class Tform_bar : public Tvf_n_prazna {
public:
    Tform_bar() {
        setObjectName("form_bar");
        new QVBoxLayout(this);
        potrdi = bar().add_action("actPotrdi", "F9 Potrdi", "");
    }
    void DefaultButtons() override { add_default_button(DefVarButtons(), potrdi, 0, {}, 0, 0); }
    QAction* potrdi;
};

using VarButtonBarTest = test::FormTest;

TEST_F(VarButtonBarTest, AReleasedButtonOutlivesANestedModalLoopOfItsOwnClick) {
    Tform_bar form;
    test::show_active(&form);
    form.NaloziNastavitevGumbov(-1, false);
    QPointer<QPushButton> removed = new QPushButton("prazen", &form);
    bool alive_after_nested_loop = false;
    QEventLoop outer;
    QTimer::singleShot(0, &form, [&] {
        // Inside one event (a click): release, then a modal loop runs events.
        form.bar().ReleaseObject(removed);
        form.bar().remove_empty_var_buttons();
        QEventLoop nested;
        QTimer::singleShot(0, &nested, &QEventLoop::quit);
        nested.exec();
        alive_after_nested_loop = !removed.isNull();
        if (removed)
            removed->setText("še živ");  // the click goes on using it
        outer.quit();
    });
    outer.exec();
    EXPECT_TRUE(alive_after_nested_loop);
    // Back in the loop that ran the click, it goes.
    for (int i = 0; i < 100 && removed; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(removed.isNull());
    EXPECT_EQ(form.bar().released_pending(), 0);
}

}  // namespace
}  // namespace zeter
