// The multi-code field of the parameter dialog: the picker starts in the caller's
// selection and hands its result back on confirmation.
#include "core/lookups/code_list_registry.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/multisif/vmulti_sif.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using paramdialog::TForm_ekran;

// Registers the PARTNER code list for each test. The registry is global and outlives the fixture,
// so the destructor removes the entry again to keep it from reaching other tests. The members are
// built before the constructor's body runs, so the message recorder is in place before any dialog
// exists.
class EkranMultiSif : public ::testing::Test {
protected:
    EkranMultiSif() { code_list_registry()["PARTNER"] = Trec_sifrant{"SIFRA", {}, u'I', "NAZIV", u'I', 0}; }
    ~EkranMultiSif() override { code_list_registry().erase("PARTNER"); }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
};

TEST_F(EkranMultiSif, ThePickerStartsInTheSelectionsModeAndHandsItsResultBack) {
    // One selection for each mode. The results are declared before the dialog because it keeps
    // their addresses and writes to them on confirmation; they must outlive it.
    TvMultiSifResult vec, range, one;
    vec.Tip = mstVec;
    vec.Vec = "1-5,9";
    vec.Sifra1 = 77;  // not a code of the several-codes mode
    range.Tip = mstOdDo;
    range.Sifra1 = 3;
    range.Sifra2 = 8;
    one.Tip = mstEden;
    one.Sifra1 = 4;
    one.IzbiraVnosaEdenSifra2 = true;
    TForm_ekran d(nullptr, "Izbira");
    // The fifth argument enables the field, so "Razpon" is shown disabled. The last false for
    // "Eden" forbids the several-codes mode.
    d.add_multisif("Partnerji", "PARTNER", vec, false, true, 0, {}, {}, {}, {}, false, {}, true, "Pomoč");
    d.add_multisif("Razpon", "PARTNER", range, false, false);
    d.add_multisif("Eden", "PARTNER", one, false, true, 0, {}, {}, {}, {}, false, {}, false);

    auto* p1 = qobject_cast<TvMultiSif*>(d.control("VNOS_1"));
    auto* p2 = qobject_cast<TvMultiSif*>(d.control("VNOS_2"));
    auto* p3 = qobject_cast<TvMultiSif*>(d.control("VNOS_3"));
    ASSERT_TRUE(p1 && p2 && p3);
    EXPECT_EQ(p1->Tip(), mstVec);
    EXPECT_EQ(p1->Vec()->text(), "1-5,9");
    EXPECT_EQ(p1->toolTip(), "Pomoč");
    EXPECT_EQ(static_cast<QLabel*>(d.control("LAB_1"))->toolTip(), "Pomoč");
    EXPECT_EQ(static_cast<QLabel*>(d.control("LAB_1"))->text(), "Partnerji");
    // The picker has room for two code fields with a "-" between them, even when it starts in the
    // several-codes mode.
    EXPECT_EQ(p1->width(), 2 * (d.textwidth_c30 + d.model().levi_rob) + d.fontMetrics().horizontalAdvance("-"));
    EXPECT_EQ(p2->Tip(), mstOdDo);
    EXPECT_EQ(p2->Sif1()->vrednost.toInt(), 3);
    EXPECT_EQ(p2->Sif2()->vrednost.toInt(), 8);
    EXPECT_FALSE(p2->isEnabled());
    EXPECT_EQ(p3->Tip(), mstEden);
    EXPECT_FALSE(p3->LahkoVec());
    EXPECT_TRUE(p3->IzbiraVnosaEdenSifra2);
    EXPECT_TRUE(p3->Sif1()->izbira_vnosa_sifra2);
    EXPECT_EQ(d.model().buf[1].tip, 38);
    EXPECT_EQ(d.model().buf[1].ivr1.value<quintptr>(), quintptr(&vec));

    // The script types into the picker inside the running dialog and confirms with F9.
    const int result = test::run_dialog(d, {[](test::EkranDriver& e) {
        auto* p = qobject_cast<TvMultiSif*>(e.dialog().control("VNOS_1"));
        p->Vec()->setText("7;12");
        e.f9();
    }});
    ASSERT_EQ(result, paramdialog::kPotrdi);
    EXPECT_EQ(vec.Tip, mstVec);
    EXPECT_EQ(vec.Vec, "7;12");
    // The whole result is replaced, not merged: the stray 77 is gone, and the list's name and code
    // column are filled in. The disabled range still hands back 3 and 8.
    EXPECT_FALSE(vec.Sifra1.isValid());
    EXPECT_EQ(vec.FImeSifrant, "PARTNER");
    EXPECT_EQ(vec.ImeSifra, "SIFRA");
    EXPECT_EQ(range.Tip, mstOdDo);
    EXPECT_EQ(range.Sifra1.toInt(), 3);
    EXPECT_EQ(range.Sifra2.toInt(), 8);
    EXPECT_EQ(one.Sifra1.toInt(), 4);
    EXPECT_FALSE(one.IzbiraVnosaEdenSifra2);  // the result carries only what the picker sets
    EXPECT_TRUE(ui_->messages().empty());
}

// The message appears while the field is being added, before the dialog runs, and exactly once.
// Confirming afterwards works, but the result's list name stays empty, which lets a caller see
// that no list was attached.
TEST_F(EkranMultiSif, AnUnknownCodeListIsSaidAndTheDialogStillConfirms) {
    TvMultiSifResult r;
    r.Sifra1 = 5;
    TForm_ekran d(nullptr, "Izbira");
    d.add_multisif("Nekaj", "NEZNAN", r);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Nepoznan sifrant \"NEZNAN\"!");
    const int result = test::run_dialog(d, {[](test::EkranDriver& e) { e.f9(); }});
    EXPECT_EQ(result, paramdialog::kPotrdi);
    EXPECT_TRUE(r.FImeSifrant.isEmpty());
    EXPECT_EQ(r.Tip, mstEden);
}

}  // namespace
}  // namespace zeter
