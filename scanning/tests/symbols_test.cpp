// The symbols code list: the entry check, the entry window and the listing.

#include "core/lookups/code_list_registry.h"
#include "forms/controls/vdb_edit.h"
#include "forms/interfaces/report_object.h"
#include "paramdialog/testing/ekran_script.h"
#include "scanning/register_scanning.h"
#include "scanning/symbols/vp_simbol.h"
#include "scanning/tests/store_fixture.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

using scanning::test::StoreDatabase;

// Each case pairs the inputs with the expected message and with whether the code field is the one
// at fault. The code is judged for new rows: 99999999 is the largest accepted, 100000000 is
// refused. The last two cases are existing rows with code 0 that already exist, and there the name
// alone decides.
TEST(Symbols, EntryCheck) {
    struct Case {
        bool new_row;
        qint64 code;
        const char* name;
        bool exists;
        const char* error;
        bool code_field;
    };
    for (const Case& c : {Case{true, 0, "A", false, "Vnesi šifro simbola!", true},
                          Case{true, -4, "A", false, "Vnesi šifro simbola!", true},
                          Case{true, 99999999, "A", false, "", false},
                          Case{true, 100000000, "A", false, "Napačna šifra simbola!", true},
                          Case{true, 5, "A", true, "Simbol  že obstaja!", true},
                          Case{true, 5, " ", false, "Vnesi naziv simbola!", false},
                          Case{false, 0, "", true, "Vnesi naziv simbola!", false},
                          Case{false, 0, "B", true, "", false}}) {
        // Starts as the opposite of the expected value, so the case passes only if the check
        // writes the flag itself, even when it returns no error.
        bool code_field = !c.code_field;
        EXPECT_EQ(scanning::symbol_entry_error(c.new_row, c.code, QString::fromLatin1(c.name), c.exists, &code_field),
                  QString::fromUtf8(c.error))
            << c.code;
        EXPECT_EQ(code_field, c.code_field) << c.code;
    }
}

// Walks one form through four closing attempts: a duplicate code, a valid code with the question
// answered no, the same with yes, and a cancel. Code 5 is taken by the inserted row, code 6 is
// free.
TEST(Symbols, EntryWindowRefusesADuplicateAndAsksBeforeSaving) {
    StoreDatabase s;
    s.exec("insert into SIMBOL (SIFRA, NAZIV) values (5, 'Prejeti računi')");
    Tform_simbol_vnos form;
    EXPECT_EQ(form.windowTitle(), "Vnos simbola");
    form.nov_vnos = true;
    form.db_sifra->setText("5");
    form.db_naziv->setText("Nov");
    form.preverjam = true;
    bool can_close = true;
    form.FormCloseQuery(can_close);
    EXPECT_FALSE(can_close);
    EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Simbol  že obstaja!"});

    form.db_sifra->setText("6");
    form.preverjam = true;
    // The answer has to be queued before the close query that asks the question. A no keeps the
    // window open with izhod at -1; the yes below lets it close with izhod at 0.
    s.ui().answer_next(false);
    form.FormCloseQuery(can_close);
    EXPECT_FALSE(can_close);
    EXPECT_EQ(form.izhod, -1);
    form.preverjam = true;
    s.ui().answer_next(true);
    form.FormCloseQuery(can_close);
    EXPECT_TRUE(can_close);
    EXPECT_EQ(form.izhod, 0);
    // Cancel closes without any check.
    form.preverjam = false;
    // An empty name would be refused by the entry check, so closing here shows that the check was
    // skipped.
    form.db_naziv->clear();
    form.FormCloseQuery(can_close);
    EXPECT_TRUE(can_close);
}

// Stands in for the printed report and records what the listing sends to it. The title and lines
// belong to the test and are reached through pointers, so they must outlive the report.
class ListingReport : public PForm {
public:
    QStringList* lines;
    QString* title;
    db::Dataset* dataset = nullptr;
    explicit ListingReport(QStringList* l, QString* t) : lines(l), title(t) {}
    bool Init(int, int, const QString& t, const QString&, bool) override {
        *title = t;
        return true;
    }
    bool AddIntegerColumn(int, const QString&, int, const int*, int, db::Dataset* d, const QString&, const QString&, int,
                          const QString&) override {
        // PrintRecord reads the current row of this dataset, so an integer column has to be added
        // before the first record is printed.
        dataset = d;
        return true;
    }
    void PrintRecord(int, int, double, double) override {
        *lines << dataset->field("SIFRA").as_string() + " " + dataset->field("NAZIV").as_string();
    }
    void PrintLeftLine(const QString&) override {}
    void EndListing() override {}
    bool Finish() override { return true; }
};

TEST(Symbols, ListingByNameWithinTheRangeAndTheRegistration) {
    StoreDatabase s;
    for (auto [code, name] : {std::pair{1, "Č"}, std::pair{2, "A"}, std::pair{3, "B"}, std::pair{4, "D"}})
        s.exec(QStringLiteral("insert into SIMBOL (SIFRA, NAZIV) values (%1, '%2')").arg(code).arg(QString::fromUtf8(name)));
    QStringList lines;
    QString title;
    // The factory captures the test's locals by reference, so the previous one must be put back
    // before they go out of scope.
    auto previous = set_report_object_factory([&] { return std::make_unique<ListingReport>(&lines, &title); });
    zeter::test::EkranScript script;
    // One step for each print below. The first asks for codes 2 to 3, which leaves out 1 and 4;
    // the second starts at 50, beyond every inserted code, and so leads to the message that no
    // record matches.
    script.then([](zeter::test::EkranDriver& d) {
        d.set_code("VNOS_1", 2);
        d.set_code("VNOS_2", 3);
        d.set_choice("VNOS_3", 1);
        d.f9();
    });
    script.then([](zeter::test::EkranDriver& d) {
        d.set_code("VNOS_1", 50);
        d.f9();
    });
    // Any earlier registration is removed first, so the entry found below comes from this call.
    // The list is shared by the process, hence the second erase at the end.
    code_list_registry().erase("SIMBOL");
    ASSERT_TRUE(scanning::register_symbol_code_list());
    ASSERT_NE(find_code_list("SIMBOL"), nullptr);
    EXPECT_TRUE(find_code_list("SIMBOL")->nforma);
    Tform_simbol form;
    EXPECT_EQ(form.windowTitle(), "Simboli");
    form.tiskajClick();
    EXPECT_EQ(title, "Izpis šifranta simbolov");
    EXPECT_EQ(lines, QStringList({"2 A", "3 B"}));
    form.tiskajClick();
    EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Noben zapis ne ustreza pogojem !!!"});
    set_report_object_factory(std::move(previous));
    code_list_registry().erase("SIMBOL");
}

}  // namespace
}  // namespace zeter
