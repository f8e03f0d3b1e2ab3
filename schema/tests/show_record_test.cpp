// The one-record viewer: the lines of a record (names filled with dots, floats as amounts,
// values cut at a line break, the data rules, the filters and orders) and the viewer
// itself through the real dialog and a recording report.
#include "core/db/query.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "forms/interfaces/report_object.h"
#include "paramdialog/testing/ekran_script.h"
#include "schema/browse/show_record.h"
#include "testsupport/company_database.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <optional>

namespace zeter {
namespace {

// One entry for each report started; headings takes title lines and column captions in the order
// they arrive.
struct Listed {
    QString title;
    QStringList headings, rows;
};

// Stands in for the printed report. Init() opens a new entry in out_ and the other calls add to
// the last one, so Init() has to come first.
class RowReport : public PForm {
public:
    explicit RowReport(std::vector<Listed>& out) : out_(out) {}
    bool Init(int, int, const QString& title, const QString&, bool) override {
        out_.push_back({title, {}, {}});
        return true;
    }
    void AddTitleLine(const QString& text, int, int) override { out_.back().headings << text; }
    // Keeps the pointer and not the text: the column is bound to a variable that the viewer fills
    // anew for each record.
    bool AddTextColumn(int, const QString& caption, int width, const QString* variable, int, db::Dataset*,
                       const QString&, const QString&, int, const QString&) override {
        out_.back().headings << QString("%1/%2").arg(caption).arg(width);
        columns_.push_back(variable);
        return true;
    }
    // Reads the bound variables at the moment of printing, so they must still exist and hold the
    // current row.
    void PrintRecord(int, int, double, double) override {
        QStringList cells;
        for (const QString* v : columns_) cells << *v;
        out_.back().rows << cells.join("|");
    }
    void PrintLeftLine(const QString&) override {}
    void EndListing() override {}
    bool Finish() override { return true; }

private:
    std::vector<Listed>& out_;
    std::vector<const QString*> columns_;
};

// The expected form of a name: "SIFRA " has 6 characters and gets 34 dots to reach 40.
QString dotted(const QString& name) { return (name + " ").leftJustified(40, '.'); }

class ShowRecord : public ::testing::Test {
protected:
    void SetUp() override {
        company_.emplace(db_, defs_);
        db_.exec("CREATE TABLE ARTIKEL (SIFRA INTEGER, NAZIV VARCHAR(40), CENA DOUBLE PRECISION, KOLICINA INTEGER, "
                 "OPOMBA BLOB SUB_TYPE 1, DATUM DATE, PRAZNO VARCHAR(10))");
        // The values are picked for the rules under test: 1234.5 for decimals, 0 and NULL for
        // fields without data, and a line feed in OPOMBA for the cut.
        db_.exec("INSERT INTO ARTIKEL VALUES (7, 'Vijak', 1234.5, 0, 'prva vrstica' || ASCII_CHAR(10) || 'druga', "
                 "'2026-03-01', NULL)");
        previous_ = set_report_object_factory([this] { return std::make_unique<RowReport>(listed_); });
    }
    // The factory captures this fixture and its reports write into listed_, so it is replaced
    // before the fixture is destroyed.
    void TearDown() override {
        set_report_object_factory(previous_);
        company_.reset();
    }
    std::vector<ShowRecordLine> lines(const ShowRecordOptions& o) {
        std::unique_ptr<db::Query> q;
        EXPECT_TRUE(odpri_q("SELECT * FROM ARTIKEL", q, QString()));
        return record_lines(*q, o);
    }
    // Shortens a line to "position name=value": section() drops the dots after the name and
    // trimmed() the padding. The position is the column's place in the table, so it stays with the
    // field when the lines are sorted.
    static QStringList texts(const std::vector<ShowRecordLine>& l) {
        QStringList out;
        for (const auto& x : l) out << QString::number(x.position) + " " + x.name.section(' ', 0, 0) + "=" + x.value.trimmed();
        return out;
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    std::vector<Listed> listed_;
    ReportObjectFactory previous_;
};

TEST_F(ShowRecord, LinesOfARecord) {
    const std::vector<ShowRecordLine> all = lines({});
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0].name, dotted("SIFRA"));
    EXPECT_EQ(all[2].value, QString("1.234").rightJustified(30, ' '));  // 0 decimals, thousands point
    EXPECT_EQ(all[4].value, "prva vrstica");                             // cut before the line break
    EXPECT_EQ(texts(all), (QStringList{"1 SIFRA=7", "2 NAZIV=Vijak", "3 CENA=1.234", "4 KOLICINA=0",
                                       "5 OPOMBA=prva vrstica", "6 DATUM=01.03.2026", "7 PRAZNO="}));

    // The options are, in order: sorting (0 table, 1 name, 2 value), only fields with data,
    // decimals, name filter, value filter. KOLICINA is dropped as 0 and PRAZNO as NULL. By value,
    // CENA precedes 01.03.2026 because its text is padded with blanks on the left, and Vijak
    // precedes prva because capitals sort first. The name filter "a" drops nothing, as every
    // column name has an A; "VI" then leaves only Vijak.
    const struct {
        const char* name;
        ShowRecordOptions options;
        QStringList expected;
    } cases[] = {
        {"only with data", {0, true, 2, {}, {}},
         {"1 SIFRA=7", "2 NAZIV=Vijak", "3 CENA=1.234,50", "5 OPOMBA=prva vrstica", "6 DATUM=01.03.2026"}},
        {"by name", {1, true, 0, {}, {}},
         {"3 CENA=1.234", "6 DATUM=01.03.2026", "2 NAZIV=Vijak", "5 OPOMBA=prva vrstica", "1 SIFRA=7"}},
        {"by value", {2, true, 0, "a", {}},
         {"3 CENA=1.234", "6 DATUM=01.03.2026", "1 SIFRA=7", "2 NAZIV=Vijak", "5 OPOMBA=prva vrstica"}},
        {"name and value filters in any case", {0, false, 0, "a", "VI"}, {"2 NAZIV=Vijak"}},
        {"decimals above 20 count as 20", {0, true, 25, "cena", {}}, {"3 CENA=1.234,50000000000000000000"}},
    };
    for (const auto& c : cases) EXPECT_EQ(texts(lines(c.options)), c.expected) << c.name;
}

TEST_F(ShowRecord, TheViewerThroughItsDialog) {
    test::EkranScript script;
    // The step is queued before show_record() because that call waits in its dialog; the step runs
    // while the dialog is open and must end it, here with F9.
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Pregled enega zapisa v bazi");
        QStringList captions;
        for (QLabel* l : d.dialog().findChildren<QLabel*>()) captions << l->text();
        for (QGroupBox* g : d.dialog().findChildren<QGroupBox*>()) captions << g->title();
        for (QCheckBox* b : d.dialog().findChildren<QCheckBox*>()) captions << b->text();
        for (const char* c : {"Urejenost  ", "Decimalnih mest za števila ", "Filter na ime polja", "Filter na podatek",
                              "Kam pišem", "Izpiši samo polja, ki imajo vnešene podatke"})
            EXPECT_TRUE(captions.contains(QString::fromUtf8(c))) << c;
        d.f9();
    });
    // The double blank and the quotes are there on purpose: the heading below must show the
    // statement unchanged.
    show_record("SELECT * FROM ARTIKEL WHERE  SIFRA = '7'");
    EXPECT_EQ(script.played(), 1);
    ASSERT_EQ(listed_.size(), 1u);
    EXPECT_EQ(listed_[0].title, "Polja in podatki");
    EXPECT_EQ(listed_[0].headings,
              (QStringList{"Sql stavek", "SELECT * FROM ARTIKEL WHERE  SIFRA = '7'", "Polje/40", "Podatek/80"}));
    // Seven rows mean the dialog's untouched settings also list the zero and the NULL field.
    ASSERT_EQ(listed_[0].rows.size(), 7);
    EXPECT_EQ(listed_[0].rows[1], dotted("NAZIV") + "|Vijak");

    // No record: the information and no report; cancel: nothing at all.
    script.then([](test::EkranDriver& d) { d.f9(); });
    show_record("SELECT * FROM ARTIKEL WHERE SIFRA = 8");
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Nisem našel zapisa !!!");
    script.then([](test::EkranDriver& d) { d.esc(); });
    show_record("SELECT * FROM ARTIKEL");
    // Still the one report from the first call, so neither the missing record nor the cancelled
    // dialog started another.
    EXPECT_EQ(listed_.size(), 1u);
    // All three steps ran, so the dialog also opened for the statement that finds no record.
    EXPECT_EQ(script.played(), 3);
}

}  // namespace
}  // namespace zeter
