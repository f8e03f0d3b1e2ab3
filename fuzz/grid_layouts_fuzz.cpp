// The stored grid layouts on any text: the cx view's stream (read, applied to a view of a
// small table whose field "A" occurs twice, and renamed as the stores do) and, by the
// first byte, a database grid's column entry.

#include "fuzz/fuzz_support.h"

#include "grids/cx/cx_grid_view.h"
#include "grids/cx/view_stream.h"
#include "grids/layout/grid_keys.h"

#include <QStandardItemModel>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter::grids;
    if (size == 0) return 0;
    QByteArray stream = zeter::fuzz::input_bytes(data + 1, size - 1);
    if (data[0] & 1) {
        const ColumnEntry entry = parse_column_entry(QString::fromUtf8(stream));
        const ColumnEntry again = parse_column_entry(column_entry(entry.field, entry.caption, entry.width, entry.visible));
        if (again.field != entry.field || again.width != entry.width || again.visible != entry.visible)
            zeter::fuzz::fault("a column entry does not read back");
        return 0;
    }
    const std::optional<ViewState> state = parse_view_stream(stream);
    if (state) {
        static QStandardItemModel model(3, 4);
        static bool filled = false;
        if (!filled) {
            const char* fields[] = {"A", "B", "C", "A"};
            for (int c = 0; c < 4; ++c) {
                model.setHorizontalHeaderItem(c, new QStandardItem(QString::fromLatin1(fields[c])));
                for (int r = 0; r < 3; ++r) model.setItem(r, c, new QStandardItem(QString::number(r * 10 + c)));
            }
            filled = true;
        }
        CxGridView view(&model);
        apply_view(view, *state, [](const QString& field) { return field == QLatin1String("C"); });
        const ViewState back = capture_view(view);
        if (back.columns.size() != 4) zeter::fuzz::fault("the view lost columns");
    }
    const bool ours = rename_in_view_stream(stream, QStringLiteral("VIEW_2"), true);
    if (ours && !parse_view_stream(stream) && state) zeter::fuzz::fault("a renamed layout no longer reads");
    return 0;
}
