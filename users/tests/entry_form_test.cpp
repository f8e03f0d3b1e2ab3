// The rights entry form offscreen: both layouts, the check-box editor with its ticks,
// values and unknown-parameter message, the save checks, the search, the guidance
// printout through the report object, the SQL statement name and the printouts hint.
#include "core/db/query.h"
#include "forms/controls/vnumeric_edit.h"
#include "forms/interfaces/report_object.h"
#include "paramdialog/testing/ekran_script.h"
#include "users/entry/vp_skupna_gesla_vnos.h"
#include "users/help/help_lists.h"
#include "testsupport/qt_print.h"
#include "users/tests/users_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Kept apart from the report object because the factory hands that object over as a unique_ptr.
// The test reads these values after the print call, whether or not the report still exists.
struct RecordedReport {
    int output = -1;
    QString title;
    QStringList lines;
    bool finished = false;
};

// Stands in for the real report and keeps only the title, the left lines and the finish flag. It
// writes through a reference, so the RecordedReport must outlive it.
class LeftLinesReport : public PForm {
public:
    explicit LeftLinesReport(RecordedReport& r) : r_(r) {}
    // Returning true tells the caller that the report opened.
    bool Init(int output, int, const QString& title, const QString&, bool) override {
        r_.output = output;
        r_.title = title;
        return true;
    }
    void PrintLeftLine(const QString& text) override { r_.lines << text; }
    void EndListing() override {}
    bool Finish() override { r_.finished = true; return true; }

private:
    RecordedReport& r_;
};

class EntryForm : public ::testing::Test {
protected:
    // Statement 7 is the number that open() gives the form, so the form can look its name up in
    // this table.
    void SetUp() override {
        d_.db.exec("CREATE TABLE MXS_SQL_STAVKI (SIFRA INTEGER, NAZIV VARCHAR(40))");
        d_.db.exec("INSERT INTO MXS_SQL_STAVKI VALUES (7, 'Samo odprte postavke')");
    }
    // The caller's part: the guidance of the program, the common block and, for the
    // two editor programs, one empty line.
    void open(Tvf_skupna_gesla_vnos& f, const QString& program, bool editor, const QStringList& notes) {
        // The help list is not passed to the form but built through free functions, so it must be
        // complete before show(). The common block is appended to the program's own guidance,
        // hence this order.
        build_help_list(program);
        append_common_help();
        if (editor) help_append({""});
        f.ImeUser = "ANA";
        f.ImeProg = program;
        f.Podjetje = 2;
        f.FirmaNaziv = "Druga d.o.o.";
        // Chooses the layout: true gives the check-box rows with the notes field hidden, false
        // gives the plain notes field beside the guidance.
        f.NovSistem = editor;
        // The company database is the test database itself, which is why the tables created by a
        // test are visible to the form.
        f.Baza2 = d_.name();
        f.OkBaza2 = true;
        f.set_menuji_lines({"+1", "+P"});
        f.set_opombe_lines(notes);
        f.set_sql_stavek(7);
        f.show();
    }
    // Returns the first row whose caption starts with the given text, or nullptr if there is none.
    // Rows without a check box are skipped. The pointer is good only until the rows are rebuilt,
    // so look the box up again after that.
    QCheckBox* box_of(Tvf_skupna_gesla_vnos& f, const QString& caption_start) {
        for (const auto& p : f.polja)
            if (p.objekt && p.objekt->text().startsWith(caption_start)) {
                return p.objekt;
            }
        return nullptr;
    }
    // A nullptr here has two meanings: no row has that caption, or the row was found but takes no
    // value.
    QLineEdit* edit_of(Tvf_skupna_gesla_vnos& f, const QString& caption_start) {
        for (const auto& p : f.polja)
            if (p.objekt && p.objekt->text().startsWith(caption_start)) {
                return p.objekt2;
            }
        return nullptr;
    }

    // GoogleTest builds a new fixture for each test, so the message counts below start from
    // nothing. Forms are locals of the test body and are destroyed before this database.
    test::UsersDatabase d_;
};

TEST_F(EntryForm, TheCheckBoxEditorOfWyrn) {
    Tvf_skupna_gesla_vnos f;
    open(f, "WYRN", true, {"*SK12;", "*PP#PARTNER#;", "*PP#ARTIKEL#;", "*NEZNAN;", "*LKD;"});
    EXPECT_FALSE(f.dbOpombe->isVisible());
    EXPECT_FALSE(f.mNavodila->isVisible());
    EXPECT_TRUE(f.sbNavodila->isVisible());
    EXPECT_EQ(f.dbPodjetje->text(), "(2) Druga d.o.o.");
    EXPECT_EQ(f.laSqlStavek2->text(), "Samo odprte postavke");
    int edits = 0;
    for (const auto& p : f.polja)
        if (p.objekt2) ++edits;
    EXPECT_EQ(edits, 8);
    QCheckBox* sk = box_of(f, "*SKx;");
    ASSERT_TRUE(sk);
    EXPECT_TRUE(sk->isChecked());
    EXPECT_TRUE(sk->font().bold());
    EXPECT_EQ(edit_of(f, "*SKx;")->text(), "*SK12");
    // Two notes of the same parameter share one row. Their values are joined without the
    // semicolons, so *PP#PARTNER#; and *PP#ARTIKEL#; become one text.
    EXPECT_EQ(edit_of(f, "*PP#IME_TABELE#")->text(), "*PP#PARTNER#*PP#ARTIKEL#");
    EXPECT_EQ(edit_of(f, "*PP#IME_TABELE#")->maxLength(), 250);
    ASSERT_EQ(d_.ui->messages().size(), 1u);
    EXPECT_EQ(d_.ui->messages()[0].text.trimmed(),
              "Spodnjih prepovedi ne najdem na seznamu \r\n*NEZNAN");
    // The picture is saved only when the environment names a folder; otherwise this step is
    // skipped.
    const QString shots = qEnvironmentVariable("ZETER_SCREENSHOTS");
    if (!shots.isEmpty()) {
        EXPECT_TRUE(f.grab().save(shots + "/rights_entry_wyrn.png"));
    }

    // Showing all again rebuilds the rows from the notes; the message comes once.
    box_of(f, "*PPF;")->setChecked(true);
    // The tick on *PPF; was never saved to the notes, so the rebuild drops it.
    f.btnPrikaziVseClick();
    EXPECT_FALSE(box_of(f, "*PPF;")->isChecked());
    EXPECT_EQ(d_.ui->messages().size(), 1u);

    box_of(f, "*BSD;")->setChecked(true);
    box_of(f, "*PP#IME_TABELE#")->setChecked(false);
    f.btnPotrdiClick();
    EXPECT_EQ(f.Izhod, 0);
    // Unticking the *PP row removes both of its notes, and the newly ticked *BSD; is added. The
    // unknown *NEZNAN; is kept, so saving does not lose notes the guidance cannot explain.
    EXPECT_EQ(f.opombe_lines(), QStringList({"*SK12;", "*BSD;", "*NEZNAN;", "*LKD;"}));
    EXPECT_EQ(f.menuji_lines(), QStringList({"+1", "+P"}));
    EXPECT_EQ(f.sql_stavek(), 7);
    EXPECT_TRUE(f.DovoljeniIzpisi.isEmpty());
}

TEST_F(EntryForm, SaveChecksAndEsc) {
    Tvf_skupna_gesla_vnos f;
    open(f, "TQ", false, {"*KU;"});
    EXPECT_TRUE(f.dbOpombe->isVisible());
    EXPECT_TRUE(f.mNavodila->isVisible());
    EXPECT_FALSE(f.sbNavodila->isVisible());
    EXPECT_EQ(f.navodila_lines().first(), "Navodila za vnos v polje opombe:");
    // Lines that are blank or hold only spaces do not count as rights, so the save is refused and
    // Izhod stays at -1.
    f.set_menuji_lines({"  ", ""});
    f.btnPotrdiClick();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.Izhod, -1);
    ASSERT_EQ(d_.ui->messages().size(), 1u);
    EXPECT_TRUE(d_.ui->messages()[0].text.startsWith("Vnesi pravice uporabnika!"));

    f.set_menuji_lines({"+1"});
    // The menus are valid now, so the second message can come only from the 6001 characters of
    // notes.
    f.set_opombe_lines({QString(6001, 'A')});
    f.btnPotrdiClick();
    EXPECT_EQ(f.Izhod, -1);
    EXPECT_EQ(d_.ui->messages().size(), 2u);

    // 1000 + CR LF + 999 menu characters: one more than the administration reads back.
    f.set_menuji_lines({QString(1000, 'M'), QString(999, 'N')});
    f.set_opombe_lines({"*KU;"});
    f.btnPotrdiClick();
    EXPECT_EQ(f.Izhod, -1);
    ASSERT_EQ(d_.ui->messages().size(), 3u);
    EXPECT_TRUE(d_.ui->messages()[2].text.startsWith(QString::fromUtf8("Dovoljeni menuji so predolgi (največ 2000")))
        << d_.ui->messages()[2].text.toStdString();
    f.set_menuji_lines({"+1"});

    f.set_opombe_lines({"*KU;", "*RB;"});
    // The answer must be queued before the click that asks the question. Answering no keeps the
    // form open and unsaved.
    d_.ui->answer_next(false);
    f.btnPotrdiClick();
    EXPECT_EQ(f.Izhod, -1);
    EXPECT_TRUE(f.isVisible());
    f.btnPrekiniClick();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.Izhod, -1);
    // Cancelling closes the form but leaves the edited notes in it, so a caller has to go by
    // Izhod, not by the field contents.
    EXPECT_EQ(f.opombe_lines(), QStringList({"*KU;", "*RB;"}));
}

// F1 in "Dovoljeni menuji": the menu rights to choose from, ticked as the field names them.
TEST_F(EntryForm, F1InTheMenusChoosesTheRights) {
    Tvf_skupna_gesla_vnos f;
    open(f, "TQ", false, {});
    f.activateWindow();
    f.dbMenuji->setFocus();
    // Lets the activation and focus events arrive before the key is sent to the field.
    QApplication::processEvents();
    test::EkranScript script;
    // Queued before the key press, because the dialog has already been played when keyClick
    // returns.
    script.then([](test::EkranDriver& e) {
        const QList<QListWidget*> lists = e.dialog().findChildren<QListWidget*>();
        ASSERT_EQ(lists.size(), 1);
        // One character per item, 1 for ticked: the first is on and the second off. Swapping them
        // turns "+P" into "+0", while "+1" stays in place.
        EXPECT_EQ(e.item_checks(lists[0]->objectName()), "10");  // "+P" of the entry
        e.set_item_check(lists[0]->objectName(), 0, false);
        e.set_item_check(lists[0]->objectName(), 1, true);
        e.f9();
    });
    QTest::keyClick(f.dbMenuji, Qt::Key_F1);
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(f.menuji_lines(), QStringList({"+1", "+0"}));
    EXPECT_TRUE(d_.ui->messages().empty());
}

TEST_F(EntryForm, SearchAndPrintTheGuidance) {
    RecordedReport report;
    // The factory is shared by the whole program and the lambda refers to the local report, so the
    // previous factory is put back at the end.
    const ReportObjectFactory previous =
        set_report_object_factory([&report] { return std::make_unique<LeftLinesReport>(report); });
    Tvf_skupna_gesla_vnos f;
    open(f, "WYRN", true, {"*GRID2;"});
    test::EkranScript script;
    script.then([](test::EkranDriver& e) {
        e.set_text(test::dialog_inputs(&e.dialog()).value(0), "grid");
        e.f9();
    });
    f.btnFiltrirajClick();
    EXPECT_EQ(script.played(), 1);
    // The search ignores case: "grid" finds *GRIDX;. It narrows both the guidance and the
    // check-box rows, and the row keeps its value *GRID2.
    ASSERT_EQ(f.navodila_lines().size(), 1);
    EXPECT_TRUE(f.navodila_lines()[0].startsWith("*GRIDX;"));
    ASSERT_EQ(f.polja.size(), 1u);
    EXPECT_EQ(f.polja[0].objekt2->text(), "*GRID2");

    script.then([](test::EkranDriver& e) { e.f9(); });
    f.btnTiskajClick();
    // The count runs on over the whole script, so 2 means one more dialog since the search.
    EXPECT_EQ(script.played(), 2);
    EXPECT_TRUE(report.finished);
    EXPECT_EQ(report.title, "Izpis prepovedi");
    ASSERT_EQ(report.lines.size(), 1);
    // The line number is right-aligned to eight characters, followed by a space and the guidance
    // text.
    EXPECT_TRUE(report.lines[0].startsWith("       1 *GRIDX;"));
    f.btnPotrdiClick();
    EXPECT_EQ(f.opombe_lines(), QStringList{"*GRID2;"});
    set_report_object_factory(previous);
}

TEST_F(EntryForm, PrintoutsOfTheInvoicingProgram) {
    d_.db.exec("CREATE TABLE QO_IZPISI (SIFRA INTEGER, NAZIV VARCHAR(40))");
    d_.db.exec("INSERT INTO QO_IZPISI VALUES (1, 'Račun')");
    d_.db.exec("INSERT INTO QO_IZPISI VALUES (2, 'Dobavnica')");
    d_.db.exec("INSERT INTO QO_IZPISI VALUES (3, 'Predračun')");
    Tvf_skupna_gesla_vnos f;
    // Set before open(), as the hint is expected once the form is shown. For "3, 1" it lists 1
    // before 3, leaves out 2 and ends each line with CR LF.
    f.DovoljeniIzpisi = "3, 1";
    open(f, "QO", false, {});
    EXPECT_TRUE(f.btnIzpisi->isVisible());
    EXPECT_EQ(f.btnIzpisi->toolTip(), QString::fromUtf8("1 - Račun\r\n3 - Predračun\r\n"));
    // Printouts 1 and 2 both exist, so the empty hint comes from the quotes in the text; no
    // message is shown either.
    EXPECT_EQ(printouts_hint("1','2", d_.name()), "");
    EXPECT_EQ(printouts_hint("", d_.name()), "");
    EXPECT_TRUE(d_.ui->messages().empty());

    Tvf_skupna_gesla_vnos other;
    other.DovoljeniIzpisi = "1";
    open(other, "TQ", false, {});
    EXPECT_FALSE(other.btnIzpisi->isVisible());
    // For a program other than QO the button is hidden and a value set beforehand is cleared.
    EXPECT_TRUE(other.DovoljeniIzpisi.isEmpty());
}

TEST_F(EntryForm, WithoutTheCompanyDatabaseTheStatementFieldIsHidden) {
    Tvf_skupna_gesla_vnos f;
    // Set up by hand, since open() would switch the company database on.
    build_help_list("TQ");
    f.ImeProg = "TQ";
    f.OkBaza2 = false;
    f.show();
    EXPECT_FALSE(f.dbSqlStavek->isVisible());
    EXPECT_FALSE(f.laSqlStavek2->isVisible());
    EXPECT_FALSE(f.btnIzpisi->isVisible());
}

}  // namespace
}  // namespace zeter
