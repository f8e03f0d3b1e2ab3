// Main-menu helpers: the server prefix with and without the dialog, the look and feel,
// the theme setting and the docked windows without grabbers.
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/mainmenu/dock_tree.h"
#include "forms/mainmenu/look_and_feel.h"
#include "forms/mainmenu/mapped_path_dialog.h"
#include "forms/mainmenu/theme_switch.h"
#include "form_test_support.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <tuple>

namespace zeter {
namespace {

using test::FormTest;

// A dialog whose "user" types into the edit rows and confirms until the check passes
// (or gives up after as many tries as there are scripted answers).
class ScriptedMapDialog : public TForm_ekran {
public:
    // Both the input and the record of one dialog run. It lives in the test, because the dialog is
    // handed over by unique_ptr and may be gone before the test looks at the results.
    struct Script {
        std::vector<std::pair<QString, QString>> answers;  // file, prefix per confirmation
        bool cancel = false;
        QStringList rows;
        QStringList errors;
        QString shown_file, shown_prefix;
    };
    explicit ScriptedMapDialog(Script& s) : s_(s) {}
    void add_checkbox(const QString&, bool*) override {}
    void add_izhod(const QString&, int*) override {}
    // Keeps the caller's pointer, so what ShowModal writes lands straight in the caller's own
    // values. The order of calls gives the meaning: edits_[0] is the file, edits_[1] the prefix.
    void add_text(const QString& caption, QString* value, int) override {
        s_.rows << "edit:" + caption;
        edits_.push_back(value);
    }
    void add_label(const QString& text) override { s_.rows << "label:" + text; }
    void set_confirm_check(std::function<QString()> check) override { check_ = std::move(check); }
    int ShowModal() override {
        s_.shown_file = *edits_.at(0);
        s_.shown_prefix = *edits_.at(1);
        // Changes the file value before cancelling, so a caller that used it in spite of the
        // cancel would return this text.
        if (s_.cancel) {
            *edits_[0] = "ne sme priti nazaj";
            return kModalCancel;
        }
        // Each answer is one press of confirm. A non-empty check result is recorded and the dialog
        // stays open for the next answer; when the answers run out, the run ends as a cancel.
        for (const auto& [file, prefix] : s_.answers) {
            *edits_[0] = file;
            *edits_[1] = prefix;
            const QString error = check_ ? check_() : QString();
            if (error.isEmpty())
                return 1;
            s_.errors << error;
        }
        return kModalCancel;
    }

private:
    Script& s_;
    std::vector<QString*> edits_;
    std::function<QString()> check_;
};

// Makes the scripted dialog the one the program gets while the guard lives, then puts the previous
// factory back. The lambda holds s by reference, so the script must be declared before the guard.
class MapDialogGuard {
public:
    explicit MapDialogGuard(ScriptedMapDialog::Script& s)
        : previous_(set_param_dialog_factory([&s](const QString& caption, int) -> std::unique_ptr<TForm_ekran> {
              s.rows << "caption:" + caption;
              return std::make_unique<ScriptedMapDialog>(s);
          })) {}
    ~MapDialogGuard() { set_param_dialog_factory(std::move(previous_)); }

private:
    ParamDialogFactory previous_;
};

class MainMenuTest : public FormTest {
protected:
    // The company state is global, so the three fields are set aside here and restored in the
    // destructor; the tie there must list them in this same order.
    MainMenuTest() {
        auto& cc = current_company();
        saved_ = {cc.map, cc.DBPath, cc.linux};
        cc.map.clear();
        cc.DBPath.clear();
        cc.linux = false;
    }
    ~MainMenuTest() override {
        auto& cc = current_company();
        std::tie(cc.map, cc.DBPath, cc.linux) = saved_;
    }
    std::tuple<QString, QString, bool> saved_;
};

TEST_F(MainMenuTest, MappedPathWithoutAsking) {
    // The prefix takes the place of the drive letter: C:\merko\data\V001.FDB with srv: becomes
    // srv:/merko/data/V001.FDB, with forward slashes because linux is set. The second file already
    // starts with its prefix and stays as it is. The last case shows that blanks around both
    // values go and that slashes turn into backslashes without linux.
    struct Case {
        const char* file;
        const char* prefix;
        bool linux;
        const char* result;
    } cases[] = {
        {"C:\\DATA\\V001_PODATKI.FDB", "SERVER:", false, "SERVER:\\DATA\\V001_PODATKI.FDB"},
        {"\\\\SERVER\\C:\\Merko\\V001.FDB", "\\\\SERVER\\C:", false, "\\\\SERVER\\C:\\Merko\\V001.FDB"},
        {"C:\\merko\\data\\V001.FDB", "srv:", true, "srv:/merko/data/V001.FDB"},
        {"  C:/DATA/A.FDB ", " SERVER: ", false, "SERVER:\\DATA\\A.FDB"},
    };
    for (const Case& c : cases) {
        current_company().linux = c.linux;
        EXPECT_EQ(compose_mapped_path(c.file, false, c.prefix), QString(c.result)) << c.file;
    }
}

TEST_F(MainMenuTest, MappedPathDialogOffersTheInstallationsMap) {
    current_company().map = "BAZA:";
    ScriptedMapDialog::Script s;
    s.answers = {{"C:\\DATA\\V001.FDB", "BAZA:"}};
    MapDialogGuard guard(s);
    EXPECT_EQ(compose_mapped_path("C:\\DATA\\V001.FDB", true), "BAZA:\\DATA\\V001.FDB");
    EXPECT_EQ(s.shown_prefix, "BAZA:");
    EXPECT_EQ(s.rows.first(), "caption:Dodajanje MAP-a (če je potrebno)");
    EXPECT_TRUE(s.rows.contains("edit:Ime izbrane datoteke"));
    EXPECT_TRUE(s.rows.contains("label:Primer za map Linux-TCP-IP: SERVER:/merko"));
    EXPECT_EQ(s.rows.last(), "edit:MAP");
}

TEST_F(MainMenuTest, MappedPathDialogRefusesDoubleBackslashWithMapAndCancelKeepsFile) {
    ScriptedMapDialog::Script s;
    // First the user keeps the UNC name with a map, then clears the map.
    s.answers = {{"\\\\SRV\\C:\\DATA\\V001.FDB", "SRV:"}, {"\\\\SRV\\C:\\DATA\\V001.FDB", ""}};
    {
        MapDialogGuard guard(s);
        // The first answer has both a double backslash and a map and is refused; the second, with
        // the map emptied, passes and comes back as typed.
        EXPECT_EQ(compose_mapped_path("C:\\DATA\\V001.FDB", true, "SRV:"), "\\\\SRV\\C:\\DATA\\V001.FDB");
    }
    ASSERT_EQ(s.errors.size(), 1);
    EXPECT_EQ(s.errors[0], "V primeru vnesenega MAP ime datoteke ne sme vsebovati\nčlena \"\\\\\" in dela imena "
                           "poti, ki je zajet v MAP.");

    ScriptedMapDialog::Script cancelled;
    cancelled.cancel = true;
    MapDialogGuard guard(cancelled);
    // The original file comes back, without the prefix SRV: and without the text the dialog wrote
    // before it cancelled.
    EXPECT_EQ(compose_mapped_path("C:\\DATA\\V001.FDB", true, "SRV:"), "C:\\DATA\\V001.FDB");
}

TEST_F(MainMenuTest, MappedPathAskWithoutDialogSaysNotAvailable) {
    // An empty factory stands for a program without dialogs. The previous one is put back before
    // the ASSERT_EQ, which could otherwise leave the test early and keep it empty for later tests.
    const ParamDialogFactory previous = set_param_dialog_factory({});
    EXPECT_EQ(compose_mapped_path("C:\\A.FDB", true, "S:"), "C:\\A.FDB");
    set_param_dialog_factory(previous);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->messages()[0].text.trimmed(), "Funkcija ni na voljo.");
}

TEST(LookAndFeel, ChoiceOfKindsAndSkins) {
    const QStringList painters{"Fusion", "Windows"};
    // dxSkin and dxKind go in and out of the call. A kind such as Flat ends up in both. Fusion is
    // in painters, so it becomes the skin over kind Standard. A name that is neither, such as
    // Caramel or lower-case fusion, clears both, and native then follows visual_styles.
    struct Case {
        const char* chosen;
        bool visual_styles;
        const char* kind;
        const char* skin;
        bool native;
        const char* dxSkin;
        const char* dxKind;
    } cases[] = {
        {"Flat", true, "Flat", "", false, "Flat", "Flat"},
        {"Native", true, "Standard", "", true, "Native", "Native"},
        {"Office11", false, "Office11", "", false, "Office11", "Office11"},
        {"Fusion", true, "Standard", "Fusion", false, "Fusion", ""},
        {"fusion", true, "Standard", "", true, "", ""},       // names match exactly
        {"Caramel", true, "Standard", "", true, "", ""},      // no painter: no skin
        {"Caramel", false, "Standard", "", false, "", ""},
        {"", true, "Standard", "", true, "", ""},
    };
    for (const Case& c : cases) {
        // dxKind starts from a value that no case expects, which proves that it is written even
        // when the result is empty.
        QString dxSkin = c.chosen, dxKind = "stari";
        const LookAndFeel lf = choose_look_and_feel(dxSkin, dxKind, painters, c.visual_styles);
        EXPECT_EQ(lf.kind, QString(c.kind)) << c.chosen;
        EXPECT_EQ(lf.skin, QString(c.skin)) << c.chosen;
        EXPECT_EQ(lf.native_style, c.native) << c.chosen;
        EXPECT_EQ(dxSkin, QString(c.dxSkin)) << c.chosen;
        EXPECT_EQ(dxKind, QString(c.dxKind)) << c.chosen;
    }
}

TEST_F(FormTest, LookAndFeelSetsTheSkinStyleOnTheFormAndBack) {
    auto& cc = current_company();
    const QString saved = cc.dxSkin;
    QWidget form;
    auto* label = new QLabel("x", &form);
    cc.dxSkin = "Fusion";
    apply_look_and_feel(&form);
    EXPECT_EQ(form.style()->name().toLower(), "fusion");
    // QWidget::setStyle does not reach child widgets, so equal pointers mean the call also set the
    // style on the label.
    EXPECT_EQ(label->style(), form.style());
    cc.dxSkin = "Neznan";
    apply_look_and_feel(&form);
    EXPECT_EQ(form.style(), QApplication::style());
    EXPECT_EQ(cc.dxSkin, "");
    cc.dxSkin = saved;
}

TEST_F(FormTest, ThemeSettingDecidesClassicOrThemedControls) {
    const QString themed = QApplication::style()->name();
    // If the start-up style were already the classic one, the comparisons below could not tell the
    // two settings apart.
    ASSERT_NE(themed.toLower(), classic_style_name().toLower());
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    EXPECT_EQ(themes_setting_name(), QFileInfo(QCoreApplication::applicationFilePath()).baseName() + "Themes");

    write_setting(QString(), themes_setting_name(), 1);
    current_company().WinThemes = false;
    apply_theme_setting(*app);
    EXPECT_TRUE(current_company().WinThemes);
    EXPECT_EQ(QApplication::style()->name(), themed);

    write_setting(QString(), themes_setting_name(), 2);
    apply_theme_setting(*app);
    EXPECT_EQ(QApplication::style()->name().toLower(), classic_style_name().toLower());
    // The application style is shared by the whole process: back to the themed one, so the next
    // step has something to change and later tests are not affected.
    QApplication::setStyle(QStyleFactory::create(themed));

    delete_setting(QString(), themes_setting_name());
    apply_theme_setting(*app);  // no setting: classic
    EXPECT_EQ(QApplication::style()->name().toLower(), classic_style_name().toLower());
    QApplication::setStyle(QStyleFactory::create(themed));
}

TEST_F(FormTest, DockedWindowHasNoGrabberBar) {
    QMainWindow window;
    auto* plain = new QDockWidget("Običajno", &window);
    plain->setWidget(new QLabel("a"));
    auto* ours = new TMyDockTree("Naše", &window);
    ours->setWidget(new QLabel("b"));
    window.addDockWidget(Qt::LeftDockWidgetArea, plain);
    window.addDockWidget(Qt::RightDockWidgetArea, ours);
    window.resize(400, 300);
    test::show_active(&window);
    // The platform's dock draws its title above the content; ours does not.
    EXPECT_GT(plain->widget()->geometry().top(), 0);
    EXPECT_EQ(ours->widget()->geometry().top(), 0);
    // A title bar widget of height 0 replaces the platform's title, so the content starts at the
    // top.
    EXPECT_EQ(ours->titleBarWidget()->height(), 0);
}

}  // namespace
}  // namespace zeter
