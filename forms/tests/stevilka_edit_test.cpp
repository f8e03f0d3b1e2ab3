// TStevilka on 10 January 2026: number.year and month.year texts checked when the edit
// is left, messages through the registered extension, and the two fields written into a
// live query and read back from a second connection.
#include "forms/controls/stevilka_edit.h"

#include "core/db/connection.h"
#include "forms/typing/entry_today.h"
#include "form_test_support.h"
#include "live_table_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

struct Recorded {
    QStringList messages;
};

// Keeps the first argument of OnError and drops the second. The pointer must stay valid as long as
// the edit lives.
class RecordingNumberExtensions : public IStevilkaExtensions {
public:
    explicit RecordingNumberExtensions(Recorded* to) : to_(to) {}
    void OnError(const QString& message, const QString&) override { to_->messages << message; }

private:
    Recorded* to_;
};

class StevilkaTest : public test::LiveTableTest {
protected:
    StevilkaTest() {
        // A fixed day makes the added years predictable: in January 2026 a bare number gets 2026,
        // while month 12 is taken as last December.
        set_entry_today(QDate(2026, 1, 10));
        // Registered before the edit is created. The factory captures the fixture, which is why
        // the destructor takes it out again.
        TStevilka::RegisterExtensions([this](TStevilka*) { return std::make_unique<RecordingNumberExtensions>(&recorded); });
        auto* layout = new QVBoxLayout(&window);
        edit = new TStevilka(&window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        test::show_active(&window);
        QApplication::processEvents();
    }
    ~StevilkaTest() override {
        TStevilka::RegisterExtensions({});
        set_entry_today(std::nullopt);
    }

    // Types the text over the edit's text and leaves it; the text it then shows.
    QString enter(const QString& text) {
        edit->setFocus();
        QApplication::processEvents();
        edit->setText(text);
        other->setFocus();
        QApplication::processEvents();
        return edit->text();
    }

    // Declared before the window: members are destroyed in reverse order, so the window and its
    // edit go before the list that the extension writes to.
    Recorded recorded;
    QWidget window;
    TStevilka* edit;
    QLineEdit* other;
};

TEST_F(StevilkaTest, NumberAndYearTable) {
    struct Case {
        const char* typed;
        const char* shown;
        const char* message;  // nullptr: accepted; "": refused without a message
    };
    // A point or a comma separates number and year, a missing year is filled in, and two digits
    // are completed, so 25 gives 2025. Nine digits fit and ten are refused. In every refused row
    // the shown text equals the typed one, so the user can correct it.
    const Case cases[] = {
        {"123", "123.2026", nullptr},
        {"123.25", "123.2025", nullptr},
        {"123,2024", "123.2024", nullptr},
        {"123.1999", "123.1999", nullptr},
        {"123456789", "123456789.2026", nullptr},
        {"1234567890", "1234567890", "Dovoljeno največ 9 mest!"},
        {"12.34.56", "12.34.56", ""},
        {".5", ".5", ""},
        {"5.", "5.", ""},
        {"12a", "12a", ""},
        {"123.12345", "123.12345", "Napačen vnos leta!"},
        {"123.99999999999", "123.99999999999", "Napačen vnos leta!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        recorded.messages.clear();
        EXPECT_EQ(enter(c.typed), c.shown);
        EXPECT_EQ(edit->ExitError(), c.message != nullptr);
        if (c.message && *c.message) {
            EXPECT_EQ(recorded.messages, QStringList{QString::fromUtf8(c.message)});
        } else {
            EXPECT_TRUE(recorded.messages.isEmpty());
        }
        if (!c.message) {
            EXPECT_TRUE(other->hasFocus());
        } else {
            EXPECT_TRUE(edit->hasFocus());
        }
    }
    // 123456789 comes from the last accepted row. The refused entries after it have not replaced
    // the stored parts.
    EXPECT_EQ(edit->mem_stevilka, 123456789);
    EXPECT_EQ(edit->mem_leto, 2026);

    // The second part is now a plain number, so 12345, refused above as a year, is accepted.
    edit->LetoNiLeto = true;
    EXPECT_EQ(enter("123.12345"), "123.12345");
    EXPECT_FALSE(edit->ExitError());
    // A second part that is no year still has to be a number the stored integer holds;
    // a refused one keeps the stored parts.
    // (Characters other than digits are refused before, without a message.)
    const std::pair<const char*, bool> refused[] = {
        {"123.12345678901", true}, {"123.2147483648", true}, {"123.1x", false}, {"123.-7", false}};
    for (const auto& [typed, said] : refused) {
        SCOPED_TRACE(typed);
        recorded.messages.clear();
        enter(typed);
        EXPECT_TRUE(edit->ExitError());
        if (said) {
            EXPECT_EQ(recorded.messages, QStringList{QString::fromUtf8("Napačen vnos leta!")});
        }
        EXPECT_EQ(edit->mem_leto, 12345);
    }
    EXPECT_EQ(enter("123.2147483647"), "123.2147483647");
    EXPECT_EQ(edit->mem_leto, 2147483647);
    edit->LetoNiLeto = false;

    edit->setPrivzetoLeto(2024);  // the first assignment is dropped
    EXPECT_EQ(enter("7"), "7.2026");
    // A default of 1995 is lifted to 2000, although a typed 1999 is kept as it is in the table
    // above.
    edit->setPrivzetoLeto(1995);
    EXPECT_EQ(enter("7"), "7.2000");
}

TEST_F(StevilkaTest, PeriodsStepKeysLettersAndRequiredEntries) {
    edit->StevilkaJeMesec = true;
    EXPECT_EQ(enter("3"), "3.2026");
    // From January 2026 the December meant is the one just past, hence 2025, while 3 and 7 stay in
    // the current year.
    EXPECT_EQ(enter("12"), "12.2025");
    EXPECT_EQ(enter("7"), "7.2026");
    EXPECT_EQ(enter("13"), "13");
    EXPECT_EQ(recorded.messages.value(0), QString::fromUtf8("Napačen vnos meseca.leta!"));

    EXPECT_EQ(enter("12.2025"), "12.2025");
    edit->setFocus();
    // The step carries over the year: plus on 12.2025 gives 1.2026, and two minus steps go back
    // through 12.2025 to 11.2025. The slash empties the edit.
    QTest::keyClick(edit, '+');
    EXPECT_EQ(edit->text(), "1.2026");
    QTest::keyClick(edit, '-');
    QTest::keyClick(edit, '-');
    EXPECT_EQ(edit->text(), "11.2025");
    QTest::keyClick(edit, '/');
    EXPECT_EQ(edit->text(), "");

    edit->StevilkaJeMesec = false;
    edit->String_polje_stevilka = edit->dovoli_vnos_crk = true;
    // Texts shorter than this are filled from the left with znak_pred_stevilko and letters become
    // capitals, so "ab12" becomes "0AB12".
    edit->dolzina_stevilke = 5;
    EXPECT_EQ(enter("ab12"), "0AB12.2026");
    EXPECT_EQ(edit->znak_pred_stevilko, "0");
    EXPECT_EQ(edit->mem_stevilka_str, "0AB12");

    recorded.messages.clear();
    EXPECT_EQ(enter(""), "");
    EXPECT_FALSE(edit->ExitError());
    // An empty text passed just before, so the refusal comes from this flag and not from the text.
    edit->ObvezenVnos = true;
    EXPECT_EQ(enter(""), "");
    EXPECT_TRUE(edit->ExitError());
    EXPECT_EQ(recorded.messages, QStringList{"Obvezen vnos podatka!"});
}

TEST_F(StevilkaTest, PartsAreWrittenToTheDatasetAndShownFromIt) {
    db_.exec("CREATE TABLE DOK (ID INTEGER NOT NULL PRIMARY KEY, STEVILKA INTEGER, LETO INTEGER, "
             "OZNAKA VARCHAR(10))");
    db_.exec("INSERT INTO DOK VALUES (1, 0, 0, NULL)");
    auto q = open_live("SELECT * FROM DOK");
    edit->setDataSource(q.get());
    edit->ime_stevilka = "STEVILKA";
    edit->ime_leto = "LETO";
    // Both fields hold 0, which is shown as an empty edit and not as "0.0".
    edit->prikazi_opis();
    EXPECT_EQ(edit->text(), "");

    // Leaving the edit puts the parts into the query's record. The second connection sees them
    // after the post.
    EXPECT_EQ(enter("4711.25"), "4711.2025");
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_EQ(seen("SELECT STEVILKA FROM DOK").toInt(), 4711);
    EXPECT_EQ(seen("SELECT LETO FROM DOK").toInt(), 2025);

    // A refused entry writes nothing.
    EXPECT_EQ(enter("1234567890"), "1234567890");
    // Still Browse, so the refused entry did not even open the record for editing.
    EXPECT_EQ(q->state(), db::EditState::Browse);
    EXPECT_EQ(q->field("STEVILKA").as_integer(), 4711);

    // From here the number goes into a text field, so letters and the dash are kept and the small
    // ž is stored as a capital.
    edit->ime_stevilka = "OZNAKA";
    edit->String_polje_stevilka = edit->dovoli_vnos_crk = true;
    EXPECT_EQ(enter(QString::fromUtf8("ž-7.2026")), QString::fromUtf8("Ž-7.2026"));
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_EQ(seen("SELECT OZNAKA FROM DOK").toString(), QString::fromUtf8("Ž-7"));
    edit->prikazi_opis();
    EXPECT_EQ(edit->text(), QString::fromUtf8("Ž-7.2026"));
}

// Needs no fixed date, because ten digits are refused before a year matters. The extension
// supplies the message and not the decision: without one the focus still returns and the recorder
// stays empty.
TEST(Stevilka, WithoutAnExtensionTheEntryIsStillRefused) {
    test::RecordingUiGuard ui;
    TStevilka::RegisterExtensions({});
    QWidget window;
    auto* edit = new TStevilka(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    test::show_active(&window);
    edit->setFocus();
    QApplication::processEvents();
    edit->setText("1234567890");
    other->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(edit->ExitError());
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_TRUE(ui->messages().empty());
}

}  // namespace
}  // namespace zeter
