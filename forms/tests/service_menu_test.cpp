// The service menu of the base forms: its items, the grid item and the click position.
#include "core/state/company_state.h"
#include "forms/base/vf_prazna.h"
#include "forms/base/vf_prazna_cel.h"
#include "form_test_support.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FormTest;

// Checks the menu's captions and keys first, then which items show as the user, the company's
// settings and the form's own switches change. Each change is made before the form concerned is
// shown.
TEST_F(FormTest, ServiceMenuItems) {
    Tvf_prazna_cel cel;
    cel.show();
    QStringList texts;
    QStringList keys;
    // An action's text holds the caption, a tab and the key, and an item without a key gives an
    // empty string. Hidden actions are listed too, so there are seven entries although two of them
    // are not visible.
    for (QAction* a : cel.pu_merko->actions()) {
        texts << a->text().section('\t', 0, 0);
        keys << a->text().section('\t', 1);
    }
    // The grid item shows its key and the one that works where the desktop takes Ctrl+Alt+F12.
    EXPECT_EQ(keys, QStringList({"", "Ctrl+Alt+F12 / Ctrl+Shift+F12", "", "", "", "", ""}));
    EXPECT_EQ(texts, QStringList({"Prikaz podatkov o polju v namigu", "Nastavljanje trenutno izbrane preglednice",
                                  "Shrani trenutno pozicijo forme", "Briši shranjeno pozicijo forme",
                                  "Shranjevanje branj parametrov", "Prikažem pozicijo klika miške",
                                  "Izvoz podatkov o vnosnih poljih"}));
    // The lookup goes by object name and does not check its result, so a renamed action would
    // crash the test instead of failing it.
    auto visible = [](QWidget* form, const char* name) {
        return form->findChild<QAction*>(name)->isVisible();
    };
    EXPECT_FALSE(visible(&cel, "Shranjevanjebranjparametrov1")) << "only for user -1";
    EXPECT_FALSE(visible(&cel, "Izvozpodatkovovnosnihpoljih1"));
    EXPECT_TRUE(visible(&cel, "menu_caf12"));
    ASSERT_NE(cel.puSledDok, nullptr);
    EXPECT_EQ(cel.puSledDok->actions().size(), 3);

    current_company().user_id = -1;
    current_company().blokada_nastavitve_gridov = true;
    Tvf_prazna prazna;
    prazna.show();
    EXPECT_TRUE(visible(&prazna, "Shranjevanjebranjparametrov1"));
    EXPECT_TRUE(visible(&prazna, "Izvozpodatkovovnosnihpoljih1"));
    EXPECT_FALSE(visible(&prazna, "menu_caf12")) << "grid settings blocked for everybody";
    // The plain form has no puSledDok menu, so code that serves both forms has to allow for null.
    EXPECT_EQ(prazna.puSledDok, nullptr);

    // The form's own block hides the item in the full form only.
    current_company().blokada_nastavitve_gridov = false;
    // The company's block is lifted first, so the form's own switch is the only reason left for
    // the item to be hidden.
    Tvf_prazna_cel blocked;
    blocked.grids().switches().blokada_nastavitve_gridov = true;
    blocked.show();
    EXPECT_FALSE(visible(&blocked, "menu_caf12"));
}

// The two forms word the message differently, so the order of the loop decides which text is
// expected at which index.
TEST_F(FormTest, NoActiveGridIsReported) {
    Tvf_prazna_cel cel;
    Tvf_prazna prazna;
    for (QWidget* form : {static_cast<QWidget*>(&cel), static_cast<QWidget*>(&prazna)}) {
        test::show_active(form);
        form->findChild<QAction*>("menu_caf12")->trigger();
    }
    ASSERT_EQ(ui->messages().size(), 2u);
    EXPECT_TRUE(ui->messages()[0].text.startsWith("Nobena preglednica ni aktivna."));
    EXPECT_TRUE(ui->messages()[1].text.startsWith("Nobena preglednica ni aktivna !!! "));
}

TEST_F(FormTest, ClickPositionDisplay) {
    Tvf_prazna form;
    form.resize(300, 200);
    auto* panel = new QWidget(&form);
    panel->setGeometry(100, 50, 100, 100);
    test::show_active(&form);
    QAction* toggle = form.findChild<QAction*>("Prikaempozicijoklikamike1");

    // The point (20, 30) lies outside the panel, which starts at (100, 50), so this click reaches
    // the form itself.
    QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_TRUE(ui->messages().empty()) << "off by default";

    toggle->trigger();
    EXPECT_EQ(toggle->text(), "Prekini prikaz pozicije klika miške");
    QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(20, 30));
    // In the form's coordinates this click is at (107, 59), yet the message must say 7 and 9.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(7, 9));
    ASSERT_EQ(ui->messages().size(), 2u);
    EXPECT_TRUE(ui->messages()[0].text.startsWith("Pozicija klika miške: X = 20, Y = 30."));
    EXPECT_TRUE(ui->messages()[1].text.startsWith("Pozicija klika miške: X = 7, Y = 9."))
        << "a panel reports in its own coordinates: " << ui->messages()[1].text.toStdString();

    // The same item switches the display off and gets its first caption back. The click after it
    // must leave the count at two.
    toggle->trigger();
    EXPECT_EQ(toggle->text(), "Prikažem pozicijo klika miške");
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(7, 9));
    EXPECT_EQ(ui->messages().size(), 2u);
}

}  // namespace
}  // namespace zeter
