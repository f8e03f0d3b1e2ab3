// The cx grid view's summaries: footer and group sums, group footer rows, the
// custom-summary and after-summary hooks, groups ordered by their sums, the OR list of
// LIKE conditions, display masks and cell selection.
#include "grids/cx/cx_grid_view.h"
#include "grids/cx/display_format.h"
#include "grids/tests/grid_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zeter::grids {
namespace {

TEST(CxSummaries, FooterGroupSumsHooksAndGroupOrder) {
    test::CxGridForm f("form_vsote", {"SIFRA", "NAZIV", "KRAJ"}, 7);  // SIFRA 1..7, NAZIV0..2 by 3
    CxGridView& v = *f.view;
    GroupingProxy* p = v.proxy();
    v.group_by({"NAZIV"});
    p->set_summaries({{0, true, true, QStringLiteral("#,##0;-#,##0;")}});
    EXPECT_DOUBLE_EQ(p->footer_sum(0), 28);
    EXPECT_EQ(p->footer_text(0), "28");
    const QModelIndex g0 = p->index(0, 0);  // NAZIV0: 1, 4, 7
    EXPECT_DOUBLE_EQ(p->group_sum(g0, 0), 12);
    EXPECT_EQ(p->rowCount(g0), 3);
    p->set_group_footers(true);
    ASSERT_EQ(p->rowCount(p->index(0, 0)), 4);
    const QModelIndex footer = p->index(3, 0, p->index(0, 0));
    EXPECT_TRUE(p->is_group_footer(footer));
    EXPECT_FALSE(p->is_group(footer));
    EXPECT_EQ(footer.data().toString(), "12");

    // A custom summary: only even codes count.
    p->set_summary_hook([&](int row, const SummaryItem& item, double& sum) {
        const int code = p->source()->index(row, item.column).data().toInt();
        if (code % 2 == 0)
            sum += code;
        return true;
    });
    EXPECT_DOUBLE_EQ(p->footer_sum(0), 12);
    EXPECT_DOUBLE_EQ(p->group_sum(p->index(0, 0), 0), 4);
    // After the summary the footer may be set from elsewhere.
    p->set_after_summary_hook([](GroupingProxy& proxy) { proxy.set_footer_value(0, 999); });
    p->recalculate_summary();
    EXPECT_EQ(p->footer_text(0), "999");
    p->set_after_summary_hook({});
    p->set_summary_hook({});

    // Groups by their sums: NAZIV0 12, NAZIV1 7 (2+5), NAZIV2 9 (3+6).
    p->set_group_summary_sort(0, Qt::AscendingOrder);
    QStringList order;
    for (int r = 0; r < p->rowCount(); ++r)
        order << p->index(r, 0).data().toString();
    EXPECT_EQ(order, QStringList({"NAZIV : NAZIV1", "NAZIV : NAZIV2", "NAZIV : NAZIV0"}));
    p->set_group_summary_sort(-1);
    EXPECT_EQ(p->index(0, 0).data().toString(), "NAZIV : NAZIV0");
}

// Every row of the tree, walked from the top: its parent, row and level agree with where it
// was found, a data row is found again by its source row, and every source row shows once.
void expect_consistent_tree(const GroupingProxy& p, const QModelIndex& parent, int depth, std::vector<int>& shown) {
    for (int r = 0; r < p.rowCount(parent); ++r) {
        const QModelIndex i = p.index(r, 1, parent);
        ASSERT_TRUE(i.isValid());
        EXPECT_EQ(i.row(), r);
        EXPECT_EQ(i.parent(), parent);
        EXPECT_EQ(p.level(i), depth);
        const int source = p.source_row(i);
        if (source >= 0) {
            EXPECT_FALSE(p.is_group(i) || p.is_group_footer(i));
            EXPECT_EQ(p.rowCount(p.index(r, 0, parent)), 0);
            EXPECT_EQ(p.index_of_source_row(source, 1), i);
            EXPECT_EQ(i.data(), p.source()->index(source, 1).data());
            shown.push_back(source);
        } else if (p.is_group(i)) {
            expect_consistent_tree(p, p.index(r, 0, parent), depth + 1, shown);
        } else {
            EXPECT_TRUE(p.is_group_footer(i));
        }
    }
}

TEST(CxSummaries, TheTreeOfGroupsAndRowsIsConsistentEveryWay) {
    test::CxGridForm f("form_drevo", {"SIFRA", "NAZIV", "KRAJ"}, 7);
    CxGridView& v = *f.view;
    GroupingProxy* p = v.proxy();
    p->set_summaries({{0, true, true, QStringLiteral("#,##0")}});
    struct Case {
        QStringList groups;
        bool footers;
        int group_sort;
    } cases[] = {{{}, false, -1},
                 {{"NAZIV"}, false, -1},
                 {{"NAZIV"}, true, -1},
                 {{"NAZIV"}, true, 0},
                 {{"NAZIV", "SIFRA"}, true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.groups.join(u',') + (c.footers ? " with footers" : "")).toStdString());
        v.group_by(c.groups);
        p->set_group_footers(c.footers);
        p->set_group_summary_sort(c.group_sort, Qt::DescendingOrder);
        std::vector<int> shown;
        expect_consistent_tree(*p, {}, 0, shown);
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    }
}

TEST(CxSummaries, LikeConditionsDisplayMasksAndCellSelection) {
    test::CxGridForm f("form_like", {"SIFRA", "NAZIV", "KRAJ"}, 7);
    CxGridView& v = *f.view;
    GroupingProxy* p = v.proxy();
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {{"NAZIV1", "%ziv1", true}, {"NAZIV1", "n_ziv_", true}, {"NAZIV1", "%IV2%", false},
                 {"a.b", "a_b", true},      {"a(b", "a(b", true},        {"50%", "50\\%", false}};
    for (const Case& c : cases)
        EXPECT_EQ(GroupingProxy::like_matches(c.text, c.pattern), c.match) << c.text << " " << c.pattern;
    p->set_like_filter({{1, "%ziv1%"}, {2, "%KRAJ2%"}});  // either condition
    EXPECT_TRUE(p->filter_active());
    EXPECT_EQ(p->filtered_count(), 4);  // NAZIV1: 2, 5; KRAJ2: 3, 6
    p->set_like_filter({});
    EXPECT_FALSE(p->filter_active());
    EXPECT_EQ(p->filtered_count(), 7);

    p->set_display_format(0, "#,##0.00;-#,##0.00;");
    EXPECT_EQ(p->index(0, 0).data().toString(), "1,00");
    EXPECT_EQ(p->index(0, 0).data(Qt::EditRole).toInt(), 1);

    EXPECT_FALSE(v.cell_selection());
    v.set_cell_selection(true);
    EXPECT_TRUE(v.cell_selection());
    v.setCurrentIndex(p->index(1, 1));
    EXPECT_EQ(v.focused_cell_text(), f.model.index(1, 1).data().toString());
}

}  // namespace
}  // namespace zeter::grids
