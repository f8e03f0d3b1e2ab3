/*
 * Checks how a form's place on the screen is stored, judged on reopening and kept within bounds.
 * The first tests call the rule functions directly with made-up monitors, so they show no window.
 * The later ones drive real forms through the settings store: values are written under the key
 * made from the form's object name before it opens, or read back after it has saved. There the
 * order of show, activate, resize and close matters, since early resizes are treated differently
 * from later ones. The last two tests return to plain calculations, on window frames.
 */
#include "forms/base/form_position.h"
#include "forms/base/window_frame.h"

#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "forms/base/vf_prazna.h"
#include "forms/base/vf_prazna_cel.h"
#include "form_test_support.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace zeter {
namespace {

using test::FormTest;

// The two areas touch: kFirst covers x 0 to 1023 and kSecond x 1024 to 2303, and kSecond is also
// taller, 1024 against 768. The expected numbers in the tables below follow from these edges.
const QRect kFirst(0, 0, 1024, 768);
const QRect kSecond(1024, 0, 1280, 1024);

WorkAreas two_monitors() {
    WorkAreas a;
    a.startup_work_area = a.monitor_work_area = kFirst;
    a.second_monitor_work_area = kSecond;
    a.third_monitor_work_area = kFirst;
    return a;
}

TEST_F(FormTest, PositionKeys) {
    EXPECT_EQ(form_position_key("form_kopija", FormKind::Prazna), "\\SOFTWARE\\Merko\\ZETER\\FORME\\FORM_KOPIJA");
    // Numbered copies of the multi-record picker share one key (Tvf_prazna_cel only).
    EXPECT_EQ(form_position_key("fIzbiraVecZapisov_12_PARTNER", FormKind::PraznaCel),
              form_position_key("fIzbiraVecZapisov_3_PARTNER", FormKind::PraznaCel));
    EXPECT_EQ(form_position_key("fIzbiraVecZapisov_12_PARTNER", FormKind::PraznaCel),
              "\\SOFTWARE\\Merko\\ZETER\\FORME\\FIZBIRAVECZAPISOV_PARTNER");
    EXPECT_NE(form_position_key("fIzbiraVecZapisov_12_PARTNER", FormKind::Prazna),
              form_position_key("fIzbiraVecZapisov_3_PARTNER", FormKind::Prazna));
    EXPECT_EQ(form_position_key("form_ekran1", FormKind::Prazna, "7"), "\\SOFTWARE\\Merko\\ZETER\\FORME\\7\\FORM_EKRAN1");
}

// Saved positions are judged by the middle of the form, not its left edge. Levo 900 with width 400
// has its middle at 1100, on the second monitor, so the form moves right to 1024. Levo 2500 gives
// 2700, beyond 2303, and is refused.
TEST(FormPositionRules, Decision) {
    const WorkAreas areas = two_monitors();
    // For a refused position vf_rect is the start-up area, kFirst. An accepted one is pushed
    // inside its monitor: 700, 600 with 400 by 300 ends at 1024 - 400 = 624 and 768 - 300 = 468. A
    // maximized form gets the whole area of the monitor MaximizedLevo falls on, whatever its
    // normal Levo.
    struct Case {
        const char* name;
        SavedFormPosition saved;
        bool applied, maximized;
        QRect vf_rect;
    } cases[] = {
        {"nothing saved", {}, false, false, kFirst},
        {"a normal position", {.Levo = 100, .Zgoraj = 50, .Sirina = 400, .Visina = 300}, true, false,
         QRect(100, 50, 400, 300)},
        {"on the second monitor", {.Levo = 1200, .Zgoraj = 100, .Sirina = 400, .Visina = 300}, true, false,
         QRect(1200, 100, 400, 300)},
        {"middle right of every monitor", {.Levo = 2500, .Zgoraj = 0, .Sirina = 400, .Visina = 300}, false, false,
         kFirst},
        {"middle left of every monitor", {.Levo = -900, .Zgoraj = 0, .Sirina = 400, .Visina = 300}, false, false,
         kFirst},
        {"middle on the second monitor moves inside it", {.Levo = 900, .Zgoraj = 600, .Sirina = 400, .Visina = 300},
         true, false, QRect(1024, 600, 400, 300)},
        {"middle below every monitor", {.Levo = 100, .Zgoraj = 5000, .Sirina = 400, .Visina = 300}, false, false,
         kFirst},
        {"negative size", {.Levo = 10, .Zgoraj = 10, .Sirina = -400, .Visina = 300}, false, false, kFirst},
        {"zero height", {.Levo = 10, .Zgoraj = 10, .Sirina = 400, .Visina = 0}, false, false, kFirst},
        {"larger than its monitor is cut to it", {.Levo = 0, .Zgoraj = 0, .Sirina = 900, .Visina = 1000}, true,
         false, QRect(0, 0, 900, 768)},
        {"hanging over the edge moves inside", {.Levo = 700, .Zgoraj = 600, .Sirina = 400, .Visina = 300}, true,
         false, QRect(624, 468, 400, 300)},
        {"maximized on monitor 2",
         {.Levo = 10, .Zgoraj = 10, .Sirina = 400, .Visina = 300, .has_maximized = true, .Maximized = 1,
          .MaximizedLevo = 1100},
         true, true, kSecond},
        {"maximized on monitor 1",
         {.Levo = 10, .Zgoraj = 10, .Sirina = 400, .Visina = 300, .has_maximized = true, .Maximized = 1,
          .MaximizedLevo = -4},
         true, true, kFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PositionDecision d = decide_form_position(c.saved, false, areas, {});
        EXPECT_EQ(d.applied, c.applied);
        EXPECT_EQ(d.maximized, c.maximized);
        EXPECT_EQ(d.vf_rect, c.vf_rect);
    }
}

// The switch to monitor 2 comes 10 pixels before its edge: 1014 = 1024 - 10 already counts as 2,
// 1013 doesn't. A window may so hang slightly over the left edge of its monitor and still belong
// to it. Beyond 2292, and left of monitor 1, the answer is 1.
TEST(FormPositionRules, MonitorOfALeftCoordinate) {
    const WorkAreas areas = two_monitors();
    const std::pair<int, int> cases[] = {{0, 1}, {-11, 1}, {1013, 1}, {1014, 2}, {2292, 2}, {2293, 1}, {-12, 1}};
    for (const auto& [x, monitor] : cases)
        EXPECT_EQ(monitor_of_left(x, areas), monitor) << x;
}

TEST(FormPositionRules, ChangeTest) {
    const WorkAreas areas = two_monitors();
    const SavedFormPosition stored{.Levo = 100, .Zgoraj = 50, .Sirina = 400, .Visina = 300, .has_maximized = true,
                                   .Maximized = 0, .MaximizedLevo = 100, .splitters = {{"spl", 120}}};
    // The starting point matches the stored position. The first copies below change one thing
    // apiece, so a result of true can be put down to that change; one pixel is enough.
    FormGeometry same{.pos = {100, 50}, .size = {400, 300}, .absolute_left = 100, .splitters = {{"spl", 120}}};
    EXPECT_FALSE(form_position_changed(same, stored, areas));

    FormGeometry moved = same;
    moved.pos = {101, 50};
    EXPECT_TRUE(form_position_changed(moved, stored, areas));
    FormGeometry resized = same;
    resized.size = {400, 301};
    EXPECT_TRUE(form_position_changed(resized, stored, areas));
    FormGeometry split = same;
    // No visibility is recorded for spl at this point, and the splitter then counts as visible:
    // 121 against 120 is a change. Once hidden, the same pixel is ignored, and 131, which is 11
    // away, counts again.
    split.splitters["spl"] = 121;
    EXPECT_TRUE(form_position_changed(split, stored, areas));
    // A hidden splitter counts only beyond 10 pixels.
    split.splitter_visible["spl"] = false;
    EXPECT_FALSE(form_position_changed(split, stored, areas));
    split.splitters["spl"] = 131;
    EXPECT_TRUE(form_position_changed(split, stored, areas));

    // Maximized: unchanged while it stays maximized on the same monitor.
    SavedFormPosition max_stored = stored;
    max_stored.Maximized = 1;
    FormGeometry maximized = same;
    maximized.maximized = true;
    // The coordinates needn't match: the stored MaximizedLevo is 100 and the form is at 0, but
    // both are on monitor 1. At 1100 the form is on monitor 2, which is a change.
    maximized.absolute_left = 0;
    EXPECT_FALSE(form_position_changed(maximized, max_stored, areas));
    maximized.absolute_left = 1100;
    EXPECT_TRUE(form_position_changed(maximized, max_stored, areas));
    EXPECT_TRUE(form_position_changed(same, max_stored, areas)) << "no longer maximized";
}

// The room after the splitter is measured from the parent's far end less the splitter: 400 - 6 -
// 100 = 294 for a saved 350. In the last case the result is 150 less the 20 pixels by which the
// width of 30 exceeds 10, so 130.
TEST(FormPositionRules, SplitterLimits) {
    struct Case {
        int v, w, c, left;
    } cases[] = {
        {50, 6, 400, 100},   // at least 100 before the splitter
        {50, 6, 200, 50},    // a narrow parent: as saved
        {250, 6, 400, 250},
        {350, 6, 400, 294},  // at least 100 after it
        {150, 30, 400, 130}, // a wide splitter counts as 10
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitter_position(c.v, c.w, c.c), c.left) << c.v << " in " << c.c;
}

// The limit of 2 applies to the top and lowers the greatest height with it: 768 - 2 = 766. The
// left side may reach 0, and a form too wide starts there with the full 1024. The all-zero
// rectangle comes back untouched, not moved down to 2.
TEST(FormPositionRules, KeepInsideTheWorkArea) {
    const QRect wa(0, 0, 1024, 768);
    struct Case {
        const char* name;
        QRect proposed, kept;
    } cases[] = {
        {"inside", {100, 100, 400, 300}, {100, 100, 400, 300}},
        {"above the top limit", {100, -40, 400, 300}, {100, 2, 400, 300}},
        {"left of the area", {-50, 100, 400, 300}, {0, 100, 400, 300}},
        {"past the right edge", {800, 100, 400, 300}, {624, 100, 400, 300}},
        {"wider than the area", {10, 100, 1500, 300}, {0, 100, 1024, 300}},
        {"taller than the area", {10, 100, 400, 900}, {10, 2, 400, 766}},
        {"nothing (all zero)", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keep_inside_work_area(c.proposed, wa, 2), c.kept);
    }
}

// ---------------------------------------------------------------------------------
// The rules on real forms.

class PositionForm : public Tvf_prazna {
public:
    // The object name decides the registry key, which kKey must match. The 360 by 240 given here
    // is the size the tests expect when no saved position is used.
    PositionForm() {
        setObjectName("form_polozaj");
        setWindowTitle("Položaj");
        resize(360, 240);
    }
};

class SplitForm : public Tvf_prazna_cel {
public:
    SplitForm() {
        setObjectName("form_razdeljena");
        auto* layout = new QVBoxLayout(ResizePanel1);
        splitter = new QSplitter(ResizePanel1);
        // The splitter's object name is also the name of the registry value that holds its
        // position.
        splitter->setObjectName("spl_levo");
        splitter->addWidget(new QWidget);
        splitter->addWidget(new QWidget);
        layout->addWidget(splitter);
        resize(400, 300);
    }
    QSplitter* splitter;
};

const QString kKey = "\\SOFTWARE\\Merko\\ZETER\\FORME\\FORM_POLOZAJ";

// Writes just the normal geometry, to the key of PositionForm; Maximized and MaximizedLevo keep
// what they had or stay missing. The tests call it before the form opens, because the position is
// applied then.
void write_saved_position(int levo, int zgoraj, int sirina, int visina) {
    write_registry_value(kKey, "Levo", levo);
    write_registry_value(kKey, "Zgoraj", zgoraj);
    write_registry_value(kKey, "Sirina", sirina);
    write_registry_value(kKey, "Visina", visina);
}

TEST_F(FormTest, AReopenedFormComesBackWhereItWas) {
    {
        PositionForm form;
        test::show_active(&form);
        form.move(120, 90);
        form.resize(420, 260);
        form.accept();  // closing saves the changed position
    }
    EXPECT_EQ(read_registry_value(kKey, "Levo", -1).toInt(), 120);
    EXPECT_EQ(read_registry_value(kKey, "Sirina", -1).toInt(), 420);

    PositionForm again;
    again.show();
    EXPECT_EQ(again.pos(), QPoint(120, 90));
    EXPECT_EQ(again.size(), QSize(420, 260));
    EXPECT_TRUE(again.position().ShranjenaPozicijaForme());
}

// A form whose own show code resizes it, as forms that fit themselves to their data do.
class SelfSizingForm : public PositionForm {
public:
    // The resize comes after the base class's FormShow, so it is the later request of the two; the
    // test expects the saved size to win all the same.
    void FormShow() override {
        PositionForm::FormShow();
        resize(200, 150);
    }
};

// Resizes the form by code until one sticks; the number of resizes the saved size undid.
int resizes_undone(QWidget* form, QSize saved) {
    // Returns 0 if the first resize sticks, 2 if widths 200 and 201 are undone and 202 stays, and
    // -1 if all twelve are undone. The width changes each time because Qt does nothing when asked
    // for the size a widget already has.
    for (int i = 0; i < 12; ++i) {
        const QSize wanted(200 + i, 150);
        form->resize(wanted);
        if (form->size() == wanted)
            return i;
        EXPECT_EQ(form->size(), saved);
    }
    return -1;
}

TEST_F(FormTest, TheStartUpPhaseKeepsTheSavedSize) {
    write_saved_position(60, 40, 500, 330);
    SelfSizingForm form;
    test::show_active(&form);
    EXPECT_EQ(form.size(), QSize(500, 330)) << "the form's own resize at show is undone";
}

// The phase ends by its counter (six resizes of Tvf_prazna, four of Tvf_prazna_cel);
// activation ends it early, and only in Tvf_prazna after more than three resizes.
TEST_F(FormTest, TheStartUpPhaseEndsByItsCounter) {
    const QSize saved(500, 330);
    {
        write_saved_position(60, 40, saved.width(), saved.height());
        PositionForm form;
        // Uses show() alone, since test::show_active would also activate the form, and activation
        // can end the phase. The result is checked as a range because showing the form may already
        // use up some of the six.
        form.show();
        const int undone = resizes_undone(&form, saved);
        EXPECT_GE(undone, 1);
        EXPECT_LE(undone, 6);
        form.close();
    }
    {
        // Few resizes before activation: the phase goes on after it.
        write_saved_position(60, 40, saved.width(), saved.height());
        PositionForm form;
        form.show();
        form.resize(210, 150);
        ASSERT_EQ(form.size(), saved);
        test::show_active(&form);
        form.resize(220, 150);
        EXPECT_EQ(form.size(), saved) << "activation after few resizes keeps the phase";
        form.close();
    }
    {
        // More than three: activation ends it.
        write_saved_position(60, 40, saved.width(), saved.height());
        PositionForm form;
        form.show();
        for (int i = 0; i < 4; ++i)
            form.resize(210 + i, 150);
        // Makes sure the saved size was still being enforced after four resizes; otherwise the
        // size kept after activation would say nothing about activation.
        ASSERT_EQ(form.size(), saved);
        test::show_active(&form);
        form.resize(230, 150);
        EXPECT_EQ(form.size(), QSize(230, 150)) << "resizes after that are the user's";
        form.close();
    }
    {
        const QString key = "\\SOFTWARE\\Merko\\ZETER\\FORME\\FORM_SEZNAM";
        write_registry_value(key, "Levo", 60);
        write_registry_value(key, "Zgoraj", 40);
        write_registry_value(key, "Sirina", saved.width());
        write_registry_value(key, "Visina", saved.height());
        write_registry_value(key, "Maximized", 0);
        Tvf_prazna_cel form;
        form.setObjectName("form_seznam");
        form.resize(360, 240);
        test::show_active(&form);
        EXPECT_EQ(form.size(), saved);
        // Counted after the form was activated, unlike in the first block, so at least one undone
        // resize shows that the phase outlasted activation.
        const int undone = resizes_undone(&form, saved);
        EXPECT_GE(undone, 1) << "activation does not end the phase of the full form";
        EXPECT_LE(undone, 4);
    }
}

TEST_F(FormTest, PositionPerMenu) {
    current_company().izbran_menu = "7";
    const QString menu_key = "\\SOFTWARE\\Merko\\ZETER\\FORME\\7\\FORM_POLOZAJ";
    {
        PositionForm form;
        // The switch is set before show so that the position is looked up under the key with the
        // menu in it; a form without the switch ignores izbran_menu.
        form.position().switches().FPosGledeNaMenu = true;
        test::show_active(&form);
        form.move(210, 150);
        form.ShraniPozicijoForme(false, true);
    }
    EXPECT_EQ(read_registry_value(menu_key, "Levo", -1).toInt(), 210);
    // Now both keys exist with different values, Levo 210 for menu 7 and 20 without a menu, so the
    // x a form opens at tells which key it used.
    write_saved_position(20, 20, 300, 200);
    PositionForm per_menu;
    per_menu.position().switches().FPosGledeNaMenu = true;
    per_menu.show();
    EXPECT_EQ(per_menu.pos().x(), 210) << "the menu's key wins when it exists";
    PositionForm plain;
    plain.show();
    EXPECT_EQ(plain.pos().x(), 20);
}

TEST_F(FormTest, ClosingAnUnmovedFormWritesNothing) {
    {
        PositionForm form;
        test::show_active(&form);
        form.accept();
    }
    EXPECT_FALSE(test::registry_key_written(kKey));
    EXPECT_FALSE(settings.contents().contains("FORM_POLOZAJ"));
}

TEST_F(FormTest, ThePositionIsWrittenOncePerClose) {
    // CloseQuery, Close and the destructor all save; only the first writes.
    int writes = 0;
    {
        PositionForm form;
        test::show_active(&form);
        form.move(50, 60);
        QByteArray before = settings.contents();
        form.close();
        writes += settings.contents() != before;
        before = settings.contents();
        form.move(70, 80);  // after the close nothing more is written
    }
    EXPECT_EQ(writes, 1);
    // The value is 50 and not 70: the second move came after the close, and the destructor left
    // the stored value alone.
    EXPECT_EQ(read_registry_value(kKey, "Levo", -1).toInt(), 50);
}

TEST_F(FormTest, DeletingThePositionKeepsItDeleted) {
    write_saved_position(30, 30, 300, 200);
    {
        PositionForm form;
        test::show_active(&form);
        // The move makes the position differ from the stored one, which closing would normally
        // save; a key still missing after accept() shows that deleting it also stops that save.
        form.move(200, 200);
        form.pu_merko->findChild<QAction*>("BrisiShranjenoPozicijeoForme1")->trigger();
        form.accept();
    }
    EXPECT_FALSE(test::registry_key_written(kKey));
}

TEST_F(FormTest, TheMenuSavesThePositionOnDemand) {
    PositionForm form;
    test::show_active(&form);
    form.move(140, 110);
    form.pu_merko->findChild<QAction*>("ShraniPozicijoForme1")->trigger();
    // Read while the form is still open, so the values come from the menu action and not from
    // closing. For this form, which isn't maximized, MaximizedLevo gets the same left coordinate
    // as Levo.
    EXPECT_EQ(read_registry_value(kKey, "Levo", -1).toInt(), 140);
    EXPECT_EQ(read_registry_value(kKey, "Maximized", -1).toInt(), 0);
    EXPECT_EQ(read_registry_value(kKey, "MaximizedLevo", -1).toInt(), 140);
}

TEST_F(FormTest, GarbagePositionsAreIgnoredAndLoseNothing) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        int levo, zgoraj, sirina, visina;
    } cases[] = {
        {"negative size", 10, 10, -500, -400},
        {"huge position", 2000000000, 2000000000, 300, 200},
        {"far left", -100000, 10, 300, 200},
        {"another screen layout", area.width() + 3000, 10, 300, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_saved_position(c.levo, c.zgoraj, c.sirina, c.visina);
        PositionForm form;
        form.show();
        EXPECT_FALSE(form.position().ShranjenaPozicijaForme());
        EXPECT_EQ(form.size(), QSize(360, 240)) << "the designed size";
        EXPECT_TRUE(area.contains(form.frameGeometry())) << "centred on the screen";
        EXPECT_TRUE(ui->messages().empty());
    }
    // A value of the wrong type reads as missing.
    write_registry_value(kKey, "Sirina", QString("široko"));
    PositionForm form;
    form.show();
    EXPECT_FALSE(form.position().ShranjenaPozicijaForme());
}

TEST_F(FormTest, ASavedSizeLargerThanTheScreenIsCutToIt) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The middle stays on the screen: on one 1280 wide, the saved width is 1480 and the middle is
    // at -100 + 740 = 640. The position is thus accepted and its size cut, not refused.
    write_saved_position(-100, 0, area.width() + 200, 400);
    PositionForm form;
    form.show();
    EXPECT_TRUE(form.position().ShranjenaPozicijaForme());
    EXPECT_LE(form.frameGeometry().width(), area.width());
    EXPECT_TRUE(area.contains(form.frameGeometry()));
}

TEST_F(FormTest, TheFullFormStaysBelowTheTopLimit) {
    Tvf_prazna_cel form;
    form.setObjectName("form_seznam");
    form.resize(300, 200);
    test::show_active(&form);
    // Asks for a top of -60 and expects 2, while the left of 40 is untouched. The check uses
    // frameGeometry because the limit is for the frame with its title bar, not the client area.
    form.move(40, -60);
    EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(40, 2));
    // A plain form may go anywhere.
    PositionForm dialog;
    test::show_active(&dialog);
    dialog.move(40, -60);
    EXPECT_EQ(dialog.pos(), QPoint(40, -60));
}

TEST_F(FormTest, SplitterPositionsAreSavedAndRestoredWithTheirLimits) {
    const QString key = "\\SOFTWARE\\Merko\\ZETER\\FORME\\FORM_RAZDELJENA";
    {
        SplitForm form;
        test::show_active(&form);
        // The two sizes and the handle add up to the splitter's width, because Qt would otherwise
        // spread the difference over both parts and the first might not be exactly 180.
        form.splitter->setSizes({180, form.splitter->width() - 180 - form.splitter->handleWidth()});
        form.close();
    }
    EXPECT_EQ(read_registry_value(key, "spl_levo", -1).toInt(), 180);
    {
        SplitForm form;
        form.show();
        EXPECT_EQ(form.splitter->sizes().first(), 180);
    }
    // A saved 50 gets 100 pixels before the splitter in a wide enough parent.
    write_registry_value(key, "spl_levo", 50);
    SplitForm form;
    form.show();
    EXPECT_EQ(form.splitter->sizes().first(), 100);
}

TEST_F(FormTest, SavedMaximizedFormOpensMaximized) {
    write_saved_position(10, 10, 300, 200);
    write_registry_value(kKey, "Maximized", 1);
    write_registry_value(kKey, "MaximizedLevo", 0);
    PositionForm form;
    form.show();
    EXPECT_TRUE(form.position().Maksimizirana());
    EXPECT_TRUE(form.isMaximized());
}

// ---------------------------------------------------------------------------------
// The "Maximized" value of Tvf_prazna_cel: what it read, and how it corrects the value.

const QString kListKey = "\\SOFTWARE\\Merko\\ZETER\\FORME\\FORM_SEZNAM";

class ListForm : public Tvf_prazna_cel {
public:
    explicit ListForm(bool maximize_at_show = false) : maximize_at_show(maximize_at_show) {
        setObjectName("form_seznam");
        resize(360, 240);
    }
    void FormShow() override {
        Tvf_prazna_cel::FormShow();
        if (maximize_at_show)
            setWindowState(Qt::WindowMaximized);
    }
    bool maximize_at_show;
};

TEST_F(FormTest, TheFullFormKeepsWhatItReadInMaximized) {
    // A missing value gives the same RegKeyMaximized and NewKeyMaximized as a stored 1 but leaves
    // ShrKeyMaximized false, which tells the two apart. The nonzero values tried, 1, 2 and -1, set
    // both flags, and NewKeyMaximized keeps the number itself.
    struct Case {
        std::optional<int> value;
        bool shr, reg;
        int neu;
    } cases[] = {
        {std::nullopt, false, true, 1},
        {0, false, false, 0},
        {1, true, true, 1},
        {2, true, true, 2},
        {-1, true, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? *c.value : 999);
        delete_registry_value(kListKey, QString());
        if (c.value)
            write_registry_value(kListKey, "Maximized", *c.value);
        ListForm form;
        form.complete_creation();
        EXPECT_EQ(form.position().maximized_flags().ShrKeyMaximized, c.shr);
        EXPECT_EQ(form.position().maximized_flags().RegKeyMaximized, c.reg);
        EXPECT_EQ(form.position().maximized_flags().NewKeyMaximized, c.neu);
    }
}

TEST_F(FormTest, AnUnchangedFullFormCorrectsMaximized) {
    {
        // Shown maximized with nothing stored: closing stores "Maximized" 1 only.
        ListForm form(true);
        test::show_active(&form);
        ASSERT_TRUE(form.isMaximized());
        form.close();
    }
    EXPECT_EQ(read_registry_value(kListKey, "Maximized", -1).toInt(), 1);
    EXPECT_EQ(read_registry_value(kListKey, "Levo", -1).toInt(), -1) << "nothing else is written";
    delete_registry_value(kListKey, QString());

    {
        // A normal form whose key lacks "Maximized": closing it unchanged stores 0.
        write_registry_value(kListKey, "spl_seznam", 120);
        ListForm form;
        auto* layout = new QVBoxLayout(form.ResizePanel1);
        auto* splitter = new QSplitter(form.ResizePanel1);
        splitter->setObjectName("spl_seznam");
        splitter->addWidget(new QWidget);
        splitter->addWidget(new QWidget);
        layout->addWidget(splitter);
        test::show_active(&form);
        form.close();
    }
    EXPECT_EQ(read_registry_value(kListKey, "Maximized", -1).toInt(), 0);
    EXPECT_EQ(read_registry_value(kListKey, "Levo", -1).toInt(), -1);
}

TEST_F(FormTest, MaximizingTheFullFormStoresItsNormalGeometryFirst) {
    write_registry_value(kListKey, "Levo", 60);
    write_registry_value(kListKey, "Zgoraj", 40);
    write_registry_value(kListKey, "Sirina", 400);
    write_registry_value(kListKey, "Visina", 300);
    write_registry_value(kListKey, "Maximized", 0);
    ListForm form;
    test::show_active(&form);
    // Moves the form away from the stored 60, 40, so 150, 120 in the registry shows that a new
    // save took place while the form was open. It must hold the normal place, not the one the
    // maximized window fills.
    form.move(150, 120);
    form.showMaximized();
    ASSERT_TRUE(form.isMaximized());
    EXPECT_EQ(read_registry_value(kListKey, "Levo", -1).toInt(), 150);
    EXPECT_EQ(read_registry_value(kListKey, "Zgoraj", -1).toInt(), 120);
    EXPECT_EQ(read_registry_value(kListKey, "Sirina", -1).toInt(), 400);
    EXPECT_EQ(read_registry_value(kListKey, "Visina", -1).toInt(), 300);
    // The stored 0 left RegKeyMaximized false when it was read, as in the table of the test for
    // what was read. Maximizing turns that flag on and leaves NewKeyMaximized at 0.
    EXPECT_EQ(form.position().maximized_flags().NewKeyMaximized, 0);
    EXPECT_TRUE(form.position().maximized_flags().RegKeyMaximized);
}

// The frame a window is placed and sized with: the one the system reports, else, before a
// window manager has framed it, the usual title bar and borders where windows get them.
TEST(WindowFrame, TheReportedFrameElseTheUsualOneWhereWindowsAreDecorated) {
    const QRect client(100, 130, 1100, 750);
    // The margins are the distances between the two rectangles: left 100 - 96 = 4, top 130 - 100 =
    // 30, right 1204 - 1200 = 4, bottom 884 - 880 = 4. The last argument decides between the usual
    // frame and none when the reported frame equals the client area.
    EXPECT_EQ(frame_margins_for(QRect(96, 100, 1108, 784), client, true), QMargins(4, 30, 4, 4));
    EXPECT_EQ(frame_margins_for(QRect(99, 108, 1102, 773), client, false), QMargins(1, 22, 1, 1));
    EXPECT_EQ(frame_margins_for(client, client, true), kUsualWindowFrame);
    EXPECT_EQ(frame_margins_for(client, client, false), QMargins());
    // A window of the SQL console's size on a work area of 1280x800, fitted with the frame
    // it will get, keeps its title bar on the screen.
    const QRect area(0, 0, 1280, 800);
    const QSize extra(kUsualWindowFrame.left() + kUsualWindowFrame.right(),
                      kUsualWindowFrame.top() + kUsualWindowFrame.bottom());
    // The frame's share is taken off the area before the client size is cut. 781 plus the frame
    // would exceed 800, so the client gets what is left, and the frame added back makes exactly
    // 800.
    const QSize client_fit = QSize(1100, 781).boundedTo(area.size() - extra);
    const QRect outer = keep_inside_work_area(QRect(QPoint(90, 0), client_fit + extra), area, 0);
    EXPECT_TRUE(area.contains(outer)) << outer.y() << " " << outer.height();
    EXPECT_EQ(outer.height(), 800);
}

// A frame larger than the work area is cut to it and moved inside; one that fits only moves,
// one inside stays.
TEST(WindowFrame, AFrameLargerThanTheWorkAreaIsCutIntoIt) {
    struct Case {
        const char* what;
        QRect frame, area, fitted;
    };
    const QRect small(0, 0, 1024, 768);
    const QRect below_panel(0, 24, 1024, 744);
    const QRect second(1024, 0, 1280, 800);
    // Width and height are handled separately: the frame that is just too wide keeps its top at 50
    // and its height of 500. One that fits keeps its size and moves, its left to 1024 - 300 = 724.
    // Below the panel the top goes to 24, not 0, and the height is cut to 744.
    const Case cases[] = {
        {"wider and taller, above and left", QRect(-50, -40, 1300, 900), small, small},
        {"wider only", QRect(100, 50, 1200, 500), small, QRect(0, 50, 1024, 500)},
        {"taller only, below a panel", QRect(10, 300, 600, 1000), below_panel, QRect(10, 24, 600, 744)},
        {"wider, on a second screen", QRect(900, 10, 1400, 700), second, QRect(1024, 10, 1280, 700)},
        {"taller, past the bottom right", QRect(700, 500, 400, 900), small, QRect(624, 0, 400, 768)},
        {"fits, moved inside", QRect(900, 700, 300, 200), small, QRect(724, 568, 300, 200)},
        {"inside already", QRect(10, 10, 300, 200), small, QRect(10, 10, 300, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect fitted = frame_within(c.frame, c.area);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_TRUE(c.area.contains(fitted));
    }
}

}  // namespace
}  // namespace zeter
