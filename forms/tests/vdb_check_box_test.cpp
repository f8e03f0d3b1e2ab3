// The data-aware check box: which values show checked, what a click writes, and a
// read-only box or a refusing dataset changing nothing.
#include "core/memdata/mem_dataset.h"
#include "forms/controls/vdb_check_box.h"
#include "form_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FormTest;

struct Switches {
    Switches() {
        ds.add_field("VNOS", db::FieldType::Integer);
        ds.add_field("ZNAK", db::FieldType::Char, 1);
        ds.open();
        ds.append_record({1, "D"});
        ds.append_record({0, "N"});
        ds.append_record({QVariant(), QVariant()});
        ds.append_record({2, "x"});
        ds.first();
    }
    memdata::MemDataset ds{"SWITCHES"};
};

TEST_F(FormTest, DbCheckBoxShowsTheCheckedValueOnly) {
    Switches s;
    TVDBCheckBox number("Vnos");
    number.setDataField("VNOS");
    number.setDataSource(&s.ds);
    TVDBCheckBox letter;
    letter.setValueChecked("D");
    letter.setValueUnchecked("N");
    letter.setDataField("ZNAK");
    letter.setDataSource(&s.ds);
    // Rows: 1/D, 0/N, NULL/NULL, 2/x; only the first shows checked.
    const bool expected[] = {true, false, false, false};
    for (int row = 0; row < 4; ++row) {
        ASSERT_TRUE(s.ds.move_to(row));
        EXPECT_EQ(number.isChecked(), expected[row]) << row;
        EXPECT_EQ(letter.isChecked(), expected[row]) << row;
    }
}

TEST_F(FormTest, DbCheckBoxClickWritesTheValuesInEditMode) {
    Switches s;
    QWidget form;
    auto* number = new TVDBCheckBox("Vnos", &form);
    number->setDataField("VNOS");
    number->setDataSource(&s.ds);
    auto* letter = new TVDBCheckBox("Znak", &form);
    letter->move(0, 30);
    letter->setValueChecked("D");
    letter->setValueUnchecked("N");
    letter->setDataField("ZNAK");
    letter->setDataSource(&s.ds);
    test::show_active(&form);
    s.ds.move_to(2);  // NULL: unchecked, a click checks
    QTest::mouseClick(number, Qt::LeftButton);
    EXPECT_TRUE(number->isChecked());
    EXPECT_EQ(s.ds.field("VNOS").as_integer(), 1);
    EXPECT_FALSE(s.ds.field("VNOS").is_null());
    QTest::mouseClick(letter, Qt::LeftButton);
    EXPECT_EQ(s.ds.field("ZNAK").as_string(), "D");
    ASSERT_TRUE(s.ds.post());
    QTest::mouseClick(number, Qt::LeftButton);
    EXPECT_FALSE(number->isChecked());
    EXPECT_EQ(s.ds.field("VNOS").as_integer(), 0);
    QTest::keyClick(letter, Qt::Key_Space);
    EXPECT_EQ(s.ds.field("ZNAK").as_string(), "N");
    ASSERT_TRUE(s.ds.post());
    s.ds.move_to(2);
    EXPECT_EQ(s.ds.field("VNOS").as_integer(), 0);
    EXPECT_EQ(s.ds.field("ZNAK").as_string(), "N");
}

TEST_F(FormTest, DbCheckBoxReadOnlyOrUnboundFieldWritesNothing) {
    Switches s;
    QWidget form;
    auto* box = new TVDBCheckBox("Vnos", &form);
    box->setDataField("VNOS");
    box->setDataSource(&s.ds);
    box->setReadOnly(true);
    test::show_active(&form);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());  // row 1 holds 1 and stays so
    EXPECT_EQ(s.ds.field("VNOS").as_integer(), 1);
    EXPECT_EQ(s.ds.state(), db::EditState::Browse);
    // A field the dataset does not have: the box shows unchecked and stays so.
    box->setReadOnly(false);
    box->setDataField("MANJKA");
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(s.ds.state(), db::EditState::Browse);
    // Without a data source it is a plain check box.
    TVDBCheckBox plain("Prosto");
    plain.click();
    EXPECT_TRUE(plain.isChecked());
}

}  // namespace
}  // namespace zeter
