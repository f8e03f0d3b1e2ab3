// The browse form's printouts and analyses: the default printout and its dialog, the
// table statistics (used codes by the list's own code field, the temporary table
// dropped), the current record, the cell, record and table traces and their messages, and
// the partners' bank-account report.
#include "sifrant_fixture.h"
#include "recording_report.h"

#include "codelists/sifrant_printouts.h"
#include "codelists/trace/bank_account_report.h"
#include "core/db/query.h"
#include "core/state/company_state.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/grid_outputs.h"
#include "paramdialog/testing/ekran_script.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace zeter::test {
namespace {

// Adds two helpers to the shared fixture: a table count that shows whether a temporary table was
// left behind, and a lookup from a field name to its grid column.
class SifrantPrintouts : public SifrantFixture {
protected:
    // Counts the relations that Firebird does not flag as its own. The statistics test takes this
    // number before and after a run and compares the two.
    qint64 user_tables() { return count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0"); }
    // Goes through field_of_column because a grid column need not have the same number as its
    // field, and skips columns that map to no field (negative index). Returns -1 when no column
    // shows the field, so check the result before building a model index from it.
    int column_of(Tvf_n_sifrant& form, const QString& field) {
        for (int c = 0; c < form.model()->columnCount(); ++c) {
            const int f = form.model()->field_of_column(c);
            if (f >= 0 && form.ds_dat()->field_def(f).name == field) return c;
        }
        return -1;
    }
};

// Plays the dialog twice: the first step unchecks every field and is refused, the second picks two
// fields and an order. The recorded report then shows what those choices led to.
TEST_F(SifrantPrintouts, TheDefaultPrintoutAsksForTheOrderAndTheFields) {
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    ListingRecorderGuard reports;
    EkranScript script;
    script.then([](EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), QString::fromUtf8("Izpis šifranta  TEST_SIF"));
        auto* list = d.dialog().findChild<QListWidget*>();
        ASSERT_TRUE(list);
        QStringList items;
        for (int i = 0; i < list->count(); ++i) {
            items << list->item(i)->text();
            // Each field starts checked; unchecking them one by one here sets up the refusal that
            // the F9 below provokes.
            EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
            list->item(i)->setCheckState(Qt::Unchecked);
        }
        EXPECT_EQ(items, (QStringList{"SIFRA", "NAZIV", "AKTIVEN"}));
        d.f9();  // refused: no field checked
    });
    script.then([](EkranDriver& d) {
        auto* list = d.dialog().findChild<QListWidget*>();
        ASSERT_TRUE(list);
        // Checks NAZIV before SIFRA on purpose: the columns asserted below still come as SIFRA,
        // NAZIV, so the list order decides and not the order of checking.
        list->item(1)->setCheckState(Qt::Checked);
        list->item(0)->setCheckState(Qt::Checked);
        // The box for the order is recognised by its content, as the one that offers NAZIV, so the
        // test does not depend on its object name.
        for (QComboBox* box : d.dialog().findChildren<QComboBox*>())
            if (box->findText("NAZIV") >= 0) d.set_choice(box->objectName(), box->findText("NAZIV"));
        d.f9();
    });
    form->actTiskajExecute();
    // Two played steps prove that the refused F9 left the printout waiting for a further answer
    // instead of ending it.
    EXPECT_EQ(script.played(), 2);
    EXPECT_TRUE(ui_->take_message_texts().contains("Izberite najmanj eno polje za izpis!"));
    ASSERT_EQ(reports.reports.size(), 1u);
    const RecordedReport& r = reports.reports[0];
    EXPECT_EQ(r.title, QString::fromUtf8("Izpis šifranta  TEST_SIF"));
    EXPECT_EQ(r.title_lines, QStringList{"Urejenost po polju: NAZIV"});
    ASSERT_EQ(r.columns.size(), 2u);
    EXPECT_EQ(r.columns[0].caption + " " + r.columns[0].kind + " " + QString::number(r.columns[0].width), "SIFRA integer 5");
    EXPECT_EQ(r.columns[1].caption + " " + r.columns[1].kind + " " + QString::number(r.columns[1].width), "NAZIV text 40");
    ASSERT_EQ(r.records.size(), 3u);
    // Ordered by NAZIV, "Dva" comes first and "Pet" last of the three. The values of a record
    // arrive as one string joined with " | ".
    EXPECT_EQ(r.records[0], QStringList{"2 | Dva"});
    EXPECT_EQ(r.records[2], QStringList{"5 | Pet"});

    // A list with its own print handler prints through it, from the command and the button alike.
    int own = 0;
    form->set_print_handler([&own] { ++own; });
    form->actTiskajExecute();
    form->tiskaj->click();
    EXPECT_EQ(own, 2);
    // Still the single report from before: the own handler replaces the default printout and does
    // not run beside it.
    EXPECT_EQ(reports.reports.size(), 1u);
}

TEST_F(SifrantPrintouts, TableStatisticsCountCodesByTheListsOwnCodeField) {
    // Taken before the first statistics run, as the baseline for both later table counts.
    const qint64 tables = user_tables();
    const TableStatistics s = table_statistics("TEST_SIF", "SIFRA", "SIFRA", db_.connection_name());
    EXPECT_EQ(s.table_name, "TEST_SIF");
    EXPECT_EQ(s.record_count, 3);
    EXPECT_TRUE(s.index_name.startsWith("RDB$PRIMARY")) << s.index_name.toStdString();
    EXPECT_EQ(s.index_field_count, 1);
    EXPECT_EQ(s.all_codes, 3);
    EXPECT_EQ(s.used_codes, 1);  // code 2 is in TEST_DOK
    EXPECT_EQ(s.unused_codes, 2);
    // Two unused codes out of three are 66.667 percent, which lies within the 0.01 tolerance.
    EXPECT_NEAR(s.unused_percent, 66.666, 0.01);
    EXPECT_EQ(user_tables(), tables);  // the temporary table is gone

    // UPORABNIK_PODATKI is keyed by NAZIV: the used codes are found by it.
    db_.exec("CREATE TABLE TEST_PRIJAVA (UPORABNIK CHAR(20))");
    db_.exec("INSERT INTO TEST_PRIJAVA VALUES ('ANA')");
    // The RELACIJE row says that TEST_PRIJAVA.UPORABNIK holds values of UPORABNIK_PODATKI.NAZIV.
    // Through it the single user ANA counts as used, giving 1 used and 0 unused.
    db_.exec("INSERT INTO RELACIJE VALUES ('UPORABNIK_PODATKI', 'NAZIV', 'TEST_PRIJAVA', 'UPORABNIK', '', 'prijava')");
    const TableStatistics users = table_statistics("UPORABNIK_PODATKI", "NAZIV", "NAZIV", db_.connection_name());
    EXPECT_EQ(users.all_codes, 1);
    EXPECT_EQ(users.used_codes, 1);
    EXPECT_EQ(users.unused_codes, 0);
    // The one extra table is TEST_PRIJAVA, created above. A temporary table left by the second run
    // would make it two.
    EXPECT_EQ(user_tables(), tables + 1);
    EXPECT_TRUE(ui_->messages().empty()) << ui_->take_message_texts().join("|").toStdString();

    // The command on a closed table.
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    // The form is opened normally and only its data set is closed, so the command meets an
    // existing form without an active table and must answer with a message.
    form->fdat()->close();
    form->Statistikatabele1Click();
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Tabela ni aktivna!");
}

TEST_F(SifrantPrintouts, TracesOfACellARecordAndTheTable) {
    // The memo column has to exist before the form opens, since the form's fields and grid columns
    // are looked up right after opening.
    db_.exec("ALTER TABLE TEST_SIF ADD OPIS BLOB SUB_TYPE 1");
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    // TEST_SIF is not the partner list, so the bank-account trace stays hidden; the bank-account
    // test checks the opposite on PARTNER.
    EXPECT_FALSE(form->actSledljivostTRR->isVisible());
    ListingRecorderGuard reports;
    const int opis = column_of(*form, "OPIS");
    ASSERT_GE(opis, 0);
    // The current cell decides which field the cell trace is about. On the memo column the command
    // must stop with a message, and no script is ready yet to answer a dialog.
    form->grid_dat->setCurrentIndex(form->model()->index(0, opis));
    form->actSledljivostCelicaExecute();
    EXPECT_EQ(ui_->last_message().text.trimmed(),
              QString::fromUtf8("Pregled sledljivosti celice pri BLOB in MEMO poljih ni možen!"));

    EkranScript script;
    QStringList seen;
    // Serves all three dialogs: it notes the non-empty edit texts, joined with commas, and accepts
    // with F9. What was prefilled for each kind of trace can then be compared afterwards.
    const auto record = [&seen](EkranDriver& d) {
        QStringList texts;
        for (QLineEdit* e : d.dialog().findChildren<QLineEdit*>())
            if (!e->text().isEmpty()) texts << e->text();
        seen << texts.join(",");
        d.f9();
    };
    script.then(record).then(record).then(record);
    // Moves to code 5 first, because the next line takes the grid row from the data set's
    // position.
    form->locate_code("5");
    form->grid_dat->setCurrentIndex(form->model()->index(form->ds_dat()->position(), column_of(*form, "NAZIV")));
    form->actSledljivostCelicaExecute();
    form->actSledljivostZapisExecute();
    form->actSledljivostTabelaExecute();
    EXPECT_EQ(script.played(), 3);
    ASSERT_EQ(reports.reports.size(), 3u);
    // Only the cell trace names a field in its title; the record trace is titled by the table
    // alone.
    EXPECT_EQ(reports.reports[0].title, QString::fromUtf8("Sledljivost šifrantov - tabela TEST_SIF, polje NAZIV"));
    EXPECT_EQ(reports.reports[1].title, QString::fromUtf8("Sledljivost šifrantov - tabela TEST_SIF"));
    // The cell trace prefills the field and the code as both limits (NAZIV, 5, 5), the record
    // trace only the two limits, and the table trace no code at all.
    EXPECT_TRUE(seen[0].contains("NAZIV,5,5")) << seen[0].toStdString();
    EXPECT_TRUE(seen[1].contains("5,5")) << seen[1].toStdString();
    EXPECT_FALSE(seen[2].contains("5")) << seen[2].toStdString();
}

TEST_F(SifrantPrintouts, TheCurrentRecordIsForTheAdministratorOrByTheMenuNotes) {
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->Vsebinatrenutnegazapisa1->isVisible());
    // The menu notes change after the form was opened, so set_table runs again before the
    // visibility is checked a second time.
    current_company().menuji_opombe = "x *vsebina_trenutnega_zapisa";
    form->set_table("TEST_SIF");
    EXPECT_TRUE(form->Vsebinatrenutnegazapisa1->isVisible());
    // After set_table the table is opened again and code 5 located, so that there is a current
    // record to print.
    form->open_table();
    form->locate_code("5");
    std::vector<RecordedReport> none;
    ListingRecorderGuard reports;
    EkranScript script;
    script.then([](EkranDriver& d) { d.f9(); });
    form->Vsebinatrenutnegazapisa1Click();
    ASSERT_EQ(reports.reports.size(), 1u);
    EXPECT_EQ(reports.reports[0].title, "Polja in podatki");
    // value(1) yields an empty string when there is no second title line, so a missing line fails
    // the comparison instead of reading past the list. The two spaces after WHERE are part of the
    // expected text.
    EXPECT_EQ(reports.reports[0].title_lines.value(1), "SELECT * FROM TEST_SIF WHERE  SIFRA = '5'");
    // Stops the test before records[1] is read if fewer than two lines were printed.
    ASSERT_GE(reports.reports[0].records.size(), 2u);
    EXPECT_TRUE(reports.reports[0].records[1][0].startsWith("NAZIV ....")) << reports.reports[0].records[1][0].toStdString();
    EXPECT_TRUE(reports.reports[0].records[1][0].endsWith("Pet"));
}

TEST_F(SifrantPrintouts, BankAccountReportOfAPartnerOrOfAll) {
    ListingRecorderGuard reports;
    // Runs before the log table is created, to cover a database without it: a message and no
    // report.
    bank_account_change_report(40);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Ni podatkov za izpis!");
    EXPECT_TRUE(reports.reports.empty());

    db_.exec("CREATE TABLE LOGDAT_PARTNER_ZR (IME_POLJA CHAR(30), IME_PROGRAMA CHAR(10), UPORABNIK CHAR(20), "
             "ID_UPORABNIK INTEGER, POSTAJA CHAR(20), OPRAVILO INTEGER, MENU CHAR(20), TRR CHAR(30), KDAJ "
             "TIMESTAMP, DATUM TIMESTAMP, SIFRA INTEGER, OLD_INT_VAL INTEGER, NEW_INT_VAL INTEGER, OLD_CHR_VAL "
             "CHAR(80), NEW_CHR_VAL CHAR(80))");
    db_.exec("INSERT INTO LOGDAT_PARTNER_ZR VALUES ('TRR', 'FAK', 'ANA', 1, 'PC2', 1, 'Partnerji', 'SI56 040', "
             "'2026-03-02 09:00:00', '2026-03-02', 40, 0, 0, '', 'SI56 040')");
    // Holds both numbers (3, 5) and texts (x, y), so the printed line shows which of the two wins;
    // the numbers are expected.
    db_.exec("INSERT INTO LOGDAT_PARTNER_ZR VALUES ('BANKA', 'FAK', 'ANA', 1, 'PC2', 2, 'Partnerji', 'SI56 040', "
             "'2026-03-03 09:00:00', '2026-03-03', 40, 3, 5, 'x', 'y')");
    // Belongs to partner 20, so it must be absent from the report for 40 and present in the one
    // for all partners.
    db_.exec("INSERT INTO LOGDAT_PARTNER_ZR VALUES ('TRR', 'FAK', 'ANA', 1, 'PC2', 3, 'Partnerji', 'SI56 020', "
             "'2026-03-04 09:00:00', '2026-03-04', 20, 0, 0, 'SI56 020', '')");
    bank_account_change_report(40);
    ASSERT_EQ(reports.reports.size(), 1u);
    const RecordedReport& r = reports.reports[0];
    EXPECT_EQ(r.title, "Sledenje spremembam TRR");
    EXPECT_EQ(r.output, 0);
    QStringList captions;
    for (const auto& c : r.columns) captions << c.caption;
    EXPECT_EQ(captions, (QStringList{"Program", "Uporabnik", "Postaja", "Menu", "TRR", "Ime polja", "Opravilo", "Kdaj",
                                     "Stara vred.", "Nova vred."}));
    ASSERT_EQ(r.records.size(), 2u);
    // Both numbers are 0 in this row, so the texts are printed. The old text is empty, which
    // leaves the gap between the two bars.
    EXPECT_EQ(r.records[0][0], "FAK | ANA | PC2 | Partnerji | SI56 040 | TRR | Nov vnos | 02.03.2026 |  | SI56 040");
    EXPECT_EQ(r.records[1][0], "FAK | ANA | PC2 | Partnerji | SI56 040 | BANKA | Update | 03.03.2026 | 3 | 5");
    bank_account_change_report(0);
    ASSERT_EQ(reports.reports.size(), 2u);
    // Partner 0 sets no limit, so the two rows of partner 40 and the one of partner 20 are all
    // listed.
    EXPECT_EQ(reports.reports[1].records.size(), 3u);
    EXPECT_TRUE(reports.reports[1].records[2][0].contains("Izbris | 04.03.2026 | SI56 020 | "));

    auto form = open_form("PARTNER");
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->actSledljivostTRR->isVisible());
}

TEST_F(SifrantPrintouts, ThePrintoutFromTheTableOpensForTheGridWithCalculatedFieldsOn) {
    auto form = open_form("TEST_SIF");
    ASSERT_TRUE(form);
    QStringList calls;
    // The opener is replaced by one that only notes its arguments. The previous one is kept,
    // because the replacement captures locals of this test by reference and must not stay
    // installed after it.
    const TablePrintoutOpener previous =
        set_table_printout_opener([&](QWidget* owner, QAbstractItemView* grid, const QString& table) {
            calls << QString("%1 %2 %3 %4")
                         .arg(owner == form.get())
                         .arg(grid == form->grid_dat)
                         .arg(table)
                         .arg(form->NastaviCalcPolja);
        });
    form->actTiskanjeIzTabele->trigger();
    set_table_printout_opener(previous);
    // Reads as: owner is the form, grid is its data grid, the table name, and NastaviCalcPolja on
    // during the call. The check below shows the flag is off again afterwards.
    EXPECT_EQ(calls, QStringList{"1 1 TEST_SIF 1"});
    EXPECT_FALSE(form->NastaviCalcPolja);
}

}  // namespace
}  // namespace zeter::test
