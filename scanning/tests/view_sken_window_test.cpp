// The separate document window "Ogled dokumenta" through the viewer point: its exit codes,
// the ways out it refuses, and the flag the grid preview reads.

#include "forms/interfaces/document_viewer.h"
#include "scanning/host/view_sken_window.h"
#include "scanning/register_scanning.h"
#include "scanning/tests/viewer_fixture.h"
#include "scanning/viewer/viewer_frame.h"
#include "testsupport/temp_settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::kWait;

// Where a key pressed in the window arrives: its focused control, else the window.
QWidget* key_target(QWidget* window) {
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == window ? focus : window;
}

class ViewSkenWindow : public ::testing::Test {
protected:
    void SetUp() override {
        register_scanning();
        owner.resize(800, 600);
        owner.show();
    }
    // A window made through the point, shown without being modal.
    Tvf_view_sken* open_window() {
        DocumentViewerWindow* w = document_viewer().create_window(&owner);
        EXPECT_TRUE(w);
        auto* window = dynamic_cast<Tvf_view_sken*>(w);
        EXPECT_TRUE(window);
        EXPECT_EQ(w->widget()->parentWidget(), &owner);
        w->widget()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w->widget(), kWait));
        return window;
    }
    zeter::test::TempSettings settings;
    test::StoreDatabase s;
    QWidget owner;
};

TEST_F(ViewSkenWindow, TheFrameFillsTheWindowWithoutACloseButton) {
    EXPECT_TRUE(document_viewer_available());
    Tvf_view_sken* w = open_window();
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), QString("Ogled dokumenta"));
    EXPECT_EQ(&w->frame(), static_cast<DocumentViewerFrame*>(w->frmSkenOgled));
    EXPECT_EQ(w->frmSkenOgled->objectName(), QString("frmSkenOgled"));
    EXPECT_EQ(w->frmSkenOgled->geometry(), w->rect());
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(w->actParentPrekini->text(), QString("ESC Prekini"));
    EXPECT_EQ(w->SkenIzhod, 0);
    EXPECT_EQ(w->SkenIdDok, 0);
    delete w;
}

TEST_F(ViewSkenWindow, EscEndsWithTwoAndTheFlagFollowsTheWindow) {
    EXPECT_FALSE(document_viewer().window_shown());
    QPointer<Tvf_view_sken> w = open_window();
    EXPECT_TRUE(document_viewer().window_shown());
    int exit_code = -1;
    QObject::connect(w, &Tvf_view_sken::finished, [&] { exit_code = w->SkenIzhod; });
    QTest::keyClick(key_target(w), Qt::Key_Escape);
    EXPECT_EQ(exit_code, 2);
    EXPECT_FALSE(document_viewer().window_shown());
    // A window shown without being modal frees itself once closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, kWait));

    QPointer<Tvf_view_sken> again = open_window();
    EXPECT_TRUE(document_viewer().window_shown());
    delete again.data();
    EXPECT_FALSE(document_viewer().window_shown());
}

TEST_F(ViewSkenWindow, TheOwnersCloseEndsWithOneOtherWaysOutAreRefused) {
    QPointer<Tvf_view_sken> w = open_window();
    // The window manager's close (title bar, Alt+F4) and the key itself do nothing.
    QCloseEvent wm_close;
    QCoreApplication::sendEvent(w->windowHandle(), &wm_close);
    QTest::keyClick(key_target(w), Qt::Key_F4, Qt::AltModifier);
    QCoreApplication::processEvents();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->SkenIzhod, 0);
    EXPECT_TRUE(document_viewer().window_shown());

    int exit_code = -1;
    QObject::connect(w, &Tvf_view_sken::finished, [&] { exit_code = w->SkenIzhod; });
    EXPECT_TRUE(w->close());
    EXPECT_EQ(exit_code, 1);
    EXPECT_FALSE(document_viewer().window_shown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, kWait));

    // Freed with its owner while on screen: the flag goes down with it.
    auto* second_owner = new QWidget;
    second_owner->show();
    document_viewer().create_window(second_owner)->widget()->show();
    EXPECT_TRUE(document_viewer().window_shown());
    delete second_owner;
    EXPECT_FALSE(document_viewer().window_shown());
}

}  // namespace
}  // namespace zeter::scanning
