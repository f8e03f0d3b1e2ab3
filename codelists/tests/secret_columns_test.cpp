// Password and key columns stay out of every code list: the grid (with every column shown
// too), the search result, the default printout, the current record, the choose-a-row
// dialog and the several-codes picker, over every registered list of the fixture.
#include "sifrant_fixture.h"
#include "recording_report.h"

#include "codelists/izbira_vec_zapisov.h"
#include "codelists/vf_izbira_vnosa.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/sql/secret_masking.h"
#include "forms/binding/dataset_table_model.h"
#include "paramdialog/testing/ekran_script.h"
#include "schema/browse/show_record.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTimer>

namespace zeter::test {
namespace {

// The hash every secret column of TEST_TAJNO holds: a test finds it wherever it leaks.
const QString kHash = QStringLiteral("5E884898DA28047151D0E56F8DC6292773603D0D6AABBDD62A11EF721D1542D8");

// Adds the list TEST_TAJNO, in which SIFRA and NAZIV are the two columns that may be seen. The
// tests take texts from each place that shows data and pass them to expect_no_secret.
class SecretColumns : public SifrantFixture {
protected:
    SecretColumns() {
        // The definition, the table and the registry entry describe the same list, so a change to
        // its columns has to be made in both the definition and the CREATE TABLE.
        defs_.dodaj("TEST_TAJNO", false,
                    {"SIFRA:I", "NAZIV:C40", "GESLO:C80", "BAZAGESLO:C80", "DABL_CERT_PASS:C80", "PASSWORD:C80"},
                    {"SIFRA"});
        db_.exec("CREATE TABLE TEST_TAJNO (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40), GESLO CHAR(80), "
                 "BAZAGESLO VARCHAR(80), DABL_CERT_PASS VARCHAR(80), PASSWORD VARCHAR(80))");
        db_.exec("INSERT INTO TEST_TAJNO VALUES (1, 'Ana', '" + kHash + "', '" + kHash + "', '" + kHash + "', '" +
                 kHash + "')");
        // There is no WHERE, so each user row gets the hash and a leak from this list is found as
        // well.
        db_.exec("UPDATE UPORABNIK_PODATKI SET GESLO = '" + kHash + "'");
        code_list_registry().dodaj("TEST_TAJNO", {}, {}, "SIFRA", "NAZIV", u'I', 0, 0);
        TSifrant::dodaj_polje_pogoj_rec(*find_code_list("TEST_TAJNO"), "NAZIV", u'C', false);
    }
    // The registry outlives the test, so the added list is taken out again.
    ~SecretColumns() override { code_list_registry().erase("TEST_TAJNO"); }

    bool table_exists(const QString& table) {
        // The system tables hold unquoted names in upper case.
        return count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + table.toUpper() + "'") == 1;
    }
    // The table's columns that the rule hides.
    QStringList secret_columns_of(const QString& table) {
        QStringList out;
        // System names come padded with blanks, hence the TRIM before the rule is asked.
        for (const QString& c : column("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE "
                                       "RDB$RELATION_NAME = '" + table.toUpper() + "'"))
            if (is_secret_column(c)) out << c;
        return out;
    }
};

// The fields and captions of the model's shown columns, and every shown cell.
QStringList shown_texts(const QAbstractItemModel& m, const DatasetTableModel* dm, const QTableView* view) {
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c) {
        // Without a view all columns of the model count as shown.
        if (view && view->isColumnHidden(c)) continue;
        out << m.headerData(c, Qt::Horizontal).toString();
        // The field name is added because a caption can differ from it and would hide a secret
        // column from the name rule.
        if (dm && dm->field_of_column(c) >= 0) out << dm->dataset()->field_def(dm->field_of_column(c)).name;
        for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, c).data().toString();
    }
    return out;
}

// Two nets: the rule catches a column by its name, and the hash catches a value that is shown
// under a harmless caption. The search is for a part of the text, as GESLO is a CHAR(80) and wider
// than the hash.
void expect_no_secret(const QStringList& texts, const QString& where) {
    for (const QString& t : texts) {
        EXPECT_FALSE(is_secret_column(t)) << where.toStdString() << ": column " << t.toStdString();
        EXPECT_FALSE(t.contains(kHash)) << where.toStdString() << ": the hash is shown";
    }
}

TEST_F(SecretColumns, NoRegisteredListShowsAPasswordColumnNotEvenWithAllColumns) {
    QStringList with_secrets;
    int checked = 0;
    for (int i = 0; i < code_list_registry().count(); ++i) {
        const QString name = code_list_registry().name(i);
        // A registered list without a table in the test database cannot be opened and is passed
        // over.
        if (!table_exists(name)) continue;
        auto form = open_form(name);
        ASSERT_TRUE(form) << name.toStdString();
        ++checked;
        if (!secret_columns_of(name).isEmpty()) with_secrets << name;
        expect_no_secret(shown_texts(*form->model(), form->model(), form->grid_dat), name);
        // Set to false first, so that the action has to switch the display to all columns; the
        // assertion below confirms that it did.
        form->PrikazVsehStolpcev = false;
        form->actPrikazVsehStolpcevExecute();
        ASSERT_TRUE(form->PrikazVsehStolpcev);
        expect_no_secret(shown_texts(*form->model(), form->model(), form->grid_dat), name + " (every column)");
        EXPECT_GE(form->model()->columnCount(), 1) << name.toStdString();
    }
    // Guards against a loop that passes because it skipped nearly all lists.
    EXPECT_GE(checked, 5);
    // The rule is tried where it matters: lists whose tables hold secrets.
    EXPECT_TRUE(with_secrets.contains("UPORABNIK_PODATKI") && with_secrets.contains("TEST_TAJNO"))
        << with_secrets.join(',').toStdString();
}

TEST_F(SecretColumns, TheSearchResultReadsNoPasswordColumn) {
    auto form = open_form("TEST_TAJNO");
    ASSERT_TRUE(form);
    form->st_isci->setText("//ana");
    ASSERT_TRUE(form->vklopi_qdat_filter(false));
    ASSERT_TRUE(form->shows_search_result());
    // The row holds "Ana", so the search for "ana" also shows that case does not matter.
    EXPECT_EQ(form->model()->rowCount(), 1);
    // Checks the dataset and not the grid: a secret column must not even be fetched. Finding NAZIV
    // below shows that the field list was not simply empty.
    for (const db::FieldDef& f : form->ds_dat()->field_defs())
        EXPECT_FALSE(is_secret_column(f.name)) << f.name.toStdString();
    EXPECT_GE(form->ds_dat()->field_index("NAZIV"), 0);
}

TEST_F(SecretColumns, TheDefaultPrintoutAndTheCurrentRecordLeaveThemOut) {
    auto form = open_form("TEST_TAJNO");
    ASSERT_TRUE(form);
    // Has to be in place before printing starts, or the report would go to the usual report
    // object.
    ListingRecorderGuard reports;
    EkranScript script;
    script.then([](EkranDriver& d) {
        auto* list = d.dialog().findChild<QListWidget*>();
        ASSERT_TRUE(list);
        QStringList items;
        for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
        // The dialog offers the printable columns, and the secret ones must be missing from the
        // choice itself.
        EXPECT_EQ(items, (QStringList{"SIFRA", "NAZIV"}));
        d.f9();
    });
    form->actTiskajExecute();
    EXPECT_EQ(script.played(), 1);
    ASSERT_EQ(reports.reports.size(), 1u);
    QStringList printed;
    for (const RecordedColumn& c : reports.reports[0].columns) printed << c.caption << c.source;
    // The cells of a line are joined into one text, and a hash inside it is still found by the
    // search for a part.
    for (const QStringList& r : reports.reports[0].records) printed << r;
    expect_no_secret(printed, "printout");

    // The query reads the secret columns on purpose, so leaving them out is up to record_lines.
    auto q = db_.query("SELECT * FROM TEST_TAJNO");
    QStringList lines;
    // Just the first word of the line's name is kept, so that the rule is asked about that word
    // alone.
    for (const ShowRecordLine& l : record_lines(*q, {})) lines << l.name.section(u' ', 0, 0) << l.value;
    expect_no_secret(lines, "record");
    EXPECT_TRUE(lines.contains("NAZIV"));
    ShowRecordOptions by_value;
    // The first ten characters of the hash occur in four columns of the row, yet no line may come
    // back, since a match would confirm a hidden value.
    by_value.value_filter = kHash.left(10);
    EXPECT_TRUE(record_lines(*q, by_value).empty()) << "the value filter finds no secret either";
}

TEST_F(SecretColumns, TheChoosersShowNoPasswordColumn) {
    // The choose-a-row dialog over a statement that reads them.
    PickFromQueryOptions o;
    // The secret columns stand second and fourth, so the test also covers columns left out from
    // between others.
    o.SqlStr = "SELECT SIFRA, GESLO, NAZIV, PASSWORD FROM TEST_TAJNO";
    o.ime_v1 = "SIFRA";
    // Captions go by position in the statement. The two for secret columns are looked for by name
    // below, as the rule knows field names and not these captions.
    o.nazivi_stolpcev = {"Šifra", "Geslo", "Naziv", "Ključ"};
    QStringList seen;
    bool shown = false;
    // The call below does not return while the dialog is open, so a timer started beforehand has
    // to read the dialog and close it.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto* d = qobject_cast<Tvf_izbira_vnosa*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        // Stopped before Escape is sent, so that it does not act twice. The deletion is deferred
        // because this code runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        shown = true;
        seen = shown_texts(*d->model(), nullptr, d->DBGrid1);
        press(d, Qt::Key_Escape);
    });
    poll->start(10);
    int code = 0, unused = 0;
    pick_from_query_int(o, code, unused);
    // Without this the checks would be made on an empty list if the dialog had never appeared.
    ASSERT_TRUE(shown);
    EXPECT_TRUE(seen.contains("Naziv") && seen.contains("Šifra")) << seen.join(',').toStdString();
    EXPECT_FALSE(seen.contains("Geslo") || seen.contains("Ključ")) << seen.join(',').toStdString();
    expect_no_secret(seen, "choose a row");

    // The several-codes picker of the list.
    MultiSelectForCodeListOptions m;
    m.ImeSifranta = "TEST_TAJNO";
    std::unique_ptr<TfIzbiraVecZapisov> picker;
    QString error;
    open_multi_select_for_code_list(m, picker, &error);
    ASSERT_TRUE(picker && picker->dat()) << error.toStdString();
    // A known column is found first, so that the -1 below means a column left out and not a lookup
    // that fails for all names.
    EXPECT_GE(picker->GetColumnIndex("NAZIV"), 0);
    for (const char* f : {"GESLO", "BAZAGESLO", "DABL_CERT_PASS", "PASSWORD"}) EXPECT_EQ(picker->GetColumnIndex(f), -1) << f;
    expect_no_secret(shown_texts(*picker->gDat->model(), nullptr, picker->gDat), "picker");
}

}  // namespace
}  // namespace zeter::test
