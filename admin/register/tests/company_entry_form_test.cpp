// The company entry form: the number proposals and the checks before it closes, on a
// working copy of the register.
#include "register_fixture.h"

#include "admin/company_register.h"
#include "admin/register/company_entry_form.h"
#include "forms/controls/vnumeric_edit.h"
#include "core/memdata/mem_dataset.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace zeter {
namespace {

using memdata::MemDataset;

// Values go in by position, number then name. A failed assertion leaves only this helper, not the
// test that called it.
void fill(MemDataset& t, const std::vector<int>& numbers) {
    define_company_table(t);
    for (int n : numbers) ASSERT_TRUE(t.append_record({n, QStringLiteral("Podjetje %1").arg(n)}));
}

TEST(CompanyEntryProposals, FirstFreeAfterTheSelectedAndAtTheEnd) {
    struct Case {
        std::vector<int> numbers;
        int selected;
        int first_free;  // F1
        int at_end;      // F2
    };
    // With 1, 2 and 5 stored and 1 selected, 2 is taken, so F1 proposes 3, while F2 goes past the
    // highest and proposes 6. Proposals end at 4999: after it both expect 0, meaning no number.
    // With only 5000 stored, F1 still finds 2 but F2 has nothing left.
    const Case cases[] = {
        {{}, 0, 1, 1},
        {{}, 7, 8, 1},
        {{1, 2, 5}, 1, 3, 6},
        {{1, 2, 5}, 5, 6, 6},
        {{1, 2, 3}, 0, 4, 4},
        {{4998}, 4998, 4999, 4999},
        {{4999}, 4999, 0, 0},
        {{4998, 4999}, 4997, 0, 0},
        {{5000}, 1, 2, 0},
    };
    for (const Case& c : cases) {
        MemDataset t;
        fill(t, c.numbers);
        EXPECT_EQ(first_free_company_number(t, c.selected), c.first_free) << c.selected;
        EXPECT_EQ(company_number_at_end(t), c.at_end) << c.selected;
    }
}

class CompanyEntryFormTest : public ::testing::Test {
protected:
    // Collects the message boxes so that the tests can read and count them.
    test::RecordingUiGuard ui_;
};

TEST_F(CompanyEntryFormTest, RefusesWrongEntriesOnTheirFieldAndAcceptsTheRest) {
    MemDataset t;
    fill(t, {1, 2});
    struct Case {
        const char* number;
        const char* name;
        const char* tax;
        const char* error;
        const char* field;
    };
    // Each row is wrong in one respect only, so the message and the focused field can be tied to
    // that check. The tax number fails on its last digit: weights 8 down to 2 over 1234567 give
    // 112, the remainder by 11 is 2, and 11 minus 2 asks for 9 instead of 8.
    const Case refused[] = {
        {"0", "Ime", "", "Vnesi številko podjetja!", "edSifra"},
        {"", "Ime", "", "Vnesi številko podjetja!", "edSifra"},
        {"12a", "Ime", "", "Vnesi številko podjetja!", "edSifra"},
        {"-3", "Ime", "", "Vnesi številko podjetja!", "edSifra"},
        {"5001", "Ime", "", "Številka podjetja je lahko največ 5000!", "edSifra"},
        {"2", "Ime", "", "Številka podjetja že obstaja!", "edSifra"},
        {"3", "   ", "", "Vnesi naziv podjetja!", "edNaziv"},
        {"3", "Ime", "12345678",
         "Pravilno vnesi davčno številko!\r\nDavčna številka ima 8 števk (spredaj je lahko SI); zadnja je kontrolna "
         "števka prvih sedmih po modulu 11.",
         "edDavcna"},
    };
    Tform_zeti_v2_vnos entry;
    entry.qxFirme = &t;
    // The selected company for the F1 proposal: 1 and 2 are stored, so 3 is expected below.
    entry.TmpFirma = 1;
    bool played = false;
    // Set up before exec(), because the steps have to run while the dialog is open and exec() is
    // blocking.
    test::when_modal("zeter::Tform_zeti_v2_vnos", [&](QWidget*) {
        played = true;
        for (const Case& c : refused) {
            entry.edSifra->setText(QString::fromUtf8(c.number));
            entry.edNaziv->setText(QString::fromUtf8(c.name));
            entry.edDavcna->setText(QString::fromUtf8(c.tax));
            // Cleared for each case, so that exactly one message can be expected from each
            // refusal.
            ui_->clear_messages();
            test::press(entry.edNaziv, Qt::Key_F9);
            EXPECT_TRUE(entry.isVisible()) << c.number;
            // Still -1 after a refusal; it becomes 0 only when the entry is accepted.
            EXPECT_EQ(entry.Izhod, -1);
            EXPECT_EQ(ui_->messages().size(), 1u) << c.number;
            if (!ui_->messages().empty()) {
                EXPECT_EQ(ui_->last_message().text.trimmed(), QString::fromUtf8(c.error)) << c.number;
            }
            QWidget* focus = QApplication::focusWidget();
            EXPECT_EQ(focus ? focus->objectName() : QString(), c.field) << c.number;
            // Nothing typed is lost.
            EXPECT_EQ(entry.edNaziv->text(), QString::fromUtf8(c.name));
        }
        // The proposals by key: F1 after the selected company, F2 after the last one.
        test::press(entry.edNaziv, Qt::Key_F1);
        EXPECT_EQ(entry.edSifra->text(), "3");
        // The highest number accepted when typed, although the proposals stop one below it.
        entry.edSifra->setText("5000");
        entry.edNaziv->setText("Zadnje");
        entry.edDavcna->setText("");
        test::press(entry.edNaziv, Qt::Key_F9);
    });
    entry.exec();
    // Without this the test could pass with none of the checks in the callback having run.
    EXPECT_TRUE(played);
    EXPECT_EQ(entry.Izhod, 0);
    EXPECT_EQ(entry.number(), 5000);
}

// The name is still empty when Esc is pressed, which F9 would refuse; no message may appear.
TEST_F(CompanyEntryFormTest, EscCancelsWithoutChecking) {
    MemDataset t;
    fill(t, {});
    Tform_zeti_v2_vnos entry;
    entry.qxFirme = &t;
    test::when_modal("zeter::Tform_zeti_v2_vnos", [&](QWidget*) {
        test::press(entry.edSifra, Qt::Key_F2);
        EXPECT_EQ(entry.edSifra->text(), "1");
        const QString shots = qEnvironmentVariable("ZETER_SCREENSHOTS");
        // Runs only when the variable names a folder for the picture. The values typed here are
        // dropped by the Esc that follows.
        if (!shots.isEmpty()) {
            entry.edNaziv->setText(QString::fromUtf8("Gradbeništvo Novak d.o.o."));
            entry.edDavcna->setText("12345679");
            entry.grab().save(shots + "/entry_form.png");
        }
        test::press(entry.edSifra, Qt::Key_Escape);
    });
    entry.exec();
    EXPECT_EQ(entry.Izhod, -1);
    EXPECT_TRUE(ui_->messages().empty());
}

}  // namespace
}  // namespace zeter
