// The dialog as every library builds it through the framework's interface, and what the
// dialog reads back: amounts in their mask, copies, an output choice with nothing chosen,
// a radio group with no item, the error report cycle.
#include "forms/interfaces/form_hooks.h"
#include "forms/interfaces/output_code.h"
#include "forms/interfaces/param_dialog.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/ekran/radio_group.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::EkranDriver;

class EkranProtocolTest : public ::testing::Test {
protected:
    test::TempSettings settings;
    test::RecordingUiGuard ui;
};

TEST_F(EkranProtocolTest, ALibraryBuildsDropDownsRadioGroupAndMemoThroughTheInterface) {
    test::EkranScript script;  // registers the real dialog
    std::unique_ptr<zeter::TForm_ekran> d = create_param_dialog("Vnos");
    ASSERT_TRUE(d);
    int vrsta = 0, smer = 5, stevilo = 0;
    QString opis;
    d->dodaj_stran("Osnovno", true);
    d->add_combobox("Vrsta", {"Navaden", "Enoličen", "Opisni"}, vrsta, 1, false, false, true, {}, false, false,
                    false, 0, true);
    d->add_radiogroup("Smer", {"Naraščajoče", "Padajoče"}, smer, -1);
    d->add_memo_string("Opis", opis, 60);
    d->add_integer("Število", stevilo, 3);
    ASSERT_NE(d->zadnji_dodal_kontrola(), nullptr);
    EXPECT_EQ(d->zadnji_dodal_kontrola()->objectName(), "VNOS_5");  // the memo took two rows
    auto* combo = qobject_cast<QComboBox*>(d->control("VNOS_1"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(combo->itemText(2), "3 - Opisni");  // numbered from 1
    auto* radio = qobject_cast<EkranRadioGroup*>(d->control("VNOS_2"));
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->item_index(), -1) << "-1 chooses no item";
    ASSERT_NE(qobject_cast<QPlainTextEdit*>(d->control("MEMO_4")), nullptr);

    script.then([](EkranDriver& s) {
        s.set_choice("VNOS_1", 2);
        s.set_text("MEMO_4", "prva\ndruga");
        s.f9();
    });
    ASSERT_EQ(d->ShowModal(), paramdialog::kPotrdi);
    EXPECT_EQ(vrsta, 2);
    EXPECT_EQ(smer, -1) << "an untouched radio group without a choice writes none";
    EXPECT_EQ(opis, "prva\ndruga");
    EXPECT_EQ(stevilo, 3);
}

TEST_F(EkranProtocolTest, TheErrorReportCycleKeepsTheUsersCorrections) {
    test::EkranScript script;
    std::unique_ptr<zeter::TForm_ekran> d = create_param_dialog("Opis nastavitve");
    QString opis, drugo;
    d->add_edit("Opis nastavitve", opis, "", 20);
    d->add_edit("Drugo", drugo, "", 20);
    QString focused;
    script.then([](EkranDriver& s) {
        s.set_text("VNOS_2", "popravek");
        s.f9();
    });
    script.then([&](EkranDriver& s) {
        focused = s.focused();
        EXPECT_EQ(s.text("VNOS_2"), "popravek");
        s.set_text("VNOS_1", "Moj opis");
        s.f9();
    });
    ASSERT_EQ(d->ShowModal(), paramdialog::kPotrdi);
    ASSERT_TRUE(opis.isEmpty());
    d->javi_napako("Vpišite opis", &opis);
    ASSERT_EQ(d->ShowModal(), paramdialog::kPotrdi);
    EXPECT_EQ(focused, "VNOS_1");
    EXPECT_EQ(opis, "Moj opis");
    EXPECT_EQ(drugo, "popravek");
    EXPECT_EQ(ui->take_message_texts().join('|').trimmed(), "Vpišite opis");
}

TEST_F(EkranProtocolTest, AmountsAreReadAsTheirMaskShowsThem) {
    struct Case {
        int decimalk;
        const char* typed;
        CurrencyValue value;  // -1: refused as "Napačno število"
    };
    const Case cases[] = {
        {0, "1234", 12340000},
        {0, "1.234", 12340000},
        {0, "1.234.567", 12345670000},
        {2, "1.234,56", 12345600},
        {2, "1.234.567,5", 12345675000},
        {2, "0,5", 5000},
        {4, "1,2345", 12345},
        {0, "9.999.999.999.999.999", -1},  // above what an amount holds
        {2, "12a", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ui->clear_messages();
        CurrencyValue znesek = 7;
        paramdialog::TForm_ekran d(nullptr, "Znesek");
        d.add_currency("Znesek", znesek, 0, false, true, {}, false, false, 0, c.decimalk);
        bool refused = false;
        test::run_dialog(d, {[&](EkranDriver& s) {
                                 s.set_text("VNOS_1", c.typed);
                                 s.f9();
                                 refused = s.open();
                                 if (refused) s.esc();
                             }});
        if (c.value < 0) {
            EXPECT_TRUE(refused);
            EXPECT_EQ(znesek, 7);
            EXPECT_TRUE(ui->take_message_texts().join('|').contains("Napačno število")) ;
        } else {
            EXPECT_FALSE(refused) << ui->take_message_texts().join('|').toStdString();
            EXPECT_EQ(znesek, c.value);
        }
    }
}

TEST_F(EkranProtocolTest, CopiesBelowOneAreRefusedAtTheirField) {
    int izhod = -1;
    paramdialog::TForm_ekran d(nullptr, "Izpis");
    d.add_izhod("Izhod", izhod, {}, {}, -1, true);
    QStringList focus;
    const int result = test::run_dialog(d, {
                                               [](EkranDriver& s) {
                                                   s.set_text("VNOS_2", "0");
                                                   s.f9();
                                               },
                                               [&](EkranDriver& s) {
                                                   focus << s.focused();
                                                   s.set_text("VNOS_2", "-1");
                                                   s.f9();
                                               },
                                               [&](EkranDriver& s) {
                                                   focus << s.focused();
                                                   s.set_text("VNOS_2", "2");
                                                   s.f9();
                                               },
                                           });
    EXPECT_EQ(result, paramdialog::kPotrdi);
    EXPECT_EQ(focus, QStringList({"VNOS_2", "VNOS_2"}));
    EXPECT_EQ(ui->take_message_texts().count(QString::fromUtf8("Število kopij mora biti vsaj 1!")), 2);
    EXPECT_EQ(izhod, 200);  // the screen preview, two copies
    EXPECT_TRUE(decode_output(izhod).screen);
    EXPECT_EQ(decode_output(izhod).copies, 2);
}

TEST_F(EkranProtocolTest, AnInitialOutputPastTheListFallsBackToTheFirstTargetAndSaysSo) {
    int izhod = 0;
    paramdialog::TForm_ekran d(nullptr, "Izpis");
    // A drop-down list (a stored 107 after printers were removed): it shows no choice.
    const int count = d.add_izhod_ekran_grid_kopije("Izhod", izhod, {}, {}, 107, false, false, {}, 0, true, false,
                                                    true, true);
    ASSERT_LT(count, 7);
    ASSERT_EQ(test::run_dialog(d, {[](EkranDriver& s) {
                                       EXPECT_EQ(s.choice("VNOS_1"), -1);
                                       s.f9();
                                   }}),
              paramdialog::kPotrdi);
    EXPECT_EQ(izhod, 100);
    EXPECT_EQ(ui->take_message_texts().join('|').trimmed(),
              QString::fromUtf8("Izhod ni bil izbran, zato izpišem na prvi izhod seznama."));
}

TEST_F(EkranProtocolTest, TheHelpButtonShowsTheDialogsTopic) {
    QList<int> shown;
    const auto previous = form_hooks().show_help_topic;
    form_hooks().show_help_topic = [&shown](int topic) { shown << topic; };
    bool b = false;
    paramdialog::TForm_ekran d(nullptr, "Pomoč", 57);
    d.add_checkbox("Da", b, false);
    QVariant context;
    test::run_dialog(d, {[&](EkranDriver& s) {
                             context = s.dialog().Btn_Help->property("HelpContext");
                             s.dialog().Btn_Help->click();
                             s.esc();
                         }});
    form_hooks().show_help_topic = previous;
    EXPECT_EQ(context.toInt(), 57);
    EXPECT_EQ(shown, QList<int>({57}));
}

}  // namespace
}  // namespace zeter
