// The list of sent mail over a real LOGDAT: rows the mail service wrote and old
// hand-made ones, the filters (values literal), emptying them, the details, the
// printout and the delete with its log row.
#include "mail_fixture.h"

#include "mail/compose/vp_seznam_poslane_poste.h"
#include "mail/service/poslji_email.h"

#include "core/db/query.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "forms/interfaces/grid_handlers.h"
#include "forms/interfaces/grid_outputs.h"
#include "forms/interfaces/report_object.h"
#include "grids/register_grids.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/company_database.h"
#include "testsupport/temp_database.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace zeter {
namespace {

// Lists the dialog's input fields in the order of the number after "VNOS_". Sorting the numbers
// puts VNOS_10 after VNOS_9, which sorting the names would not. The second field of a range is
// called VNOS2_ and does not match the prefix, so a range counts as one entry.
QStringList inputs_of(QWidget* dialog) {
    std::vector<std::pair<int, QString>> found;
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if (w->objectName().startsWith(QLatin1String("VNOS_"))) found.emplace_back(w->objectName().mid(5).toInt(), w->objectName());
    std::sort(found.begin(), found.end());
    QStringList names;
    for (const auto& f : found) names << f.second;
    return names;
}

// What a TextReport wrote. It lies outside the report, so the test can read it after the form has
// finished with the report object.
struct Printed {
    QString title;
    QStringList lines;
};

// A report that writes into Printed instead of on paper. Each kind of output gets a form of its
// own in the lines, so one comparison of the list checks content, order and the calls used.
class TextReport : public PForm {
public:
    explicit TextReport(Printed& p) : p_(p) {}
    bool Init(int, int, const QString& title, const QString&, bool) override {
        p_.title = title;
        return true;
    }
    // Keeps the pointer to the caller's variable, not its text. The caller fills the variables
    // anew for each row, and they have to live until the last PrintRecord.
    bool AddTextColumn(int, const QString&, int, const QString* variable, int, db::Dataset*, const QString&,
                       const QString&, int, const QString&) override {
        columns_.push_back(variable);
        return true;
    }
    // Reads the columns' variables as they stand now and joins them in the order they were added.
    void PrintRecord(int, int, double, double) override {
        QStringList cells;
        for (const QString* v : columns_) cells << *v;
        p_.lines << cells.join('|');
    }
    void PrintLeftLine(const QString& text) override { p_.lines << text; }
    // The two leading spaces tell wrapped text from a PrintLeftLine in the expected list.
    void PrintWrappedText(const QString& text, QChar, double, double, double, double, int, const QString&) override {
        p_.lines << "  " + text;
    }
    void NewLine(int) override { p_.lines << QString(); }
    void PrintRule(QChar c) override { p_.lines << QString(3, c); }
    void EndListing() override {}
    // Leaves a closing mark, so the test sees that the report was finished and that nothing was
    // printed after it.
    bool Finish() override { p_.lines << "[konec]"; return true; }

private:
    Printed& p_;
    std::vector<const QString*> columns_;
};

// Each test starts with five rows of sent mail: three of FAKT and one of PLACE written by hand,
// and one of FAKT that the mail service logs itself. The numbers 4 and 5 in the tests are the rows
// of FAKT and of every program.
class SentMailList : public test::MailFixture {
protected:
    // The order matters: the company and its database come first, then LOGDAT, then the old rows,
    // and the real message last, because sending it writes the log row that has to be the newest.
    void SetUp() override {
        test::MailFixture::SetUp();
        defs_.ime_programa = "FAKT";
        company_.emplace(db_, defs_);
        TPodatkiPodjetja& cc = current_company();
        cc.user = "JANEZ";
        cc.user_id = 3;
        cc.ime_programa = "FAKT";
        cc.izbran_menu = "0405";
        cc.IBInfo.ver_firebird = true;
        cc.direktorij = folder() + '/';
        program_->values["verzija_skupne_tabele"] = "1.10";
        db_.exec("CREATE TABLE LOGDAT (AUTO_ID INTEGER, IME_PROGRAMA VARCHAR(10), UPORABNIK VARCHAR(20), "
                 "ID_UPORABNIK INTEGER, KDAJ TIMESTAMP, OPRAVILO VARCHAR(10), PODOPRAVILO VARCHAR(10), "
                 "SIFRA VARCHAR(20), OPIS VARCHAR(80), POSTAJA VARCHAR(20), OPIS2 BLOB SUB_TYPE 1)");
        // row() gives no AUTO_ID; the trigger below takes the next number from this generator, so
        // the numbers follow the order of writing.
        db_.exec("CREATE GENERATOR GEN_LOGDAT");
        db_.exec("CREATE TRIGGER LOGDAT_BI FOR LOGDAT BEFORE INSERT AS BEGIN "
                 "IF (NEW.AUTO_ID IS NULL) THEN NEW.AUTO_ID = GEN_ID(GEN_LOGDAT, 1); END");
        // Old rows written by hand: a text-only row and one without any markers.
        row("2020-01-10 08:00:00", "001", "stari@example.com", "samo besedilo", "FAKT");
        // The apostrophe is there for the filter test: put into SQL unescaped, it would end the
        // text early.
        row("2020-02-10 09:30:00", "0405", "o'neil@example.com", "brez oznak", "FAKT");
        // The one recipient with a percent sign, so a filter on "%" taken literally finds this row
        // alone.
        row("2021-03-01 10:00:00", "0405", "popust 50% vsi@example.com", "--Priloge: a.pdf-- Zadeva: Akcija Opis: x",
            "FAKT");
        // The same kind of row from another program, which the list opened in FAKT must leave out
        // and a delete in FAKT must keep.
        row("2021-04-01 10:00:00", "0301", "drug@example.com", "--Priloge: b.pdf-- Zadeva: Drugi Opis: y", "PLACE");
        // One row the mail service writes itself, with the markers of its extra blind copy.
        program_->values["E_MAIL_POSLIJI_TUDI_NA_BCC_NASLOV"] = "arhiv@example.com";
        // Held in a member, so the server is still there for the whole test; configure() needs its
        // port and has to come before the send.
        smtp_ = server({});
        configure(smtp_->port(), 0);
        TvPosljiEmail mail;
        mail.FZahtevajPotrditev = false;
        mail.BrezPodpisaEPoste = true;
        mail.FPrejemnik = "nov@example.com";
        mail.FCC = "kopija@example.com";
        mail.FZadeva = "Nova zadeva";
        mail.FOpis = "Vsebina sporočila";
        mail.DodajDatoteko(file("priloga.txt", "P"));
        EXPECT_TRUE(mail.PosljiEmail());
    }
    // The company guard is let go while the database and the mail fixture still stand. The members
    // are declared in the same order, so the guard would also be destroyed before db_.
    void TearDown() override {
        company_.reset();
        test::MailFixture::TearDown();
    }
    // Writes one row the way a sent message is logged: OPRAVILO '007' marks mail and the menu goes
    // to PODOPRAVILO. The values are joined into the SQL text and quotes are doubled in the
    // recipient alone, so the other arguments must hold no apostrophe.
    void row(const QString& when, const QString& menu, const QString& to, const QString& opis2,
             const QString& program) {
        db_.exec("INSERT INTO LOGDAT (IME_PROGRAMA, UPORABNIK, KDAJ, OPRAVILO, PODOPRAVILO, SIFRA, OPIS, POSTAJA, "
                 "OPIS2) VALUES ('" + program + "', 'JANEZ', '" + when + "', '007', '" + menu + "', 'E-posta', '" +
                 QString(to).replace("'", "''") + "', 'PC1', '" + opis2 + "')");
    }
    // Counts in the table itself, past any filter of the form.
    qint64 count(const QString& where) {
        return db_.query("SELECT COUNT(*) FROM LOGDAT WHERE " + where)->field(0).as_integer();
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    std::unique_ptr<test::LoopbackSmtpServer> smtp_;
};

TEST_F(SentMailList, FiltersTakeTheirTextLiterallyAndEmptyingListsEveryProgram) {
    Tvf_seznam_poslane_poste form;
    EXPECT_EQ(form.f_ime_programa, "FAKT");
    // The form starts with the program of the current company as its filter, so the PLACE row is
    // missing from the five.
    EXPECT_EQ(form.row_count(), 4);
    EXPECT_EQ(form.current_row(), 3);  // the newest
    EXPECT_EQ(form.db_prejemnik->text().left(15), "nov@example.com");
    // Each text would give another count if it reached LIKE or the SQL unescaped. "%" and "_"
    // would match all four rows instead of 1 and 0, "5%v" would match "50% vsi", and the text with
    // OR would bring every row.
    struct Case {
        const char* recipient;
        int rows;
    } cases[] = {{"50%", 1}, {"o'neil", 1}, {"%", 1}, {"5%v", 0}, {"_", 0}, {"example", 4}, {"' OR '1'='1", 0}};
    for (const Case& c : cases) {
        form.f_prejemnik = QString::fromLatin1(c.recipient);
        form.ObnoviFilter();
        EXPECT_EQ(form.row_count(), c.rows) << c.recipient;
    }
    form.f_prejemnik.clear();
    // Lower case still finds "Zadeva: Akcija", so the search ignores case. It also looks through
    // the stored text as a whole, since the word stands in the subject and not in the attachment's
    // name.
    form.f_priponka = "akcija";
    form.ObnoviFilter();
    EXPECT_EQ(form.row_count(), 1);
    // Emptying clears the program too, which brings in the PLACE row: five rows, as many as the
    // table has.
    form.actSprazniFilterExecute();
    EXPECT_EQ(form.row_count(), 5);
    EXPECT_TRUE(form.f_ime_programa.isEmpty());
    EXPECT_EQ(count("1=1"), 5);
    // Opened filtered at once, as the mail form opens it.
    Tvf_seznam_poslane_poste by_menu(QStringLiteral("0405"), QStringLiteral("o'neil"));
    EXPECT_EQ(by_menu.row_count(), 1);
    EXPECT_EQ(by_menu.db_prejemnik->text(), "o'neil@example.com");
}

TEST_F(SentMailList, DetailsOfOldAndNewRows) {
    Tvf_seznam_poslane_poste form;
    // Starts on the row with all the markers and then goes to the old ones, so a field the old row
    // does not fill has to be cleared: the subject must not stay "Nova zadeva" on row 0.
    form.set_current_row(3);
    EXPECT_EQ(form.ed_zadeva->text(), "Nova zadeva");
    EXPECT_EQ(form.ed_priponke->text(), "priloga.txt");
    EXPECT_EQ(form.ed_bcc->text(), "arhiv@example.com");
    EXPECT_EQ(form.db_prejemnik->text(), "nov@example.com, CC: kopija@example.com");
    EXPECT_TRUE(form.m_vsebina->isHidden());  // the sending account moved into the text
    EXPECT_TRUE(form.HtmlView->toPlainText().contains(QString::fromUtf8("Vsebina sporočila")));
    form.set_current_row(0);
    EXPECT_EQ(form.m_vsebina->toPlainText(), "samo besedilo");
    EXPECT_TRUE(form.ed_zadeva->text().isEmpty());
    // Text without markers cannot be split into parts and is shown whole as the content.
    form.set_current_row(1);
    EXPECT_EQ(form.m_vsebina->toPlainText(), "brez oznak");
}

// Opening the list again shows the current row's details once (each show reads the row's
// text from the database), over the plain view and over the grid library's.
TEST_F(SentMailList, OpeningAgainShowsTheDetailsOnce) {
    // Puts the plain view back however the test ends, since a failed ASSERT returns early and the
    // factories are shared by the process.
    struct Restore {
        ~Restore() {
            set_grid_view_factory({});
            set_grid_handler_factory({});
        }
    } restore;
    // The plain view has to come first: register_grids() stays in force for every form made after
    // it.
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "grid" : "plain view");
        if (grid) register_grids();
        Tvf_seznam_poslane_poste form;
        // Made after the constructor, so it counts the changes ObnoviFilter causes. QLineEdit
        // sends textChanged only when the text differs, so the subject must be emptied and set
        // again to be counted.
        QSignalSpy subjects(form.ed_zadeva, &QLineEdit::textChanged);
        form.ObnoviFilter();
        EXPECT_EQ(form.current_row(), 3);
        EXPECT_EQ(form.ed_zadeva->text(), "Nova zadeva");
        int shown = 0;
        // Adds 1 for each change to the row's subject; a change to an empty text adds 0. Two would
        // mean the details were shown twice.
        for (const QList<QVariant>& change : subjects) shown += change.at(0).toString() == "Nova zadeva";
        EXPECT_EQ(shown, 1);
    }
}

TEST_F(SentMailList, TheFilterDialogSetsTheRecipient) {
    Tvf_seznam_poslane_poste form;
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        const QStringList in = inputs_of(&d.dialog());
        // The check on the number of fields guards in[4] below. An ASSERT in the lambda leaves
        // just this step, and the script's count and the form are checked afterwards.
        ASSERT_GE(in.size(), 6);
        d.set_text(in[4], "stari");  // the fields: dates, program, menu, user, recipient ...
        d.f9();
    });
    form.actFilterExecute();
    // Proves that the dialog opened and the step ran, so the filter below comes from the dialog.
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(form.f_prejemnik, "stari");
    EXPECT_EQ(form.row_count(), 1);
}

TEST_F(SentMailList, DeleteNeedsADateAndLogsTheCount) {
    Tvf_seznam_poslane_poste form;
    // Two steps for one dialog: the first F9 is refused and the dialog is still open for the
    // second, which fills in the date. If the refusal closed it, the second step would not be
    // played.
    test::EkranScript script;
    script.then([](test::EkranDriver& d) { d.f9(); });  // no date: refused, the dialog stays
    script.then([](test::EkranDriver& d) {
        const QStringList in = inputs_of(&d.dialog());
        ASSERT_FALSE(in.isEmpty());
        d.set_text(in[0], "31.12.2021");
        d.f9();
    });
    form.actBrisanjeExecute();
    EXPECT_EQ(script.played(), 2);
    EXPECT_TRUE(box_texts().join('\n').contains("Nastavi brisanje pošte do datuma!"));
    // The rows of January and February 2020 and March 2021 go, which is the count of 3 logged
    // below. The PLACE row of April 2021 lies within the date as well and stays because of its
    // program.
    EXPECT_EQ(count("OPRAVILO = '007' AND IME_PROGRAMA = 'FAKT'"), 1);  // today's row stays
    EXPECT_EQ(count("OPRAVILO = '007' AND IME_PROGRAMA = 'PLACE'"), 1);  // another program's too
    // The delete is logged in the same table under PODOPRAVILO '003', with the count in SIFRA and
    // the date and program in OPIS. The trailing blanks are trimmed before comparing.
    auto q = db_.query("SELECT SIFRA, OPIS, PODOPRAVILO FROM LOGDAT WHERE PODOPRAVILO = '003'");
    ASSERT_FALSE(q->eof());
    EXPECT_EQ(q->field(0).as_string().trimmed(), "Brisanih: 3 zap.");
    EXPECT_EQ(q->field(1).as_string().trimmed(), QString::fromUtf8("Brisanje poslane pošte do 31.12.2021 za program FAKT"));
    // The list shows the one message left and not the log row of the delete.
    EXPECT_EQ(form.row_count(), 1);
}

TEST_F(SentMailList, ThePrintoutListsTheRowsAndTheExtendedParts) {
    Printed printed;
    // The factory holds a reference to printed, so the previous one is put back before the checks
    // and before printed goes.
    auto previous = set_report_object_factory([&printed] { return std::make_unique<TextReport>(printed); });
    Tvf_seznam_poslane_poste form;
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        const QStringList in = inputs_of(&d.dialog());
        ASSERT_GE(in.size(), 6);
        d.set_text(in[0], "01.01.2021");
        // The end of the range has the number of its first field: for VNOS_n it is VNOS2_n, and
        // mid(5) cuts out n.
        d.set_text("VNOS2_" + in[0].mid(5), "31.12.2021");
        d.set_check(in[5], true);  // dates, program, menu, user, recipient, the extended print
        d.f9();
    });
    form.actTiskajExecute();
    set_report_object_factory(previous);
    EXPECT_EQ(printed.title, QString::fromUtf8("Seznam poslane pošte"));
    // Of the FAKT rows just the one of March 2021 falls in that year. The first line is the row's
    // six columns, the others the extended print, and "x" carries the two spaces TextReport puts
    // before wrapped text.
    EXPECT_EQ(printed.lines, (QStringList{"01.03.2021 10:00|popust 50% vsi@example.com|0405|FAKT|JANEZ|PC1",
                                          "Priponke: a.pdf", "Zadeva  : Akcija", "Vsebina : ", "  x", "[konec]"}));
}


// Thirty rows as shown in the grid library's view, on the newest; a picture goes to the
// folder MAIL_SCREENSHOTS names.
// The list holds a window of 500 rows around the one shown: lists under it, just past it
// and past it twice open on the newest row, and any row shows its own details.
TEST_F(SentMailList, ListsPastItsWindowShowTheNewestAndEveryRow) {
    register_grids();
    struct Restore {
        ~Restore() {
            set_grid_view_factory({});
            set_grid_handler_factory({});
        }
    } restore;
    // The number of the last "kupec" row written. The rows stay from round to round and each round
    // adds the missing ones: 1 to 26 for 30 rows, 27 to 495 for 499, 496 and 497 for 501, 498 to
    // 1200 for 1204.
    int added = 0;
    for (const int rows : {30, 499, 501, 1204}) {
        SCOPED_TRACE(rows);
        // The rows before: four of the fixture, then "kupecN" for N = 1, 2, ...
        db_.exec(QString("EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN WHILE (I <= %2) DO BEGIN "
                         "INSERT INTO LOGDAT (IME_PROGRAMA, UPORABNIK, KDAJ, OPRAVILO, PODOPRAVILO, SIFRA, OPIS, "
                         "POSTAJA, OPIS2) VALUES ('FAKT', 'JANEZ', DATEADD(:I MINUTE TO TIMESTAMP '2022-05-01 10:00:00'), "
                         "'007', '0405', 'E-posta', 'kupec' || :I || '@example.com', 'PC1', "
                         "'--Priloge: racun_' || :I || '.pdf-- Zadeva: Račun ' || :I || ' Opis: Pozdravljeni'); "
                         "I = I + 1; END END")
                     .arg(added + 1)
                     .arg(rows - 4));
        added = rows - 4;
        Tvf_seznam_poslane_poste form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_EQ(form.row_count(), rows);
        // These rows are dated May 2022 and the fixture's own message today, yet the rows written
        // later are expected last: the place in the list follows the order of writing, not KDAJ.
        EXPECT_EQ(form.current_row(), rows - 1);
        EXPECT_EQ(form.ed_zadeva->text(), QString::fromUtf8("Račun ") + QString::number(added));
        // Rows in other windows than the one it opened on, and back.
        for (const int row : {0, 4, rows / 2, rows - 2}) {
            form.set_current_row(row);
            // Lets queued events run first, so a late reload that moved the current row would be
            // caught.
            QCoreApplication::processEvents();
            ASSERT_EQ(form.current_row(), row);
            // Rows 0 to 3 are the fixture's, so row 4 is kupec1 and row N + 3 is kupecN.
            if (row >= 4) {
                EXPECT_EQ(form.db_prejemnik->text(), QString("kupec%1@example.com").arg(row - 3));
            }
        }
        // Sorted by the recipient, then every program's rows (one more, of another program):
        // the list opens again over all of them.
        form.order_by("OPIS", "Prejemnik");
        EXPECT_EQ(form.row_count(), rows);
        form.actSprazniFilterExecute();
        EXPECT_EQ(form.row_count(), rows + 1);
        EXPECT_EQ(form.current_row(), rows);
        EXPECT_EQ(form.ed_zadeva->text(), QString::fromUtf8("Račun ") + QString::number(added));
        if (rows == 30) {
            // When the variable is not set, no picture is made and the test is otherwise the same.
            const QString shot = qEnvironmentVariable("MAIL_SCREENSHOTS");
            if (!shot.isEmpty()) {
                EXPECT_TRUE(form.grab().save(shot + "/sent_mail_list.png"));
            }
        }
        form.hide();
    }
}

// The list has its action buttons under it; F8 and Ctrl-F8 work from them as from the keys.
TEST_F(SentMailList, TheActionsStandAsButtons) {
    Tvf_seznam_poslane_poste form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QStringList shown;
    // Takes the visible buttons named "btn...", so a hidden action, or a button that belongs to
    // some other widget, does not count.
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->isVisible() && b->objectName().startsWith("btn")) shown << b->text();
    for (const char* caption : {"F2 Nova pošta", "F4 Odgovor prejemniku", "F5 Tiskaj", "F7 Brisanje", "Esc Izhod",
                                "F3 Išči", "F8 Filter", "Ctrl-F8 Sprazni filter"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(caption))) << caption;
    // Setting the field alone does not change the list; ObnoviFilter applies it. One PLACE row is
    // left, so the five after the click can only come from the button.
    form.f_ime_programa = "PLACE";
    form.ObnoviFilter();
    EXPECT_EQ(form.row_count(), 1);
    form.findChild<QPushButton*>("btnSprazniFilter")->click();
    EXPECT_EQ(form.row_count(), 5);  // every program's mail
    form.findChild<QPushButton*>("btnIzhod")->click();
    EXPECT_FALSE(form.isVisible());
}

// A database without the activity log: one warning, an empty list, nothing else asked of it.
TEST_F(SentMailList, WithoutLogdatItIsSaidOnce) {
    // The fixture has already logged its message, so the table is taken away just before the form
    // is made.
    db_.exec("DROP TRIGGER LOGDAT_BI");
    db_.exec("DROP TABLE LOGDAT");
    Tvf_seznam_poslane_poste form;
    // From here on the test goes through the filter, the showing, the print and the emptying. Each
    // would ask for LOGDAT, and together they may bring just the one box.
    form.f_meni = "0405";
    form.ObnoviFilter();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.actTiskajExecute();
    form.actSprazniFilterExecute();
    EXPECT_EQ(form.row_count(), 0);
    EXPECT_EQ(box_texts(), QStringList{QString::fromUtf8("V podatkovni bazi ni tabele LOGDAT (dnevnika dela), zato "
                                                         "seznam poslane pošte ni na voljo.")});
    // Writing a new message does not depend on the log, so its button stays.
    EXPECT_TRUE(form.findChild<QPushButton*>("btnNovaPosta")->isVisible());
    form.hide();
}

}  // namespace
}  // namespace zeter
