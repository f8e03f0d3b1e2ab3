// Placement on two screens of different size: A (0,0 1024x768) and B (1024,0 1920x1080).
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/qt/center_form.h"
#include "forms/base/vf_prazna.h"
#include "forms/base/vf_prazna_cel.h"
#include "form_test_support.h"

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Before the test main makes the application: the offscreen platform with two screens.
const bool two_screens = [] {
    // The platform plugin is chosen when QApplication is constructed, so the variable is set from
    // the initializer of a namespace-scope constant, which runs ahead of main. The constant itself
    // only carries that initializer.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + ZETER_TWO_SCREENS);
    return true;
}();
}  // namespace

namespace zeter {
namespace {

const QRect kA(0, 0, 1024, 768);
const QRect kB(1024, 0, 1920, 1080);
const QString kKey = "\\SOFTWARE\\Merko\\ZETER\\FORME\\FORM_ZASLONA";

class MultiScreen : public test::FormTest {
protected:
    // The coordinates in the tests hold only for this screen layout. The assertions stop a test at
    // once when the platform came up with other screens, before any form is shown.
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        ASSERT_EQ(QGuiApplication::screens().at(1)->availableGeometry(), kB);
    }
    // Writes the saved placement under kKey. The defaults describe a form that was not maximized,
    // so most callers give just the rectangle.
    static void save(int levo, int zgoraj, int sirina, int visina, int maximized = 0, int maximized_levo = 0) {
        write_registry_value(kKey, "Levo", levo);
        write_registry_value(kKey, "Zgoraj", zgoraj);
        write_registry_value(kKey, "Sirina", sirina);
        write_registry_value(kKey, "Visina", visina);
        write_registry_value(kKey, "Maximized", maximized);
        write_registry_value(kKey, "MaximizedLevo", maximized_levo);
    }
};

template <class Base>
class ScreenForm : public Base {
public:
    // The object name has to be set before show(), because it is the last part of kKey apart from
    // letter case. 400x300 is the size used when no saved placement is applied.
    ScreenForm() {
        this->setObjectName("form_zaslona");
        this->resize(400, 300);
    }
};

TEST_F(MultiScreen, AFormSavedOnTheSecondScreenComesBackThere) {
    save(1500, 200, 500, 350);
    ScreenForm<Tvf_prazna> form;
    form.show();
    EXPECT_TRUE(form.position().ShranjenaPozicijaForme());
    EXPECT_EQ(form.pos(), QPoint(1500, 200));
    EXPECT_EQ(form.size(), QSize(500, 350));
    EXPECT_EQ(form.screen()->name(), "B");
}

TEST_F(MultiScreen, PositionsOffEveryScreenAreIgnored) {
    struct Case {
        const char* name;
        int levo, zgoraj;
    } cases[] = {
        {"right of both", 3500, 100},
        {"left of both", -2000, 100},
        {"below the smaller screen", 100, 900},  // screen B reaches lower, but not there
        {"below both", 1500, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        save(c.levo, c.zgoraj, 400, 300);
        ScreenForm<Tvf_prazna> form;
        form.show();
        EXPECT_FALSE(form.position().ShranjenaPozicijaForme());
        EXPECT_TRUE(kA.contains(form.frameGeometry())) << "centred on the start-up screen";
    }
}

TEST_F(MultiScreen, AFormSavedAcrossTheSecondScreensEdgeIsMovedInside) {
    // The middle is (2500 + 250, 900 + 175) = (2750, 1075), still on B, which ends at x 2944 and y
    // 1080. The right edge at 3000 and the bottom at 1250 are outside.
    save(2500, 900, 500, 350);  // middle on B, hanging out right and below
    ScreenForm<Tvf_prazna> form;
    form.show();
    EXPECT_TRUE(form.position().ShranjenaPozicijaForme());
    EXPECT_TRUE(kB.contains(form.frameGeometry()));
    EXPECT_EQ(form.size(), QSize(500, 350));
}

TEST_F(MultiScreen, AMaximizedFormOpensOnTheMonitorItWasSavedOn) {
    // Levo 10 lies on A and MaximizedLevo 1100 on B, so the test tells which of the two picks the
    // monitor.
    save(10, 10, 400, 300, 1, 1100);
    ScreenForm<Tvf_prazna_cel> form;
    form.show();
    EXPECT_TRUE(form.isMaximized());
    EXPECT_EQ(form.position().vf_rect(), kB);
    EXPECT_EQ(form.screen()->name(), "B");
}

TEST_F(MultiScreen, TheFullFormIsKeptInsideTheScreenItIsOn) {
    ScreenForm<Tvf_prazna_cel> form;
    test::show_active(&form);
    // With a width of 400 the form would reach x 3200, and B ends at 2944.
    form.move(2800, 100);  // on B, past its right edge
    // QRect::right() is x + width - 1, hence the added 1.
    EXPECT_EQ(form.frameGeometry().right() + 1, kB.x() + kB.width());
    EXPECT_EQ(form.screen()->name(), "B");
}

TEST_F(MultiScreen, CenterFormFollowsTheMainForm) {
    QWidget main;
    main.setGeometry(1400, 200, 600, 400);
    main.show();
    set_main_form(&main);
    ASSERT_EQ(main.screen()->name(), "B");

    QWidget dialog;
    dialog.resize(300, 200);
    center_form(&dialog, true, true);
    EXPECT_TRUE(kB.contains(dialog.frameGeometry())) << "on the main form's monitor";
    EXPECT_EQ(work_areas().monitor_work_area, kB);
    EXPECT_EQ(work_areas().second_monitor_work_area, kA) << "the two areas swapped";

    int left = -1, top = -1;
    position_window(left, top, 300, 200, true);
    EXPECT_TRUE(kB.contains(QRect(left, top, 300, 200)));
    // The main form is registered by pointer and main is a local, so it is unregistered before it
    // goes out of scope.
    set_main_form(nullptr);
}

TEST_F(MultiScreen, PositionWindowWaitsForTheProgramName) {
    current_company().RegKeyName.clear();
    // Two different negative values, so that a write to either argument shows up.
    int left = -5, top = -6;
    position_window(left, top, 300, 200, true);
    EXPECT_EQ(left, -5);
    EXPECT_EQ(top, -6);
}

}  // namespace
}  // namespace zeter
