// The scaler on real forms whose controls are placed absolutely.
#include "core/settings/settings.h"
#include "forms/base/vf_prazna.h"
#include "forms/base/vf_prazna_cel.h"
#include "form_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FormTest;

// A design size of 300x200 makes 600x400 a factor of exactly 2, so the expected rectangles can be
// found by doubling. The form is the parent of the controls and deletes them; the pointers only
// give the tests access.
class PlacedForm : public Tvf_prazna {
public:
    PlacedForm() {
        setObjectName("form_postavljena");
        label = new QLabel("Naziv:", this);
        label->setGeometry(10, 12, 60, 20);
        button = new QPushButton("F9 Potrdi", this);
        button->setObjectName("button");
        button->setGeometry(10, 40, 100, 30);
        edit = new QLineEdit(this);
        edit->setGeometry(10, 150, 280, 24);
        fixed = new QPushButton("Stoji", this);
        fixed->setGeometry(200, 40, 80, 30);
        // The tags take controls out of the scaling: -100 and -99 both stay put in these tests,
        // once under a correction above 1 and once when the form doubles.
        set_control_tag(fixed, -100);
        steady = new QPushButton("Ne raste", this);
        steady->setGeometry(200, 80, 80, 30);
        set_control_tag(steady, -99);
        resize(300, 200);
    }
    QLabel* label;
    QPushButton *button, *fixed, *steady;
    QLineEdit* edit;
};

TEST_F(FormTest, ControlsFollowTheZoomCorrection) {
    // Stored before the form is built, so that 125 percent is in force from its first show.
    write_setting(QString(), "Faktor povecave", 125);
    PlacedForm form;
    form.show();
    // The expected halves land on the even number: 10 * 1.25 = 12.5 gives 12, 30 * 1.25 = 37.5
    // gives 38.
    EXPECT_EQ(form.button->geometry(), QRect(12, 50, 125, 38));
    // This edit also fixes the form's size checked below: right edge 12 + 350 = 362 and bottom 188
    // + 24 = 212, each plus 20, give 382x232.
    EXPECT_EQ(form.edit->geometry(), QRect(12, 188, 350, 24)) << "an edit keeps its height";
    EXPECT_EQ(form.label->height(), 20);
    // Text width depends on the font in use, so it is measured here instead of written as a
    // number.
    EXPECT_EQ(form.label->width(), form.fontMetrics().horizontalAdvance("Naziv:") + 4) << "an auto-sized label";
    EXPECT_EQ(form.fixed->geometry(), QRect(200, 40, 80, 30)) << "tag -100 is never moved";
    EXPECT_EQ(form.steady->geometry(), QRect(200, 80, 80, 30)) << "tag -99 ignores a correction above 1";
    // The form grew to its controls: nothing is cut off.
    EXPECT_EQ(form.size(), QSize(382, 232));
    EXPECT_TRUE(test::clipped_controls(&form).isEmpty()) << test::clipped_controls(&form).join(", ").toStdString();
}

TEST_F(FormTest, AnEditKeepsItsHeightOnlyWhileItsFontFits) {
    PlacedForm form;
    QFont big = form.font();
    big.setPointSizeF(big.pointSizeF() * 2.5);
    form.edit->setFont(big);
    // Asked of the edit itself, because the height a font needs differs between platforms and
    // styles.
    const int needed = form.edit->minimumSizeHint().height();
    ASSERT_GT(needed, 24) << "the font is not large enough to show the case";
    test::show_active(&form);
    form.resize(600, 400);
    EXPECT_EQ(form.edit->height(), needed);
    EXPECT_EQ(form.button->geometry(), QRect(20, 80, 200, 60)) << "the others scale as before";
    EXPECT_TRUE(test::clipped_controls(&form).isEmpty()) << test::clipped_controls(&form).join(", ").toStdString();
}

TEST_F(FormTest, ControlsScaleWithTheFormsSize) {
    PlacedForm form;
    test::show_active(&form);  // activation ends the start-up phase
    form.resize(600, 400);
    EXPECT_EQ(form.button->geometry(), QRect(20, 80, 200, 60));
    EXPECT_EQ(form.edit->geometry(), QRect(20, 300, 560, 24));
    EXPECT_EQ(form.fixed->geometry(), QRect(200, 40, 80, 30));
    EXPECT_EQ(form.steady->geometry(), QRect(200, 80, 80, 30));
    form.resize(300, 200);
    EXPECT_EQ(form.button->geometry(), QRect(10, 40, 100, 30)) << "back to the design geometry";
}

TEST_F(FormTest, AControlAddedAtRunTimeKeepsItsPlace) {
    PlacedForm form;
    test::show_active(&form);
    form.resize(600, 400);
    auto* added = new QPushButton("Dodan", &form);
    // Given in the coordinates of the doubled form; DodajKontrolo must record half of each number
    // as the design geometry.
    added->setGeometry(100, 200, 80, 40);
    added->show();
    form.DodajKontrolo(added);
    EXPECT_EQ(form.zoom().design_geometry_of(added), QRect(50, 100, 40, 20));
    form.resize(300, 200);
    EXPECT_EQ(added->geometry(), QRect(50, 100, 40, 20));
    // With the old record still in place, the next resize would bring the control back to (100,
    // 200, 80, 40).
    form.BrisiKontrolo(added);
    form.resize(600, 400);
    EXPECT_EQ(added->geometry(), QRect(50, 100, 40, 20)) << "forgotten: recorded again where it stands";
}

TEST_F(FormTest, MovingAControlInTheLayoutList) {
    PlacedForm form;
    form.PremakniKontrolo(form.button, 150, 150, 20, 20);  // before the first resize: nothing
    test::show_active(&form);
    EXPECT_EQ(form.button->geometry(), QRect(10, 40, 100, 30));
    // The numbers are design units and -1 keeps the recorded value: left becomes 50 and width 200,
    // while top 40 and height 30 stay. Factor 2 then gives (100, 80, 400, 60).
    form.PremakniKontrolo(form.button, 50, -1, -1, 200, true, true, true);
    form.resize(300, 200);
    form.resize(600, 400);
    EXPECT_EQ(form.button->geometry(), QRect(100, 80, 400, 60));
}

TEST_F(FormTest, CompressingRowsOfAScrollBox) {
    Tvf_prazna form;
    auto* box = new QScrollArea(&form);
    box->setObjectName("sbVrstice");
    box->setGeometry(0, 0, 300, 200);
    auto* rows = new QWidget;
    rows->setObjectName("vrstice");
    // A scroll area leaves the size of its widget alone unless widgetResizable is set, so the
    // rows' container needs its own.
    rows->resize(280, 400);
    auto* r1 = new QLineEdit(rows);
    r1->setObjectName("vrsta1");
    r1->setGeometry(5, 10, 200, 24);
    auto* r2 = new QLineEdit(rows);
    r2->setObjectName("vrsta2");
    r2->setGeometry(5, 40, 200, 24);
    box->setWidget(rows);
    form.resize(300, 200);
    // The rows start 30 apart (10 and 40) but need only the first row's height plus 1, 24 + 1 =
    // 25.
    EXPECT_NEAR(form.stlaci_kontrole("vrsta1", "vrsta2", "vrstice", 1.0), 25.0 / 30.0, 1e-12);
    EXPECT_NEAR(form.stlaci_kontrole(" VRSTA1 ", "vrsta2", "", 0.5), 25.0 / 30.0, 1e-12) << "names as typed";
    // A name that no control carries gives 1.0, which means no compression.
    EXPECT_EQ(form.stlaci_kontrole("vrsta1", "ni_je", "", 1.0), 1.0);
    form.show();
    // 40 * 25 / 30 = 33.3 and 10 * 25 / 30 = 8.3. The factor was asked for twice, yet it must
    // apply once: a second pass would put this row near 28.
    EXPECT_EQ(r2->y(), 33) << "the second row moves up to the first row's height + 1";
    EXPECT_EQ(r1->y(), 8);
}

TEST_F(FormTest, FormsWithLayoutsTakeTheZoomThroughTheirFont) {
    // Read before the factor is written, as the size the zoomed font is compared with.
    const double base = Tvf_prazna_cel().font().pointSizeF();
    write_setting(QString(), "Faktor povecave", 120);
    Tvf_prazna_cel form;
    // Widgets added to this layout get the panel as their parent, so they are created without one.
    auto* layout = new QVBoxLayout(form.ResizePanel1);
    auto* edit = new QLineEdit;
    edit->setMinimumWidth(200);
    layout->addWidget(new QLabel("Iskanje:"));
    layout->addWidget(edit);
    form.show();
    EXPECT_NEAR(form.font().pointSizeF(), base * 1.2, 0.01);
    EXPECT_EQ(edit->minimumWidth(), 240);
    EXPECT_TRUE(test::clipped_controls(&form).isEmpty());
}

}  // namespace
}  // namespace zeter
