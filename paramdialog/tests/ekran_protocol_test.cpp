// The dialog as every library builds it through the framework's interface, and what the
// dialog reads back: amounts in their mask, copies, an output choice with nothing chosen,
// a radio group with no item, the error report cycle; the hooks a caller hands it (code
// search, code-list registration, button images, the dialog's own transaction).
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/lookups/code_list_registry.h"
#include "core/sql/executor.h"
#include "core/state/table_definitions.h"
#include "forms/base/action_images.h"
#include "forms/interfaces/form_hooks.h"
#include "forms/interfaces/output_code.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/lookup/vsif_edit.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/ekran/radio_group.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/company_database.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::EkranDriver;

// Each test runs on its own instance of this fixture. The messages a dialog raises are read back
// through ui, which is how tests check refusals and also silence.
class EkranProtocolTest : public ::testing::Test {
protected:
    test::TempSettings settings;
    test::RecordingUiGuard ui;
};

// The dialog is given references to the caller's variables and writes to them on confirming, so
// they are compared after ShowModal returns. Control names carry the row number: the combo is row
// 1, the radio group row 2, the memo uses rows 3 and 4, and the integer lands on row 5.
TEST_F(EkranProtocolTest, ALibraryBuildsDropDownsRadioGroupAndMemoThroughTheInterface) {
    test::EkranScript script;  // registers the real dialog
    // The script object has to exist before this call, because creating it is what registers the
    // dialog with the factory.
    std::unique_ptr<zeter::TForm_ekran> d = create_param_dialog("Vnos");
    ASSERT_TRUE(d);
    // smer starts at 5, which is neither an index of the two items nor -1, so the -1 found at the
    // end must have been written by the dialog.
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
    // Only the labels count from 1. The value is the zero-based index: choosing index 2 selects "3
    // - Opisni" and vrsta becomes 2.
    EXPECT_EQ(combo->itemText(2), "3 - Opisni");  // numbered from 1
    auto* radio = qobject_cast<EkranRadioGroup*>(d->control("VNOS_2"));
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->item_index(), -1) << "-1 chooses no item";
    ASSERT_NE(qobject_cast<QPlainTextEdit*>(d->control("MEMO_4")), nullptr);

    // This only queues the step. It runs while ShowModal below has the dialog open.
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

// One dialog object is shown twice, and each ShowModal uses up one queued step. Between the two
// the caller finds opis empty and reports it; the second showing must still hold what was typed
// into the other field, not the initial values.
TEST_F(EkranProtocolTest, TheErrorReportCycleKeepsTheUsersCorrections) {
    test::EkranScript script;
    std::unique_ptr<zeter::TForm_ekran> d = create_param_dialog("Opis nastavitve");
    QString opis, drugo;
    d->add_edit("Opis nastavitve", opis, "", 20);
    d->add_edit("Drugo", drugo, "", 20);
    // Filled inside the second step and compared after the dialog has closed, so the step captures
    // it by reference.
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
    // The address tells the dialog which field is at fault: &opis is the variable bound to the
    // first row, so the focus goes to VNOS_1 at the next showing.
    d->javi_napako("Vpišite opis", &opis);
    ASSERT_EQ(d->ShowModal(), paramdialog::kPotrdi);
    EXPECT_EQ(focused, "VNOS_1");
    EXPECT_EQ(opis, "Moj opis");
    EXPECT_EQ(drugo, "popravek");
    // All messages are joined with a bar, so a second, unexpected message would make this
    // comparison fail too.
    EXPECT_EQ(ui->take_message_texts().join('|').trimmed(), "Vpišite opis");
}

// Amounts are whole numbers of ten-thousandths, with "." grouping thousands and "," before the
// decimals. "1.234,56" is 1234.56 and is stored as 12345600; "0,5" becomes 5000.
TEST_F(EkranProtocolTest, AmountsAreReadAsTheirMaskShowsThem) {
    struct Case {
        // Passed as the last argument of add_currency. The same digits need a matching mask:
        // "1,2345" is read with four decimals and gives 12345.
        int decimalk;
        const char* typed;
        CurrencyValue value;  // -1: refused as "Napačno število"
    };
    // The longest input would need almost 10 to the 20th once scaled by 10000, which is more than
    // a signed 64-bit integer can hold (about 9.2 times 10 to the 18th), so it has to be refused
    // instead of wrapping around.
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
        // The recorder is shared by all the cases, so it is emptied to make sure a "Napačno
        // število" found below belongs to this one.
        ui->clear_messages();
        // No case expects 7, so it shows whether the dialog wrote the variable: it must survive a
        // refusal and be replaced on success.
        CurrencyValue znesek = 7;
        paramdialog::TForm_ekran d(nullptr, "Znesek");
        d.add_currency("Znesek", znesek, 0, false, true, {}, false, false, 0, c.decimalk);
        bool refused = false;
        test::run_dialog(d, {[&](EkranDriver& s) {
                                 s.set_text("VNOS_1", c.typed);
                                 s.f9();
                                 // F9 closes the dialog only if the input is accepted. Still being
                                 // open is therefore the sign of a refusal, and the step then has
                                 // to leave with Esc itself.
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

// Two bad counts, 0 and -1, are tried before a good one. After each refusal the next step must
// find the focus back in the copies field, so two focus entries and two messages are expected.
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
    // The number combines both choices as copies times 100 plus the target: 200 is two copies of
    // target 0, the screen.
    EXPECT_EQ(izhod, 200);  // the screen preview, two copies
    EXPECT_TRUE(decode_output(izhod).screen);
    EXPECT_EQ(decode_output(izhod).copies, 2);
}

// The stored 107 means one copy on target 7, an entry the list does not have. The dialog shows no
// choice, accepts F9 all the same and replaces the output with the first target.
TEST_F(EkranProtocolTest, AnInitialOutputPastTheListFallsBackToTheFirstTargetAndSaysSo) {
    int izhod = 0;
    paramdialog::TForm_ekran d(nullptr, "Izpis");
    // A drop-down list (a stored 107 after printers were removed): it shows no choice.
    const int count = d.add_izhod_ekran_grid_kopije("Izhod", izhod, {}, {}, 107, false, false, {}, 0, true, false,
                                                    true, true);
    // Guards the premise of the test: target 7 lies past the end only while the list is shorter
    // than that.
    ASSERT_LT(count, 7);
    ASSERT_EQ(test::run_dialog(d, {[](EkranDriver& s) {
                                       EXPECT_EQ(s.choice("VNOS_1"), -1);
                                       s.f9();
                                   }}),
              paramdialog::kPotrdi);
    // One copy times 100 plus target 0, the first in the list.
    EXPECT_EQ(izhod, 100);
    EXPECT_EQ(ui->take_message_texts().join('|').trimmed(),
              QString::fromUtf8("Izhod ni bil izbran, zato izpišem na prvi izhod seznama."));
}

// The topic number given to the constructor has to reach the button as its HelpContext property,
// and a click has to pass the same number to the hook exactly once.
TEST_F(EkranProtocolTest, TheHelpButtonShowsTheDialogsTopic) {
    QList<int> shown;
    // The hooks are shared by the whole process, so the old one is kept to be put back.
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
    // The test's hook refers to the local list shown, so it must be replaced before that list goes
    // out of scope.
    form_hooks().show_help_topic = previous;
    EXPECT_EQ(context.toInt(), 57);
    EXPECT_EQ(shown, QList<int>({57}));
}

// The code-list library's exit check as far as the search hook goes: a code its list
// lacks is offered to OnFind, whose answer becomes the value.
class SearchingExtension : public TSifrantEditExtensionsBase {
public:
    explicit SearchingExtension(TVSifEdit& edit) : TSifrantEditExtensionsBase(edit) {}
    FormClass GetSifrantForma() override { return nullptr; }
    FormClass GetSifrantVnosForma() override { return nullptr; }
    FormClass GetnSifrantForma() override { return nullptr; }
    FormClass GetnSifrantVnosForma() override { return nullptr; }
    void SetSifrantForma(FormClass) override {}
    void SetSifrantVnosForma(FormClass) override {}
    void SetnSifrantForma(FormClass) override {}
    void SetnSifrantVnosForma(FormClass) override {}
    // Turns the field's text into its value. A text already in display form is cut back to its
    // code first, "(KLJ) Kraj" giving "KLJ", so leaving a field twice does not wrap the code
    // again. Typed "lj" does not begin with a capital K, goes to OnFind and comes back as "KLJ".
    void DoExit() override {
        QString code = FInstance.text().trimmed();
        if (code.startsWith(u'(')) code = code.mid(1, code.indexOf(u')') - 1);
        bool found = false;
        // The list's codes begin with "K"; any other code is missing.
        if (!code.isEmpty() && !code.startsWith(u'K') && FInstance.OnFind) {
            // The hook works on a copy. If it reports nothing found, the typed code stays,
            // whatever the hook did to its argument.
            QString result = code;
            FInstance.OnFind(&FInstance, result, found);
            if (found) code = result;
        }
        // Must be set before PrikaziOpis, which builds the text from vrednost and not from what
        // was typed.
        FInstance.vrednost = code;
        PrikaziOpis(false);
    }
    void Isci() override {}
    void OdpriFormo(const QString&) override {}
    bool IzbiraVnosa(QString&) override { return false; }
    bool IzbiraVnosa2(QString&, QString&, bool) override { return false; }
    void PrikaziOpis(bool code_only) override {
        const QString code = FInstance.vrednost.toString();
        FInstance.setText(code_only ? code : "(" + code + ") Kraj");
    }
    void SifClick(QObject*) override {}
};

TEST_F(EkranProtocolTest, ACodeFieldsSearchGoesToItsRowsFindProc) {
    // The registration is static and applies to each TVSifEdit created from here on, so it comes
    // before the dialogs and is cleared again after the run.
    TVSifEdit::RegisterExtensions([](TVSifEdit& e) { return std::make_unique<SearchingExtension>(e); });
    QStringList asked;
    // Records which field asked and for what, then answers: "X" is unknown, and other codes are
    // put in capitals behind a "K", so "mb" becomes "KMB".
    const ime_find_proc find = [&asked](QObject* sender, QString& result, bool& found) {
        asked << sender->objectName() + "=" + result;
        found = result != "X";
        if (found) result = "K" + result.toUpper();
    };
    QString kraj, od, do_;
    QString brez = "-";
    paramdialog::TForm_ekran without(nullptr, "Brez iskanja");
    without.add_sifrant_c("Kraj", "kraj", kraj, "");
    paramdialog::TForm_ekran d(nullptr, "Iskanje");
    d.add_sifrant_c("Kraj", "kraj", kraj, "", false, true, false, {}, false, false, 0, {}, false, find);
    // A from-to row has two fields, VNOS_2 and VNOS2_2, and the one procedure given here must
    // serve both.
    d.add_sifrant_od_do_c("Od do", "kraj", od, do_, "", "", false, true, false, {}, false, false, 0, {}, false,
                          find);
    d.add_sifrant_c("Brez iskanja", "kraj", brez, "");
    EXPECT_FALSE(static_cast<TVSifEdit*>(without.control("VNOS_1"))->OnFind);
    // The third row was added without a procedure, so it must not take over the one its neighbours
    // have.
    EXPECT_FALSE(static_cast<TVSifEdit*>(d.control("VNOS_3"))->OnFind);
    test::run_dialog(d, {[](EkranDriver& s) {
                             s.set_text("VNOS_1", "lj");
                             s.set_text("VNOS_2", "mb");
                             s.set_text("VNOS2_2", "X");  // not found: stays as typed
                             s.set_text("VNOS_3", "ce");
                             s.f9();
                         }});
    TVSifEdit::RegisterExtensions({});
    // An exact list: each field with a procedure asked once, and "ce" in VNOS_3, although it has
    // no "K", was not asked about at all.
    EXPECT_EQ(asked, QStringList({"VNOS_1=lj", "VNOS_2=mb", "VNOS2_2=X"}));
    EXPECT_EQ(kraj, "KLJ");
    EXPECT_EQ(od, "KMB");
    EXPECT_EQ(do_, "X");
    EXPECT_EQ(brez, "ce");
}

// The last argument asks for registration. Three rows cover the cases: an unknown list with it, a
// known list with it, and an unknown list without it. Names are given in small letters and found
// in capitals.
TEST_F(EkranProtocolTest, NastaviSifrantRegistersAnUnknownCodeListOnly) {
    // "OZNAKA" differs from the "SIFRA" that a new registration gets, so an overwritten descriptor
    // would be noticed.
    code_list_registry()["ZNAN"] = Trec_sifrant{"OZNAKA", {}, u'I', "IME", u'C', 8};
    int a = 0, b = 0, c = 0;
    {
        paramdialog::TForm_ekran d(nullptr, "Šifranti");
        d.add_sifrant_i("Nov", "nov_sifrant", a, 0, false, true, false, {}, false, false, 0, {}, false, false, true);
        d.add_sifrant_i("Znan", "znan", b, 0, false, true, false, {}, false, false, 0, {}, false, false, true);
        d.add_sifrant_i("Brez", "brez_registracije", c, 0);
    }
    // Looked up after the dialog has been destroyed: the entry belongs to the shared registry and
    // outlives the dialog that added it, which is why the test erases it at the end.
    const Trec_sifrant* added = find_code_list("NOV_SIFRANT");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->ime_sifra, "SIFRA");
    EXPECT_EQ(added->ime_naziv, "NAZIV");
    EXPECT_EQ(added->tip_sifre, u'I');
    EXPECT_EQ(added->max_dolzina, 0);
    EXPECT_EQ(find_code_list("ZNAN")->ime_sifra, "OZNAKA") << "a known list keeps its descriptor";
    EXPECT_EQ(find_code_list("BREZ_REGISTRACIJE"), nullptr);
    code_list_registry().erase("NOV_SIFRANT");
    code_list_registry().erase("ZNAN");
}

// The third argument of nastavi picks the button: 1 is Nastavitve, 2 is Navodila, and 3 matches
// none and must be ignored. The fourth is the image number.
TEST_F(EkranProtocolTest, TheUpperButtonsShowTheirImage) {
    paramdialog::TForm_ekran d(nullptr, "Gumbi");
    d.nastavi([] {}, "Nastavi", 1, 12);
    d.nastavi([] {}, "", 2);
    d.nastavi([] {}, "Nič", 3, 12);  // no such button
    EXPECT_EQ(d.actNastavitve->property("ImageIndex").toInt(), 12);
    EXPECT_FALSE(d.actNastavitve->icon().isNull());
    // Equal cache keys mean that the action and its button share one icon, not two that merely
    // look alike.
    EXPECT_EQ(d.actNastavitve->icon().cacheKey(), d.Nastavitve->icon().cacheKey());
    EXPECT_TRUE(d.actNavodila->icon().isNull()) << "-1 gives no image";
    EXPECT_TRUE(d.Btn_Navodila->icon().isNull());
    EXPECT_TRUE(action_image(-1).isNull());
    EXPECT_TRUE(action_image(1000).isNull());
}

// The fourth constructor argument asks for a transaction that begins with the dialog and is
// committed when it is destroyed. The same request with a closed connection, or with none at all,
// must leave OkStartTr false without raising a message.
TEST_F(EkranProtocolTest, TheDialogHoldsOneTransactionForItsLifeOnlyWhenAllowed) {
    test::TempDatabase db;
    TDatoteke defs;
    test::CompanyDatabaseGuard company(db, defs);
    db.exec("CREATE TABLE T (N INTEGER)");
    db::Connection* previous = main_connection();
    set_main_connection(&db.connection());
    // Counts on the dialog's own connection, which also sees its uncommitted rows; rows_seen
    // counts from a second attachment, which does not.
    const auto rows = [&db] { return db.query("SELECT COUNT(*) FROM T")->field(0).as_integer(); };
    // What another attachment sees: committed rows only.
    std::unique_ptr<db::Connection> other = db.open_second("EKRAN_OTHER");
    const auto rows_seen = [&other] {
        // A new transaction for each look, so that a count cannot come from a snapshot taken at an
        // earlier one.
        db::Transaction look(other.get());
        look.start();
        db::Query q;
        q.set_connection(other.get());
        q.set_transaction(&look);
        q.set_sql("SELECT COUNT(*) FROM T");
        q.open();
        const qint64 n = q.field(0).as_integer();
        q.close();
        look.commit();
        return n;
    };
    {
        paramdialog::TForm_ekran held(nullptr, "Z transakcijo", 0, true);
        EXPECT_TRUE(held.OkStartTr);
        EXPECT_TRUE(db.connection().in_explicit());
        bool b = false;
        held.add_checkbox("Da", b, false);
        test::run_dialog(held, {[&](EkranDriver& s) {
                                    execute_sql("INSERT INTO T VALUES (1)", true, db.connection_name());
                                    s.f9();
                                }});
        // Inserted after the dialog has closed but before it is destroyed. The row has to join the
        // transaction that is still open, so the other attachment continues to count 0.
        execute_sql("INSERT INTO T VALUES (2)", true, db.connection_name());
        EXPECT_TRUE(db.connection().in_explicit()) << "held across the showings";
        EXPECT_EQ(rows_seen(), 0);
    }
    EXPECT_FALSE(db.connection().in_explicit());
    EXPECT_EQ(rows(), 2) << "committed when the dialog is freed";
    // Leaving the block above destroyed the dialog, and only then do both rows become visible to
    // the other attachment.
    EXPECT_EQ(rows_seen(), 2);
    {
        paramdialog::TForm_ekran plain(nullptr, "Brez transakcije");
        EXPECT_FALSE(plain.OkStartTr);
        EXPECT_FALSE(db.connection().in_explicit());
    }
    // The connection is closed only now, because the counts above still needed it.
    db.connection().close();
    {
        paramdialog::TForm_ekran closed(nullptr, "Zaprta povezava", 0, true);
        EXPECT_FALSE(closed.OkStartTr);
    }
    set_main_connection(nullptr);
    {
        paramdialog::TForm_ekran no_connection(nullptr, "Brez povezave", 0, true);
        EXPECT_FALSE(no_connection.OkStartTr);
    }
    set_main_connection(previous);
    EXPECT_TRUE(ui->messages().empty()) << ui->last_message().text.toStdString();
}

}  // namespace
}  // namespace zeter
