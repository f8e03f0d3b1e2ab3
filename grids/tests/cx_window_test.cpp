// A cx grid over a query that holds a window of its rows (a long list read in parts) or
// reads them in rowsets as the view asks for more, the view's current row and the
// query's cursor kept in step through the grid's own rows: past the first load, across
// windows and through every rebuild of the grid's rows (sorting, grouping, a reload),
// the current row is the record it was.
#include "grids/cx/cx_grid_view.h"
#include "grids/tests/grid_fixture.h"

#include "core/db/query.h"
#include "core/sql/open_helpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace zeter {
namespace {

constexpr int kWindow = 500;

// How the grid's rows come: a window around the current one, or rowsets added as the
// view asks for more.
enum class Load { Window, Rowsets };

struct WindowedGrid {
    WindowedGrid(int rows, Load load) {
        layouts.db.exec("CREATE TABLE VRSTICE (ID INTEGER NOT NULL PRIMARY KEY, SKUPINA INTEGER, NAZIV VARCHAR(40))");
        layouts.db.exec(QString("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                                "INSERT INTO VRSTICE VALUES (:I, MOD(:I, 3), 'vrstica ' || :I); I = I + 1; END END")
                            .arg(rows));
        OdpriQOptions o;
        if (load == Load::Window)
            o.window_size = kWindow;
        else
            o.rowset_size = 100;
        EXPECT_TRUE(odpri_q(QStringLiteral("SELECT ID, SKUPINA, NAZIV FROM VRSTICE ORDER BY ID"), query, o));
        model.set_dataset(query.get());
        view = new grids::CxGridView(&model, &form);
        model.follow_selection(view->selectionModel());
        while (model.canFetchMore({})) model.fetchMore({});
        form.resize(600, 400);
        form.show();
    }
    ~WindowedGrid() { model.set_dataset(nullptr); }
    // The ID of the view's current row, read through the grid's rows.
    int current_id() const {
        const QModelIndex i = view->currentIndex();
        if (i.model() != view->proxy()) return -1;
        return view->proxy()->index(i.row(), 0, i.parent()).data(Qt::EditRole).toInt();
    }

    test::LayoutDatabase layouts;
    std::unique_ptr<db::Query> query;
    DatasetTableModel model;
    QWidget form;
    grids::CxGridView* view = nullptr;
};

TEST(CxWindowedGrid, TheCurrentRowFollowsTheCursorPastEveryWindowAndThroughRebuilds) {
    struct Case {
        int rows;
        Load load;
    };
    for (const Case c : {Case{kWindow - 1, Load::Window}, Case{kWindow + 1, Load::Window},
                         Case{3 * kWindow + 7, Load::Window}, Case{kWindow + 1, Load::Rowsets}}) {
        const int rows = c.rows;
        SCOPED_TRACE(std::to_string(rows) + (c.load == Load::Window ? " in windows" : " in rowsets"));
        WindowedGrid g(rows, c.load);
        ASSERT_EQ(g.query->windowed(), c.load == Load::Window);
        ASSERT_EQ(g.view->proxy()->rowCount(), rows);
        // The cursor moves (a window far from the first is read): the view follows it, on
        // the grid's own row.
        for (const int row : {rows - 1, 3, rows / 2}) {
            ASSERT_TRUE(g.query->move_to(row));
            QCoreApplication::processEvents();
            EXPECT_EQ(g.current_id(), row + 1);
        }
        // The view moves: the cursor follows it.
        g.view->setCurrentIndex(g.view->proxy()->index(rows - 2, 1));
        EXPECT_EQ(g.query->position(), rows - 2);
        EXPECT_EQ(g.query->field("ID").as_integer(), rows - 1);
        // Rebuilds of the grid's rows keep the record.
        g.view->proxy()->set_sort(0, Qt::DescendingOrder);
        EXPECT_EQ(g.current_id(), rows - 1);
        EXPECT_EQ(g.view->currentIndex().row(), 1);
        g.model.reload();
        EXPECT_EQ(g.current_id(), rows - 1);
        // Sorted, the cursor still finds its record's row in the view.
        ASSERT_TRUE(g.query->move_to(0));
        EXPECT_EQ(g.current_id(), 1);
        EXPECT_EQ(g.view->currentIndex().row(), rows - 1);
        g.view->proxy()->set_sort(-1, Qt::AscendingOrder);
        // Grouped: a group row moves no cursor; a data row under a group does.
        g.view->group_by({"SKUPINA"});
        const QModelIndex group = g.view->proxy()->index(0, 0);
        ASSERT_TRUE(g.view->proxy()->is_group(group));
        g.view->setCurrentIndex(group);
        EXPECT_EQ(g.query->position(), 0);
        const QModelIndex under = g.view->proxy()->index(g.view->proxy()->rowCount(group) - 1, 0, group);
        g.view->setCurrentIndex(under);
        EXPECT_EQ(g.query->field("ID").as_integer(), g.current_id());
        EXPECT_EQ(g.query->field("SKUPINA").as_integer(), 0);
    }
}

}  // namespace
}  // namespace zeter
