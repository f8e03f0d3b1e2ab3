// The cx grid view over a dataset: group rows, expanding by level, sorting, the filter,
// the quick view, hidden columns and the factory point the lower libraries use.
#include "forms/base/control_kind.h"
#include "forms/interfaces/grid_outputs.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/register_grids.h"
#include "grids/tests/grid_fixture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace zeter::grids {
namespace {

TEST(CxGridView, GroupsRowsByOneOrMoreColumnsAndSorts) {
    test::CxGridForm f("form_pregled", {"SIFRA", "NAZIV", "KRAJ"}, 7);  // NAZIV0..2, KRAJ0..2 repeat by 3
    CxGridView& v = *f.view;
    EXPECT_EQ(grid_kind(&v), GridKind::Cx);
    EXPECT_EQ(v.model()->rowCount(), 7);
    v.set_column_caption(1, "Naziv");
    v.group_by({"NAZIV"});
    GroupingProxy* p = v.proxy();
    ASSERT_EQ(p->rowCount(), 3);
    const QModelIndex g0 = p->index(0, 0);
    EXPECT_TRUE(p->is_group(g0));
    EXPECT_EQ(g0.data().toString(), "Naziv : NAZIV0");
    EXPECT_EQ(p->rowCount(g0), 3);  // rows 1, 4, 7
    EXPECT_EQ(p->index(2, 0, g0).data().toInt(), 7);
    v.group_by({"NAZIV", "KRAJ"});
    EXPECT_EQ(p->rowCount(p->index(0, 0)), 1);
    EXPECT_EQ(p->level(p->index(0, 0, p->index(0, 0))), 1);
    v.collapse_all_groups();
    v.expand_to_level(0);
    EXPECT_TRUE(v.isExpanded(p->index(0, 0)));
    EXPECT_FALSE(v.isExpanded(p->index(0, 0, p->index(0, 0))));
    v.expand_all_groups();
    EXPECT_TRUE(v.isExpanded(p->index(0, 0, p->index(0, 0))));

    v.group_by({});
    p->set_sort(0, Qt::DescendingOrder);
    EXPECT_EQ(p->index(0, 0).data().toInt(), 7);
    v.set_filter_text("naziv1");
    EXPECT_EQ(p->filtered_count(), 2);
    EXPECT_EQ(p->record_count(), 7);
    v.set_grid_mode(true);
    EXPECT_EQ(p->filtered_count(), 7);
    EXPECT_EQ(p->sort_column(), -1);
}

// Grouped by its first column and that column hidden (as the user administration shows its
// companies), the group rows still show their texts and the tree its branches.
TEST(CxGridView, GroupRowsAreDrawnWhenTheirColumnZeroIsHidden) {
    test::CxGridForm f("form_pregled", {"KRAJ", "SIFRA", "NAZIV"}, 6);
    CxGridView& v = *f.view;
    v.set_column_caption(0, "Kraj");
    v.group_by({"KRAJ"});
    v.setColumnHidden(0, true);
    v.expand_all_groups();
    f.form.resize(600, 400);
    v.resize(600, 400);
    f.form.show();
    const QImage shown = v.viewport()->grab().toImage();  // paints once
    EXPECT_EQ(v.treePosition(), 1);
    const QModelIndex group = v.model()->index(0, 1);
    EXPECT_EQ(group.data().toString(), "Kraj : KRAJ0");
    EXPECT_EQ(v.model()->index(0, 0).data().toString(), "Kraj : KRAJ0");  // the printer's and exporter's column
    const QRect r = v.visualRect(group);
    ASSERT_TRUE(r.isValid());
    int dark = 0;
    for (int x = r.left(); x <= std::min(r.right(), shown.width() - 1); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y) dark += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 20) << "the group row is drawn empty";
    // Shown again, the tree goes back to column 0 and the group rows span the row.
    v.setColumnHidden(0, false);
    (void)v.viewport()->grab();
    EXPECT_EQ(v.treePosition(), -1);
    EXPECT_TRUE(v.isFirstColumnSpanned(0, {}));
}

TEST(CxGridView, FactoryPointMakesTheViewWithItsNameAndGrouping) {
    register_grids();
    test::CxGridForm f("form_x", {"SIFRA", "NAZIV"}, 3);
    GridViewSettings s;
    s.grid_name = "tvUporabniki";
    s.group_by = {"NAZIV"};
    QAbstractItemView* view = create_grid_view(&f.form, &f.model, s);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->objectName(), "tvUporabniki");
    EXPECT_EQ(grid_kind(view), GridKind::Cx);
    EXPECT_EQ(view->model()->rowCount(), 3);  // three groups of one row
    EXPECT_TRUE(static_cast<CxGridView*>(view)->proxy()->is_group(view->model()->index(0, 0)));
}

}  // namespace
}  // namespace zeter::grids
