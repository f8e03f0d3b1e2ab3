// The variable-button bar: objects it releases (removed buttons) live until the event that
// removed them is done, also through a modal loop that event opens; in arrangement mode
// the action tree and the skin chooser follow the form's size.
#include "forms/newgen/var_button_bar.h"
#include "forms/newgen/vf_n_prazna.h"
#include "forms/skin/skin_chooser.h"
#include "form_test_support.h"
#include "testsupport/wait_bound.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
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
        const test::WaitBound bound("the nested loop to end");
        nested.exec();
        alive_after_nested_loop = !removed.isNull();
        if (removed)
            removed->setText("še živ");  // the click goes on using it
        outer.quit();
    });
    {
        const test::WaitBound bound("the loop that ran the click to end");
        outer.exec();
    }
    EXPECT_TRUE(alive_after_nested_loop);
    // Back in the loop that ran the click, it goes.
    for (int i = 0; i < 100 && removed; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(removed.isNull());
    EXPECT_EQ(form.bar().released_pending(), 0);
}

// A form with its bar on: its content takes the height, the bar stands below it.
class Tform_arrange : public Tvf_n_prazna {
public:
    Tform_arrange() {
        setObjectName("form_arrange");
        pnlButtons->show();
        auto* layout = new QVBoxLayout(this);
        auto* content = new QWidget(this);
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(content);
        resize(700, 400);
    }
};

TEST_F(VarButtonBarTest, ArrangementModeLaysItsTreesOutOnEveryResize) {
    Tform_arrange form;
    test::show_active(&form);
    form.bar().actNastaviGumbeExecute();
    ASSERT_TRUE(form.bar().NastavljamGumbe);
    QTreeWidget* actions = form.bar().ActionTree;
    auto* skins = form.findChild<TSkinTree*>("SkinTree");
    ASSERT_NE(actions, nullptr);
    ASSERT_NE(skins, nullptr);
    const struct {
        int width, height;
    } sizes[] = {{1000, 800}, {350, 300}, {900, 450}, {900, 700}, {300, 700}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        form.resize(size.width, size.height);
        // The layout moves the panel once it runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_EQ(form.width(), size.width);  // the bar may adjust the height
        const int panel_top = form.pnlButtons->geometry().top();
        ASSERT_EQ(form.pnlButtons->geometry().bottom(), form.height() - 1 - form.layout()->contentsMargins().bottom());
        const int top = std::max(0, panel_top - 500);
        EXPECT_EQ(actions->geometry(), QRect(0, top, std::min(form.width(), 400), panel_top - top));
        const int left = std::max(actions->geometry().right() + 1, form.width() - 400);
        EXPECT_EQ(skins->geometry(), QRect(left, top, std::max(0, form.width() - left), panel_top - top));
    }
    form.bar().NastavljamGumbe = false;  // leave without the manager
}

}  // namespace
}  // namespace zeter
