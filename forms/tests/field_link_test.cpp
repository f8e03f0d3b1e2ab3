// The field link over an in-memory dataset and over a live query: what the control is
// told, when its writer runs, and that a post writes the field to the database.
#include "forms/binding/field_link.h"

#include "core/memdata/mem_dataset.h"
#include "live_table_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Hands the dataset to the caller, while a link set on it gets only the raw pointer. The closing
// first() puts the cursor on the row with ID 1, so a single next() in a test lands on "dva".
std::unique_ptr<memdata::MemDataset> two_rows() {
    auto ds = std::make_unique<memdata::MemDataset>("T");
    ds->add_field("ID", db::FieldType::Integer);
    ds->add_field("NAZIV", db::FieldType::VarChar, 10);
    ds->open();
    ds->append_record({1, "ena"});
    ds->append_record({2, "dva"});
    ds->first();
    return ds;
}

TEST(FieldLink, FollowsCursorAndStateOfAnInMemoryDataset) {
    auto ds = two_rows();
    FieldLink link;
    QSignalSpy shown(&link, &FieldLink::data_changed);
    QSignalSpy editing(&link, &FieldLink::editing_changed);
    link.set_dataset(ds.get());
    // The field was added as NAZIV, so this also checks that the link finds a field whatever the
    // case of its name.
    link.set_field_name("naziv");
    EXPECT_EQ(link.field().as_string(), "ena");
    EXPECT_FALSE(link.editing());

    // Binding the dataset and the field may emit by itself, so the spy is emptied to count the
    // cursor move alone.
    shown.clear();
    ds->next();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(link.field().as_string(), "dva");

    // Another field's change is not this control's business; its own field's is.
    editing.clear();
    ASSERT_TRUE(ds->edit());
    EXPECT_EQ(editing.count(), 1);
    EXPECT_TRUE(link.editing());
    shown.clear();
    ds->set_value("ID", 7);
    EXPECT_EQ(shown.count(), 0);
    ds->set_value("NAZIV", "sedem");
    EXPECT_EQ(shown.count(), 1);

    // Cancel brings the old value back and tells the control to show it.
    shown.clear();
    link.modified();
    ds->cancel();
    EXPECT_FALSE(link.editing());
    EXPECT_FALSE(link.is_modified());
    // At least one signal is asked for, not exactly one: a cancel may report both the restored
    // record and the change of state.
    EXPECT_GE(shown.count(), 1);
    EXPECT_EQ(link.field().as_string(), "dva");
}

TEST(FieldLink, PendingEntryIsWrittenBeforePostAndAFailingWriterStopsIt) {
    auto ds = two_rows();
    FieldLink link;
    link.set_dataset(ds.get());
    link.set_field_name("NAZIV");
    QString typed = "nova";
    bool accept = true;
    int writes = 0;
    // The lambda holds accept and typed by reference, so a test step changes the outcome of the
    // next post by changing the variable. With accept false the && stops before write_value, and
    // the false result vetoes the post.
    link.set_writer([&] {
        ++writes;
        return accept && link.write_value(typed);
    });

    // Not modified: the writer is not asked.
    ASSERT_TRUE(link.edit());
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(writes, 0);

    // The mark is set before edit(), so it has to survive the step into the edit state. The post
    // then asks the writer once and clears the mark.
    link.modified();
    ASSERT_TRUE(link.edit());
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(ds->field("NAZIV").as_string(), "nova");
    EXPECT_FALSE(link.is_modified());

    accept = false;
    link.modified();
    ASSERT_TRUE(link.edit());
    EXPECT_FALSE(ds->post());
    EXPECT_TRUE(link.editing());
    EXPECT_TRUE(link.is_modified());  // the entry stays pending
}

TEST(FieldLink, RefusesWithoutFieldOrWhenReadOnlyAndForgetsADestroyedDataset) {
    auto ds = two_rows();
    FieldLink link;
    link.set_dataset(ds.get());
    EXPECT_FALSE(link.write_value("x"));
    EXPECT_FALSE(link.error().isEmpty());
    // A name that no field bears leaves the link without a field, and edit() must then refuse.
    link.set_field_name("NEMA");
    EXPECT_FALSE(link.has_field());
    EXPECT_FALSE(link.edit());
    link.set_field_name("NAZIV");
    link.set_read_only(true);
    EXPECT_FALSE(link.write_value("x"));
    // The refused write must not have opened an edit on the dataset as a side effect.
    EXPECT_EQ(ds->state(), db::EditState::Browse);

    QSignalSpy shown(&link, &FieldLink::data_changed);
    // The link outlives its dataset here. It has to drop the raw pointer, answer field() with one
    // that does not exist, and signal data_changed so that the control stops showing the old
    // value.
    ds.reset();
    EXPECT_EQ(link.dataset(), nullptr);
    EXPECT_FALSE(link.field().exists());
    EXPECT_GE(shown.count(), 1);
}

class FieldLinkLive : public test::LiveTableTest {};

TEST_F(FieldLinkLive, SlovenianTextPostedThroughALiveQueryIsReadBackFromASecondConnection) {
    auto q = open_live("SELECT * FROM ART ORDER BY SIFRA");
    FieldLink link;
    link.set_dataset(q.get());
    link.set_field_name("NAZIV");
    // Positions count from zero, so with the rows ordered by SIFRA this is the row the last check
    // reads as SIFRA 2.
    q->move_to(1);
    // No edit() comes first: write_value is relied on to open the edit itself, and post() then
    // sends the row to the database.
    ASSERT_TRUE(link.write_value(QString::fromUtf8("Čokolada šumeča žvečilka"))) << link.error().toStdString();
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 2").toString(),
              QString::fromUtf8("Čokolada šumeča žvečilka"));
}

}  // namespace
}  // namespace zeter
