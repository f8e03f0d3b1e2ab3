/*
 * Checks how colours of a previous skin are replaced by those of the current one. A pure rule
 * decides the colour of a grid header, and apply_skin_colors walks a form and repaints the
 * controls that still carry the colours registered for dxSkinStari. The current skin, "Novi", has
 * no colours registered here, so the native ones are the target. Tests set the company state and
 * register the old colours first, paint controls by hand, and only then apply.
 */
#include "forms/skin/skin_colors.h"

#include "core/state/company_state.h"
#include "forms/base/vf_prazna.h"
#include "form_test_support.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FormTest;

TEST(SkinColors, Darkening) {
    // Each channel loses 0x10 and stops at 0: 0x80 becomes 0x70, while 0x08 becomes 0 and does not
    // wrap round.
    EXPECT_EQ(darkened(QColor(0x80, 0x40, 0x20)), QColor(0x70, 0x30, 0x10));
    EXPECT_EQ(darkened(QColor(0x08, 0x10, 0xff)), QColor(0x00, 0x00, 0xef)) << "never below 0";
}

TEST(SkinColors, GridHeaderRule) {
    const QColor face(0xf0, 0xf0, 0xf0);
    // P is the skin being left and T the one being entered. The first member is the content colour
    // and the third the header colour; the rule is tested without the others.
    const SkinColors P{QColor(1, 1, 1), {}, QColor(10, 10, 10), {}, {}};
    const SkinColors T{QColor(0x80, 0x80, 0x80), {}, QColor(20, 20, 20), {}, {}};
    SkinColors T_face = T;
    T_face.header = face;
    SkinColors T_light = T;
    T_light.header = QColor(0xf2, 0xf2, 0xf2);
    struct Case {
        const char* name;
        QColor current;
        SkinColors target;
        // No value means the header is left alone.
        std::optional<QColor> expected;
    } cases[] = {
        {"previous header colour", QColor(10, 10, 10), T, QColor(20, 20, 20)},
        {"button face", face, T, QColor(20, 20, 20)},
        {"target content darkened", QColor(0x70, 0x70, 0x70), T, QColor(20, 20, 20)},
        {"an own colour stays", QColor(200, 0, 0), T, std::nullopt},
        {"target header is the button face", face, T_face, QColor(0x70, 0x70, 0x70)},
        {"target header is F2F2F2", face, T_light, QColor(0x70, 0x70, 0x70)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A header is replaced when it has the previous header colour, the button face, or the
        // target's darkened content, here 0x80 less 0x10, which is 0x70. It normally gets the
        // target's header, but when that is itself the button face or F2F2F2 the darkened content
        // is used instead.
        EXPECT_EQ(grid_header_color(c.current, P, c.target, face), c.expected);
    }
}

class NewGenerationForm : public Tvf_prazna {
public:
    bool new_generation() const override { return true; }
};

// Changes the window colour in the widget's own palette, which marks it as painted; the other
// roles stay as they were.
void paint(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

TEST_F(FormTest, SkinColoursReachTheControlsThatCarryTheOldSkin) {
    const QColor old_content(0x11, 0x22, 0x33);
    register_skin_colors("Stari", {old_content, Qt::white, QColor(0x44, 0x44, 0x44), Qt::white, Qt::gray});
    current_company().dxSkin = "Novi";
    current_company().dxSkinStari = "Stari";
    // Taken before anything is recoloured, as the value expected on the repainted controls.
    const QColor native = QApplication::palette().color(QPalette::Window);

    NewGenerationForm form;
    auto* panel = new QFrame(&form);
    paint(panel, old_content);
    auto* own = new QFrame(&form);
    paint(own, QColor(200, 10, 10));
    auto* label = new QLabel("Oznaka", &form);
    paint(label, old_content);
    apply_skin_colors(&form);
    EXPECT_EQ(panel->palette().color(QPalette::Window), native);
    EXPECT_EQ(label->palette().color(QPalette::Window), native);
    EXPECT_EQ(own->palette().color(QPalette::Window), QColor(200, 10, 10)) << "a colour set by hand stays";

    // An older-generation form only with UporabljajSkinPovsod.
    Tvf_prazna old_form;
    auto* old_panel = new QFrame(&old_form);
    paint(old_panel, old_content);
    apply_skin_colors(&old_form);
    EXPECT_EQ(old_panel->palette().color(QPalette::Window), old_content);
    // The same panel was left alone just before, so the flag alone makes the difference. The
    // comparison colour is still there because the first call changed nothing.
    current_company().UporabljajSkinPovsod = true;
    apply_skin_colors(&old_form);
    EXPECT_EQ(old_panel->palette().color(QPalette::Window), native);
}

TEST_F(FormTest, NoSkinNoRecolouring) {
    current_company().dxSkinStari = "Stari";
    register_skin_colors("Stari", {QColor(1, 2, 3), {}, {}, {}, {}});
    NewGenerationForm form;
    auto* panel = new QFrame(&form);
    paint(panel, QColor(1, 2, 3));
    apply_skin_colors(nullptr);
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(1, 2, 3));
}

TEST_F(FormTest, GridsTakeTheTargetsHeaderAndText) {
    const SkinColors old{QColor(0x11, 0x22, 0x33), QColor(1, 1, 1), QColor(0x44, 0x44, 0x44), QColor(2, 2, 2),
                         QColor(3, 3, 3)};
    register_skin_colors("Stari", old);
    current_company().dxSkin = "Novi";
    current_company().dxSkinStari = "Stari";
    NewGenerationForm form;
    auto* grid = new QTableView(&form);
    // The header has a palette of its own, so its button colours are set apart from the grid's
    // text and line colours.
    QPalette hp = grid->horizontalHeader()->palette();
    hp.setColor(QPalette::Button, old.header);
    hp.setColor(QPalette::ButtonText, old.header_text);
    grid->horizontalHeader()->setPalette(hp);
    QPalette gp = grid->palette();
    gp.setColor(QPalette::Text, old.content_text);
    gp.setColor(QPalette::Mid, old.grid_line);
    grid->setPalette(gp);
    apply_skin_colors(&form);
    const SkinColors native = native_skin_colors();
    EXPECT_EQ(grid->palette().color(QPalette::Text), native.content_text);
    EXPECT_EQ(grid->palette().color(QPalette::Mid), native.grid_line);
    EXPECT_EQ(grid->horizontalHeader()->palette().color(QPalette::ButtonText), native.header_text);
    const QColor header = grid->horizontalHeader()->palette().color(QPalette::Button);
    // Both results are correct, because the native header can equal the button face. In that case
    // the header rule picks the darkened content.
    EXPECT_TRUE(header == native.header || header == darkened(native.content));
}

}  // namespace
}  // namespace zeter
