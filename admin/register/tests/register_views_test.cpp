// The register's views, its print and service mode on a demo data folder.
#include "register_fixture.h"

#include "admin/main_form.h"
#include "admin/register/service_mode.h"
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/table_definitions.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/report_object.h"
#include "paramdialog/testing/ekran_script.h"
#include "schema/companies/named_parameters.h"

#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace zeter {
namespace {

// A report that prints into a string list the test owns, so the listing can be read back in order:
// the title line, the printed lines, then the finish mark. Only a pointer is kept, so the list
// must outlive every report made with it.
class RecordedReport : public PForm {
public:
    explicit RecordedReport(QStringList* lines) : lines_(lines) {}
    bool Init(int, int, const QString& title, const QString&, bool) override {
        *lines_ << "title:" + title;
        return true;
    }
    void PrintLeftLine(const QString& text) override { *lines_ << text; }
    void EndListing() override {}
    bool Finish() override { *lines_ << "finish"; return true; }

private:
    QStringList* lines_;
};

class RegisterViewsTest : public test::RegisterFixture {};

// Only company 1 can supply values here, so the test separates three results of the view: values
// taken over from PARAM, a register value kept because PARAM has none for it, and a column left
// empty for a company without the table.
TEST_F(RegisterViewsTest, NameViewReadsEachCompanysOwnParameters) {
    // Company 1 has its parameters, company 2's database has none.
    run_sql("create table PARAM (IME_PROGRAMA varchar(10), OPIS varchar(40), TIP varchar(2), VREDNOST varchar(150))", 1);
    // The rows reappear below as register columns: NAZIV_PODJETJA as OPIS, TIP_VARNOSTNI_ARHIV
    // with 1 as "1-Dnevno (teden)" in TIP_ARHIV, and TIP_VAR_ARH_PRILOGE with 2 as "2-Tedensko" in
    // TIP_ARH_PRILOGE.
    run_sql("insert into PARAM (IME_PROGRAMA, OPIS, TIP, VREDNOST) values ('SKUPNI', 'NAZIV_PODJETJA', 'C', 'Demo iz parametrov')", 1);
    run_sql("insert into PARAM (IME_PROGRAMA, OPIS, TIP, VREDNOST) values ('SKUPNI', 'TIP_VARNOSTNI_ARHIV', 'I', '1')", 1);
    run_sql("insert into PARAM (IME_PROGRAMA, OPIS, TIP, VREDNOST) values ('SKUPNI', 'TIP_VAR_ARH_PRILOGE', 'I', '2')", 1);
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    // Company 1's parameters have no tax number: the register's stays.
    ASSERT_TRUE(form.go_to_company(1));
    ASSERT_TRUE(form.mtFirme().edit() && form.mtFirme().set_value("DAVCNA", "SI12345678") && form.mtFirme().post());
    form.go_to_company(2);
    form.command_button("name_view")->click();
    EXPECT_EQ(form.selected_company(), 2);  // back on the company it was on
    EXPECT_FALSE(form.grid()->isColumnHidden(form.mtFirme().field_index("TIP_ARH_PRILOGE")));
    ASSERT_TRUE(form.go_to_company(1));
    // The reference follows the form's current record: after the next go_to_company the same t
    // reads company 2's row.
    memdata::MemDataset& t = form.mtFirme();
    EXPECT_EQ(t.field("OPIS").value().toString(), "Demo iz parametrov");
    EXPECT_EQ(t.field("TIP_ARHIV").value().toString(), "1-Dnevno (teden)");
    EXPECT_EQ(t.field("TIP_ARH_PRILOGE").value().toString(), "2-Tedensko");
    EXPECT_EQ(t.field("DAVCNA").value().toString(), "SI12345678");
    ASSERT_TRUE(form.go_to_company(2));
    EXPECT_TRUE(t.field("TIP_ARH_PRILOGE").value().toString().isEmpty());
    // Neither the tax number posted straight into the dataset nor the view's values may leave the
    // form marked as modified.
    EXPECT_FALSE(form.modified());
}

TEST_F(RegisterViewsTest, PrintListsNamedCompaniesOfTheWorkingCopy) {
    QStringList lines;
    const ReportObjectFactory previous =
        set_report_object_factory([&lines] { return std::make_unique<RecordedReport>(&lines); });
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    // Unsaved rows count; one without a name is left out.
    ASSERT_TRUE(form.mtFirme().append_record({7, QStringLiteral("Neshranjeno"), 1}));
    // Two blanks count as no name, so company 8 must be missing from the rows counted below.
    ASSERT_TRUE(form.mtFirme().append_record({8, QStringLiteral("  ")}));
    form.model()->reload();
    // The answers are queued before the action is triggered, because the dialog opens and closes
    // inside that call.
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Izpis seznama podjetij");
        d.f9();
    });
    form.command_action("print_companies")->trigger();
    // Put back before the list is checked: the factory is global, its lambda refers to the local
    // list, and a failing ASSERT returns from the test at once.
    set_report_object_factory(previous);
    ASSERT_GE(lines.size(), 6) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.first(), "title:Seznam podjetij");
    EXPECT_TRUE(lines.at(1).startsWith(QString::fromUtf8("Štev. Naziv podjetja")));
    EXPECT_TRUE(lines.at(1).contains(QString::fromUtf8("Davčna št.")));
    // Title, heading and one more line come before the rows, and "finish" comes after them. With 7
    // lines, mid(3, 3) takes indexes 3 to 5: two companies of the demo data and the unsaved
    // company 7.
    const QStringList rows = lines.mid(3, lines.size() - 4);
    ASSERT_EQ(rows.size(), 3) << lines.join("\n").toStdString();
    // The number is right-aligned in five places, so 7 prints with four blanks before it.
    EXPECT_TRUE(rows.at(2).startsWith("    7 Neshranjeno"));
    EXPECT_TRUE(rows.at(2).contains(" Da "));
    EXPECT_EQ(lines.last(), "finish");
}

TEST_F(RegisterViewsTest, EditDoesNothingOnANumberOutsideTheRange) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    // One number on each side of the range. The records are appended directly so that the form can
    // stand on a company the edit command has to refuse.
    for (int number : {0, 5001}) {
        ASSERT_TRUE(form.mtFirme().append_record({number, QStringLiteral("Zunaj")}));
        form.model()->reload();
        ASSERT_TRUE(form.go_to_company(number));
        test::EkranScript script;  // a dialog would fail the test
        form.command_action("edit_company")->trigger();
        EXPECT_EQ(script.played(), 0);
    }
}

// Runs the switch through a whole round: on from this station with the button, off from the menu
// while another station's name is stored, then a confirmation that changes nothing. The stored
// station, the panel and the message are checked after both changes.
TEST_F(RegisterViewsTest, ServiceModeIsSwitchedOnHereAndOffFromAnotherStation) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    EXPECT_FALSE(form.program_panel()->property("service_mode").toBool());
    // Only the companies database holds a switch: the shared one decides, so it is off.
    write_db_param("SERVIS_OBDELAVE_ZETER", "DRUGA", form.baza_firme()->name());
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Servisne obdelave - Vklop");
        d.dialog().findChildren<QCheckBox*>().value(0)->setChecked(true);
        d.dialog().findChildren<QPlainTextEdit*>().value(0)->setPlainText("  Delamo na podatkih.  ");
        d.f9();
    });
    form.command_button("service_mode")->click();
    const QString here = service_mode_station();
    // Both databases must name the same station afterwards, and the blanks typed around the text
    // are not stored.
    ServiceModeState s = read_service_mode();
    EXPECT_EQ(s.station, here);
    EXPECT_EQ(s.text, "Delamo na podatkih.");
    EXPECT_EQ(read_db_param("SERVIS_OBDELAVE_ZETER", form.baza_firme()->name()).trimmed(), here);
    EXPECT_TRUE(form.program_panel()->property("service_mode").toBool());
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Servisne obdelave so vklopljene (postaja: " + here + ")!");
    EXPECT_EQ(query_value("select count(*) from LOGDAT_ARHIV where OPRAVILO='Servisne obdelave (Vklop)'").toInt(), 1);

    // Another station switched it on: this one sees its name and switches it off.
    run_sql("update SK_PARAM set VREDNOST='POSTAJA_A' where OPIS='SERVIS_OBDELAVE_ZETER'", -1);
    // Only the shared database was changed to POSTAJA_A; the companies database still holds this
    // station. A dialog that names POSTAJA_A therefore shows which of the two it reads.
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Servisne obdelave - Izklop");
        bool named = false;
        for (QWidget* w : d.dialog().findChildren<QWidget*>())
            named = named || w->property("text").toString().contains("(postaja: POSTAJA_A).");
        EXPECT_TRUE(named);
        d.dialog().findChildren<QCheckBox*>().value(0)->setChecked(true);
        d.f9();
    });
    form.command_action("service_mode_menu")->trigger();
    EXPECT_EQ(script.played(), 2);
    s = read_service_mode();
    EXPECT_TRUE(s.readable);
    EXPECT_TRUE(s.station.isEmpty());
    EXPECT_FALSE(form.program_panel()->property("service_mode").toBool());
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Servisne obdelave so izklopljene!");
    // The rows stay, empty.
    EXPECT_EQ(query_value("select count(*) from PARAM where NAZIV='SERVIS_OBDELAVE_ZETER'").toInt(), 1);

    // Confirmed without the box ticked: nothing changes.
    script.then([](test::EkranDriver& d) { d.f9(); });
    form.command_button("service_mode")->click();
    EXPECT_TRUE(read_service_mode().station.isEmpty());
}

// Without the table definitions no transaction opens: the two databases could be left
// disagreeing. Neither changes, and the failure is shown.
TEST_F(RegisterViewsTest, ServiceModeThatGetsNoTransactionChangesNeitherDatabase) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        d.dialog().findChildren<QCheckBox*>().value(0)->setChecked(true);
        d.f9();
    });
    TDatoteke* const defs = table_definitions();
    // Without definitions at the start the click would fail for a reason the test did not set up,
    // and the line that restores them would restore nothing.
    ASSERT_NE(defs, nullptr);
    set_table_definitions(nullptr);
    form.command_button("service_mode")->click();
    // Restored straight after the click, since the definitions are global and the checks below
    // read the databases again.
    set_table_definitions(defs);
    EXPECT_EQ(script.played(), 1);
    EXPECT_TRUE(read_service_mode().station.isEmpty());
    EXPECT_TRUE(read_db_param("SERVIS_OBDELAVE_ZETER", form.baza_firme()->name()).trimmed().isEmpty());
    EXPECT_FALSE(form.program_panel()->property("service_mode").toBool());
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Error);
    EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8("ni mogoče začeti")))
        << ui_->last_message().text.toStdString();
}

// The views read the company folders without making any of them the current folder.
TEST_F(RegisterViewsTest, ViewsLeaveTheCurrentFolderAlone) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    const QString before = QDir::currentPath();
    // Were the two folders the same, a view that switched to the data folder would go unnoticed.
    // canonicalPath compares them with links resolved.
    ASSERT_NE(QDir(before).canonicalPath(), QDir(folder()).canonicalPath());
    form.command_button("past_years_view")->click();
    EXPECT_EQ(QDir::currentPath(), before);
    form.command_button("name_view")->click();
    EXPECT_EQ(QDir::currentPath(), before);
}

// At the start the panel follows the companies database's own switch.
TEST_F(RegisterViewsTest, ServiceModeColourAtTheStartComesFromTheCompaniesDatabase) {
    {
        // The first form lives only in this block: it confirms that the panel starts off and gives
        // the connection name for the write. The second form, shown afterwards, has to read the
        // switch afresh.
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
        EXPECT_FALSE(form.program_panel()->property("service_mode").toBool());
        write_db_param("SERVIS_OBDELAVE_ZETER", "DRUGA", form.baza_firme()->name());
    }
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    EXPECT_TRUE(form.program_panel()->property("service_mode").toBool());
}

// A write that the shared database refuses: neither database changes and the message
// says it failed.
TEST_F(RegisterViewsTest, ServiceModeChangesBothDatabasesOrNeither) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    // The constraint refuses only the row with the text, while the row with the station would be
    // accepted. A switch that wrote them without a common transaction could therefore leave a
    // station behind, which the checks below would find.
    run_sql("alter table SK_PARAM add constraint SK_PARAM_NE_SERVIS check (OPIS <> 'SERVIS_OBDELAVE_BESEDILO')", -1);
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        d.dialog().findChildren<QCheckBox*>().value(0)->setChecked(true);
        d.dialog().findChildren<QPlainTextEdit*>().value(0)->setPlainText("Delamo.");
        d.f9();
    });
    form.command_button("service_mode")->click();
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Error);
    EXPECT_TRUE(ui_->last_message().text.startsWith("Servisnih obdelav ni bilo mogoče vklopiti.")) << ui_->last_message().text.toStdString();
    EXPECT_TRUE(read_db_param("SERVIS_OBDELAVE_ZETER", form.baza_firme()->name()).trimmed().isEmpty());
    EXPECT_TRUE(read_service_mode().station.isEmpty());
    EXPECT_FALSE(form.program_panel()->property("service_mode").toBool());
    // A failed switch leaves no entry in the activity log either.
    EXPECT_EQ(query_value("select count(*) from LOGDAT_ARHIV where OPRAVILO='Servisne obdelave (Vklop)'").toInt(), 0);
}

}  // namespace
}  // namespace zeter
