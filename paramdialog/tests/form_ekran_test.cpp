// The parameter dialog as the user meets it: rows of every kind built, laid out,
// filled through the scripting helper, confirmed with F9 into the caller's variables or
// cancelled with Esc, values a field cannot hold refused at their field.
#include "core/settings/settings.h"
#include "core/text/date_text.h"
#include "forms/interfaces/param_dialog.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/register_paramdialog.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "testsupport/window_check.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using paramdialog::TForm_ekran;
using test::EkranDriver;

// Drives the parameter dialog through whole sessions and compares the caller's variables, the
// boxes shown and the layout afterwards. A test binds its variables with add calls, then
// run_dialog opens the dialog and hands an EkranDriver to one script step after another; a step
// that leaves the dialog open is followed by the next. Rows are numbered from 1 in the order
// added, and VNOS_n and VNOS2_n name a row's first and second control, so inserting a row shifts
// the names after it. Tests that look at the layout use show() and close with done(0) instead.
class EkranDialogTest : public ::testing::Test {
protected:
    test::TempSettings settings;
    test::RecordingUiGuard ui;
};

// The caller's variables of a dialog with one row of nearly every kind.
struct Variables {
    DateValue datum = 0, od = 0, do_ = 0;
    CurrencyValue znesek = 0, z1 = 0, z2 = 0;
    double realno = 0;
    // No item has the index -5, so a cancelled dialog that still wrote a choice back would be
    // noticed.
    int celo = 0, c1 = 0, c2 = 0, radio = -5, seznam = -5, sifra = 0, s1 = 0, s2 = 0;
    QString besedilo = "x", b1, b2, geslo, izbira, sifra_c, sc1, sc2;
    bool potrjeno = false;
    QStringList vrstice;
    QString memo;
};

// Binds the members of v to rows, so v has to outlive the dialog's confirmation; the callers
// declare it first. The numbers at the line ends are the n in the control names the scripts use.
void build_every_kind(TForm_ekran& d, Variables& v) {
    d.add_datetime("Datum", v.datum, encode_date(QDate(2026, 1, 5)));                                      // 1
    d.add_datetime2("Obdobje", v.od, v.do_, encode_date(QDate(2026, 1, 1)), encode_date(QDate(2026, 1, 31)));  // 2
    // Currency is a whole number of ten-thousandths: 12345 is 1,2345 and stands in the field as
    // 1,23.
    d.add_currency("Znesek", v.znesek, 12345);                                                               // 3
    d.add_currency2("Od zneska", v.z1, v.z2, 0, 0);                                                          // 4
    d.add_real("Faktor", v.realno, 1.5, 3);                                                                  // 5
    d.add_integer("Leto", v.celo, 2025);                                                                     // 6
    d.add_integer2("Od do", v.c1, v.c2, 1, 9);                                                               // 7
    d.add_edit("Opis", v.besedilo, "začetni", 10);                                                           // 8
    d.add_edit2("Ime in priimek", v.b1, v.b2, "Ana", "Novak");                                               // 9
    d.add_password("Geslo", v.geslo, "");                                                                    // 10
    d.add_checkbox("Samo aktivni", v.potrjeno, false);                                                       // 11
    d.add_radiogroup("Vrstni red", {"Po šifri", "Po nazivu", ""}, v.radio, 1);                              // 12
    d.add_combobox("Valuta", {"EUR", "USD", "CHF"}, v.seznam, 0);                                            // 13
    // Character 8 separates the items, and arg() fills both %1 places, giving SI, HR and AT. The
    // start value is given as text, not as an index: HR selects item 1.
    d.add_combobox_str2("Država", QString("SI%1HR%1AT").arg(QChar(8)), v.izbira, "HR");                     // 14
    d.add_sifrant_i("Partner", "partnerji", v.sifra, 7);                                                     // 15
    d.add_sifrant_c("Skladišče", "skladisca", v.sifra_c, "A1");                                              // 16
    d.add_sifrant_od_do_i("Konti", "konti", v.s1, v.s2, 100, 200);                                           // 17
    d.add_sifrant_od_do_c("Stroškovna mesta", "sm", v.sc1, v.sc2, "A", "C");                                 // 18
    // A memo uses two numbers, one for its heading and one for the field, so the memo below it
    // begins at 21.
    d.add_memo("Opombe", v.vrstice);                                                                         // 19 heading, 20 memo
    d.add_memo_string("Besedilo", v.memo);                                                                   // 21, 22
}

// The same entries are made twice and the closing key is the one difference, so a value that
// arrives after F9 but not after Esc was written by the confirmation itself.
TEST_F(EkranDialogTest, F9WritesEveryKindBackAndEscWritesNothing) {
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "F9" : "Esc");
        Variables v;
        TForm_ekran d(nullptr, "Parametri izpisa");
        build_every_kind(d, v);
        const int result = test::run_dialog(d, {[&](EkranDriver& s) {
            s.set_text("VNOS_1", "15.03.2026");
            // In the rows with two controls just the second is changed; the first must keep its
            // start value, as od does with 1 January, which shows that the two ends are kept
            // apart.
            s.set_text("VNOS2_2", "28.02.2026");
            // The point groups thousands and the comma is the decimal sign: 1.234,56 becomes
            // 1234.56 * 10000 = 12345600.
            s.set_text("VNOS_3", "1.234,56");
            s.set_text("VNOS2_4", "7,5");
            s.set_text("VNOS_5", "2,125");
            s.set_text("VNOS_6", "2026");
            s.set_text("VNOS2_7", "12");
            s.set_text("VNOS_8", "čšž");
            s.set_text("VNOS2_9", "Kovač");
            s.set_text("VNOS_10", "skrito");
            s.set_check("VNOS_11", true);
            s.set_choice("VNOS_12", 0);
            s.set_choice("VNOS_13", 2);
            s.set_choice("VNOS_14", 2);
            s.set_code("VNOS_15", 42);
            s.set_code("VNOS_16", "B2");
            s.set_code("VNOS2_17", 300);
            s.set_code("VNOS2_18", "D");
            s.set_text("MEMO_20", "prva\ndruga");
            s.set_text("MEMO_22", "dolgo besedilo");
            if (confirm)
                s.f9();
            else
                s.esc();
        }});
        // After Esc the variables hold what they were declared with, not the start values of the
        // rows: besedilo is still "x", not "začetni".
        if (!confirm) {
            EXPECT_EQ(result, paramdialog::kPrekini);
            EXPECT_EQ(v.datum, 0);
            EXPECT_EQ(v.besedilo, "x");
            EXPECT_EQ(v.radio, -5);
            EXPECT_FALSE(v.potrjeno);
            continue;
        }
        // If a value was refused, the recorded boxes are printed as the reason. They are taken
        // just in that case, as gtest evaluates the streamed text on failure alone.
        ASSERT_EQ(result, paramdialog::kPotrdi) << ui->take_message_texts().join('|').toStdString();
        EXPECT_EQ(decode_date(v.datum), QDate(2026, 3, 15));
        EXPECT_EQ(decode_date(v.od), QDate(2026, 1, 1));
        EXPECT_EQ(decode_date(v.do_), QDate(2026, 2, 28));
        EXPECT_EQ(v.znesek, 12345600);
        EXPECT_EQ(v.z2, 75000);
        EXPECT_DOUBLE_EQ(v.realno, 2.125);
        EXPECT_EQ(v.celo, 2026);
        EXPECT_EQ(v.c1, 1);
        EXPECT_EQ(v.c2, 12);
        EXPECT_EQ(v.besedilo, QString::fromUtf8("čšž"));
        EXPECT_EQ(v.b1, "Ana");
        EXPECT_EQ(v.b2, QString::fromUtf8("Kovač"));
        EXPECT_EQ(v.geslo, "skrito");
        EXPECT_TRUE(v.potrjeno);
        EXPECT_EQ(v.radio, 0);
        EXPECT_EQ(v.seznam, 2);
        EXPECT_EQ(v.izbira, "AT");
        EXPECT_EQ(v.sifra, 42);
        EXPECT_EQ(v.sifra_c, "B2");
        EXPECT_EQ(v.s1, 100);
        EXPECT_EQ(v.s2, 300);
        EXPECT_EQ(v.sc1, "A");
        EXPECT_EQ(v.sc2, "D");
        EXPECT_EQ(v.vrstice, QStringList({"prva", "druga"}));
        EXPECT_EQ(v.memo, "dolgo besedilo");
    }
}

// A dialog closed without an answer (its window's close button, a close request from
// outside) answers as Esc does: the loop that asks again until the input is right ends.
TEST_F(EkranDialogTest, ClosedWithoutAnAnswerItIsCancelledAndTheAskingLoopEnds) {
    // QDialog turns a close of the visible window into reject(), so both ways should end in the
    // same answer.
    for (const bool close_button : {true, false}) {
        SCOPED_TRACE(close_button ? "close button" : "reject");
        TForm_ekran d(nullptr, QStringLiteral("Geslo"));
        QString geslo;
        d.add_password(QStringLiteral("Geslo"), geslo, QString(), 20);
        int shown = 0;
        int answer = -1;
        for (;;) {
            // Armed before ShowModal, which does not return until the dialog closes; the timer
            // fires inside its event loop.
            QTimer::singleShot(0, &d, [&] {
                ++shown;
                if (close_button)
                    d.close();
                else
                    d.reject();
            });
            answer = d.ShowModal();
            // Without the limit on shown a dialog that never answered kPrekini would keep the test
            // running for ever; it stops after the fourth showing.
            if (answer == paramdialog::kPrekini || shown > 3) break;
            d.javi_napako(QStringLiteral("Vnesi geslo!"), &geslo);
        }
        EXPECT_EQ(answer, paramdialog::kPrekini);
        EXPECT_EQ(shown, 1);
        EXPECT_FALSE(d.isVisible());
    }
}

TEST_F(EkranDialogTest, InitialValuesAsTheControlsShowThem) {
    Variables v;
    TForm_ekran d(nullptr, "Parametri");
    build_every_kind(d, v);
    d.show();
    EkranDriver s(d);
    EXPECT_EQ(s.text("VNOS_1"), "05.01.2026");
    // 12345 / 10000 = 1.2345, shown with two decimals.
    EXPECT_EQ(s.text("VNOS_3"), "1,23");
    EXPECT_EQ(s.text("VNOS_8"), QString::fromUtf8("začetni"));
    EXPECT_EQ(static_cast<QLineEdit*>(s.field("VNOS_8"))->maxLength(), 10);
    EXPECT_EQ(static_cast<QLineEdit*>(s.field("VNOS_10"))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(s.choice("VNOS_12"), 1);
    EXPECT_EQ(s.choice("VNOS_14"), 1);
    EXPECT_EQ(s.text("L_MINUS_2"), "-");
    d.done(0);
}

// The start value DE is not among the items SI and HR. Confirming without touching the row must
// return DE; falling back to the first item would change the caller's value to SI without the user
// having chosen it.
TEST_F(EkranDialogTest, AComboTextOutsideTheItemsIsKept) {
    QString v;
    TForm_ekran d(nullptr, "Izbira");
    d.add_combobox_str2("Država", QString("SI%1HR").arg(QChar(8)), v, "DE");
    ASSERT_EQ(test::run_dialog(d, {[](EkranDriver& s) { s.f9(); }}), paramdialog::kPotrdi);
    EXPECT_EQ(v, "DE");
}

// The second step runs because the refused F9 leaves the dialog open; had it closed, focus_after
// would stay empty and the test would fail.
TEST_F(EkranDialogTest, ValueAFieldCannotHoldKeepsTheDialogOpenAtThatField) {
    DateValue datum = 0;
    int leto = 1;
    TForm_ekran d(nullptr, "Napake");
    d.add_integer("Leto", leto, 1);
    d.add_datetime("Datum", datum, 0);
    QString focus_after;
    const int result = test::run_dialog(d, {
                                               [](EkranDriver& s) {
                                                   s.set_text("VNOS_1", "99999999999");
                                                   s.f9();
                                               },
                                               [&](EkranDriver& s) {
                                                   focus_after = s.focused();
                                                   EXPECT_TRUE(s.open());
                                                   s.set_text("VNOS_1", "2026");
                                                   s.f9();
                                               },
                                           });
    EXPECT_EQ(focus_after, "VNOS_1");
    EXPECT_EQ(result, paramdialog::kPotrdi);
    EXPECT_EQ(leto, 2026);
    const QStringList boxes = ui->take_message_texts();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.join('|').contains("99999999999")) << boxes.join('|').toStdString();
}

// A wrong value typed and confirmed at once with F9: one box, the limit named where the
// field has one; the dialog stays at its size with the focus in that field.
TEST_F(EkranDialogTest, AWrongValueConfirmedWithF9GivesOneBox) {
    struct Case {
        const char* name;
        const char* field;
        const char* typed;
        const char* box;  // a part of the one box's text
    };
    // The number is past the int limit of 2147483647, which its box must name; for the two dates
    // the box must repeat the text typed.
    const Case cases[] = {
        {"number past the limit", "VNOS_1", "9999999999", "2147483647"},
        {"date that is no date", "VNOS_2", "abc", "abc"},
        {"second date of a range", "VNOS2_3", "abc", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int stevilka = 0;
        DateValue datum = 0, od = 0, do_ = 0;
        TForm_ekran d(nullptr, "Napake");
        d.add_integer("Nova številka", stevilka, 0);
        d.add_datetime("Datum", datum, 0);
        d.add_datetime2("Obdobje", od, do_, 0, 0);
        QSize before, after;
        QString focus_after;
        const int result = test::run_dialog(d, {
                                                   [&](EkranDriver& s) {
                                                       // The size is taken before typing, so growth caused
                                                       // by the error is measured whether it comes from the
                                                       // entry or from F9.
                                                       before = s.dialog().size();
                                                       s.type(c.field, c.typed);
                                                       s.f9();
                                                   },
                                                   [&](EkranDriver& s) {
                                                       after = s.dialog().size();
                                                       focus_after = s.focused();
                                                       s.esc();
                                                   },
                                               });
        EXPECT_EQ(result, paramdialog::kPrekini);
        const QStringList boxes = ui->take_message_texts();
        // A field that complains both when it is left and when F9 checks it would give two boxes.
        // Taking the texts also empties the recorder, so the next case counts from zero.
        ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
        EXPECT_TRUE(boxes[0].contains(c.box)) << boxes[0].toStdString();
        EXPECT_EQ(focus_after, c.field);
        EXPECT_EQ(after, before);
        EXPECT_EQ(stevilka, 0);
    }
}

// The dialog itself accepts a range whose end is below its start: 5 to 1 is confirmed, and it is
// the caller who objects and shows the same dialog again.
TEST_F(EkranDialogTest, ErrorReportCycleFocusesTheSecondControlOfARange) {
    int od = 5, do_ = 1;
    TForm_ekran d(nullptr, "Razpon");
    d.add_integer2("Od", od, do_, 5, 1);
    QString focus_second;
    ASSERT_EQ(test::run_dialog(d, {[](EkranDriver& s) { s.f9(); }}), paramdialog::kPotrdi);
    // The address of the variable tells the dialog which control is meant: do_ is bound to the
    // second control of row 1, and the next ShowModal has to open with the focus there.
    d.javi_napako("Do je manjši od od!", &do_);
    test::EkranScript script;
    script.then([&](EkranDriver& s) {
        focus_second = s.focused();
        s.set_text("VNOS2_1", "9");
        s.f9();
    });
    ASSERT_EQ(d.ShowModal(), paramdialog::kPotrdi);
    EXPECT_EQ(focus_second, "VNOS2_1");
    EXPECT_EQ(do_, 9);
    EXPECT_TRUE(ui->take_message_texts().join('|').contains(QString::fromUtf8("Do je manjši od od!")));
}

TEST_F(EkranDialogTest, OutputFieldEncodesTheChoice) {
    // Screen preview and spreadsheet offered, as the callers of this system offer them.
    write_setting("TISKALNIK1", "NAZIV", "Laserski");
    write_setting("TISKALNIK1", "VRATA", 1);
    struct Case {
        int choice;
        int copies;
        int expected;
    };
    // The result is copies * 100 plus the number of the chosen output: choice 1 with 3 copies
    // gives 3 * 100 + 1 = 301, choice 0 with 2 copies gives 200.
    const Case cases[] = {{0, 1, 100}, {0, 2, 200}, {1, 3, 301}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        int output = -1;
        TForm_ekran d(nullptr, "Izpis");
        // With these arguments the output takes two numbers: VNOS_1 is the choice and VNOS_2 the
        // count of copies.
        d.add_izhod("Kam", output, {}, {}, -1, true);
        ASSERT_EQ(test::run_dialog(d, {[&](EkranDriver& s) {
                      s.set_choice("VNOS_1", c.choice);
                      s.set_text("VNOS_2", QString::number(c.copies));
                      s.f9();
                  }}),
                  paramdialog::kPotrdi);
        EXPECT_EQ(output, c.expected);
    }
}

TEST_F(EkranDialogTest, FrameworkFactoryHandsOutTheRealDialog) {
    // Emptied first, so that a factory found afterwards comes from register_paramdialog. The old
    // one is kept to be put back at the end.
    const ParamDialogFactory previous = set_param_dialog_factory({});
    register_paramdialog();
    ASSERT_TRUE(param_dialog_available());
    bool on = false;
    QString name = "star";
    int output = -1;
    test::EkranScript script;
    QString password = "staro";
    int kind = 0;
    // The names are looked up when the step runs, so it can be written before the rows exist. They
    // follow the add calls below: 1 checkbox, 2 text, 3 output, 4 password, 5 choice.
    script.then([](EkranDriver& s) {
        s.set_check("VNOS_1", true);
        s.set_text("VNOS_2", "nov");
        // The password field masks its characters.
        EXPECT_EQ(static_cast<QLineEdit*>(s.field("VNOS_4"))->echoMode(), QLineEdit::Password);
        EXPECT_EQ(s.text("VNOS_4"), "staro");
        s.set_text("VNOS_4", "novo");
        s.set_choice("VNOS_5", 2);
        s.f9();
    });
    {
        // The qualified name is the framework's interface; the plain TForm_ekran here means
        // paramdialog's class. The block ends the dialog's life before the results are read and
        // the factory is replaced.
        std::unique_ptr<zeter::TForm_ekran> dialog = create_param_dialog("Vmesnik");
        dialog->add_checkbox("Vključeno", &on);
        dialog->add_text("Ime", &name, 20);
        dialog->add_izhod("Izpis", &output);
        dialog->add_secret_text("Geslo", &password, 20);
        dialog->add_choice("Baza", {"Podatki", "Priloge", "Firme"}, &kind);
        EXPECT_EQ(dialog->ShowModal(), paramdialog::kPotrdi);
    }
    EXPECT_TRUE(on);
    EXPECT_EQ(name, "nov");
    EXPECT_EQ(output, 100);
    EXPECT_EQ(password, "novo");
    EXPECT_EQ(kind, 2);
    set_param_dialog_factory(previous);
}

// A check that returns text keeps the dialog open and shows that text; an empty one lets it close.
// The counter makes the first F9 fail and the second pass, with one box in between.
TEST_F(EkranDialogTest, ConfirmCheckKeepsTheDialogOpen) {
    QString name;
    TForm_ekran d(nullptr, "Preverba");
    d.add_text("Tabela", &name, 31);
    int checks = 0;
    d.set_confirm_check([&] { return ++checks == 1 ? QString("Tabela ne obstaja") : QString(); });
    const int result = test::run_dialog(d, {[](EkranDriver& s) { s.f9(); }, [](EkranDriver& s) { s.f9(); }});
    EXPECT_EQ(result, paramdialog::kPotrdi);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(ui->take_message_texts(), QStringList({"Tabela ne obstaja"}));
}

// Bound ticks start as the caller's (unticked past their end), reach the confirm check
// and are written only on confirmation; the item list itself stays the caller's.
TEST_F(EkranDialogTest, CheckListTicksAreWrittenBackOnConfirmation) {
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "F9" : "Esc");
        QStringList items{"Konto", "Naziv", "Znesek"};
        // One tick short of the items: the third counts as unticked, so the list opens as 100.
        std::vector<bool> ticks{true, false};
        TForm_ekran d(nullptr, "Polja");
        d.add_checklistbox("Polja", items, ticks);  // heading STR_1, list CLB_2
        std::vector<bool> seen;
        // The check looks at the caller's own ticks, so they must already hold the new state when
        // it is called; the copy in seen records that moment.
        d.set_confirm_check([&] {
            seen = ticks;
            return QString();
        });
        QString at_start;
        const int result = test::run_dialog(d, {[&](EkranDriver& s) {
            at_start = s.item_checks("CLB_2");
            s.set_item_check("CLB_2", 0, false);
            s.set_item_check("CLB_2", 2, true);
            if (confirm)
                s.f9();
            else
                s.esc();
        }});
        EXPECT_EQ(at_start, "100");
        EXPECT_EQ(items, QStringList({"Konto", "Naziv", "Znesek"}));
        if (confirm) {
            EXPECT_EQ(result, paramdialog::kPotrdi);
            // The vector grows to the length of the list: 100 with item 0 cleared and item 2 set
            // is 001, three entries where there were two.
            EXPECT_EQ(ticks, std::vector<bool>({false, false, true}));
            EXPECT_EQ(seen, ticks);
        } else {
            EXPECT_EQ(result, paramdialog::kPrekini);
            EXPECT_EQ(ticks, std::vector<bool>({true, false}));
        }
    }
}

// Answering No returns the user to the open dialog with the tick still set, so the second step
// needs nothing but F9.
TEST_F(EkranDialogTest, DeclinedConfirmationQuestionWritesNothing) {
    bool on = false;
    TForm_ekran d(nullptr, "Vprašanje");
    d.add_checkbox("Briši", on, false);
    d.model().besedilo_potrditev = "Res brišem?";
    // Answers are used in the order given: No for the first F9, Yes for the second.
    ui->answer_next(false);
    ui->answer_next(true);
    // Starts as true so that the check below fails if the first step is never run.
    bool after_no = true;
    const int result = test::run_dialog(d, {[&](EkranDriver& s) {
                                                s.set_check("VNOS_1", true);
                                                s.f9();
                                                after_no = on;
                                            },
                                            [](EkranDriver& s) { s.f9(); }});
    EXPECT_FALSE(after_no);
    EXPECT_EQ(result, paramdialog::kPotrdi);
    EXPECT_TRUE(on);
}

TEST_F(EkranDialogTest, LayoutPutsControlsAfterTheWidestCaption) {
    int a = 0, b = 0;
    bool c = false;
    TForm_ekran d(nullptr, "Stolpci");
    d.add_integer("Kratek", a, 0);
    d.add_integer("Zelo dolg napis polja", b, 0);
    d.add_checkbox("Kljukica", c, false);
    d.show();
    QWidget* lab1 = d.control("LAB_1");
    QWidget* lab2 = d.control("LAB_2");
    const int widest = std::max(QFontMetrics(lab1->font()).horizontalAdvance("Kratek"),
                                QFontMetrics(lab2->font()).horizontalAdvance("Zelo dolg napis polja"));
    EXPECT_EQ(lab1->width(), lab2->width());
    EXPECT_GE(lab2->width(), widest);
    EXPECT_EQ(lab1->x(), 8);
    // Margin, caption column, gap: with a column 120 wide the fields begin at 8 + 120 + 8 = 136.
    EXPECT_EQ(d.control("VNOS_1")->x(), 8 + lab2->width() + 8);
    EXPECT_EQ(d.control("VNOS_2")->x(), d.control("VNOS_1")->x());
    // A checkbox carries its own text, so it does not stand in the field column but starts at the
    // left, at 4.
    EXPECT_EQ(d.control("VNOS_3")->x(), 4);
    EXPECT_GE(d.width(), 340);
    // The rows stand above the buttons, the buttons inside the dialog.
    EXPECT_LE(d.Potrdi->mapTo(&d, QPoint(0, 0)).y(), d.height());
    EXPECT_LT(d.Potrdi->x(), d.Prekini->x());
    d.done(0);
}

// Centred headings on caption panels: the dialog is as wide as they need, and one wider
// than the screen allows breaks at its words; every heading shows whole, the dialog stays on
// the screen and the rows below keep their place under the heading.
TEST_F(EkranDialogTest, HeadingsShowWholeWithinTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QString endless;
    // Words are added until the line is three screens wide, so it has to break whatever the size
    // of the screen.
    for (int i = 0; QFontMetrics(QApplication::font()).horizontalAdvance(endless) < 3 * area.width(); ++i)
        endless += QString("beseda%1 ").arg(i);
    endless = endless.trimmed();
    const QString sentence = "Izberite enega od spodaj ponujenih obstoječih varnostnih arhivov.";
    for (const QString& heading : {sentence, endless}) {
        SCOPED_TRACE(heading.left(40).toStdString());
        bool c = false;
        TForm_ekran d(nullptr, "Naslovi");
        d.dodaj_text(heading, 0, 0, true);
        d.add_checkbox("Kljukica", c, false);
        d.show();
        QCoreApplication::processEvents();
        auto* panel = qobject_cast<QLabel*>(d.control("PAN_1"));
        ASSERT_NE(panel, nullptr);
        const QStringList cut = test::texts_cut(&d);
        EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
        // A break takes the place of one space, so turning breaks back into spaces must give the
        // heading unchanged. replace() alters its string in place, hence the copy.
        EXPECT_EQ(QString(panel->text()).replace(u'\n', u' '), heading);
        EXPECT_EQ(panel->text().contains(u'\n'), heading == endless);
        EXPECT_TRUE(area.contains(d.frameGeometry())) << d.frameGeometry().width() << " of " << area.width();
        // mapTo brings both into the dialog's coordinates, so the row's top can be compared with
        // the heading's lower edge.
        EXPECT_GE(d.control("VNOS_2")->mapTo(&d, QPoint(0, 0)).y(),
                  panel->mapTo(&d, QPoint(0, 0)).y() + panel->height());
        d.done(0);
    }
}

TEST_F(EkranDialogTest, PagesGetNumberedTabsAndRowsTheirPage) {
    int a = 0, b = 0, c = 0;
    TForm_ekran d(nullptr, "Strani");
    d.dodaj_stran("Splošno");
    d.add_integer("Prva", a, 1);
    // Rows go to the page opened last, and the page added with true is the one in front when the
    // dialog opens.
    d.dodaj_stran("Dodatno", true);
    d.add_integer("Druga", b, 2);
    // With -99 as the last argument the row lands on the first page, although the second is open.
    // Its number still runs on across the pages, so it is VNOS_3.
    d.add_integer("Na prvi", c, 3, {}, false, false, true, {}, {}, false, false, -99);
    d.show();
    ASSERT_TRUE(d.pc);
    EXPECT_EQ(d.pc->count(), 2);
    // The & marks the digit as the tab's keyboard shortcut.
    EXPECT_EQ(d.pc->tabText(0), QString::fromUtf8("&1. Splošno"));
    EXPECT_EQ(d.pc->tabText(1), "&2. Dodatno");
    EXPECT_EQ(d.pc->currentIndex(), 1);
    EXPECT_TRUE(d.pc->widget(0)->isAncestorOf(d.control("VNOS_3")));
    EXPECT_TRUE(d.pc->widget(1)->isAncestorOf(d.control("VNOS_2")));
    d.done(0);
}

}  // namespace
}  // namespace zeter
