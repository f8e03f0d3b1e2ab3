// The advanced search: the condition builder (the worked example, the edge list, typed
// values), the saved searches of NaprednoIskanje (F4, F5, F7, F8, hot key and default
// precedence) and the search from the browse form on TEST_ISK, whose NUMERIC(15,2) and
// DATE columns take Slovenian numbers and dates.
#include "filter_tables.h"
#include "sifrant_fixture.h"

#include "codelists/search/advanced_search.h"
#include "codelists/search/vp_n_sifrant_iskanje.h"
#include "codelists/vf_izbira_vnosa.h"
#include "core/lookups/code_list_registry.h"
#include "forms/binding/dataset_table_model.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace zeter::test {
namespace {

// Makes a search with one condition. Everything else is set to kNoField, so a test sees only the
// conditions and sort keys it adds itself. op1 joins the two values of the condition: 0 means and,
// 1 means or.
rec_sifrant_iskanje search(QString f1, QChar t1, QString a1, QString b1 = {}, int op1 = 0) {
    rec_sifrant_iskanje e;
    e.polje1 = f1, e.tip_polje1 = t1, e.polje1_vr1 = a1, e.polje1_vr2 = b1, e.operator_p1 = op1;
    e.polje2 = e.polje3 = e.sort_polje1 = e.sort_polje2 = e.sort_polje3 = kNoField;
    return e;
}

TEST(AdvancedSearchBuilder, WorkedExample) {
    // Operator 1 between the two values gives the inner "or". The leading star turns *BANKA into
    // LIKE '%BANKA%'.
    rec_sifrant_iskanje e = search("NAZIV", u'C', "*BANKA", "*ZAVAROVALNICA", 1);
    e.polje2 = "POSTA", e.tip_polje2 = u'C', e.polje2_vr1 = "*KRANJ";
    // Two values without stars become a range: 15 and 30 joined by operator 0 give >='15' and
    // <='30'.
    e.polje3 = "ROK_PLACILA", e.tip_polje3 = u'I', e.polje3_vr1 = "15", e.polje3_vr2 = "30", e.operator_p3 = 0;
    // sort_nacin1 = 1 adds DESC to the first key. The second key leaves its direction at the
    // default and gets no suffix.
    e.sort_polje1 = "ROK_PLACILA", e.sort_nacin1 = 1, e.sort_polje2 = "NAZIV";
    // A false result means that no value error was returned. The third argument is the code field,
    // which is appended as the last sort key to make the order unambiguous.
    EXPECT_FALSE(sestavi_sql_iskanja(e, false, "SIFRA"));
    EXPECT_EQ(e.sql_pogoj,
              "(((upper(NAZIV) LIKE '%BANKA%') or (upper(NAZIV) LIKE '%ZAVAROVALNICA%')) and (upper(POSTA) LIKE "
              "'%KRANJ%')) and ((ROK_PLACILA >='15') and (ROK_PLACILA <='30'))");
    EXPECT_EQ(e.sql_order, "ROK_PLACILA DESC,NAZIV,SIFRA");
    // The index for the in-memory table has the same keys, separated by semicolons and without the
    // direction.
    EXPECT_EQ(e.mem_tbl_index, "ROK_PLACILA;NAZIV;SIFRA");
    // With the second argument true the same search is written as text for the user: VSEBUJE for
    // LIKE, ALI for or, IN for and, PADAJOČE for DESC. The earlier texts in the structure are
    // overwritten.
    EXPECT_FALSE(sestavi_sql_iskanja(e, true, "SIFRA"));
    EXPECT_EQ(e.sql_pogoj,
              "(((NAZIV VSEBUJE 'BANKA') ALI (NAZIV VSEBUJE 'ZAVAROVALNICA')) IN (POSTA VSEBUJE 'KRANJ')) IN "
              "((ROK_PLACILA >='15') IN (ROK_PLACILA <='30'))");
    EXPECT_EQ(e.sql_order, QString::fromUtf8("ROK_PLACILA PADAJOČE,NAZIV,SIFRA"));
}

// Single conditions on the field F, each with the exact SQL expected. An empty expectation means
// that the condition disappears altogether.
TEST(AdvancedSearchBuilder, ValueEdgeCases) {
    struct Case {
        const char* from;
        const char* to;
        QChar type;
        const char* condition;
    };
    // A star in front means contains, a star at the end or in the middle means begins with, so A*B
    // becomes 'AB%'. Stars alone give no condition. The upper limit of a text gets an extra
    // closing character that numbers and dates do not get. Quotes are doubled, 2.512.123,50
    // becomes 2512123.50 and 1.3.2024 is padded to 01.03.2024.
    const std::vector<Case> cases = {
        {"*ABC", "", u'C', "(upper(F) LIKE '%ABC%')"},
        {"AB*", "", u'C', "(upper(F) LIKE 'AB%')"},
        {"A*B", "", u'C', "(upper(F) LIKE 'AB%')"},
        {"*", "", u'C', ""},
        {"**", "*", u'C', ""},
        {"", "XY", u'C', "(upper(F) <='XY\xCB\x99')"},
        {"", "30", u'I', "(F <='30')"},
        {"A", "B", u'M', "((upper(F) >='A') and (upper(F) <='B\xCB\x99'))"},
        {"O'B", "", u'C', "(upper(F) >='O''B')"},
        {"1234,30", "2.512.123,50", u'N', "((F >='1234.30') and (F <='2512123.50'))"},
        {"-5", "", u'R', "(F >='-5')"},
        {"01.02.2024", "1.3.2024", u'D', "((F >='01.02.2024') and (F <='01.03.2024'))"},
        {"*12", "", u'I', "(F LIKE '%12%')"},
        {"15", "", u'I', "(F >='15')"},
    };
    for (const Case& c : cases) {
        // The values go through fromUtf8 because the table holds plain char texts and the expected
        // upper limits contain a character outside ASCII.
        rec_sifrant_iskanje e = search("F", c.type, QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        EXPECT_FALSE(sestavi_sql_iskanja(e, false, "SIFRA")) << c.from;
        EXPECT_EQ(e.sql_pogoj, QString::fromUtf8(c.condition)) << c.from << " / " << c.to;
    }
}

// A value that does not fit the type of its field must be reported together with its place: the
// number of the condition and which of its two values is wrong.
TEST(AdvancedSearchBuilder, BadValuesAreErrorsOnTheirField) {
    struct Case {
        QChar type;
        const char* from;
        const char* to;
        int value;
    };
    // The last number is the value at fault. 1,5 is not a whole number, the groups in 1.2.3 do not
    // have three digits, and 31.02.2024 is not a day in the calendar. A star is refused for type
    // R, although the previous test accepts *12 for type I.
    const std::vector<Case> cases = {{u'I', "12a", "", 1}, {u'I', "1", "1,5", 2}, {u'N', "1.2.3", "", 1},
                                     {u'N', "12a", "", 1}, {u'D', "1.2.3", "", 1}, {u'D', "31.02.2024", "", 1},
                                     {u'D', "01.02.2024", "jutri", 2}, {u'R', "*5", "", 1}};
    for (const Case& c : cases) {
        // Condition 1 is valid on purpose: the error must name condition 2, and nothing of the
        // good condition may remain in sql_pogoj.
        rec_sifrant_iskanje e = search("X", u'C', "A");
        e.polje2 = "F", e.tip_polje2 = c.type, e.polje2_vr1 = c.from, e.polje2_vr2 = c.to;
        const std::optional<SearchValueError> err = sestavi_sql_iskanja(e, false, "SIFRA");
        ASSERT_TRUE(err) << c.from;
        EXPECT_EQ(err->condition, 2) << c.from;
        EXPECT_EQ(err->value, c.value) << c.from;
        EXPECT_TRUE(e.sql_pogoj.isEmpty());
    }
    // The number conversion on its own: dots group thousands and the comma is the decimal sign, so
    // 12.34 is refused because its last group has two digits. A comma without a digit before it, a
    // blank as separator and an empty text are refused too.
    EXPECT_EQ(slovenian_number("2.512.123,50"), QString("2512123.50"));
    EXPECT_EQ(slovenian_number("1234"), QString("1234"));
    for (const char* bad : {"1.2.3", "1,2,3", "12.34", ",5", "1 000", ""}) EXPECT_FALSE(slovenian_number(bad)) << bad;
}

// How the conditions are bracketed and joined, and how unused sort fields are skipped.
TEST(AdvancedSearchBuilder, JoinsAndSortKeys) {
    rec_sifrant_iskanje e = search("A", u'I', "1");
    // Conditions 1 and 2 are joined first and condition 3 is applied to their result: operator 1
    // gives the "or" inside the brackets, operator 0 the "and" after them.
    e.polje2 = "B", e.tip_polje2 = u'I', e.polje2_vr1 = "2", e.operator_p1_p2 = 1;
    e.polje3 = "C", e.tip_polje3 = u'I', e.polje3_vr1 = "3", e.operator_p2_p3 = 0;
    ASSERT_FALSE(sestavi_sql_iskanja(e, false, "SIFRA"));
    EXPECT_EQ(e.sql_pogoj, "((A >='1') or (B >='2')) and (C >='3')");
    EXPECT_EQ(e.sql_order, "SIFRA");
    // Condition 2 without a value: only 1 and 3.
    e.polje2_vr1 = "*";
    // A star alone is no value, so condition 2 drops out. The remaining two are joined by the
    // operator between 2 and 3, the "and"; the "or" between 1 and 2 goes away with the condition.
    // The brackets of the first pair stay.
    ASSERT_FALSE(sestavi_sql_iskanja(e, false, "SIFRA"));
    EXPECT_EQ(e.sql_pogoj, "((A >='1')) and (C >='3')");
    struct Sort {
        QString s1, s2, s3;
        const char* order;
    };
    // An unused key in front of a used one leaves no gap or stray comma. SIFRA is appended only
    // when it is not already a key, and it stands alone when no key is chosen.
    for (const Sort& s : std::vector<Sort>{{kNoField, kNoField, "NAZIV", "NAZIV,SIFRA"},
                                          {"NAZIV", kNoField, kNoField, "NAZIV,SIFRA"},
                                          {"SIFRA", "NAZIV", kNoField, "SIFRA,NAZIV"},
                                          {kNoField, kNoField, kNoField, "SIFRA"}}) {
        e.sort_polje1 = s.s1, e.sort_polje2 = s.s2, e.sort_polje3 = s.s3;
        ASSERT_FALSE(sestavi_sql_iskanja(e, false, "SIFRA"));
        EXPECT_EQ(e.sql_order, s.order);
    }
    // A field name that is not a plain identifier never reaches the SQL.
    rec_sifrant_iskanje bad = search("NAZIV) OR (1=1", u'C', "A");
    EXPECT_TRUE(sestavi_sql_iskanja(bad, false, "SIFRA"));
}

// The search dialog on TEST_ISK with the saved searches of NaprednoIskanje.
class AdvancedSearch : public SifrantFixture {
protected:
    // Defines, creates and registers TEST_ISK. The field list of the definition and the CREATE
    // TABLE describe the same columns and have to be changed together.
    AdvancedSearch() {
        defs_.dodaj("TEST_ISK", false, {"SIFRA:I", "NAZIV:C40", "POSTA:C30", "ROK_PLACILA:I", "ZNESEK:N", "DATUM:D"},
                    {"SIFRA"});
        db_.exec("CREATE TABLE TEST_ISK (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40), POSTA VARCHAR(30), "
                 "ROK_PLACILA INTEGER, ZNESEK NUMERIC(15,2), DATUM DATE)");
        // The rows are chosen for the tests below: KRANJ occurs in 1 and 3, ROK_PLACILA 8 lies
        // outside a range of 10 to 40 that holds the other two, and each amount and date occurs
        // once.
        db_.exec("INSERT INTO TEST_ISK VALUES (1, 'BANKA d.d.', 'KRANJ', 15, 1234.30, '2024-02-01')");
        db_.exec("INSERT INTO TEST_ISK VALUES (2, 'ZAVAROVALNICA d.d.', 'LJUBLJANA', 30, 2512123.50, '2024-03-01')");
        db_.exec("INSERT INTO TEST_ISK VALUES (3, 'Mizarstvo s.p.', 'KRANJ', 8, 10, '2023-12-31')");
        code_list_registry().dodaj("TEST_ISK", test_browse_, test_entry_, "SIFRA", "NAZIV", u'I', 0, 0);
        create_search_table(db_);
    }
    // The registry outlives the fixture, so the entry is taken out again for the next test.
    ~AdvancedSearch() override { code_list_registry().erase("TEST_ISK"); }

    // A dialog that knows its table and list but has neither loaded a search nor been shown;
    // enough for the tests of loading.
    std::unique_ptr<Tvf_n_sifrant_iskanje> dialog() {
        auto d = std::make_unique<Tvf_n_sifrant_iskanje>();
        d->ime_tabele = "TEST_ISK";
        d->abs_sifrant = code_list_registry().IndexOf("TEST_ISK");
        return d;
    }
    // Loads a search before showing the dialog and returns null when there is none for the key or
    // number. Without arguments the usual starting search is loaded. Waiting for the window
    // matters to the tests that check visibility and focus.
    std::unique_ptr<Tvf_n_sifrant_iskanje> shown(QChar key = {}, int id = -1) {
        auto d = dialog();
        if (!d->ok_beri_iskanje_tipka_id(key, id)) return nullptr;
        d->show();
        if (!QTest::qWaitForWindowExposed(d.get())) return nullptr;
        return d;
    }
    // Fills the name, the first condition and the hot key as a user would. The other conditions,
    // the operators and the sort fields keep what the dialog already has.
    static void fill(Tvf_n_sifrant_iskanje& d, const QString& name, const QString& field, const QString& v1,
                     const QString& v2 = {}, const QString& key = {}) {
        d.naziv_iskanja->setText(name);
        // The field is found by its shown text, so the row of dashes selects no field.
        d.polje1->setCurrentIndex(d.polje1->findText(field));
        d.polje1_vr1->setText(v1);
        d.polje1_vr2->setText(v2);
        d.hitra_tipka->setText(key);
    }
    // Writes a saved search straight into the table, bypassing the checks of the dialog. The rows
    // of dashes stand for unused fields. AUTO_ID is not given, so the rows are numbered by the
    // table in the order of the calls.
    void saved(const QString& name, const QString& key, bool by_default) {
        db_.exec(QString("INSERT INTO NaprednoIskanje (NAZIV_ISKANJA, IME_PROGRAMA, IME_SIFRANTA, POLJE1, POLJE1_VR1, "
                         "POLJE2, POLJE3, SORT_POLJE1, SORT_POLJE2, SORT_POLJE3, PRIVZETO_ISKANJE, HITRA_TIPKA) VALUES "
                         "('%1', 'TEST', 'TEST_ISK', 'NAZIV', '*D', '----------', '----------', 'NAZIV', "
                         "'----------', '----------', %2, '%3')")
                     .arg(name)
                     .arg(by_default ? 1 : 0)
                     .arg(key));
    }
    // Plays the step on the search dialog when the browse form opens it modally.
    void when_dialog_opens(std::function<void(Tvf_n_sifrant_iskanje&)> step) {
        // A modal dialog blocks its caller, so the step has to be prepared before the dialog is
        // opened; the timer then runs inside the dialog's own event loop. A timer whose dialog
        // never appears is deleted with its owner.
        auto* timer = new QTimer(this_timer_owner_.get());
        timer->setInterval(10);
        // Timer and step are captured by value, since this function has returned long before the
        // first tick.
        QObject::connect(timer, &QTimer::timeout, [timer, step] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<Tvf_n_sifrant_iskanje*>(w); d && d->isVisible()) {
                    // Stopped before the step runs: a message or another event loop inside the
                    // step would otherwise let the timer start it a second time.
                    timer->stop();
                    step(*d);
                    return;
                }
        });
        timer->start();
    }
    std::unique_ptr<QObject> this_timer_owner_ = std::make_unique<QObject>();
};

// Follows one dialog through its whole life: saved twice as new, rewritten, deleted, deleted again
// without a row, and finally used for a search.
TEST_F(AdvancedSearch, SaveAsNewTwiceSaveDeleteAndF5) {
    auto d = shown();
    ASSERT_TRUE(d);
    // With an empty table the dialog starts a new search, which carries the number -1 until it is
    // saved.
    EXPECT_EQ(d->windowTitle(), "Napredno iskanje  (ID=-1)");
    EXPECT_EQ(d->naziv_iskanja->text(), "***novo iskanje***");
    EXPECT_EQ(d->polje1->currentText(), "NAZIV");
    screenshot(d.get(), "advanced_search.png");
    fill(*d, "Banke", "NAZIV", "*banka");
    // F4 always writes a new row, even when the search already has one. After the second call the
    // dialog belongs to the second row.
    d->sb_f4Click();
    d->sb_f4Click();
    ASSERT_EQ(count("SELECT COUNT(*) FROM NaprednoIskanje"), 2);
    const QStringList ids = column("SELECT AUTO_ID FROM NaprednoIskanje ORDER BY AUTO_ID");
    const QStringList texts = ui_->take_message_texts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], QString::fromUtf8("Iskanje Banke je shranjeno pod številko ID=") + ids[0] + ".");
    EXPECT_EQ(texts[1], QString::fromUtf8("Iskanje Banke je shranjeno pod številko ID=") + ids[1] + ".");
    EXPECT_EQ(d->eni.auto_id, ids[1].toInt());
    // The value was typed in small letters and is stored in capitals. Both rows hold the same
    // value, so the first one will do.
    EXPECT_EQ(column("SELECT POLJE1_VR1 FROM NaprednoIskanje")[0], "*BANKA");
    // F8 rewrites the current row.
    d->polje1_vr1->setText("*zav");
    d->sb_f8Click();
    // Only the row with the dialog's current number is read, and the count below shows that F8
    // added none.
    EXPECT_EQ(column("SELECT POLJE1_VR1 FROM NaprednoIskanje WHERE AUTO_ID = " + ids[1])[0], "*ZAV");
    EXPECT_EQ(count("SELECT COUNT(*) FROM NaprednoIskanje"), 2);
    // F7 deletes it; the dialog keeps its contents under ID=-1.
    d->sb_f7Click();
    EXPECT_EQ(count("SELECT COUNT(*) FROM NaprednoIskanje"), 1);
    EXPECT_EQ(d->eni.auto_id, -1);
    EXPECT_EQ(d->windowTitle(), "Napredno iskanje  (ID=-1)");
    // Removes whatever the successful deletion reported, so that the list below holds just the
    // refusal of the second one.
    ui_->clear_messages();
    d->sb_f7Click();
    EXPECT_EQ(ui_->take_message_texts(), QStringList{QString::fromUtf8("Novo napredno iskanje še ni shranjeno...")});
    // F5 on the unsaved search writes a row and keeps its number: a later F8 updates it.
    d->sb_f5Click();
    // izhod is 0 after a search was started and -1 as long as none was.
    EXPECT_EQ(d->izhod, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM NaprednoIskanje"), 2);
    // The new number is above that of the deleted row, so numbers are not used again.
    EXPECT_GT(d->eni.auto_id, ids[1].toInt());
    // The text typed before the deletion is still the one searched for, now with its star turned
    // into LIKE '%ZAV%'.
    EXPECT_EQ(d->eni.sql_pogoj, "(upper(NAZIV) LIKE '%ZAV%')");
}

// Which saved search is loaded: by key, by number, or without either the default one and after
// that the one with the highest number.
TEST_F(AdvancedSearch, HotKeyDefaultAndHighestNumber) {
    saved("Prvo", "", false);
    saved("Drugo", "L", false);
    saved("Tretje", "", false);
    auto d = dialog();
    ASSERT_TRUE(d->ok_beri_iskanje_tipka_id(QChar(), -1));
    EXPECT_EQ(d->eni.naziv_iskanja, "Tretje");  // no default: the highest number
    // The key is found without regard to case: l loads the search saved under L.
    ASSERT_TRUE(d->ok_beri_iskanje_tipka_id(u'l', -1));
    EXPECT_EQ(d->eni.naziv_iskanja, "Drugo");
    // A key without a search returns false and leaves the loaded search alone.
    EXPECT_FALSE(d->ok_beri_iskanje_tipka_id(u'Q', -1));
    EXPECT_EQ(d->eni.naziv_iskanja, "Drugo");  // unchanged
    EXPECT_FALSE(d->ok_beri_iskanje_tipka_id(QChar(), 999));
    // A default search wins over higher numbers, and of two defaults the one with the lower number
    // is taken, the reverse of the rule without defaults.
    saved("Privzeto nizko", "", true);
    saved("Privzeto visoko", "", true);
    ASSERT_TRUE(d->ok_beri_iskanje_tipka_id(QChar(), -1));
    EXPECT_EQ(d->eni.naziv_iskanja, "Privzeto nizko");
    // A search of another code list is not ours.
    db_.exec("UPDATE NaprednoIskanje SET IME_SIFRANTA = 'SM'");
    // No row is left for this list. With neither key nor number given this still succeeds, with a
    // new search numbered -1; a missing key or number fails instead.
    ASSERT_TRUE(d->ok_beri_iskanje_tipka_id(QChar(), -1));
    EXPECT_EQ(d->eni.auto_id, -1);
}

// F1 lists the saved searches of the list with their captions and loads the chosen one.
TEST_F(AdvancedSearch, F1ChoosesASavedSearch) {
    saved("Prvo", "", false);
    saved("Drugo", "D", false);
    auto d = shown();
    ASSERT_TRUE(d);
    QStringList headers;
    QString caption;
    QTimer timer;
    timer.setInterval(10);
    // The list opens modally inside sb_f1Click(), so it is operated from a timer. The captured
    // locals live in the same function and outlast it.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<Tvf_izbira_vnosa*>(w); c && c->isVisible()) {
                timer.stop();
                caption = c->windowTitle();
                QAbstractItemModel* m = c->DBGrid1->model();
                for (int i = 0; i < m->columnCount(); ++i) headers << m->headerData(i, Qt::Horizontal).toString();
                // Row 1 is the second search, so the list shows them in the order in which they
                // were saved.
                c->DBGrid1->setCurrentIndex(m->index(1, 0));
                c->btnPotrdiClick();
                return;
            }
    });
    timer.start();
    d->sb_f1Click();
    EXPECT_TRUE(caption.startsWith("Izbira naprednega iskanja", Qt::CaseInsensitive)) << caption.toStdString();
    // Checked before the captions are picked by position, because headers stays empty if the list
    // never appeared.
    ASSERT_EQ(headers.size(), 24);
    EXPECT_EQ(headers.first(), "ID");
    EXPECT_EQ(headers[2], "TIPKA");
    EXPECT_EQ(headers.last(), "PRIVZETO");
    EXPECT_EQ(d->naziv_iskanja->text(), "Drugo");
    EXPECT_EQ(d->hitra_tipka->text(), "D");
}

// Each case has one thing wrong and expects one message and the focus on the field to correct.
TEST_F(AdvancedSearch, ValidationKeepsTheDialogOpen) {
    auto d = shown();
    ASSERT_TRUE(d);
    struct Case {
        const char* name;
        const char* field;
        const char* v1;
        const char* key;
        const char* message;
        const char* focus;
    };
    // The checks run from the name through the condition to the hot key. A value has to suit the
    // type of its field, and a hot key of two characters such as LX is refused.
    const std::vector<Case> cases = {
        {"", "NAZIV", "A", "", "Vnesi naziv iskanja!", "naziv_iskanja"},
        {"x", "----------", "A", "", "Vnesi prvi pogoj iskanja!", "polje1"},
        {"x", "NAZIV", "", "", "Za prvi pogoj vnesi vrednost iskanja!", "polje1_vr1"},
        {"x", "ROK_PLACILA", "12a", "", "ni celo število", "polje1_vr1"},
        {"x", "ZNESEK", "1.2.3", "", "ni pravilno število", "polje1_vr1"},
        {"x", "NAZIV", "A", "LX", "Hitra tipka", "hitra_tipka"},
    };
    for (const Case& c : cases) {
        ui_->clear_messages();
        fill(*d, c.name, c.field, c.v1, {}, c.key);
        d->sb_f9Click();
        EXPECT_TRUE(d->isVisible()) << c.message;
        // No result was set, so a caller would not take this for a confirmed search.
        EXPECT_EQ(d->izhod, -1);
        const QStringList texts = ui_->take_message_texts();
        ASSERT_EQ(texts.size(), 1) << c.message;
        EXPECT_TRUE(texts[0].contains(QString::fromUtf8(c.message))) << texts[0].toStdString();
        // There may be no focused widget at all, for instance when the window is not active; the
        // next line would then read through a null pointer.
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focus) << c.message;
    }
    // Starting a search with F9 does not save it, and none of the refused attempts may leave a row
    // either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM NaprednoIskanje"), 0);
    // No at the confirmation keeps it open too.
    fill(*d, "x", "NAZIV", "A");
    // The input is valid this time, so the confirmation question appears; the prepared answer is
    // No.
    ui_->answer_next(false);
    d->sb_f9Click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->izhod, -1);
}

// Runs searches from the browse form against real columns, where the typed numbers and dates have
// to reach the database in a form it understands.
TEST_F(AdvancedSearch, BrowseFindsNumbersAndDatesAndHotKeys) {
    auto f = open_form("TEST_ISK");
    ASSERT_TRUE(f);
    struct Case {
        const char* field;
        const char* v1;
        const char* v2;
        QStringList codes;
    };
    // Equal limits find one exact value. An amount with no upper limit is open upwards, so
    // 2.512.123,50 finds record 2 only. *kranj is typed in small letters and still finds KRANJ in
    // records 1 and 3.
    const std::vector<Case> cases = {{"ZNESEK", "1234,30", "1234,30", {"1"}},
                                     {"ZNESEK", "2.512.123,50", "", {"2"}},
                                     {"DATUM", "01.02.2024", "01.02.2024", {"1"}},
                                     {"POSTA", "*kranj", "", {"1", "3"}}};
    for (const Case& c : cases) {
        // Prepared before napredno_iskanje(), which returns only after the dialog has closed.
        // Capturing the case by reference is enough, as the step runs within the same pass of the
        // loop.
        when_dialog_opens([&c](Tvf_n_sifrant_iskanje& d) {
            fill(d, "x", c.field, c.v1, c.v2);
            d.sb_f9Click();
        });
        f->napredno_iskanje(QChar());
        ASSERT_TRUE(f->shows_search_result()) << c.v1;
        QStringList codes;
        // The first column of the grid holds the code.
        for (int r = 0; r < f->model()->rowCount(); ++r) codes << f->model()->index(r, 0).data().toString();
        EXPECT_EQ(codes, c.codes) << c.v1;
        // Restores the full list, so that the next case does not start from this result.
        f->izklopi_qdat_filter();
    }
    // Ctrl+L opens the saved search of that key; Ctrl+Q has none and does nothing.
    saved("Z elko", "L", false);
    QString opened;
    when_dialog_opens([&opened](Tvf_n_sifrant_iskanje& d) {
        opened = d.naziv_iskanja->text();
        d.sb_escClick();
    });
    // The key press goes to the form with the focus in the grid, as during normal browsing.
    f->grid_dat->setFocus();
    press(f.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(opened, "Z elko");
    // Leaving the dialog with Esc must not start a search, although one was loaded.
    EXPECT_FALSE(f->shows_search_result());
    // Emptied so that the name left from Ctrl+L cannot hide or imitate a dialog opened by Ctrl+Q.
    opened.clear();
    press(f.get(), Qt::Key_Q, Qt::ControlModifier);
    // A search dialog runs modally inside the key press, so by now it would have opened.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(opened.isEmpty());
}

// Without the table for saved searches only saving is lost; a search typed on the spot still
// works.
TEST_F(AdvancedSearch, WithoutTheTableAnUnsavedSearchStillWorks) {
    db_.exec("DROP TABLE NaprednoIskanje");
    auto f = open_form("TEST_ISK");
    ASSERT_TRUE(f);
    // Starts as true so that the expected false can only come from the step having run.
    bool f4_enabled = true;
    when_dialog_opens([&f4_enabled](Tvf_n_sifrant_iskanje& d) {
        f4_enabled = d.sb_f4->isEnabled();
        fill(d, "x", "ROK_PLACILA", "10", "40");
        d.sb_f9Click();
    });
    f->napredno_iskanje(QChar());
    EXPECT_FALSE(f4_enabled);
    EXPECT_TRUE(f->shows_search_result());
    // The range 10 to 40 holds the terms 15 and 30 but not 8.
    EXPECT_EQ(f->model()->rowCount(), 2);
    const QStringList texts = ui_->take_message_texts();
    ASSERT_EQ(texts.size(), 2) << texts.join("|").toStdString();  // the explanation, then the confirmation
    EXPECT_TRUE(texts[0].contains("NaprednoIskanje"));
    EXPECT_EQ(texts[1], "Ali je vnos pravilen?");
    // A hot key depends on saved searches, so without the table it finds nothing and says so by
    // returning false.
    EXPECT_FALSE(f->napredno_iskanje_tipka(u'L'));
}

// The help is available without a dialog. A few lines at fixed places and two from the middle are
// compared as samples, not the whole text.
TEST(AdvancedSearchHelp, LinesAsGiven) {
    const QStringList l = Tvf_n_sifrant_iskanje::help_lines();
    // Must hold before lines are read by position, so it ends the test when it fails.
    ASSERT_GE(l.size(), 40);
    EXPECT_EQ(l.first(), QString::fromUtf8("NAPREDNO ISKANJE - POMOČ"));
    EXPECT_EQ(l[1], "");
    EXPECT_TRUE(l.contains("-ESC Izhod: Ta ukaz zapre okno napredno iskanje, brez rezultata."));
    EXPECT_TRUE(l.contains("-Pogoj2 poiščite POSTA, Od vr.(Vr.1) *ljubljan"));
    EXPECT_TRUE(l.last().startsWith("Kratko opozorilo, za iskanja polja NAZIV"));
}

}  // namespace
}  // namespace zeter::test
