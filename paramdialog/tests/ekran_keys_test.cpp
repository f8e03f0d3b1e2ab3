// The parameter dialog while the user works in it: Enter in a confirming field, the
// moves with PgDn and Ctrl+Home/End, the suggested "to" code of a range, the company
// lookup through the companies database, and folder fields under the folder lock.
#include "core/db/connection.h"
#include "core/files/folder_access.h"
#include "core/sql/executor.h"
#include "core/startup/company_databases.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "forms/lookup/vsif_edit.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/layout/ekran_layout.h"
#include "paramdialog/model/row_rules.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using paramdialog::TForm_ekran;
using test::EkranDriver;

// GoogleTest builds a new fixture object for each test, so the settings and the recording of
// messages start afresh every time.
class EkranKeysTest : public ::testing::Test {
protected:
    test::TempSettings settings;
    test::RecordingUiGuard ui;
};

// Tests the rule alone, without a dialog. The arguments are the present "from", its value when the
// field was entered, and the present "to"; nullopt means that "to" is left as it is. In the cases
// below a suggestion comes when "from" has changed and "to" is 0 or still equals the old "from".
TEST(EkranRangeSuggestion, ToCodeFollowsTheFromCodeUntilChangedByHand) {
    struct Case {
        int from, on_enter, to;
        std::optional<int> suggested;
    };
    const Case cases[] = {
        {10, 0, 0, 10},              // empty range: "to" takes "from"
        {20, 10, 10, 20},            // "to" still the old "from"
        {40, 20, 30, std::nullopt},  // "to" changed by hand stays
        {10, 10, 0, std::nullopt},   // "from" unchanged
        {5, 10, 0, 5},               // a lower "from" too
    };
    for (const Case& c : cases)
        EXPECT_EQ(suggest_range_to(c.from, c.on_enter, c.to), c.suggested) << c.from << " " << c.on_enter << " " << c.to;
}

// The same rule through real fields: set_code moves the focus away after setting the code, and it
// is this leaving that fills "to". The steps build on one another, so their order matters.
TEST_F(EkranKeysTest, RangeSuggestionInTheDialog) {
    int od = 0, do_ = 0;
    TForm_ekran d(nullptr, "Razpon");
    d.add_sifrant_od_do_i("Partner", "partnerji", od, do_, 0, 0, false, true, false, {}, false, false, 0, {}, false,
                          {}, {}, true);
    const int result = test::run_dialog(d, {[](EkranDriver& s) {
        s.set_code("VNOS_1", 10);
        EXPECT_EQ(static_cast<TVSifEdit*>(s.field("VNOS2_1"))->vrednost.toInt(), 10);
        s.set_code("VNOS_1", 20);
        EXPECT_EQ(static_cast<TVSifEdit*>(s.field("VNOS2_1"))->vrednost.toInt(), 20);
        // From here "to" is 30 while "from" is 20, so they are no longer linked and the change of
        // "from" to 25 must not touch it.
        s.set_code("VNOS2_1", 30);
        s.set_code("VNOS_1", 25);
        EXPECT_EQ(static_cast<TVSifEdit*>(s.field("VNOS2_1"))->vrednost.toInt(), 30);
        s.f9();
    }});
    EXPECT_EQ(result, paramdialog::kPotrdi);
    // Read after the dialog has closed with F9, which shows that the confirmed values reached the
    // caller's variables.
    EXPECT_EQ(od, 25);
    EXPECT_EQ(do_, 30);
}

TEST_F(EkranKeysTest, EnterConfirmsOnlyInAConfirmingField) {
    QString a, b;
    TForm_ekran d(nullptr, "Enter");
    // The last argument marks this row as confirming; the second row leaves it out and so keeps
    // Enter for moving.
    d.add_edit("Prvi", a, "", 0, false, false, true, QChar(), {}, {}, true);
    d.add_edit("Drugi", b, "");
    QString after_enter;
    const int result = test::run_dialog(d, {[&](EkranDriver& s) {
                                                // The field that only moves on is tried first,
                                                // because Enter in VNOS_1 closes the dialog. No F9
                                                // is pressed, so the kPotrdi result can come from
                                                // Enter alone.
                                                s.focus("VNOS_2");
                                                s.press(Qt::Key_Return);
                                                after_enter = s.focused();
                                                EXPECT_TRUE(s.open());
                                                s.focus("VNOS_1");
                                                s.press(Qt::Key_Return);
                                            }});
    // Checks just that the focus left the field, not where it went.
    EXPECT_NE(after_enter, "VNOS_2");
    EXPECT_EQ(result, paramdialog::kPotrdi);
}

// A click in either field of a range leaves the typing there: the "to" field of a date,
// number, amount, text or code range is not sent back to its "from" field.
TEST_F(EkranKeysTest, AClickInARangeFieldKeepsTheFocusThere) {
    DateValue d1 = 0, d2 = 0;
    int i1 = 0, i2 = 0, k1 = 0, k2 = 0;
    CurrencyValue c1 = 0, c2 = 0;
    QString t1, t2;
    TForm_ekran d(nullptr, "Razponi");
    d.add_datetime2("Datum", d1, d2, 0, 0);
    d.add_integer2("Številka", i1, i2, 0, 0);
    d.add_currency2("Znesek", c1, c2, 0, 0);
    d.add_edit2("Besedilo", t1, t2, "", "");
    d.add_sifrant_od_do_i("Partner", "partnerji", k1, k2, 0, 0);
    QStringList expected, focused;
    test::run_dialog(d, {[&](EkranDriver& s) {
        // The "to" field of each row is clicked before its "from" field, so a focus sent back to
        // "from" shows up as a wrong name. Both lists should hold ten names in the same order, and
        // a mismatch tells which field lost the focus.
        for (int row = 1; row <= 5; ++row)
            for (const QString& name : {QString("VNOS2_%1").arg(row), QString("VNOS_%1").arg(row)}) {
                QWidget* w = s.field(name);
                if (!w) continue;
                // A real mouse click is needed here: the driver's focus() sets the focus with the
                // Tab reason and would pass by the handling of clicks.
                QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
                expected << name;
                focused << s.focused();
            }
        s.esc();
    }});
    EXPECT_EQ(focused, expected);
}

// A password dialog takes Enter in its last password field, a one-field one too; an
// earlier field of a password change only moves on, and a field after the password keeps
// Enter for moving.
TEST_F(EkranKeysTest, EnterConfirmsInTheLastPasswordField) {
    {
        QString password;
        TForm_ekran d(nullptr, "Geslo");
        // A text line takes a row number too, so the password below is VNOS_2. The text line after
        // it is no field, and the password still counts as the last one.
        d.dodaj_text("Vnesi geslo.");
        d.add_password("Vnesi geslo", password, {}, 20);
        d.dodaj_text(" ");
        const int result = test::run_dialog(d, {[](EkranDriver& s) {
            s.focus("VNOS_2");
            s.type("VNOS_2", "skrivno");
            s.press(Qt::Key_Return);
        }});
        EXPECT_EQ(result, paramdialog::kPotrdi);
        // The typed text arrives in the variable although nothing but Enter was pressed.
        EXPECT_EQ(password, "skrivno");
    }
    {
        QString first, second;
        TForm_ekran d(nullptr, "Novo geslo");
        // Both passwords stay empty, so the outcome depends only on the field in which Enter is
        // pressed: the first moves on, the second confirms.
        d.add_password("Novo geslo", first, {});
        d.add_password("Ponovi geslo", second, {});
        QString after_enter;
        const int result = test::run_dialog(d, {[&](EkranDriver& s) {
            s.focus("VNOS_1");
            s.press(Qt::Key_Return);
            after_enter = s.focused();
            EXPECT_TRUE(s.open());
            s.focus("VNOS_2");
            s.press(Qt::Key_Return);
        }});
        EXPECT_NE(after_enter, "VNOS_1");
        EXPECT_EQ(result, paramdialog::kPotrdi);
    }
    {
        QString password, note;
        TForm_ekran d(nullptr, "Geslo in opomba");
        d.add_password("Geslo", password, {});
        // This ordinary field after the password is what takes the confirming Enter away from it.
        d.add_edit("Opomba", note, "");
        bool still_open = false;
        test::run_dialog(d, {[&](EkranDriver& s) {
            s.focus("VNOS_1");
            s.press(Qt::Key_Return);
            // Has to be read before Esc, which closes the dialog in any case.
            still_open = s.open();
            s.esc();
        }});
        EXPECT_TRUE(still_open);
    }
}

TEST_F(EkranKeysTest, PageDownMovesTenEnabledFieldsThenToTheLast) {
    std::vector<int> values(25);
    TForm_ekran d(nullptr, "Premiki");
    for (int i = 0; i < 25; ++i) {
        d.add_integer(QString("Polje %1").arg(i + 1), values[i], i);
        // i == 3 is the fourth row, so VNOS_4 is the one disabled; the call acts on the row added
        // just before.
        if (i == 3) d.enabled_false();  // skipped and not counted
    }
    QStringList stops;
    test::run_dialog(d, {[&](EkranDriver& s) {
        s.focus("VNOS_1");
        for (int i = 0; i < 3; ++i) {
            // From VNOS_1 ten enabled fields on are 2, 3 and 5 to 12, so the first stop is VNOS_12
            // and not VNOS_11. The second is VNOS_22; then only three fields are left and the
            // third press stops at VNOS_25.
            s.press(Qt::Key_PageDown);
            stops << s.focused();
        }
        // Ten back from VNOS_25 is VNOS_15, as the disabled field does not lie between them.
        s.press(Qt::Key_PageUp);
        stops << s.focused();
        s.press(Qt::Key_Home, Qt::ControlModifier);
        stops << s.focused();
        s.press(Qt::Key_End, Qt::ControlModifier);
        stops << s.focused();
        s.esc();
    }});
    EXPECT_EQ(stops, QStringList({"VNOS_12", "VNOS_22", "VNOS_25", "VNOS_15", "VNOS_1", "VNOS_25"}));
}

// With the lock on, both rows start from values outside the working folder. The dialog must show
// the working folder instead, and for the file the same file name inside that folder.
TEST_F(EkranKeysTest, FolderFieldsKeepToTheWorkingFolderUnderTheLock) {
    QTemporaryDir root;
    QDir(root.path()).mkpath("firma/arhiv");
    QDir(root.path()).mkpath("drugje");
    const QString working = root.path() + "/firma/";
    current_company().direktorij = working;
    // Switches the lock on for the whole program, so it has to be taken off again at the end of
    // the test.
    set_folder_block_reader([] { return true; });
    QString folder, file;
    {
        TForm_ekran d(nullptr, "Mape");
        d.add_direktorij2("Mapa", folder, root.path() + "/drugje");
        d.add_datoteka2("Datoteka", file, root.path() + "/drugje/a.txt");
        QString shown_folder, shown_file;
        const int result = test::run_dialog(d, {[&](EkranDriver& s) {
                                                    shown_folder = s.text("VNOS_1");
                                                    shown_file = s.text("VNOS_2");
                                                    // The text begins with the working folder but ".."
                                                    // leads out of it to "drugje", so comparing the
                                                    // beginnings of the paths would not be enough. F9
                                                    // must refuse it and leave the dialog open for the
                                                    // second step.
                                                    s.set_text("VNOS_1", root.path() + "/firma/../drugje");
                                                    s.f9();
                                                },
                                                [&](EkranDriver& s) {
                                                    // After the refusal the focus is expected back on
                                                    // the field at fault, ready for a new value.
                                                    EXPECT_EQ(s.focused(), "VNOS_1");
                                                    s.set_text("VNOS_1", working + "arhiv");
                                                    s.f9();
                                                }});
        EXPECT_EQ(shown_folder, working);
        EXPECT_EQ(shown_file, QDir(working).filePath("a.txt"));
        EXPECT_EQ(result, paramdialog::kPotrdi);
    }
    // The reader and the company state outlive the test, so both are put back for the tests that
    // follow.
    set_folder_block_reader({});
    EXPECT_EQ(folder, working + "arhiv");
    EXPECT_TRUE(ui->take_message_texts().contains("Nimate dostopa do izbrane mape!"));
    reset_company_state();
}

// The company register in a companies database of the test's own folder.
class CompanyLookupTest : public EkranKeysTest {
protected:
    // folder_ is a member and so is already created when this body runs. The state is reset first,
    // because the later lines fill in just some of its values and leftovers of an earlier test
    // would stay in the others.
    CompanyLookupTest() {
        reset_company_state();
        init_database_logins();
        current_company().IBInfo.ver_fb_3x = true;
        // The folder and the extension decide where the companies database is looked for:
        // firme.fdb in the test's own folder, the path that the last test checks.
        current_company().exe_dir = folder_.path() + "/";
        current_company().dbExt = "fdb";
        current_company().linux = true;
    }
    ~CompanyLookupTest() override { reset_company_state(); }

    // Called by the tests and not by the constructor, since one test needs the database to be
    // missing. Only codes 5 and 8 exist, so any other code has no name.
    void create_register() {
        auto firme = open_firme_connection(true, "_SETUP");
        execute_sql("create table ZAVIZ (SIFRA integer not null primary key, NAZIV varchar(60))", true, firme->name());
        execute_sql("insert into ZAVIZ (SIFRA, NAZIV) values (5, 'Kovač d.o.o.')", true, firme->name());
        execute_sql("insert into ZAVIZ (SIFRA, NAZIV) values (8, 'Mlin s.p.')", true, firme->name());
    }

    QTemporaryDir folder_{test::private_temp_root() + "/firme-XXXXXX"};
};

TEST_F(CompanyLookupTest, NamesOfCodesAndTheListChoice) {
    create_register();
    current_company().izbrano_podjetje = 5;
    // nic starts at 1 so that the 0 expected at the end proves the dialog wrote it.
    int firma = 0, druga = 0, nic = 1;
    TForm_ekran d(nullptr, "Podjetja");
    d.add_sif_firma("Podjetje", firma, -1);
    d.add_sif_firma("Drugo", druga, 77);
    d.FirmaNazivSifraNic = "(ni izbrano)";
    d.add_sif_firma("Nobeno", nic, 0);
    EXPECT_EQ(static_cast<QLabel*>(d.control("LAB2_1"))->text(), QString::fromUtf8("Kovač d.o.o."));
    EXPECT_EQ(static_cast<QLabel*>(d.control("LAB2_2"))->text(), "???");
    EXPECT_EQ(static_cast<QLabel*>(d.control("LAB2_3"))->text(), "(ni izbrano)");

    QString picked_from;
    const int result = test::run_dialog(d, {[&](EkranDriver& s) {
        s.set_text("VNOSF2_2", "8");
        EXPECT_EQ(s.text("LAB2_2"), "Mlin s.p.");
        // F1 on the first field: the list opens on its code; the next row is chosen.
        auto* poll = new QTimer(&s.dialog());
        // press(Qt::Key_F1) does not return until the list is closed, so the choice has to be made
        // from a timer that runs in the list's own event loop. The timer is therefore started
        // before the key is sent.
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* pick = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Until the list opens, the active modal widget is the parameter dialog itself, so the
            // name is checked and the timer tries again.
            if (!pick || pick->objectName() != "code_pick") return;
            poll->stop();
            picked_from = pick->windowTitle();
            auto* rows = pick->findChild<QTableWidget*>("rows");
            EXPECT_EQ(rows->currentRow(), 0);
            EXPECT_EQ(rows->horizontalHeaderItem(0)->text(), "Podjetje");
            // Row 0 is code 5, the field's present value; row 1 is code 8, which the field and its
            // label must show once the list is accepted.
            rows->selectRow(1);
            pick->accept();
        });
        poll->start(10);
        s.focus("VNOSF2_1");
        s.press(Qt::Key_F1);
        EXPECT_EQ(s.text("VNOSF2_1"), "8");
        EXPECT_EQ(s.text("LAB2_1"), "Mlin s.p.");
        s.f9();
    }});
    EXPECT_EQ(picked_from, "Seznam podjetij");
    EXPECT_EQ(result, paramdialog::kPotrdi);
    EXPECT_EQ(firma, 8);
    EXPECT_EQ(druga, 8);
    EXPECT_EQ(nic, 0);
}

TEST_F(CompanyLookupTest, ANameLongerThanItsRoomIsShortenedInsideTheDialogAndWholeInItsTooltip) {
    create_register();
    const QString name = QString::fromUtf8("Podjetje z zelo dolgim nazivom, ki zapolni ves stolpec registra, d.o.o. Š");
    {
        auto firme = open_firme_connection(true, "_SETUP2");
        // The column holds 60 characters and the name is longer, so it is cut to fit, and the same
        // cut text is expected in the tooltip.
        execute_sql_params("update ZAVIZ set NAZIV = :NAZIV where SIFRA = 5", {{"NAZIV", name.left(60)}}, firme->name());
    }
    int firma = 0;
    TForm_ekran d(nullptr, "Podjetja");
    d.add_sif_firma("Podjetje", firma, 5);
    const int result = test::run_dialog(d, {[&](EkranDriver& s) {
        auto* label = static_cast<QLabel*>(s.dialog().control("LAB2_1"));
        // Makes sure the name really is too wide for its room; if it were not, the checks below
        // would say nothing about shortening. A failure leaves the step before F9, and the script
        // then cancels the dialog.
        ASSERT_GT(label->fontMetrics().horizontalAdvance(name.left(60)), kNameLabelRoom);
        // The label's position is relative to its parent, so it is turned into the dialog's
        // coordinates before the two rectangles are compared.
        const QRect in_dialog(label->mapTo(&s.dialog(), QPoint(0, 0)), label->size());
        EXPECT_TRUE(s.dialog().rect().contains(in_dialog));
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        // U+2026 is the ellipsis, a single character; it is part of the label's text, so the width
        // check above includes it.
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
        EXPECT_EQ(label->toolTip(), name.left(60));
        s.f9();
    }});
    EXPECT_EQ(result, paramdialog::kPotrdi);
}

TEST_F(CompanyLookupTest, AMissingCompaniesDatabaseIsReported) {
    int firma = 0;
    TForm_ekran d(nullptr, "Podjetja");
    // The name is looked up when the row is added, so the message is there although the dialog is
    // never shown.
    d.add_sif_firma("Podjetje", firma, 3);
    const QStringList boxes = ui->take_message_texts();
    // An assertion that ends the test, because boxes[0] below must exist. The count also requires
    // that one failed lookup gives one message, not several.
    ASSERT_EQ(boxes.size(), 1);
    // The start and the end of the message are checked apart because the path between them
    // contains the random name of the temporary folder.
    EXPECT_TRUE(boxes[0].startsWith("Povezava na bazo \"")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("firme.fdb\" ni uspela!")) << boxes[0].toStdString();
    EXPECT_FALSE(QFile::exists(folder_.path() + "/firme.fdb")) << "a lookup creates no database";
}

}  // namespace
}  // namespace zeter
