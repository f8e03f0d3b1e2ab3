// The trace of code-list changes (LOGDAT_SIFRANT), the revision trail and the two text
// rules, on an embedded company database.
#include "sifrant_fixture.h"

#include "codelists/trace/revision_trail.h"
#include "codelists/trace/sledljivost_sifrant.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "forms/controls/vdb_edit.h"

#include <QDateTime>
#include <QTableView>
#include <QTest>

namespace zeter::test {
namespace {

// Turns edits of code-list records into rows of LOGDAT_SIFRANT and compares those rows as text.
// The direct tests send an edit of a scratch table through TSledljivostSifrant with change() and
// read the result back with log(); the save tests drive the browse and entry forms of TEST_SIF
// with scripted key presses instead. Both ways rest on one order: the old values are read before
// the row is edited, and the trace is written before the post or delete. The fixture sets up the
// scratch tables, their registry entries and the current user and menu, which later show up in the
// log rows. The last tests cover the revision trail table and the two functions that prepare text
// for SQL.
class CodeTrace : public SifrantFixture {
protected:
    CodeTrace() {
        // The columns differ in type and in name so that one edit shows which fields get a trace
        // row: integers of three widths, a NUMERIC beside a DOUBLE PRECISION, a time stamp, a text
        // blob, and ID_X and AUTO_ID beside the textual ID_TEXT.
        db_.exec("CREATE TABLE TRACE_SIF (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40), ID_X INTEGER, "
                 "AUTO_ID INTEGER, ID_TEXT VARCHAR(10), CENA DOUBLE PRECISION, DATUM TIMESTAMP, OPOMBA BLOB SUB_TYPE 1, "
                 "KOLICINA NUMERIC(15,2), MALO SMALLINT, VELIKO BIGINT)");
        db_.exec("INSERT INTO TRACE_SIF VALUES (1, 'Ena', 3, 4, 'A', 1.5, '2024-02-01 10:00:00', 'opomba', 2.5, 1, 9)");
        // The key is a blank-padded CHAR(8), so 'AB' comes back with six trailing blanks unless it
        // is trimmed.
        db_.exec("CREATE TABLE TRACE_CHR (SIFRA CHAR(8) NOT NULL PRIMARY KEY, NAZIV VARCHAR(100))");
        db_.exec("CREATE TABLE LOGDAT_REV_SLED (IME_TABELE VARCHAR(40), IME_PROGRAMA VARCHAR(10), UPORABNIK "
                 "VARCHAR(20), ID_UPORABNIK INTEGER, POSTAJA VARCHAR(20), OPRAVILO VARCHAR(3), OPIS VARCHAR(45), MENU "
                 "VARCHAR(10), OPIS_MENU VARCHAR(45), KDAJ TIMESTAMP, DATUM TIMESTAMP, SIFRA INTEGER, NAZIV "
                 "VARCHAR(50), CSIFRA VARCHAR(30), NADSIFRA VARCHAR(30), OPIS2 BLOB SUB_TYPE 1)");
        db_.exec("INSERT INTO TRACE_CHR VALUES ('AB', 'Znak')");
        code_list_registry().dodaj("TRACE_SIF", {}, {}, "SIFRA", "NAZIV", u'I', 0, 0);
        code_list_registry().dodaj("TRACE_CHR", {}, {}, "SIFRA", "NAZIV", u'C', 2, 8);
        current_company().user = "ana";
        current_company().izbran_menu = "M1";
        // Sixty characters on purpose: the log keeps the first 50 of them in OPIS2, which
        // TheLogRowCarriesWhoWhereAndWhich checks.
        current_company().izbran_menu_naziv = QString(60, 'x');
        // The log tables belong to a database made for this test, so what was remembered about
        // them before must not carry over. Tests that drop a log table call this again for the
        // same reason.
        forget_trace_tables();
    }
    ~CodeTrace() override {
        // The registry is shared by the whole process and outlives the fixture, so both lists are
        // taken out again; otherwise later tests would find entries for tables they do not have.
        code_list_registry().erase("TRACE_SIF");
        code_list_registry().erase("TRACE_CHR");
        forget_trace_tables();
    }

    // Opens the one record with the given code as an editable query. The code is quoted for both
    // key types, and the server converts '1' when it compares it with the integer key.
    std::unique_ptr<db::Query> live(const QString& table, const QString& code) {
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.live = true;
        // An editable result needs to know which table and which key column its posts and deletes
        // go to.
        o.update_table = table;
        o.key_fields = "SIFRA";
        // EXPECT and not ASSERT, because ASSERT returns without a value and this helper must
        // return the query.
        EXPECT_TRUE(odpri_q("SELECT * FROM " + table + " WHERE SIFRA = '" + code + "'", q, o));
        return q;
    }

    // One change through the trace as the record commands make it: the old record before,
    // the new one taken from the edited row, the trace written, then the post.
    void change(const QString& table, const QString& code, int operation,
                const std::function<void(db::Query&)>& edit) {
        // Operation 1 is a new record, 2 a change and 3 a delete. The ASSERTs below leave only
        // this helper, so after a failure the calling test still runs on to its own checks.
        auto q = live(table, code);
        if (operation == 1) {
            // As the record commands do: the new row and its code first.
            ASSERT_TRUE(q->append());
            // The new code is the given one plus one, so operation 1 needs a numeric code. Code
            // "1" gives record 2, the code the expected row of the new-record case carries.
            q->set_value("SIFRA", code.toInt() + 1);
        }
        TSledljivostSifrant t;
        // An index of -1 is accepted here and rows are still expected, so the list is found by its
        // table name. write_code_change_log, called directly with -1, writes nothing.
        t.Init(table, db_.connection_name(), -1);
        t.ReadKey(*q);
        // Must come before the edit callback: the same query object holds the new values
        // afterwards, and old and new would then be equal.
        t.ReadOldRecord(*q);
        if (operation == 2) {
            ASSERT_TRUE(q->edit());
        }
        if (edit) edit(*q);
        // The callback may have set another code on the new row, so the code is taken again after
        // it. For a change this is not done and the key read before the edit stays in force.
        if (operation == 1) t.SetCode(q->field("SIFRA").as_string().trimmed());
        // Reads the edited values from the row buffer, which has not been posted yet.
        t.ReadNewRecord(*q);
        // Written ahead of the post or delete, as in a real save, where a refused post has to take
        // these rows back with it.
        EXPECT_TRUE(t.LogChanges(operation, true, true));
        if (operation == 3)
            ASSERT_TRUE(q->delete_record());
        else
            ASSERT_TRUE(q->post()) << q->last_error().toStdString();
        t.Done();
    }

    // The log's rows: field, operation, kind, the codes, then old > new values (trimmed;
    // numbers as the program writes them, dates as days, NULL as "null").
    QStringList log() {
        // Sorting by field name makes the result independent of the order in which the fields were
        // written, so the expected lists are alphabetical. The casts to DATE drop the time of day.
        auto q = db_.query("SELECT IME_POLJA, OPRAVILO, OPIS, INT_SIFRA, CHR_SIFRA, OLD_INT_VAL, OLD_CHR_VAL, "
                           "CAST(OLD_DATE_VAL AS DATE), OLD_REAL_VAL, OLD_MEMO_VAL, NEW_INT_VAL, NEW_CHR_VAL, "
                           "CAST(NEW_DATE_VAL AS DATE), NEW_REAL_VAL, NEW_MEMO_VAL FROM LOGDAT_SIFRANT ORDER BY IME_POLJA");
        QStringList out;
        for (; !q->eof(); q->next()) {
            QString row;
            for (int i = 0; i < q->field_count(); ++i) {
                // Column 10 is NEW_INT_VAL, the first of the new values, so the > stands between
                // the old and the new half. In "NAZIV|1|Novi-vnos|2||0||null|0|>0|Dva|null|0|" the
                // old half ends with an empty memo and the new half starts with the integer 0.
                if (i > 0) row += i == 10 ? QStringLiteral(">") : QStringLiteral("|");
                // NULL and empty text stay distinguishable. A value slot a field does not use
                // holds 0 for numbers, empty text for characters and memo, and NULL for the date.
                row += q->field(i).is_null() ? QStringLiteral("null") : q->field(i).as_string().trimmed();
            }
            out << row;
        }
        return out;
    }
};

// Each case starts from the same record and lists the rows it must leave, where an empty list
// means that the edit may not be traced at all.
TEST_F(CodeTrace, ChangesGiveOneRowPerTracedField) {
    struct Case {
        const char* what;
        int operation;
        std::function<void(db::Query&)> edit;
        QStringList rows;
    };
    const std::vector<Case> cases{
        {"new record: the name only",
         1,
         [](db::Query& q) {
             q.set_value("NAZIV", "Dva");
             // CENA is set as well but has no expected row: a new record is logged by its name
             // alone.
             q.set_value("CENA", 7.0);
         },
         {"NAZIV|1|Novi-vnos|2||0||null|0|>0|Dva|null|0|"}},
        {"change of every kind",
         2,
         [](db::Query& q) {
             // The apostrophe has to arrive in the log unchanged, so the text must not end an SQL
             // string early. The quotes around 'abc' in ID_TEXT below test the same at both ends
             // of a value.
             q.set_value("NAZIV", "O'Brien");
             // Nine fields change in this case and four rows are expected. ID_X, AUTO_ID,
             // KOLICINA, MALO and VELIKO leave none, while ID_TEXT does, so the ID_ prefix alone
             // does not keep a field out.
             q.set_value("ID_X", 30);
             q.set_value("AUTO_ID", 40);
             q.set_value("ID_TEXT", "'abc'");
             // The log text shows this as 2,25 and the old price as 1,5, with a decimal comma.
             q.set_value("CENA", 2.25);
             q.set_value("OPOMBA", "nova");
             q.set_value("KOLICINA", 9.5);
             q.set_value("MALO", 2);
             q.set_value("VELIKO", 10);
         },
         {"CENA|2|Sprememba|1||0||null|1,5|>0||null|2,25|",
          "ID_TEXT|2|Sprememba|1||0|A|null|0|>0|'abc'|null|0|",
          "NAZIV|2|Sprememba|1||0|Ena|null|0|>0|O'Brien|null|0|",
          "OPOMBA|2|Sprememba|1||0||null|0|opomba>0||null|0|nova"}},
        {"a time stamp changed in its time only",
         2,
         [](db::Query& q) { q.set_value("DATUM", QDateTime(QDate(2024, 2, 1), QTime(18, 30))); },
         {}},
        {"a time stamp changed in its day",
         2,
         [](db::Query& q) { q.set_value("DATUM", QDateTime(QDate(2024, 3, 5), QTime(10, 0))); },
         {"DATUM|2|Sprememba|1||0||01.02.2024|0|>0||05.03.2024|0|"}},
        {"the code itself changed", 2, [](db::Query& q) {
             // Once the code goes from 1 to 11 no row is expected, not even for the name that
             // changed along with it.
             q.set_value("SIFRA", 11);
             q.set_value("NAZIV", "Drugo");
         }, {}},
    };
    for (const Case& c : cases) {
        // Log and table are both reset, because the previous case has added a record or changed
        // the one under test. The insert repeats the record of the constructor, so the old values
        // are the same for every case.
        db_.exec("DELETE FROM LOGDAT_SIFRANT");
        db_.exec("DELETE FROM TRACE_SIF");
        db_.exec("INSERT INTO TRACE_SIF VALUES (1, 'Ena', 3, 4, 'A', 1.5, '2024-02-01 10:00:00', 'opomba', 2.5, 1, 9)");
        change("TRACE_SIF", "1", c.operation, c.edit);
        EXPECT_EQ(log(), c.rows) << c.what;
    }
}

TEST_F(CodeTrace, ADeleteWithLogAllWritesEveryFieldThatWasNotEmpty) {
    // A delete needs no edit callback. ReadNewRecord still runs on the untouched row, yet the new
    // half of each expected row is blank, so for operation 3 the new values are not taken from
    // that reading.
    change("TRACE_SIF", "1", 3, nullptr);
    // Six of the eleven columns get a row, SIFRA among them with its code as the old integer
    // value. ID_X, AUTO_ID, KOLICINA, MALO and VELIKO hold values too but are left out, as they
    // are for a change.
    EXPECT_EQ(log(), (QStringList{"CENA|3|Brisanje|1||0||null|1,5|>0||null|0|",
                                  "DATUM|3|Brisanje|1||0||01.02.2024|0|>0||null|0|",
                                  "ID_TEXT|3|Brisanje|1||0|A|null|0|>0||null|0|",
                                  "NAZIV|3|Brisanje|1||0|Ena|null|0|>0||null|0|",
                                  "OPOMBA|3|Brisanje|1||0||null|0|opomba>0||null|0|",
                                  "SIFRA|3|Brisanje|1||1||null|0|>0||null|0|"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TRACE_SIF"), 0);
}

TEST_F(CodeTrace, TheLogRowCarriesWhoWhereAndWhich) {
    // NAZIV of TRACE_CHR takes 100 characters, so the 90 typed here are stored in full, while the
    // log is expected to hold 80.
    change("TRACE_CHR", "AB", 2, [](db::Query& q) { q.set_value("NAZIV", QString(90, 'z')); });
    // Joining with || gives NULL as soon as one part is NULL, so this comparison also proves that
    // each of these columns is filled. A character code leaves INT_SIFRA at 0, and DATUM equals
    // CURRENT_DATE only when it has no time part.
    EXPECT_EQ(column("SELECT TRIM(IME_TABELE) || '|' || TRIM(IME_PROGRAMA) || '|' || TRIM(UPORABNIK) || '|' || ID_UPORABNIK || '|' || "
                     "TRIM(MENU) || '|' || TRIM(OPIS2) || '|' || INT_SIFRA || '|' || TRIM(CHR_SIFRA) || '|' || "
                     "CHAR_LENGTH(TRIM(NEW_CHR_VAL)) || '|' || IIF(DATUM = CURRENT_DATE, 'T', 'F') FROM LOGDAT_SIFRANT"),
              (QStringList{"TRACE_CHR|TEST|ana|1|M1|" + QString(50, 'x') + "|0|AB|80|T"}));
}

TEST_F(CodeTrace, TheWriterRefusesUnknownListsAndLetters) {
    const int index = code_list_registry().IndexOf("TRACE_SIF");
    const QString c = db_.connection_name();
    // Three calls that must write nothing: no list index, an index that belongs to another table
    // than the one named, and a field letter the writer does not know. Each still returns true, so
    // a caller does not take the skipped row for a failed save.
    EXPECT_TRUE(write_code_change_log(-1, "TRACE_SIF", 2, 'C', "NAZIV", "1", "a", "b", {}, 0, c, {}, {}));
    EXPECT_TRUE(write_code_change_log(index, "TEST_SIF", 2, 'C', "NAZIV", "1", "a", "b", {}, 0, c, {}, {}));
    EXPECT_TRUE(write_code_change_log(index, "TRACE_SIF", 2, 'X', "NAZIV", "1", "a", "b", {}, 0, c, {}, {}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT_SIFRANT"), 0);
    // Lower-case letters, an empty integer code, a decimal typed with thousands points.
    EXPECT_TRUE(write_code_change_log(index, "trace_sif", 2, 'r', "CENA", "", "1.234,56", "12,5", "opis", 0, c, "M9",
                                      "ivan"));
    // The casts to two decimals give the floating-point columns a fixed text to compare.
    EXPECT_EQ(column("SELECT INT_SIFRA || '|' || CAST(OLD_REAL_VAL AS NUMERIC(18,2)) || '|' || CAST(NEW_REAL_VAL AS "
                     "NUMERIC(18,2)) || '|' || TRIM(MENU) || '|' || TRIM(UPORABNIK) || '|' || TRIM(OPIS2) FROM LOGDAT_SIFRANT"),
              (QStringList{"0|1234.56|12.50|M9|ivan|opis"}));
}

TEST_F(CodeTrace, AFailingLogInsertLeavesNeitherTheChangeNorARow) {
    db_.exec("CREATE EXCEPTION E_LOG_REFUSED 'log refused'");
    // Makes each insert into the log fail on the server, so the save breaks at the trace and not
    // at the record itself.
    db_.exec("CREATE TRIGGER T_LOG_REFUSED FOR LOGDAT_SIFRANT BEFORE INSERT AS BEGIN EXCEPTION E_LOG_REFUSED; END");
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->locate_code("1"));
    ModalDriver driver;
    int shown = 0;
    // Steps are queued before the entry is opened, because the key press that opens it returns
    // only after the window has closed. The failed save shows the entry again, and that second
    // showing uses the second step.
    driver.then([&](QWidget* w) {
        ++shown;
        auto* entry = qobject_cast<TestSifrantVnos*>(w);
        entry->ed_naziv->setFocus();
        entry->ed_naziv->selectAll();
        QTest::keyClicks(entry->ed_naziv, "Spremenjeno");
        press(entry, Qt::Key_F9);
    });
    driver.then([&](QWidget* w) {
        ++shown;  // the entry stays on screen with what was typed
        EXPECT_EQ(qobject_cast<TestSifrantVnos*>(w)->ed_naziv->text(), "Spremenjeno");
        press(w, Qt::Key_Escape);
    });
    form->grid_dat->setFocus();
    // Ctrl+Enter on the grid opens the entry for the current record.
    press(form->grid_dat, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(column("SELECT NAZIV FROM TEST_SIF WHERE SIFRA = 1"), QStringList{"Ena"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT_SIFRANT"), 0);
    bool reported = false;
    // The text of the server's exception has to reach the user, not just the fact that the save
    // failed.
    for (const auto& m : ui_->messages()) reported |= m.text.contains("log refused");
    EXPECT_TRUE(reported);
}

// A save the server refuses (the name is unique) leaves no trace of it: the trace rows and
// the post are one transaction, for a change and for a new record alike.
TEST_F(CodeTrace, ARefusedSaveLeavesNoTrace) {
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    ModalDriver driver;
    // Queues two steps, one that types the name and saves and one that leaves the entry after the
    // refusal. The name is captured by value because the steps run after this function has
    // returned.
    const auto type_name = [&](const char* name) {
        driver.then([name](QWidget* w) {
            auto* entry = qobject_cast<TestSifrantVnos*>(w);
            entry->ed_naziv->setFocus();
            entry->ed_naziv->selectAll();
            QTest::keyClicks(entry->ed_naziv, name);
            press(entry, Qt::Key_F9);
        });
        driver.then([](QWidget* w) { press(w, Qt::Key_Escape); });  // the refusal keeps the entry open
    };
    ASSERT_TRUE(form->locate_code("2"));
    // Record 1 is already called Ena, so the unique name makes the server refuse the post after
    // the trace rows have been written.
    type_name("Ena");
    form->grid_dat->setFocus();
    press(form->grid_dat, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(driver.played(), 2);
    EXPECT_EQ(column("SELECT NAZIV FROM TEST_SIF WHERE SIFRA = 2"), QStringList{"Dva"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT_SIFRANT"), 0);

    // The same for a new record: code 9 is free but the name Pet is taken, so the insert is
    // refused.
    driver.then([](QWidget* w) {
        auto* entry = qobject_cast<TestSifrantVnos*>(w);
        entry->ed_sifra->setFocus();
        entry->ed_sifra->selectAll();
        QTest::keyClicks(entry->ed_sifra, "9");
        entry->ed_naziv->setFocus();
        entry->ed_naziv->selectAll();
        QTest::keyClicks(entry->ed_naziv, "Pet");
        press(entry, Qt::Key_F9);
    });
    driver.then([](QWidget* w) { press(w, Qt::Key_Escape); });
    form->actNovVnosExecute();
    // The driver counts over the whole test: two steps for the refused change and two for the
    // refused new record.
    EXPECT_EQ(driver.played(), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEST_SIF"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT_SIFRANT"), 0);

    // A save that is taken writes its trace.
    ASSERT_TRUE(form->locate_code("2"));
    // One step is enough here, since a save that succeeds does not show the entry again.
    driver.then([](QWidget* w) {
        auto* entry = qobject_cast<TestSifrantVnos*>(w);
        entry->ed_naziv->setFocus();
        entry->ed_naziv->selectAll();
        QTest::keyClicks(entry->ed_naziv, "Dve");
        press(entry, Qt::Key_F9);
    });
    form->actPopraviExecute();
    EXPECT_EQ(column("SELECT NAZIV FROM TEST_SIF WHERE SIFRA = 2"), QStringList{"Dve"});
    EXPECT_EQ(driver.played(), 5);
    // The result must be this single row; a row left over from one of the refused saves would
    // appear beside it.
    EXPECT_EQ(column("SELECT TRIM(IME_POLJA) || '|' || INT_SIFRA || '|' || TRIM(OLD_CHR_VAL) || '>' || "
                     "TRIM(NEW_CHR_VAL) FROM LOGDAT_SIFRANT"),
              QStringList{"NAZIV|2|Dva>Dve"});

    // A delete the server refuses leaves the record and no trace of the delete.
    db_.exec("CREATE EXCEPTION E_NE_BRISI 'ne brisi'");
    // Refuses the delete on the server, after the form has let it through.
    db_.exec("CREATE TRIGGER T_NE_BRISI FOR TEST_SIF BEFORE DELETE AS BEGIN EXCEPTION E_NE_BRISI; END");
    ASSERT_TRUE(form->locate_code("5"));
    form->actBrisiExecute();
    EXPECT_FALSE(form->brisan_zapis);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEST_SIF WHERE SIFRA = 5"), 1);
    // The one row is that of the accepted rename from Dva to Dve; the refused delete has added
    // none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT_SIFRANT"), 1);
    EXPECT_EQ(driver.unexpected(), 0);
}

// A server kind without explicit transactions: the trace rows and the change would be
// stored apart. Nothing is saved, the entry stays open with what was typed, and it is said.
TEST_F(CodeTrace, ASaveThatGetsNoTransactionStoresNothing) {
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->locate_code("2"));
    ModalDriver driver;
    driver.then([&](QWidget* w) {
        auto* entry = qobject_cast<TestSifrantVnos*>(w);
        entry->ed_naziv->setFocus();
        entry->ed_naziv->selectAll();
        QTest::keyClicks(entry->ed_naziv, "Dve");
        defs_.driver = 'S';  // the save runs once the entry form has closed
        press(entry, Qt::Key_F9);
    });
    driver.then([&](QWidget* w) {
        // The server kind is set back while the reopened entry is still on screen, so that closing
        // it and the queries below run under the usual one.
        defs_.driver = 'I';
        // The typed name must survive the failed save, although the record in the table still says
        // Dva.
        EXPECT_EQ(qobject_cast<TestSifrantVnos*>(w)->ed_naziv->text(), "Dve");
        press(w, Qt::Key_Escape);
    });
    form->actPopraviExecute();
    EXPECT_EQ(driver.played(), 2);
    EXPECT_EQ(column("SELECT NAZIV FROM TEST_SIF WHERE SIFRA = 2"), QStringList{"Dva"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT_SIFRANT"), 0);
    bool said = false;
    for (const auto& m : ui_->messages()) said |= m.text.contains(QString::fromUtf8("ni mogoče začeti"));
    EXPECT_TRUE(said);
    EXPECT_EQ(driver.unexpected(), 0);
}

// A caller that inserts without reading an old record (the cloud synchronisation) gets
// the one name row of a new record, with the old default.
TEST_F(CodeTrace, AnInsertWithoutAnOldRecordWritesItsNameRow) {
    db_.exec("INSERT INTO TRACE_SIF (SIFRA, NAZIV) VALUES (7, 'Sedem')");
    std::unique_ptr<db::Query> q;
    // Opened for reading only, as the trace needs nothing but the field values. ReadOldRecord is
    // left out on purpose in what follows.
    ASSERT_TRUE(odpri_q_param("SELECT * FROM TRACE_SIF WHERE SIFRA = :SIFRA", q, {"SIFRA", "7"}));
    TSledljivostSifrant t;
    t.Init("TRACE_SIF", {}, -1);
    t.ReadKey(*q);
    t.ReadNewRecord(*q);
    EXPECT_TRUE(t.LogChanges(1, false, false));
    t.Done();
    EXPECT_EQ(log(), QStringList{"NAZIV|1|Novi-vnos|7||0||null|0|>0|Sedem|null|0|"});
    // Without an old record a change or a delete has nothing to compare: nothing is written.
    t.Init("TRACE_SIF", {}, -1);
    t.ReadKey(*q);
    t.ReadNewRecord(*q);
    EXPECT_TRUE(t.LogChanges(2, false, false));
    EXPECT_TRUE(t.LogChanges(3, false, false));
    // The one row is still that of the insert above.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT_SIFRANT"), 1);
}

TEST_F(CodeTrace, TheBrowseFormTracesItsSavesAndSkipsAMissingLog) {
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->locate_code("1"));
    ModalDriver driver;
    const auto rename = [&](const char* name) {
        // Finds the record again before each rename, since a save may have moved the current row
        // of the grid.
        ASSERT_TRUE(form->locate_code("1"));
        driver.then([name](QWidget* w) {
            auto* entry = qobject_cast<TestSifrantVnos*>(w);
            entry->ed_naziv->setFocus();
            entry->ed_naziv->selectAll();
            QTest::keyClicks(entry->ed_naziv, name);
            press(entry, Qt::Key_F9);
        });
        form->grid_dat->setFocus();
        press(form->grid_dat, Qt::Key_Return, Qt::ControlModifier);
    };
    rename("Prva");
    EXPECT_EQ(column("SELECT TRIM(OLD_CHR_VAL) || '>' || TRIM(NEW_CHR_VAL) FROM LOGDAT_SIFRANT"),
              QStringList{"Ena>Prva"});
    EXPECT_EQ(driver.played(), 1);
    // Without the log table the change is saved and nothing is reported.
    form.reset();
    db_.exec("DROP TABLE LOGDAT_SIFRANT");
    // Without this the trace could go on treating the dropped table as present.
    forget_trace_tables();
    const std::size_t before = ui_->messages().size();
    // Done twice, so that both the first meeting with the missing table and a later one pass
    // silently. change() also expects LogChanges to return true and the post to succeed.
    change("TRACE_SIF", "1", 2, [](db::Query& q) { q.set_value("NAZIV", "Druga"); });
    change("TRACE_SIF", "1", 2, [](db::Query& q) { q.set_value("NAZIV", "Tretja"); });
    EXPECT_EQ(column("SELECT NAZIV FROM TRACE_SIF WHERE SIFRA = 1"), QStringList{"Tretja"});
    EXPECT_EQ(ui_->messages().size(), before);
    EXPECT_EQ(driver.unexpected(), 0);
}

TEST_F(CodeTrace, RevisionTrailKindsAndExtraText) {
    struct Case {
        int action;
        const char* kind;
        const char* extra;
        const char* row;
    };
    // The action is written with three digits, so 2 becomes 002. An empty kind is replaced by a
    // text chosen by the action, while "Lastna vrsta" is kept as given. An extra text that is just
    // a label, such as "SQL-POGOJ:" or "  sql:  ", is stored as empty, but "pogoj: SIFRA = 5"
    // stays whole.
    for (const Case& c : std::vector<Case>{
             {2, "", "", "002|Podatki-Pregled seznama|"},
             {3, "", "SQL-POGOJ:", "003|Podatki-Pregled zapisa|"},
             {0, "", "  sql:  ", "000|Opravila-Ostalo|"},
             {10, "", "pogoj: SIFRA = 5", "010|Opravila-Ostalo|pogoj: SIFRA = 5"},
             {11, "", "", "011|Podatki-Izbira iz seznama|"},
             {4, "", "", "004|Obračun-Vnos|"},
             {9, "Lastna vrsta", "x", "009|Lastna vrsta|x"},
             {1, "", "O'Brien", "001|Menu-Izbira|O'Brien"}}) {
        db_.exec("DELETE FROM LOGDAT_REV_SLED");
        ASSERT_TRUE(write_revision_trail("kontaktna_oseba", c.action, c.kind, 5, "'abc'", c.extra, "C1", "10"));
        // COALESCE keeps an empty OPIS2 from turning the whole joined text into NULL.
        EXPECT_EQ(column("SELECT OPRAVILO || '|' || OPIS || '|' || COALESCE(OPIS2, '') FROM LOGDAT_REV_SLED"),
                  QStringList{QString::fromUtf8(c.row)});
    }
    // The row of the last case is still there. The table name was passed in lower case and is
    // stored in capitals, and the quotes of 'abc' are part of the name.
    EXPECT_EQ(column("SELECT IME_TABELE || '|' || SIFRA || '|' || NAZIV || '|' || CSIFRA || '|' || NADSIFRA || '|' "
                     "|| UPORABNIK FROM LOGDAT_REV_SLED"),
              QStringList{"KONTAKTNA_OSEBA|5|'abc'|C1|10|ana"});
    // Without a table name nothing is written and the caller gets false, so the count stays at
    // one.
    EXPECT_FALSE(write_revision_trail("", 2, {}, 0, {}, {}, {}, {}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT_REV_SLED"), 1);
}

TEST_F(CodeTrace, TheTwoTextRules) {
    struct Case {
        const char* in;
        const char* null_or_quoted;
        const char* decimal;
    };
    // The first rule gives a bare Null for empty text and for the word null in any case; other
    // text is quoted with its blanks kept and its apostrophes doubled. The second rule trims and,
    // where point and comma both occur, takes the last one as the decimal sign: " 1.234,56 " and
    // "1,234.56" both give 1234.56. Text without a comma, such as 01.02.2024, passes unchanged.
    for (const Case& c : std::vector<Case>{{"", "Null", ""},
                                           {"nUlL", "Null", "nUlL"},
                                           {"01.02.2024", "'01.02.2024'", "01.02.2024"},
                                           {" 1.234,56 ", "' 1.234,56 '", "1234.56"},
                                           {"1,234.56", "'1,234.56'", "1234.56"},
                                           {"1,234,567", "'1,234,567'", "1.234.567"},
                                           {"12,5", "'12,5'", "12.5"},
                                           {"O'Brien", "'O''Brien'", "O'Brien"}}) {
        EXPECT_EQ(sql_value_or_null(c.in), c.null_or_quoted) << c.in;
        EXPECT_EQ(normalise_decimal_text(c.in), c.decimal) << c.in;
    }
}

}  // namespace
}  // namespace zeter::test
