// The stored layouts the fuzz runs keep (fuzz/corpus/grid_layouts): a cx view's stream is
// read, applied to a view and renamed as the stores do; a column entry reads back as it
// is written. The first byte picks which: 0 a view's stream, 1 a column entry.
#include "grids/cx/cx_grid_view.h"
#include "grids/cx/view_stream.h"
#include "grids/layout/grid_keys.h"
#include "testsupport/fuzz_inputs.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace zeter::grids {
namespace {

TEST(GridLayoutFuzzInputs, EveryKeptLayoutAppliesOrIsNoLayout) {
    QStandardItemModel model(3, 4);
    const char* fields[] = {"A", "B", "C", "A"};
    for (int c = 0; c < 4; ++c) {
        model.setHorizontalHeaderItem(c, new QStandardItem(QString::fromLatin1(fields[c])));
        for (int r = 0; r < 3; ++r) model.setItem(r, c, new QStandardItem(QString::number(r * 10 + c)));
    }
    int applied = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("grid_layouts")) {
        if (in.bytes.isEmpty()) continue;
        SCOPED_TRACE(in.name.toStdString());
        QByteArray stream = in.bytes.mid(1);
        if (in.bytes[0] & 1) {
            const ColumnEntry entry = parse_column_entry(QString::fromUtf8(stream));
            const ColumnEntry again =
                parse_column_entry(column_entry(entry.field, entry.caption, entry.width, entry.visible));
            EXPECT_EQ(again.field, entry.field);
            EXPECT_EQ(again.width, entry.width);
            EXPECT_EQ(again.visible, entry.visible);
            continue;
        }
        const std::optional<ViewState> state = parse_view_stream(stream);
        if (state) {
            CxGridView view(&model);
            apply_view(view, *state, [](const QString& field) { return field == "C"; });
            EXPECT_EQ(capture_view(view).columns.size(), 4u);
            ++applied;
        }
        if (rename_in_view_stream(stream, "VIEW_2", true) && state) {
            EXPECT_TRUE(parse_view_stream(stream).has_value());
        }
    }
    EXPECT_GT(applied, 0);
}

}  // namespace
}  // namespace zeter::grids
