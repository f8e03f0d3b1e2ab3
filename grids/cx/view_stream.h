#pragma once
// The stored state of a cx grid view (GDATA): our own JSON document with the view's name,
// its columns (field, caption, width, visibility, position, occurrence of the field), the
// sort, the filter text and the grouping. A stream in any other form is no layout.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zeter::grids {

class CxGridView;

struct ViewColumnState {
    QString field;
    QString caption;
    int width = 0;
    bool visible = true;
    int position = 0;
    int occurrence = 1;
};

struct ViewState {
    QString view;
    std::vector<ViewColumnState> columns;  // in column order
    QString sort_field;
    int sort_occurrence = 1;
    bool sort_descending = false;
    QString filter;
    QStringList group_by;
};

QByteArray view_stream(const ViewState& state);
// None for anything that is not our layout (also a stream above kMaxViewStreamBytes);
// columns after the first kMaxLayoutColumns are not read.
inline constexpr qsizetype kMaxViewStreamBytes = 8 * 1024 * 1024;
std::optional<ViewState> parse_view_stream(const QByteArray& stream);

ViewState capture_view(const CxGridView& view);
// The columns of the state (by field and occurrence) get their caption, width,
// visibility and position; the others are hidden. hide_field tells the fields that may
// not show.
void apply_view(CxGridView& view, const ViewState& state, const std::function<bool(const QString&)>& hide_field);

// The view's name inside a stream: saving stores it without a copy number, loading puts
// the control's own name back. False (the stream unchanged) when it is not our layout.
bool rename_in_view_stream(QByteArray& stream, const QString& control_name, bool saving);

}  // namespace zeter::grids
