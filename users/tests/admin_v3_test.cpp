// The V3 administration window offscreen on a real companies database: the grid's rows
// and cells, the current user, the switch, leaving, and the operations with their
// checks; a write that fails leaves the database, the record and the row as stored.
#include "core/crypto/password_scramble.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/executor.h"
#include "core/sql/sql_monitor.h"
#include "core/state/company_state.h"
#include "forms/interfaces/mail_compose.h"
#include "forms/interfaces/report_object.h"
#include "grids/register_grids.h"
#include "paramdialog/testing/ekran_script.h"
#include "schema/companies/demo_company_rows.h"
#include "testsupport/qt_print.h"
#include "users/admin/vp_skupna_gesla.h"
#include "users/tests/users_fixture.h"
#include "users/v3/vp_skupna_gesla_v3.h"

#include <QAbstractItemView>
#include <QAction>
#include <QPushButton>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace zeter {
namespace {

// A report that keeps how it ended and the first text column of every record.
class EndingReport : public PForm {
public:
    // Results are written here and not kept in the report, because the factory hands the report to
    // its caller as a unique_ptr and the test reads the outcome after the printout is over.
    struct Record {
        // One entry per printed record, repeats included, so the length of the list is the number
        // of records.
        QStringList users;
        QStringList titles;
        // Each flag is raised by the call of the same meaning and not lowered by the report; a
        // test that prints twice assigns a fresh Record in between.
        bool ended = false, discarded = false, finished = false;
        bool sheet = false;   // the report stands for a grid or spreadsheet output
        bool lookup = false;  // the company lookup column was declared
    };
    // Keeps a reference, so the Record must outlive the report; here it is a member of the
    // fixture.
    explicit EndingReport(Record& r) : r_(r) {}
    // Answered from the record, so a test chooses the kind of output by setting sheet before it
    // starts the printout.
    bool SheetOutput() const override { return r_.sheet; }
    // Both the caption and the source table must match. Each call overwrites the flag, so the last
    // lookup column declared decides it.
    bool AddIntegerLookupColumn(int, const QString& caption, int, const int*, const QString*, int, db::Dataset*,
                                const QString&, const QString&, const QString&, int, const QString&,
                                const QString& table, const QString&, const QString&) override {
        r_.lookup = caption == "Podjetje" && table == "ZAVIZ";
        return true;
    }
    // The title goes into the form's fields because PrintRecord reads it back from there for every
    // record.
    bool Init(int, int, const QString& title, const QString&, bool) override {
        fields().title = title;
        return true;
    }
    // Keeps the address of the bound variable, not its text: the caller changes the variable
    // between records. The first "Uporabnik" column wins, and later ones with that caption are
    // ignored.
    bool AddTextColumn(int, const QString& caption, int, const QString* v, int, db::Dataset*, const QString&,
                       const QString&, int, const QString&) override {
        if (caption == "Uporabnik" && !user_) user_ = v;
        return true;
    }
    // Reads the bound variable at the moment of printing, so it must still be alive. Without a
    // user column an empty text is added, which keeps the count of records right.
    void PrintRecord(int, int, double, double) override {
        r_.users << (user_ ? *user_ : QString());
        // A title is added when it differs from the one before it: records under A, A, B give A,
        // B, while A, B, A gives all three.
        if (r_.titles.isEmpty() || r_.titles.last() != fields().title) r_.titles << fields().title;
    }
    void PrintLeftLine(const QString&) override {}
    void EndListing() override { r_.ended = true; }
    void Discard() override { r_.discarded = true; }
    bool Finish() override { r_.finished = true; return true; }

private:
    Record& r_;
    // Borrowed from the caller of AddTextColumn and null until a user column is declared.
    const QString* user_ = nullptr;
};

// Every test has its own database. The usual order is to seed it with user() and right(), then
// call open(), after which the buffer and the grid are filled, then run an operation and compare
// database, record and row through dump(), rec() and rows().
class AdminV3 : public ::testing::Test {
protected:
    void SetUp() override {
        // The static local registers the grids once per process, however many tests run; the comma
        // expression only supplies a value to initialise it with.
        static const bool grids = (register_grids(), true);
        (void)grids;
        // The mail and report hooks are global. The former ones are kept for TearDown, since these
        // lambdas capture this and must not stay installed after the fixture is gone.
        previous_mail_ = set_send_email_form([this](const SendEmailRequest& r) {
            mails_.push_back(r);
            return QString();
        });
        // Each report made in a test writes into the same report_, so a second printout adds to
        // the first unless report_ is reset.
        previous_report_ = set_report_object_factory([this] { return std::make_unique<EndingReport>(report_); });
        // The two numbers differ in length on purpose of the cell checks: the grid writes them as
        // "05" and "123", padded to two digits and not cut.
        d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (5, 'Peta d.o.o.')");
        d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (123, 'Stota d.o.o.')");
    }
    void TearDown() override {
        // The window goes first, while the hooks it may call are still installed; only then are
        // the former ones put back.
        w_.reset();
        set_send_email_form(previous_mail_);
        set_report_object_factory(previous_report_);
    }
    // The values are pasted into the SQL text, so an apostrophe in one would break the statement.
    // Every user starts with the stored password value 'h', which the password tests compare
    // against.
    void user(const QString& name, const QString& email = {}, const QString& win = {}) {
        d_.db.exec(QStringLiteral("INSERT INTO UPORABNIK_PODATKI (NAZIV, EMAIL, WIN_USER, GESLO) VALUES ('%1', '%2', "
                                  "'%3', 'h')")
                       .arg(name, email, win));
    }
    // The arguments select the kind of right. Company 0 with a program is the user's own right, a
    // company number with a program is a right in that company, and a company number with "*"
    // forbids that company to the user.
    void right(int firma, const QString& naziv, const QString& program, const QString& menuji = "+1",
               const QString& opombe = {}) {
        // The number fills %1 first; the four texts then replace %2 to %5 in one call, so a
        // percent sign inside a menu text is not taken for another marker.
        d_.db.exec(QStringLiteral("INSERT INTO UPORABNIK_PRAVICE_V3 (FIRMA, NAZIV, IME_PROGRAMA, MENUJI, OPOMBE) "
                                  "VALUES (%1, '%2', '%3', '%4', '%5')")
                       .arg(firma)
                       .arg(naziv, program, menuji, opombe));
    }
    // Call it after seeding the database. The returned reference is valid until w_ is reset or
    // open() is called again.
    Tvf_skupna_gesla_v3& open() {
        w_ = std::make_unique<Tvf_skupna_gesla_v3>();
        w_->WorkingFolder = folder_.path();
        w_->resize(1400, 900);
        w_->show();
        // Delivers the events queued by show() before the test looks at the window.
        QCoreApplication::processEvents();
        return *w_;
    }
    // The grid rows as their field values joined by "|", without UX.
    QStringList rows() {
        QStringList out;
        memdata::MemDataset& mt = *w_->mt();
        for (const db::Row& r : mt.rows()) {
            // Empty cells keep their separators. With the one program column TQ, "BOR||--||" reads
            // as user BOR, no Windows user, "--" for TQ, then no companies and no forbidden
            // companies.
            QStringList cells;
            for (int c = 0; c < mt.field_count(); ++c)
                if (mt.field_def(c).name != "UX") cells << r[static_cast<std::size_t>(c)].toString();
            out << cells.join("|");
        }
        return out;
    }
    // The column names in dataset order. Unlike rows() this includes UX, so a list of names has
    // one entry more than a row has cells.
    QStringList fields() {
        QStringList out;
        for (int c = 0; c < w_->mt()->field_count(); ++c) out << w_->mt()->field_def(c).name;
        return out;
    }
    // The stored rights as "user|company|program|menus", for example "ANA|5|*|+1". Names are
    // trimmed but the menus are compared exactly, and the remarks are not read at all. The sort
    // makes the result independent of the order of the inserts; companies sort as numbers, so 5
    // comes before 123.
    QStringList dump() {
        QStringList out;
        auto q = d_.db.query("SELECT NAZIV, FIRMA, IME_PROGRAMA, MENUJI FROM UPORABNIK_PRAVICE_V3 "
                             "ORDER BY NAZIV, FIRMA, IME_PROGRAMA");
        for (q->first(); !q->eof(); q->next())
            out << q->field(0).as_string().trimmed() + "|" + q->field(1).as_string() + "|" +
                       q->field(2).as_string().trimmed() + "|" + q->field(3).as_string();
        return out;
    }
    // The user's position in the buffer, or 0 for a name that is not there; position 0 holds a
    // nameless record and stands for no user.
    int ux(const QString& name) { return w_->buf.position_of(name); }
    // An unknown name quietly gives the nameless record at 0. Operations may rebuild the records,
    // so fetch the reference anew after each one and do not hold it.
    RecUporabnik& rec(const QString& name) { return w_->buf.users[static_cast<std::size_t>(ux(name))]; }
    // Takes the texts out of the recorder. A bare call in a test drops what was shown so far, so
    // that the next check sees only new messages.
    QStringList messages() { return d_.ui->take_message_texts(); }
    // Makes the database itself refuse the insert, so the real error path and rollback run. The
    // exception has to exist before the trigger that names it, and both names are fixed, so this
    // can be called once per test.
    void fail_inserts_of(const QString& program) {
        d_.db.exec("CREATE EXCEPTION E_REFUSED 'refused'");
        d_.db.exec("CREATE TRIGGER T_REFUSE FOR UPORABNIK_PRAVICE_V3 BEFORE INSERT AS BEGIN IF (NEW.IME_PROGRAMA = '" +
                   program + "') THEN EXCEPTION E_REFUSED; END");
    }

    // Declared first and therefore destroyed last: the window and the temporary folder go while
    // the database still exists.
    test::UsersDatabase d_;
    QTemporaryDir folder_;
    std::unique_ptr<Tvf_skupna_gesla_v3> w_;
    // Requests caught by the mail hook in SetUp; nothing is sent.
    std::vector<SendEmailRequest> mails_;
    SendEmailForm previous_mail_;
    EndingReport::Record report_;
    ReportObjectFactory previous_report_;
};

TEST_F(AdminV3, NoUsersGivesTheDefaultColumnsAndOneWarning) {
    Tvf_skupna_gesla_v3& w = open();
    const QStringList texts = messages();
    ASSERT_EQ(texts.size(), 1) << texts.join(" / ").toStdString();
    EXPECT_TRUE(texts.first().startsWith("POZOR!"));
    // With no users there are no rights to take programs from, so the default list supplies the
    // program columns.
    EXPECT_EQ(w.buf.programi.size(), 19);
    QStringList expected{"UPORABNIK", "WIN_USER"};
    expected << default_programs_v3() << "PODJETJA" << "PREPOVEDI" << "UX";
    EXPECT_EQ(fields(), expected);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(w.windowTitle(), "Administracija uporabnikov in gesel (V3)");
    // 0 is the nameless position, that is, no current user.
    EXPECT_EQ(w.CurrentUser(), 0);
}

TEST_F(AdminV3, CellsOfTheUserRows) {
    user("ANA", "", "W_ANA");
    user("BOR");
    user("CENE");
    // The line break between the menus disappears in the cell, and the remark shows only as a
    // mark: "+A\r\n+B" with a remark becomes "+A+B (Opombe)".
    right(0, "ANA", "TQ", "+A\r\n+B", "opomba");
    // An own right with empty menus is still a right: its cell is "+0", not the "--" of a program
    // the user lacks.
    right(0, "ANA", "WYRN", "");
    right(5, "ANA", "*");
    right(123, "ANA", "*");
    // Rights within a company do not reach the program columns; they are listed as company/program
    // in PODJETJA, here "05/TQ; 123/WYRN; ".
    right(5, "ANA", "TQ");
    right(123, "ANA", "WYRN");
    // Forty companies, 10 to 49, at seven characters each ("10/TQ; ") would need 280 characters,
    // which is enough to exceed the 200 the cell holds.
    for (int i = 10; i < 50; ++i) {
        d_.db.exec(QStringLiteral("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (%1, 'Podjetje')").arg(i));
        right(i, "BOR", "TQ");
    }
    Tvf_skupna_gesla_v3& w = open();
    EXPECT_TRUE(messages().isEmpty());
    // Once users have rights, the columns are the programs found in those rights instead of the
    // default list.
    EXPECT_EQ(fields(), QStringList({"UPORABNIK", "WIN_USER", "TQ", "WYRN", "PODJETJA", "PREPOVEDI", "UX"}));
    const QStringList r = rows();
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0], "ANA|W_ANA|+A+B (Opombe)|+0|05/TQ; 123/WYRN; |05; 123; ");
    EXPECT_EQ(r[2], "CENE||--|--||");
    // Section 4, counted from 0, is PODJETJA: user, Windows user, TQ and WYRN come before it.
    const QString bor = r[1].section('|', 4, 4);
    // The list is cut at exactly 200 characters, in the middle of an entry, because 200 is not a
    // multiple of seven.
    EXPECT_EQ(bor.size(), 200);
    EXPECT_TRUE(bor.startsWith("10/TQ; 11/TQ; "));
    // Inactive and changed-password users keep their row texts; the record knows them.
    EXPECT_EQ(w.buf.users.size(), 4u);
    // Three users make four records, since position 0 is taken by the nameless one; this is what
    // lets 0 mean "not found".
    EXPECT_TRUE(w.buf.users[0].Podatki.Naziv.isEmpty());

    // "+0" for a program without a right of its own.
    RecUporabnik plus;
    // Adds the program without any menus, so the two checks separate "has it, no menus" from "does
    // not have it".
    dodaj_user_program(plus, "TQ");
    EXPECT_EQ(program_cell_text_v3(plus, "TQ"), "+0");
    EXPECT_EQ(program_cell_text_v3(plus, "WYRN"), "--");
}

TEST_F(AdminV3, CaptionNamesTheBuiltInAdministrator) {
    struct Case {
        int id;
        const char* suffix;
    } cases[] = {{-3, " (Administrator: QOR-Admin)"},
                 {-2, " (Administrator: Kalvesta-Admin)"},
                 {-1, " (Administrator: Skupinski administrator)"},
                 {0, ""},
                 {7, ""}};
    // The three negative numbers have a suffix of their own; 0 and a positive number stand for the
    // cases without one.
    for (const Case& c : cases) EXPECT_EQ(administrator_caption_suffix(c.id), QString::fromLatin1(c.suffix)) << c.id;
}

TEST_F(AdminV3, SwitchReadsWithoutAskingAndTheButtonAsks) {
    user("ANA");
    // The state in memory says on while PARAM has no such row, so the false expected below can
    // only come from the database having been read.
    current_company().skupna_gesla_v3 = true;
    Tvf_skupna_gesla_v3& w = open();
    w.actSkupnaGeslaVklopExecute(false);
    EXPECT_TRUE(messages().isEmpty());
    // Reading must not create the row either; a missing row already counts as off.
    EXPECT_EQ(d_.number("SELECT COUNT(*) FROM PARAM WHERE NAZIV = 'SKUPNA_GESLA_V3'"), 0);
    EXPECT_FALSE(current_company().skupna_gesla_v3);
    QAction* a = w.action("actSkupnaGeslaVklop");
    EXPECT_EQ(a->text(), "Skupna gesla so izklopljena (Vklop)");
    // The answer is queued before the trigger, because the question is asked and answered inside
    // it.
    d_.ui->answer_next(false);
    a->trigger();
    EXPECT_EQ(d_.number("SELECT COUNT(*) FROM PARAM WHERE NAZIV = 'SKUPNA_GESLA_V3'"), 0);
    EXPECT_EQ(d_.ui->last_message().caption, "Vklop skupnih gesel (V3)");
    // Switching affects all users of the group, and the box starts on No.
    EXPECT_FALSE(d_.ui->last_message().default_yes);
    d_.ui->answer_next(true);
    a->trigger();
    EXPECT_EQ(d_.text("SELECT VREDNOST FROM PARAM WHERE NAZIV = 'SKUPNA_GESLA_V3'").trimmed(), "1");
    EXPECT_TRUE(current_company().skupna_gesla_v3);
    EXPECT_EQ(a->text(), "Skupna gesla so vklopljena (Izklop)");
    d_.ui->answer_next(true);
    a->trigger();
    // Switching off stores "0" and keeps the row, so a count of 0 rows is the expected state only
    // before the first switch on.
    EXPECT_EQ(d_.text("SELECT VREDNOST FROM PARAM WHERE NAZIV = 'SKUPNA_GESLA_V3'").trimmed(), "0");
    EXPECT_EQ(a->text(), "Skupna gesla so izklopljena (Vklop)");
}

TEST_F(AdminV3, LeavingOnlyByConfirmedExit) {
    user("ANA");
    Tvf_skupna_gesla_v3& w = open();
    // A plain close is refused; the window can be left through actIzhod alone.
    w.close();
    EXPECT_TRUE(w.isVisible());
    d_.ui->answer_next(false);
    w.action("actIzhod")->trigger();
    EXPECT_TRUE(w.isVisible());
    // An assertion that stops the test, because back() on an empty list is undefined.
    ASSERT_FALSE(d_.ui->messages().empty());
    EXPECT_FALSE(d_.ui->messages().back().default_yes);
    d_.ui->answer_next(true);
    w.action("actIzhod")->trigger();
    // The confirmed exit sets this value, and the close that follows is then accepted; the V2
    // tests set it by hand for the same effect.
    EXPECT_EQ(w.IxIzhod, 2);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(AdminV3, DeleteUserLeavesADeletedRecordAndTheNameFree) {
    user("ANA");
    user("BOR");
    right(0, "ANA", "TQ");
    right(5, "ANA", "*");
    Tvf_skupna_gesla_v3& w = open();
    ASSERT_TRUE(w.focus_user(ux("ANA")));
    // The position is noted before the deletion, since afterwards the name no longer leads to the
    // record.
    const int ana = ux("ANA");
    // The steps are queued and played one per dialog in the order given: the first DeleteUser()
    // meets Esc, the second F9.
    test::EkranScript script;
    script.then([](test::EkranDriver& e) { e.esc(); });  // cancelled: nothing goes
    script.then([](test::EkranDriver& e) { e.f9(); });
    w.DeleteUser();
    EXPECT_EQ(d_.number("SELECT COUNT(*) FROM UPORABNIK_PODATKI WHERE NAZIV = 'ANA'"), 1);
    w.DeleteUser();
    EXPECT_EQ(script.played(), 2);
    EXPECT_EQ(d_.number("SELECT COUNT(*) FROM UPORABNIK_PODATKI WHERE NAZIV = 'ANA'"), 0);
    EXPECT_TRUE(dump().isEmpty());
    // The deleted user's row is gone from the grid, while the TQ column, which only ANA used, is
    // still there until the columns are built again.
    EXPECT_EQ(rows(), QStringList({"BOR||--||"}));
    // The record stays in its place under the name "--", so the positions of the users behind it
    // do not shift.
    EXPECT_EQ(w.buf.users[static_cast<std::size_t>(ana)].Podatki.Naziv, "--");
    EXPECT_EQ(ux("ANA"), 0);
    // A full build shows the "--" row, on which operations do nothing.
    w.KreirajMemTabele(0, {.disable_controls = true});
    ASSERT_EQ(rows().size(), 2);
    ASSERT_TRUE(w.focus_user(ana));
    // The row can be focused, but a deleted record is not reported as a current user; the
    // operations rely on that.
    EXPECT_EQ(w.CurrentUser(), 0);
    int calls = 0;
    // Stands in for the rights dialog. Returning true asks for the record to be saved, false is a
    // cancel; the counter shows whether the form was opened at all.
    w.rights_form = [&](RecUporabnik& r, bool new_user, Tvf_skupna_gesla_v3&) {
        ++calls;
        if (!new_user) return false;
        // Lower case on purpose: the name is stored and found as "ANA".
        r.Podatki.Naziv = "ana";
        dodaj_user_program(r, "WYRN");
        return true;
    };
    w.EditUser(false);
    EXPECT_EQ(calls, 0);
    w.EditUser(true);  // the name is free again
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dump(), QStringList({"ANA|0|WYRN|+0"}));
    // The freed place is not used again. Position 0 is nameless, 1 is the deleted ANA, 2 is BOR,
    // and the new ANA is appended as 3.
    EXPECT_EQ(ux("ANA"), 4 - 1);
}

TEST_F(AdminV3, FailedRightsSaveKeepsStoredRowsRecordAndGrid) {
    user("ANA");
    right(0, "ANA", "OLD", "+OLD");
    right(5, "ANA", "*");
    fail_inserts_of("BOOM");
    Tvf_skupna_gesla_v3& w = open();
    const QStringList before = dump();
    const QStringList grid_before = rows();
    ASSERT_TRUE(w.focus_user(ux("ANA")));
    w.rights_form = [](RecUporabnik& r, bool, Tvf_skupna_gesla_v3&) {
        r.Programi = QStringList{"AAA", "BBB", "BOOM"};  // the third insert is refused
        // Besides the programs, the forbidden company and the user's data change as well, so the
        // checks below show that all parts of the save are undone together and not only the
        // refused insert.
        r.PrepovedFirma.clear();
        r.Podatki.Ime = "Spremenjeno";
        return true;
    };
    w.EditUser(false);
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(d_.text("SELECT IME FROM UPORABNIK_PODATKI WHERE NAZIV = 'ANA'").trimmed().isEmpty());
    EXPECT_EQ(rows(), grid_before);
    // The edits made by the form must not survive in the buffer, or the next save would write
    // them.
    EXPECT_EQ(rec("ANA").Programi, QStringList({"OLD"}));
    EXPECT_EQ(rec("ANA").PrepovedFirma, std::vector<int>({5}));
    EXPECT_FALSE(messages().isEmpty());
}

TEST_F(AdminV3, CancelledRightsFormRebuildsFromTheDatabaseKeepingThePassword) {
    user("ANA");
    right(0, "ANA", "TQ");
    Tvf_skupna_gesla_v3& w = open();
    // Put into memory by hand, as if typed earlier. The database holds just the hash, so a rebuild
    // that read nothing but the database would lose it.
    rec("ANA").Podatki.SprGeslo = "TIPKANO";
    ASSERT_TRUE(w.focus_user(ux("ANA")));
    w.rights_form = [](RecUporabnik& r, bool, Tvf_skupna_gesla_v3& admin) {
        dodaj_prepoved_firma(r, 5);
        // The form damages the window's own buffer as well as the record it was given. Dropping
        // the edited record would not repair that, so a cancel has to read the user again.
        admin.buf.users[static_cast<std::size_t>(admin.buf.position_of("ANA"))].Programi.clear();
        return false;
    };
    w.EditUser(false);
    EXPECT_EQ(rec("ANA").Programi, QStringList({"TQ"}));
    EXPECT_TRUE(rec("ANA").PrepovedFirma.empty());
    EXPECT_EQ(rec("ANA").Podatki.SprGeslo, "TIPKANO");
    EXPECT_EQ(dump(), QStringList({"ANA|0|TQ|+1"}));
}

TEST_F(AdminV3, UserDataDialogPasswordRules) {
    user("ANA");
    right(0, "ANA", "TQ");
    Tvf_skupna_gesla_v3& w = open();
    // The value the fixture stored; every refused or empty password below must leave exactly this.
    const QString hash = d_.text("SELECT GESLO FROM UPORABNIK_PODATKI WHERE NAZIV = 'ANA'").trimmed();
    ASSERT_TRUE(w.focus_user(ux("ANA")));
    test::EkranScript script;
    // Empty password fields: the data alone are saved.
    script.then([](test::EkranDriver& d) {
        // Inputs are addressed by their position in the dialog: 0 is the first name, 6 the
        // password and 7 its confirmation.
        d.set_text(test::dialog_inputs(&d.dialog())[0], "Ana");
        d.f9();
    });
    w.EditUserData();
    EXPECT_EQ(d_.text("SELECT IME FROM UPORABNIK_PODATKI WHERE NAZIV = 'ANA'").trimmed(), "Ana");
    EXPECT_EQ(d_.text("SELECT GESLO FROM UPORABNIK_PODATKI WHERE NAZIV = 'ANA'").trimmed(), hash);
    EXPECT_TRUE(rec("ANA").Podatki.SprGeslo.isEmpty());

    // Blanks at an end and a differing confirmation are refused at their field.
    messages();
    script.then([&](test::EkranDriver& d) {
        const QStringList f = test::dialog_inputs(&d.dialog());
        // Both fields carry the same leading blank, so the refusal is due to the blank and not to
        // a difference between them.
        d.set_text(f[6], " Tajno123");
        d.set_text(f[7], " Tajno123");
        d.f9();
    });
    script.then([&](test::EkranDriver& d) {
        const QStringList f = test::dialog_inputs(&d.dialog());
        // A refused F9 leaves the dialog open, so this step plays in the same dialog as the one
        // before and overwrites its texts.
        d.set_text(f[6], "Tajno123");
        d.set_text(f[7], "Drugo123");
        d.f9();
    });
    // Both attempts were refused and the dialog is still open; Esc ends it without saving.
    script.then([&](test::EkranDriver& d) { d.esc(); });
    w.EditUserData();
    // One step in the first dialog and three in the second, so neither refusal closed the dialog.
    EXPECT_EQ(script.played(), 4);
    const QString shown = messages().join(" / ");
    EXPECT_TRUE(shown.contains(password_blanks_message())) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Vnos gesla in potrditev gesla se razlikujeta!")) << shown.toStdString();
    EXPECT_EQ(d_.text("SELECT GESLO FROM UPORABNIK_PODATKI WHERE NAZIV = 'ANA'").trimmed(), hash);
    EXPECT_TRUE(rec("ANA").Podatki.SprGeslo.isEmpty());

    // A valid password is saved with its hash and kept in memory for the mail.
    script.then([&](test::EkranDriver& d) {
        const QStringList f = test::dialog_inputs(&d.dialog());
        d.set_text(f[6], "Tajno123");
        // The confirmation differs only in case and is accepted: the password is turned to upper
        // case, and "TAJNO123" is what gets hashed and kept.
        d.set_text(f[7], "tajno123");
        d.f9();
    });
    w.EditUserData();
    EXPECT_EQ(d_.text("SELECT GESLO FROM UPORABNIK_PODATKI WHERE NAZIV = 'ANA'").trimmed(),
              password_hash("TAJNO123"));
    EXPECT_EQ(rec("ANA").Podatki.SprGeslo, "TAJNO123");
    EXPECT_TRUE(mails_.empty());  // no address: no mail
}

// The user's data dialog checks the mobile number and the e-mail address at their fields:
// each wrong one keeps the dialog with one box, nothing is saved until both are right.
TEST_F(AdminV3, UserDataDialogChecksTheMobileNumberAndTheMailAddress) {
    user("ANA");
    right(0, "ANA", "TQ");
    Tvf_skupna_gesla_v3& w = open();
    ASSERT_TRUE(w.focus_user(ux("ANA")));
    messages();
    // The focus after a refusal is visible only from the following step, while the dialog is still
    // open, so it is noted there and checked after the dialog has ended.
    QString focus_after_gsm, focus_after_email;
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        d.set_text(test::dialog_inputs(&d.dialog())[2], "abcdef");
        d.f9();
    });
    script.then([&](test::EkranDriver& d) {
        const QStringList f = test::dialog_inputs(&d.dialog());
        // If the focus is somewhere else, the name of that field is kept instead, and a failing
        // check then shows where it went.
        focus_after_gsm = d.focused() == f[2] ? "gsm" : d.focused();
        d.set_text(f[2], "041 123 456");
        // The number is put right and the address made wrong in one step, so the second box can
        // come only from the address.
        d.set_text(f[3], "ni-naslov");
        d.f9();
    });
    script.then([&](test::EkranDriver& d) {
        const QStringList f = test::dialog_inputs(&d.dialog());
        focus_after_email = d.focused() == f[3] ? "email" : d.focused();
        d.set_text(f[3], "ana@podjetje.si");
        d.f9();
    });
    w.EditUserData();
    EXPECT_EQ(script.played(), 3);
    EXPECT_EQ(focus_after_gsm, "gsm");
    EXPECT_EQ(focus_after_email, "email");
    const QStringList shown = messages();
    // Exactly two boxes for two refused confirmations; the third F9 saves without a message.
    ASSERT_EQ(shown.size(), 2) << shown.join(" / ").toStdString();
    EXPECT_TRUE(shown[0].contains(QString::fromUtf8("Mobilna številka \"abcdef\" ni pravilna")))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[1].contains("Elektronski naslov \"ni-naslov\" ni pravilen")) << shown[1].toStdString();
    EXPECT_EQ(d_.text("SELECT GSM FROM UPORABNIK_PODATKI WHERE NAZIV = 'ANA'").trimmed(), "041 123 456");
    EXPECT_EQ(d_.text("SELECT EMAIL FROM UPORABNIK_PODATKI WHERE NAZIV = 'ANA'").trimmed(), "ana@podjetje.si");
}

TEST_F(AdminV3, CopyFromOnlyForbiddenCompanies) {
    user("ANA");
    user("BOR");
    // The source has no program at all. A copy that skipped such a user would leave BOR's own
    // rights standing.
    right(5, "ANA", "*");
    right(0, "BOR", "TQ");
    right(123, "BOR", "WYRN");
    Tvf_skupna_gesla_v3& w = open();
    ASSERT_TRUE(w.focus_user(ux("ANA")));
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        // Input 1 is the target user, and BOR is chosen by the number 2, not by name.
        d.set_choice(test::dialog_inputs(&d.dialog())[1], 2);  // BOR
        d.f9();
    });
    w.CopyUserRights();
    EXPECT_EQ(script.played(), 1);
    // The copy replaces and does not merge: TQ and the right in 123 are gone. The copied "*" row
    // is written with empty menus, while ANA's "+1" is merely the default of right().
    EXPECT_EQ(dump(), QStringList({"ANA|5|*|+1", "BOR|5|*|"}));
    EXPECT_TRUE(rec("BOR").Programi.isEmpty());
    EXPECT_EQ(rec("BOR").PrepovedFirma, std::vector<int>({5}));
}

TEST_F(AdminV3, CopyFailingHalfwayChangesNothing) {
    user("ANA");
    user("BOR");
    right(0, "ANA", "TQ", "+A");
    right(0, "ANA", "WYRN", "+B");
    right(5, "ANA", "*");
    right(123, "ANA", "TQ", "+I");
    right(0, "BOR", "OLD", "+OLD");
    right(123, "BOR", "OLD", "+X");
    // The second insert for BOR is refused, after his old rows were deleted and his first
    // new row written.
    d_.db.exec("CREATE EXCEPTION E_REFUSED 'refused'");
    // Limited to BOR and WYRN, so ANA's rows can be seeded before or after and the copy gets past
    // TQ before it is refused.
    d_.db.exec("CREATE TRIGGER T_REFUSE FOR UPORABNIK_PRAVICE_V3 BEFORE INSERT AS BEGIN "
               "IF (NEW.NAZIV = 'BOR' AND NEW.IME_PROGRAMA = 'WYRN') THEN EXCEPTION E_REFUSED; END");
    Tvf_skupna_gesla_v3& w = open();
    // Exists in memory only; it must survive both the failed copy and the successful one.
    rec("BOR").Podatki.SprGeslo = "TIPKANO";
    const QStringList before = dump();
    const QStringList grid_before = rows();
    // Run twice, before and after the trigger is dropped. An ASSERT inside leaves just the lambda,
    // so the checks after the call still run.
    const auto copy_to_bor = [&] {
        ASSERT_TRUE(w.focus_user(ux("ANA")));
        test::EkranScript script;
        script.then([](test::EkranDriver& d) {
            d.set_choice(test::dialog_inputs(&d.dialog())[1], 2);  // BOR
            d.f9();
        });
        w.action("actKopirajUporabnika")->trigger();
        EXPECT_EQ(script.played(), 1);
    };
    copy_to_bor();
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(rows(), grid_before);
    EXPECT_EQ(rec("BOR").Programi, QStringList({"OLD"}));
    // The size is asserted before element 0 is read.
    ASSERT_EQ(rec("BOR").FirmaProg.size(), 1u);
    EXPECT_EQ(rec("BOR").FirmaProg[0].Menuji, "+X");
    EXPECT_TRUE(rec("BOR").PrepovedFirma.empty());
    EXPECT_EQ(rec("BOR").Podatki.SprGeslo, "TIPKANO");
    EXPECT_EQ(rec("ANA").Programi, QStringList({"TQ", "WYRN"}));
    const QStringList shown = messages();
    ASSERT_FALSE(shown.isEmpty());
    // Comes after the database's own error, so it is looked for as the last message.
    EXPECT_EQ(shown.last(), QString::fromUtf8("Sprememba ni shranjena: podatki so ostali, kot so bili."));

    // Without the refusal the same copy goes through whole.
    d_.db.exec("DROP TRIGGER T_REFUSE");
    copy_to_bor();
    // Own rights, the forbidden company and the right in company 123 are all copied with their
    // menus, and ANA's rows stay as they were.
    EXPECT_EQ(dump(), QStringList({"ANA|0|TQ|+A", "ANA|0|WYRN|+B", "ANA|5|*|+1", "ANA|123|TQ|+I", "BOR|0|TQ|+A",
                                   "BOR|0|WYRN|+B", "BOR|5|*|", "BOR|123|TQ|+I"}));
    EXPECT_EQ(rec("BOR").Programi, QStringList({"TQ", "WYRN"}));
    EXPECT_EQ(rec("BOR").PrepovedFirma, std::vector<int>({5}));
    EXPECT_EQ(rec("BOR").Podatki.SprGeslo, "TIPKANO");
}

TEST_F(AdminV3, TypedPasswordStaysInMemoryAndGoesWithTheWindow) {
    user("ANA");
    right(0, "ANA", "TQ");
    // Every trace this program can write: the statement trace, the SQL monitor, the
    // error log, all into the folder the program runs in.
    const QString old_dir = QDir::currentPath();
    // Traces written to relative paths now land in the temporary folder, where they can be
    // searched. The old directory is restored before the fixture removes that folder.
    ASSERT_TRUE(QDir::setCurrent(folder_.path()));
    // The traces are on before open(), so the reading done while the window opens is recorded too.
    command_switches().sql_trace_on = command_switches().open_trace_on = true;
    sql_monitor_buffer().Aktiviran = true;
    sql_monitor_buffer().ZapisVsehDogodkov = true;
    // The monitor buffer is shared by the whole process; emptied here, it holds only the
    // statements of this test.
    sql_monitor_empty();
    Tvf_skupna_gesla_v3& w = open();
    ASSERT_TRUE(w.focus_user(ux("ANA")));
    // Types the same text into the password and its confirmation, then confirms the dialog.
    const auto type_password = [&](const QString& password) {
        test::EkranScript script;
        script.then([&](test::EkranDriver& d) {
            const QStringList f = test::dialog_inputs(&d.dialog());
            d.set_text(f[6], password);
            d.set_text(f[7], password);
            d.f9();
        });
        w.EditUserData();
        EXPECT_EQ(script.played(), 1);
    };
    type_password("Skrivno17");
    EXPECT_EQ(rec("ANA").Podatki.SprGeslo, "SKRIVNO17");
    EXPECT_EQ(d_.text("SELECT GESLO FROM UPORABNIK_PODATKI WHERE NAZIV = 'ANA'").trimmed(),
              password_hash("SKRIVNO17"));
    // A second password whose write fails is reported, and still written nowhere.
    d_.db.exec("CREATE EXCEPTION E_NO_PASSWORD 'no password'");
    // Fires only when the hash changes, so it is the password write that fails, not every update
    // of the user.
    d_.db.exec("CREATE TRIGGER T_NO_PASSWORD FOR UPORABNIK_PODATKI BEFORE UPDATE AS BEGIN "
               "IF (NEW.GESLO <> OLD.GESLO) THEN EXCEPTION E_NO_PASSWORD; END");
    type_password("Zaupno42");
    EXPECT_FALSE(messages().isEmpty());
    EXPECT_EQ(d_.text("SELECT GESLO FROM UPORABNIK_PODATKI WHERE NAZIV = 'ANA'").trimmed(),
              password_hash("SKRIVNO17"));
    // Memory keeps the password that was last saved, not the one last typed, so a mail could not
    // announce a password the database does not have.
    EXPECT_EQ(rec("ANA").Podatki.SprGeslo, "SKRIVNO17");
    // The grid never shows it.
    for (const QString& row : rows()) EXPECT_FALSE(row.toUpper().contains("SKRIVNO17")) << row.toStdString();

    d_.ui->answer_next(true);
    w.action("actIzhod")->trigger();
    EXPECT_FALSE(w.isVisible());
    // The closed window still exists because w_ owns it, so its buffer can be examined after
    // leaving.
    for (const RecUporabnik& u : w.buf.users) EXPECT_TRUE(u.Podatki.SprGeslo.isEmpty());
    // Leaving drops the names along with the passwords.
    EXPECT_EQ(w.buf.position_of("ANA"), 0);

    command_switches().sql_trace_on = command_switches().open_trace_on = false;
    sql_monitor_buffer().Aktiviran = false;
    sql_monitor_buffer().ZapisVsehDogodkov = false;
    QDir::setCurrent(old_dir);
    int traced = 0;
    // Subfolders are searched too, so a trace written into a folder of its own is not missed.
    for (QDirIterator it(folder_.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Upper case makes one search find both the typed form "Skrivno17" and the stored form
        // "SKRIVNO17".
        const QByteArray bytes = f.readAll().toUpper();
        // Counts the files that mention the users' table. Without such a file the search for
        // passwords would pass on an empty folder.
        traced += bytes.contains("UPORABNIK_PODATKI");
        EXPECT_FALSE(bytes.contains("SKRIVNO17")) << f.fileName().toStdString();
        EXPECT_FALSE(bytes.contains("ZAUPNO42")) << f.fileName().toStdString();
    }
    EXPECT_GT(traced, 0);  // the trace was on and written
    for (const SqlMonitorEntry& e : sql_monitor_entries()) {
        EXPECT_FALSE(e.SqlText.toUpper().contains("SKRIVNO17")) << e.SqlText.toStdString();
        EXPECT_FALSE(e.SqlText.toUpper().contains("ZAUPNO42")) << e.SqlText.toStdString();
    }
    // As with the files, an empty monitor would make the loop above prove nothing.
    EXPECT_FALSE(sql_monitor_entries().empty());
    sql_monitor_empty();
}

TEST_F(AdminV3, DemoRegisterRowsOpenInBothAdministrations) {
    // Removes the two companies of SetUp, so that the register holds just the demo ones.
    d_.db.exec("DELETE FROM ZAVIZ");
    for (const DemoCompany& c : demo_companies())
        ASSERT_TRUE(execute_sql_params("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (?, ?)",
                                       {{{}, c.number}, {{}, QString::fromUtf8(c.name)}}, d_.name()));
    for (const DemoRow& row : demo_register_user_rows()) {
        QStringList columns, marks;
        SqlParams params;
        // Builds one question mark per value. Table and column names cannot be parameters, so they
        // are joined into the text, while the values are passed separately in the same order.
        for (const auto& [column, value] : row.values) {
            columns << column;
            marks << "?";
            params.push_back({QString(), value});
        }
        ASSERT_TRUE(execute_sql_params("INSERT INTO " + row.table + " (" + columns.join(", ") + ") VALUES (" +
                                           marks.join(", ") + ")",
                                       params, d_.name()))
            << row.table.toStdString();
    }
    // V3: the program columns, ANA forbidden in company 2, MARKO's own right there.
    open();
    // The program columns come from the demo rights, not from the default list.
    EXPECT_EQ(fields(), QStringList({"UPORABNIK", "WIN_USER", "QO", "TQ", "PODJETJA", "PREPOVEDI", "UX"}));
    EXPECT_EQ(rows(), QStringList({"ADMIN||+P+V+S (Opombe)|+P||", "ANA||+V+S (Opombe)|--||02; ",
                                   "MARKO||+V|--|02/QO; |"}));
    EXPECT_TRUE(messages().isEmpty());
    // The V3 window is destroyed before the V2 window opens on the same database.
    w_.reset();
    // V2: every user in both companies, as the companies' own user rows have them.
    Tvf_skupna_gesla v2;
    v2.m.WorkingFolder = folder_.path();
    v2.show();
    QCoreApplication::processEvents();
    QStringList v2_rows;
    memdata::MemDataset& mt = *v2.mt();
    for (const db::Row& r : mt.rows()) {
        QStringList cells;
        for (int c = 0; c < mt.field_count(); ++c)
            if (mt.field_def(c).name != "FX" && mt.field_def(c).name != "UX" && mt.field_def(c).name != "WIN_USER")
                cells << r[static_cast<std::size_t>(c)].toString();
        v2_rows << cells.join("|");
    }
    // V2 has one row per company and user, so three users in two companies give six rows, where V3
    // shows one row for each user.
    EXPECT_EQ(v2_rows, QStringList({"001 - Demo d.o.o.|ADMIN|--|+P+V+S", "001 - Demo d.o.o.|ANA|+V+S|--",
                                    "001 - Demo d.o.o.|MARKO|+V|--", "002 - Vzorec s.p.|ADMIN|--|+P+V+S",
                                    "002 - Vzorec s.p.|ANA|+V+S|--", "002 - Vzorec s.p.|MARKO|+V|--"}));
    EXPECT_TRUE(messages().isEmpty());
    v2.IxIzhod = 2;  // lets the window close with the test
}

// Each window's actions in order with their shortcuts and the row of their buttons
// (0: no button), the buttons never taking the focus from the grid.
void expect_command_panel(QWidget& window, const std::vector<std::tuple<QString, QString, int>>& expected,
                          const QString& category) {
    QStringList names;
    std::map<QString, int> row_of_y;
    std::vector<std::tuple<QString, QString, int>> found;
    for (QAction* a : window.actions()) {
        // Actions whose names do not start with "act" are not commands of the panel and are left
        // out of the comparison.
        if (!a->objectName().startsWith("act")) continue;
        // The names pair an action with its button: "actIzhod" belongs to "btnIzhod".
        auto* b = window.findChild<QPushButton*>("btn" + a->objectName().mid(3));
        // Stays 0 for an action without a button, as the expected lists write it.
        int row = 0;
        if (b) {
            EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->objectName().toStdString();
            EXPECT_EQ(b->text(), a->text());
            row = b->property("panel_row").toInt();
            // A screen too narrow for a row wraps it: never above the row before it.
            if (row == 2) {
                for (QPushButton* other : window.findChildren<QPushButton*>()) {
                    if (other->property("panel_row").toInt() == 1) {
                        // Positions are mapped to the window, so they compare correctly even if
                        // the buttons have different parents. Each button of row 2 must lie
                        // strictly below every button of row 1.
                        EXPECT_GT(b->mapTo(&window, QPoint(0, 0)).y(), other->mapTo(&window, QPoint(0, 0)).y());
                    }
                }
            }
        }
        EXPECT_EQ(a->property("category").toString(), category) << a->objectName().toStdString();
        found.emplace_back(a->objectName(), a->shortcut().toString(), row);
    }
    // Compares the order as well as the names, shortcuts and rows, so moving an action breaks the
    // test.
    EXPECT_EQ(found, expected);
}

TEST_F(AdminV3, CommandPanelsOfBothWindows) {
    user("ANA");
    Tvf_skupna_gesla_v3& w = open();
    expect_command_panel(w,
                         {{"actDodajUporabnika", "F2", 1}, {"actPraviceUporabnika", "F3", 1},
                          {"actKopirajUporabnika", "F4", 1}, {"actPodatkiUporabnika", "F6", 1},
                          {"actBrisanjeUporabnika", "F7", 1}, {"actPosljiEmail", "F8", 1},
                          {"actBrisanjeUporabnikovBrez", "", 2}, {"actSkupnaGeslaVklop", "", 2},
                          {"actIzpisPravicUsers", "", 2}, {"actIzpisPravicFirme", "", 2},
                          {"actNastavitveSkupnaGesla", "", 2}, {"actIzhod", "", 2}},
                         "Vnosi");
    // Changing an action's caption changes its button (the switch's captions).
    w.action("actSkupnaGeslaVklop")->setText("Skupna gesla - Izklop");
    EXPECT_EQ(w.button("btnSkupnaGeslaVklop")->text(), "Skupna gesla - Izklop");
    for (const char* b : {"btnSkrciVse", "btnRazpriVse", "btnRazpri1", "btnRazpri12"})
        EXPECT_NE(w.button(b), nullptr) << b;
    w_.reset();

    Tvf_skupna_gesla v2;
    v2.m.WorkingFolder = folder_.path();
    v2.resize(1400, 900);
    v2.show();
    QCoreApplication::processEvents();
    expect_command_panel(v2,
                         {{"actDodajUporabnika", "F2", 1}, {"actDodajPravice", "Alt+F2", 1},
                          {"actUrediPravice", "F3", 1}, {"actKopirajUporabnika", "F4", 1},
                          {"actKopirajPodjetje", "F5", 1}, {"actKopirajProgram", "Alt+F5", 1},
                          {"actPodatkiUporabnika", "F6", 2}, {"actBrisiProgram", "F7", 2},
                          {"actBrisiPodjetje", "Alt+F7", 2}, {"actBrisiUporabnika", "", 2},
                          {"actPosljiEmail", "F8", 2}, {"actIzhod", "", 2}, {"actIzpisPreglednice", "", 0},
                          {"actNastavitveGesel", "", 0}},
                         {});
    for (const char* b : {"btnPogledPodjetja", "btnPogledUporabniki", "btnSkrciVse", "btnRazpriVse", "btnRazpri1",
                          "btnRazpri12", "btnIzvozXls"})
        EXPECT_NE(v2.button(b), nullptr) << b;
    // Without it the V2 window would refuse to close when it goes out of scope.
    v2.IxIzhod = 2;
}

TEST_F(AdminV3, DeleteUsersWithoutRightsKeepsForbiddenOnlyAndRollsBackOnError) {
    user("ANA");
    user("BOR");
    user("CENE");
    // A forbidden company is also a stored right, so ANA does not count as a user without rights
    // and must be kept.
    right(5, "ANA", "*");
    Tvf_skupna_gesla_v3& w = open();
    d_.db.exec("CREATE EXCEPTION E_NO 'no'");
    // BOR may be deleted but CENE may not, so the operation fails after part of its work can
    // already be done.
    d_.db.exec("CREATE TRIGGER T_NO FOR UPORABNIK_PODATKI BEFORE DELETE AS BEGIN "
               "IF (OLD.NAZIV = 'CENE') THEN EXCEPTION E_NO; END");
    d_.ui->answer_next(true);
    w.actBrisanjeUporabnikovBrezExecute();
    // CENE's refusal undoes BOR's deletion too.
    EXPECT_EQ(d_.number("SELECT COUNT(*) FROM UPORABNIK_PODATKI"), 3);
    EXPECT_EQ(rows().size(), 3);
    d_.db.exec("DROP TRIGGER T_NO");
    d_.ui->answer_next(true);
    w.actBrisanjeUporabnikovBrezExecute();
    EXPECT_EQ(d_.number("SELECT COUNT(*) FROM UPORABNIK_PODATKI"), 1);
    // Four cells and no program column: nobody has a program left to show. The default columns
    // seen in the test without users do not appear while a user exists.
    EXPECT_EQ(rows(), QStringList({"ANA|||05; "}));
}

TEST_F(AdminV3, MailListsProgramsAndCompanies) {
    user("ANA", "ana@example.com");
    right(0, "ANA", "TQ");
    right(0, "ANA", "WYRN");
    Tvf_skupna_gesla_v3& w = open();
    ASSERT_TRUE(w.focus_user(ux("ANA")));
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        // Input 6 of the mail dialog adds the rights to the text; without it there would be no
        // list of programs to check.
        d.set_check(test::dialog_inputs(&d.dialog())[6], true);  // rights
        d.f9();
    });
    w.actPosljiEmailExecute();
    ASSERT_EQ(mails_.size(), 1u);
    EXPECT_TRUE(mails_[0].text.contains("\r\nProgrami: TQ, WYRN;")) << mails_[0].text.toStdString();
    // ANA has no right within a single company, so no company section is written.
    EXPECT_FALSE(mails_[0].text.contains("Podjetje ("));
    EXPECT_EQ(mails_[0].recipient, "ana@example.com");
    EXPECT_EQ(mails_[0].subject, QString::fromUtf8("Pošiljanje podatkov uporabnika"));
}

TEST_F(AdminV3, CompanyPrintoutWithTheLastBelowTheFirstPrintsTheFirstOnly) {
    d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (10, 'Deseta')");
    user("ANA");
    user("BOR");
    right(0, "ANA", "TQ");
    right(5, "BOR", "TQ");
    Tvf_skupna_gesla_v3& w = open();
    test::EkranScript script;
    // The refusal leaves the dialog open, and the next step fills in the same one.
    script.then([](test::EkranDriver& e) { e.f9(); });  // no company
    script.then([](test::EkranDriver& e) {
        const QStringList in = test::dialog_inputs(&e.dialog());
        e.set_code(in[0], 10);
        // The last company, 5, lies below the first, 10. The range is not turned round: company 10
        // alone is printed.
        e.set_code(in[1], 5);
        e.set_check(in[4], true);
        e.f9();
    });
    w.action("actIzpisPravicFirme")->trigger();
    EXPECT_EQ(script.played(), 2);
    EXPECT_TRUE(messages().contains("Izberi podjetje!"));
    // ANA is listed for company 10 because a right of company 0 holds in each company; BOR's right
    // is in company 5 only.
    EXPECT_EQ(report_.users, QStringList({"ANA"}));
    EXPECT_EQ(report_.titles, QStringList({"Seznam pravic za podjetje (10) Deseta"}));
    EXPECT_TRUE(report_.ended);
    EXPECT_TRUE(report_.finished);
    EXPECT_FALSE(report_.discarded);
    EXPECT_FALSE(report_.lookup);

    // On a grid or spreadsheet output the company becomes a lookup column.
    report_ = {};
    // Set after the reset, which would otherwise clear it, and before the trigger, since the
    // report reads it while it is being set up.
    report_.sheet = true;
    script.then([](test::EkranDriver& e) {
        e.set_code(test::dialog_inputs(&e.dialog())[0], 5);
        e.f9();
    });
    w.action("actIzpisPravicFirme")->trigger();
    EXPECT_TRUE(report_.lookup);
    // Company 5 brings in both: ANA through her own right and BOR through his right there.
    EXPECT_EQ(report_.users, QStringList({"ANA", "BOR"}));
}

TEST_F(AdminV3, APrintoutWhoseReadingFailedIsDiscarded) {
    user("ANA");
    right(0, "ANA", "TQ");
    Tvf_skupna_gesla_v3& w = open();
    ASSERT_TRUE(w.focus_user(ux("ANA")));
    // Dropped after the window has loaded, so the window works normally and it is the reading for
    // the printout that fails.
    d_.db.exec("DROP TABLE UPORABNIK_PODATKI");
    test::EkranScript script;
    script.then([](test::EkranDriver& e) { e.f9(); });
    w.action("actIzpisPravicUsers")->trigger();
    EXPECT_EQ(script.played(), 1);
    // A failed reading must not end as a finished but empty list: the report is discarded, and
    // neither EndListing nor Finish is reached.
    EXPECT_TRUE(report_.discarded);
    EXPECT_FALSE(report_.finished);
    EXPECT_FALSE(report_.ended);
    EXPECT_TRUE(report_.users.isEmpty());
}

}  // namespace
}  // namespace zeter
