// The drop-down lists over integer codes: item numbers, which item a value selects,
// what an item stores, the write on pick and exit, and the list's width.
#include "core/memdata/mem_dataset.h"
#include "forms/combos/combo_items.h"
#include "forms/combos/vcombo_box.h"
#include "form_test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FormTest;

// Covers the mapping between list items and integer codes, first as plain functions and then
// through two widgets. item_index_for_value and value_for_item_index work in opposite directions
// under one ComboNumbering, which takes the code either from the item's text or from its position
// plus an offset. TVComboBox carries the code to and from a named dataset field, while
// TVDBComboBox holds a value and signals its changes. The widget tests give the combo focus before
// sending keys, since picking and leaving are what trigger the writes.
TEST(ComboItems, NumbersAndSelection) {
    EXPECT_EQ(item_number("0 - Ni določen", 2), 0);
    EXPECT_EQ(item_number("-5 Negativno", 2), 5);  // the minus sign is removed
    EXPECT_EQ(item_number("12 - Dvanajst", 2), 12);
    // Text without a number gives nullopt, which stays distinct from the valid code 0.
    EXPECT_EQ(item_number("  - brez", 2), std::nullopt);
    EXPECT_EQ(item_number("ab", 2), std::nullopt);

    const QStringList items{"1 - Ena", "3 - Tri"};
    ComboNumbering number{true, 2, 0, false, 0};
    EXPECT_EQ(item_index_for_value(items, number, 3), 1);
    EXPECT_EQ(item_index_for_value(items, number, 2), -1);
    number.use_default = true;
    number.default_number = 1;
    // No item is numbered 2, so the default number 1 is looked up instead and finds "1 - Ena" at
    // index 0.
    EXPECT_EQ(item_index_for_value(items, number, 2), 0);
    EXPECT_EQ(value_for_item_index(items, number, 1), 3);
    EXPECT_EQ(value_for_item_index(items, number, -1), std::nullopt);

    const QStringList plain{"Prvi", "Drugi", "Tretji"};
    // With item numbers off, the code is index plus offset: value 1 selects index 0, value 9 would
    // need index 8 of a three-item list and gives -1, and index 2 stores 3.
    const ComboNumbering offset{false, 0, 1, false, 0};
    EXPECT_EQ(item_index_for_value(plain, offset, 1), 0);
    EXPECT_EQ(item_index_for_value(plain, offset, 9), -1);
    EXPECT_EQ(value_for_item_index(plain, offset, 2), 3);
}

TEST_F(FormTest, DroppedWidthFitsTheLongestItem) {
    QComboBox combo;
    combo.resize(60, 24);
    const QStringList items{"0 - Kratko", "1 - Zelo dolgo besedilo, ki ga ne bi videli celega"};
    const QFontMetrics m = combo.fontMetrics();
    const double size = combo.font().pointSizeF();
    // The text width is scaled by the point size over 8.4 and rounded: an advance of 280 at 9
    // points would give 300.
    const int expected = static_cast<int>(std::nearbyint(m.horizontalAdvance(items[1]) * size / 8.4));
    EXPECT_EQ(dropped_list_width(items, m, size, 60), expected);
    EXPECT_EQ(dropped_list_width(items, m, size, 5000), 0);  // all fit: as wide as the control
}

struct Record {
    Record() {
        ds.add_field("VRSTA", db::FieldType::Integer);
        ds.open();
        ds.append_record({1});
    }
    memdata::MemDataset ds{"PARTNER"};
};

TEST_F(FormTest, VComboBoxWritesTheItemNumberOnPickAndExit) {
    Record r;
    QWidget form;
    auto* combo = new TVComboBox(&form);
    auto* next = new QLineEdit(&form);
    new QVBoxLayout(&form);
    form.layout()->addWidget(combo);
    form.layout()->addWidget(next);
    combo->addItems({"0 - Kupec", "1 - Dobavitelj", "2 - Oboje"});
    combo->setIme_polje("VRSTA");
    combo->setDataSource(&r.ds);
    // The record holds 1, which selects "1 - Dobavitelj" at index 1.
    combo->show_field();
    EXPECT_EQ(combo->currentIndex(), 1);
    test::show_active(&form);
    QSignalSpy exits(combo, &TVComboBox::exited);
    // Both spies are attached after show_field, so the initial selection is not counted as a
    // change.
    QSignalSpy changes(combo, &QComboBox::currentIndexChanged);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);  // picks the next item
    EXPECT_EQ(r.ds.field("VRSTA").as_integer(), 2);
    EXPECT_EQ(combo->toolTip(), "2 - Oboje");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(exits.count(), 0);  // picking does not fire OnExit
    next->setFocus();
    EXPECT_EQ(exits.count(), 1);

    // Nothing picked writes -1; fdat is written instead of the data source.
    Record other;
    combo->fdat = &other.ds;
    // Code -1 stands for no selection here, whereas TVDBComboBox returns an invalid value in that
    // case.
    combo->setCurrentIndex(-1);
    EXPECT_TRUE(combo->write_field());
    EXPECT_EQ(other.ds.field("VRSTA").as_integer(), -1);
    // The first record keeps the 2 from the earlier pick, which proves that fdat diverted the
    // write.
    EXPECT_EQ(r.ds.field("VRSTA").as_integer(), 2);
}

TEST_F(FormTest, VComboBoxWithoutDataSourceSaysSo) {
    QWidget form;
    auto* combo = new TVComboBox(&form);
    auto* next = new QLineEdit(&form);
    new QVBoxLayout(&form);
    form.layout()->addWidget(combo);
    form.layout()->addWidget(next);
    combo->addItems({"0 - Ne", "1 - Da"});
    combo->setIme_polje("VKLOP");
    test::show_active(&form);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    next->setFocus();
    // The pick and the exit each try to write, so the message comes twice.
    EXPECT_EQ(ui->take_message_texts(),
              (QStringList{"Missing DataSource property!", "Missing DataSource property!"}));
    combo->setIme_polje("");
    // An empty field name counts as success even though the data source is still unset.
    EXPECT_TRUE(combo->write_field());  // no field: nothing to write
}

TEST_F(FormTest, DbComboBoxNumberModeAndOffset) {
    TVDBComboBox combo;
    combo.addItems({"1 - Ena", "3 - Tri"});
    combo.numbering = {true, 2, 0, false, 0};
    combo.set_value(3);
    EXPECT_EQ(combo.currentIndex(), 1);
    combo.set_value(2);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_FALSE(combo.value().isValid());  // no item: nothing to store

    TVDBComboBox offset;
    offset.addItems({"Prvi", "Drugi", "Tretji"});
    offset.numbering.offset = 1;
    offset.set_value(1);
    EXPECT_EQ(offset.currentIndex(), 0);
    // Attached after set_value, so only the user's pick is counted.
    QSignalSpy changed(&offset, &TVDBComboBox::value_changed);
    offset.show();
    offset.setFocus();
    // End jumps from index 0 to index 2 in one change, giving a single signal with 2 + 1 = 3.
    QTest::keyClick(&offset, Qt::Key_End);  // the third item
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 3);
    EXPECT_EQ(offset.value().toInt(), 3);
}

}  // namespace
}  // namespace zeter
