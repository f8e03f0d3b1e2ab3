// The printout of a dataset's fields: the dialog's answers decide the columns, the report
// lists every record with the amount's total; a cancel prints nothing.
#include "report_fixture.h"

#include "core/memdata/mem_dataset.h"
#include "forms/interfaces/report_object.h"
#include "printing/files/dataset_export.h"
#include "printing/tests/output_fixture.h"

#include <QDate>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Prints a small in-memory dataset through the real field-printing call, with the dialogs answered
// by the test instead of a user. A test fills dialog.answers first, calls print_dataset_fields,
// and then checks the text handed on and the captions that were seen. SetUp installs the report
// object factory before a print needs it, and TearDown puts the earlier one back so that the swap
// does not outlast the test.
class DatasetPrint : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = set_report_object_factory([]() -> std::unique_ptr<PForm> { return std::make_unique<PrintReport>(); });
        ASSERT_TRUE(data.add_field("NAZIV", db::FieldType::VarChar, 12));
        ASSERT_TRUE(data.add_field("KOS", db::FieldType::Integer));
        ASSERT_TRUE(data.add_field("ZNESEK", db::FieldType::Double));
        ASSERT_TRUE(data.add_field("BESEDILO", db::FieldType::Blob));
        ASSERT_TRUE(data.open());
        // Both amounts are exact in binary, so the total 10.5 + 2.25 = 12.75 reads 12,75 with no
        // rounding in play.
        ASSERT_TRUE(data.append_record({"Prvi", 3, 10.5, QVariant()}));
        ASSERT_TRUE(data.append_record({"Drugi", 4, 2.25, QVariant()}));
    }
    void TearDown() override { set_report_object_factory(std::move(previous_)); }

    test::ReportFixture f;
    test::AnsweringDialogGuard dialog;
    memdata::MemDataset data{"P"};

private:
    ReportObjectFactory previous_;
};

TEST_F(DatasetPrint, TickedFieldsAreColumnsWithTheTotal) {
    dialog.answers.text = "Zaloga";  // the title and every caption
    dialog.answers.choice = 0;       // the screen; the ticked fields
    dialog.answers.checks["NAZIV"] = true;
    dialog.answers.checks["ZNESEK"] = true;
    printing::print_dataset_fields(data, "Naslov");
    ASSERT_EQ(f.handed.calls, 1);
    EXPECT_TRUE(dialog.answers.captions.contains("Tiskanje podatkov"));
    EXPECT_TRUE(dialog.answers.captions.contains("Naslov izpisa"));
    EXPECT_TRUE(dialog.answers.captions.contains(QString::fromUtf8("Kam pišem")));
    const QString text = f.handed.text;
    EXPECT_TRUE(text.contains("Zaloga"));
    EXPECT_TRUE(text.contains("Prvi"));
    EXPECT_TRUE(text.contains("Drugi"));
    EXPECT_TRUE(text.contains("10,50"));
    EXPECT_TRUE(text.contains("12,75")) << text.toStdString();  // the amount's total
    // The print walks the dataset to its end and leaves it there; the cursor is not put back.
    EXPECT_TRUE(data.eof());
}

TEST_F(DatasetPrint, CancelPrintsNothing) {
    // The dialog comes back with 2, its cancel, so neither a report nor a message box may follow.
    dialog.answers.result = 2;
    printing::print_dataset_fields(data, "Naslov");
    EXPECT_EQ(f.handed.calls, 0);
    EXPECT_EQ(f.boxes(), QStringList());
}

}  // namespace
}  // namespace zeter
