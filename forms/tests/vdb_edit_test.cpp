// TVDBEdit bound to a live query on an embedded table: Slovenian text, calculator-typed
// amounts, integers and completed dates are written when the edit is left and read
// back from a second connection; bad entries keep the focus and write nothing.
#include "forms/controls/vdb_edit.h"

#include "forms/typing/entry_today.h"
#include "form_test_support.h"
#include "key_typing.h"
#include "live_table_fixture.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class DbEdit : public test::LiveTableTest {
protected:
    DbEdit() {
        set_entry_today(QDate(2026, 1, 10));
        q = open_live("SELECT * FROM ART ORDER BY SIFRA");
        auto* layout = new QVBoxLayout(&window);
        for (const char* f : {"NAZIV", "CENA", "KOLICINA", "DATUM", "CAS"}) {
            auto* e = new TVDBEdit(&window);
            e->setDataSource(q.get());
            e->setDataField(f);
            layout->addWidget(e);
            edits[f] = e;
        }
        other_edit = new QLineEdit(&window);
        layout->addWidget(other_edit);
        test::show_active(&window);
        QApplication::processEvents();
    }
    ~DbEdit() override { set_entry_today(std::nullopt); }

    // Focus into the edit, select everything, type, then Tab away.
    void enter(const char* field, const QString& text) {
        TVDBEdit* e = edits[field];
        e->setFocus();
        QApplication::processEvents();
        e->selectAll();
        test::type_text(e, text);
        QTest::keyClick(e, Qt::Key_Tab);
        QApplication::processEvents();
    }

    QWidget window;
    std::unique_ptr<db::Query> q;
    std::map<QString, TVDBEdit*> edits;
    QLineEdit* other_edit;
};

TEST_F(DbEdit, TypedEntriesArePostedAndReadBackFromASecondConnection) {
    EXPECT_EQ(edits["CENA"]->text(), "1,50");
    EXPECT_EQ(edits["CENA"]->kind(), TVDBEdit::Kind::Currency);
    EXPECT_EQ(edits["KOLICINA"]->kind(), TVDBEdit::Kind::Integer);
    EXPECT_EQ(edits["NAZIV"]->maxLength(), 30);

    enter("NAZIV", QString::fromUtf8("Čajna žlička šumi"));
    EXPECT_EQ(q->state(), db::EditState::Edit);
    enter("CENA", "1234a5");
    EXPECT_EQ(edits["CENA"]->text(), "1.234,50");
    enter("KOLICINA", "0042");
    enter("DATUM", "1512");
    EXPECT_EQ(edits["DATUM"]->text(), "15.12.2025");
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();

    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 1").toString(), QString::fromUtf8("Čajna žlička šumi"));
    EXPECT_DOUBLE_EQ(seen("SELECT CENA FROM ART WHERE SIFRA = 1").toDouble(), 1234.5);
    EXPECT_EQ(seen("SELECT KOLICINA FROM ART WHERE SIFRA = 1").toInt(), 42);
    EXPECT_EQ(seen("SELECT DATUM FROM ART WHERE SIFRA = 1").toDate(), QDate(2025, 12, 15));
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(DbEdit, BadEntriesKeepTheFocusAndWriteNothing) {
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"DATUM", "31.02.", "Napačen datum! (31.02.2026)"},
        {"DATUM", "00000000", "Napačen datum! (00.00.0000)"},
        {"DATUM", "2902", "Napačen datum! (29.02.2026)"},
        {"KOLICINA", "99999999999", "preveliko"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui_->clear_messages();
        enter(c.field, c.text);
        ASSERT_EQ(ui_->messages().size(), 1u);
        EXPECT_TRUE(ui_->messages()[0].text.contains(QString::fromUtf8(c.message)))
            << ui_->messages()[0].text.toStdString();
        EXPECT_TRUE(edits[c.field]->hasFocus());
        EXPECT_EQ(edits[c.field]->text(), c.text);
        // Typing again mends it; the edit is the current one still.
        q->cancel();
    }
    EXPECT_EQ(seen("SELECT DATUM FROM ART WHERE SIFRA = 1").toString(), "");
    EXPECT_EQ(seen("SELECT KOLICINA FROM ART WHERE SIFRA = 1").toInt(), 1);
}

TEST_F(DbEdit, DateTimesShowByTheirYearAndAnUntouchedAmountIsNotRounded) {
    TVDBEdit* cas = edits["CAS"];
    cas->setDateEditType(TDateEditType::detDateTime);
    ASSERT_TRUE(q->edit());
    ASSERT_TRUE(q->set_value("CAS", QDateTime(QDate(1999, 5, 1), QTime(10, 30))));
    cas->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(cas->text(), "01.05.1999 10:30");
    ASSERT_TRUE(q->set_value("CAS", QDateTime(QDate(2025, 5, 1), QTime(10, 30, 15))));
    EXPECT_EQ(cas->text(), "01.05.2025 10:30:15");
    enter("CAS", "1.6.25 8:05");
    EXPECT_EQ(q->field("CAS").as_date_time().toString("dd.MM.yyyy HH:mm:ss"), "01.06.2025 08:05:00");

    // The mask shows two decimals; entering and leaving without typing keeps all four.
    ASSERT_TRUE(q->set_value("CENA", 2.3456));
    enter("CENA", "");
    EXPECT_EQ(edits["CENA"]->text(), "2,35");
    EXPECT_DOUBLE_EQ(q->field("CENA").as_double(), 2.3456);
}

TEST_F(DbEdit, StepKeysEscapeAndTheCalendar) {
    TVDBEdit* date = edits["DATUM"];
    date->setFocus();
    QApplication::processEvents();
    QTest::keyClick(date, '*');
    EXPECT_EQ(q->field("DATUM").as_date_time().date(), QDate(2026, 1, 10));
    QTest::keyClick(date, '+');
    EXPECT_EQ(q->field("DATUM").as_date_time().date(), QDate(2026, 1, 11));
    QTest::keyClick(date, '/');
    EXPECT_TRUE(q->field("DATUM").is_null());

    // Esc shows the field again and forgets what was typed.
    TVDBEdit* name = edits["NAZIV"];
    name->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(name, "xyz");
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_EQ(name->text(), "Artikel 1");

    // F1 opens the calendar; a click on a day writes it; with KoledarNePrikazi nothing opens.
    date->setFocus();
    QApplication::processEvents();
    QTest::keyClick(date, Qt::Key_F1);
    ASSERT_NE(date->calendar(), nullptr);
    emit date->calendar()->clicked(QDate(2026, 3, 4));
    QApplication::processEvents();
    EXPECT_EQ(date->calendar(), nullptr);
    EXPECT_EQ(q->field("DATUM").as_date_time().date(), QDate(2026, 3, 4));
    date->setKoledarNePrikazi(true);
    QTest::keyClick(date, Qt::Key_F1);
    EXPECT_EQ(date->calendar(), nullptr);
    test::show_active(&window);  // the offscreen platform leaves the pop-up's activation behind

    // Leaving while the dataset browses writes nothing.
    q->cancel();
    enter("KOLICINA", "");
    EXPECT_EQ(q->state(), db::EditState::Browse);

    // A time edit over a time stamp keeps its day.
    TVDBEdit* cas = edits["CAS"];
    cas->setDateEditType(TDateEditType::detTime);
    ASSERT_TRUE(q->edit());
    ASSERT_TRUE(q->set_value("CAS", QDateTime(QDate(2025, 5, 1), QTime(10, 30))));
    cas->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(cas->text(), "10:30");
    QTest::keyClicks(cas, "1745");
    QTest::keyClick(cas, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(q->field("CAS").as_date_time().toString("dd.MM.yyyy HH:mm:ss"), "01.05.2025 17:45:00");
}

}  // namespace
}  // namespace zeter
