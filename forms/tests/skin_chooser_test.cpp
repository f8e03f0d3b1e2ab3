// The skin chooser on Qt styles: its lines, the choice applied and stored, "[Brez]",
// a style this machine does not have, and its place beside the action tree.
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "forms/newgen/vf_n_prazna.h"
#include "forms/newgen/vf_n_prazna_cel.h"
#include "forms/skin/skin_chooser.h"
#include "form_test_support.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FormTest;

// Style, stored setting and company state are shared by the whole process. The style name is noted
// before a test changes it, and choosing "[Brez]" in the destructor brings the style back for the
// tests that follow.
class SkinChooser : public FormTest {
protected:
    SkinChooser() : style_(QApplication::style()->name()) {}
    ~SkinChooser() override { apply_skin("[Brez]"); }
    // Reads the setting again through the settings layer, so a test sees what was stored and not
    // what current_company() holds in memory.
    QString stored() const {
        return read_setting(QString(), skin_setting_name(), QString(), false, RegistryRoot::CurrentUser, true).toString();
    }
    QString style_;
};

class Tform_teme : public Tvf_n_prazna {
public:
    // The button panel is shown because the chooser's lower edge is measured against it, and the
    // width is a parameter because the placement depends on it.
    explicit Tform_teme(int width) {
        setObjectName("form_teme");
        pnlButtons->show();
        new QVBoxLayout(this);
        resize(width, 400);
    }
};

TEST_F(SkinChooser, ListsBrezAndTheStylesAndMarksTheCurrentOne) {
    const QStringList styles = QStyleFactory::keys();
    ASSERT_FALSE(styles.isEmpty());
    struct Case {
        QString dx_skin;
        // Empty means that no line is current. This holds both with no skin set and with a name
        // that is not among the styles, so "[Brez]" is not marked in either case.
        QString selected;
    } cases[] = {{"", ""}, {styles.last(), styles.last()}, {"Ni ga vec", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx_skin.toStdString());
        // Must be set before show_skin_chooser, since the tree marks its current line from it.
        current_company().dxSkin = c.dx_skin;
        Tform_teme form(900);
        test::show_active(&form);
        show_skin_chooser(&form);
        auto* tree = form.findChild<TSkinTree*>("SkinTree");
        ASSERT_NE(tree, nullptr);
        QStringList lines;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            lines << tree->topLevelItem(i)->text(0);
        EXPECT_EQ(lines, QStringList{"[Brez]"} + styles);
        EXPECT_EQ(tree->currentItem() ? tree->currentItem()->text(0) : QString(), c.selected);
        show_skin_chooser(&form);
        EXPECT_EQ(form.findChildren<TSkinTree*>().size(), 1) << "one chooser per form";
    }
}

TEST_F(SkinChooser, ChoosingAppliesAndStoresTheStyle) {
    const QString other = QStyleFactory::keys().last();
    current_company().dxSkin.clear();
    Tform_teme form(900);
    test::show_active(&form);
    show_skin_chooser(&form);
    auto* tree = form.findChild<TSkinTree*>("SkinTree");
    tree->SkinChange(tree->findItems(other, Qt::MatchExactly).value(0));
    // Compared without regard to case, because a style's own name and its factory key may differ
    // in case.
    EXPECT_EQ(QApplication::style()->name().toLower(), other.toLower());
    EXPECT_EQ(stored(), other);
    EXPECT_EQ(current_company().dxSkin, other);

    tree->SkinChange(tree->topLevelItem(0));  // "[Brez]"
    // "No skin" has two forms: the setting keeps the literal "[Brez]", while dxSkin in memory is
    // empty. The skin just left moves to dxSkinStari, which the recolouring uses to recognise old
    // colours.
    EXPECT_EQ(stored(), "[Brez]");
    EXPECT_TRUE(current_company().dxSkin.isEmpty());
    EXPECT_EQ(current_company().dxSkinStari, other);
    EXPECT_EQ(QApplication::style()->name(), style_);
    EXPECT_TRUE(skin_setting_name().endsWith("dxSkin"));
}

TEST_F(SkinChooser, AStyleThatNoLongerExistsIsRefusedAndKept) {
    // Written straight into the settings, because the chooser lists existing styles and could not
    // produce this name.
    write_setting(QString(), skin_setting_name(), "Stara tema", RegistryRoot::CurrentUser, true);
    apply_stored_skin();
    EXPECT_EQ(ui->take_message_texts(), QStringList({"Tema \"Stara tema\" na tem računalniku ne obstaja."}));
    // The refusal leaves the running style and dxSkin untouched, so the program continues as if no
    // skin were chosen.
    EXPECT_EQ(QApplication::style()->name(), style_);
    EXPECT_TRUE(current_company().dxSkin.isEmpty());
    EXPECT_EQ(stored(), "Stara tema") << "the choice stays for a machine that has it";
}

TEST_F(SkinChooser, NarrowFormPutsTheChooserRightOfTheActionTree) {
    struct Case {
        int width;
        int left;
    } cases[] = {{600, 400}, {500, 400}};  // the action tree is 400 wide
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Tform_teme form(c.width);
        test::show_active(&form);
        form.bar().actNastaviGumbeExecute();
        auto* tree = form.findChild<TSkinTree*>("SkinTree");
        ASSERT_NE(tree, nullptr);
        EXPECT_TRUE(tree->isVisible());
        EXPECT_EQ(tree->geometry().left(), c.left);
        // QRect::right() is left plus width minus 1, so in a form 600 wide the chooser covers 400
        // to 599, and in one 500 wide 400 to 499. The bottom edge needs the same correction by 1.
        EXPECT_EQ(tree->geometry().right(), form.width() - 1);
        EXPECT_EQ(tree->geometry().bottom() + 1, form.pnlButtons->geometry().top());
        EXPECT_FALSE(tree->geometry().intersects(form.bar().ActionTree->geometry()));
        // Cleared by hand, because the form is destroyed while the buttons are still being
        // arranged.
        form.bar().NastavljamGumbe = false;  // leave without the manager
    }
}

TEST_F(SkinChooser, OnlyNewGenerationFormsGetAChooser) {
    // A form of the older base gets no tree at all, while the browse form gets one whose Prazna is
    // false.
    Tvf_prazna old_form;
    show_skin_chooser(&old_form);
    EXPECT_EQ(old_form.findChild<TSkinTree*>("SkinTree"), nullptr);
    Tvf_n_prazna_cel browse;
    browse.resize(900, 500);
    test::show_active(&browse);
    show_skin_chooser(&browse);
    ASSERT_NE(browse.findChild<TSkinTree*>("SkinTree"), nullptr);
    EXPECT_FALSE(browse.findChild<TSkinTree*>("SkinTree")->Prazna);
}

}  // namespace
}  // namespace zeter
