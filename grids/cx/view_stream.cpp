#include "grids/cx/view_stream.h"

#include "grids/cx/cx_grid_view.h"
#include "grids/layout/grid_keys.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace zeter::grids {

namespace {
const QString kFormat = QStringLiteral("zeter-cx-view");
}

QByteArray view_stream(const ViewState& s) {
    QJsonArray columns;
    for (const ViewColumnState& c : s.columns)
        columns.append(QJsonObject{{"field", c.field},
                                   {"caption", c.caption},
                                   {"width", c.width},
                                   {"visible", c.visible},
                                   {"position", c.position},
                                   {"occurrence", c.occurrence}});
    QJsonArray groups;
    for (const QString& g : s.group_by)
        groups.append(g);
    QJsonObject root{{"format", kFormat},
                     {"version", 1},
                     {"view", s.view},
                     {"columns", columns},
                     {"filter", s.filter},
                     {"group_by", groups}};
    if (!s.sort_field.isEmpty())
        root.insert("sort", QJsonObject{{"field", s.sort_field},
                                        {"occurrence", s.sort_occurrence},
                                        {"descending", s.sort_descending}});
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<ViewState> parse_view_stream(const QByteArray& stream) {
    // A stream no view could have written is no layout.
    if (stream.size() > kMaxViewStreamBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stream, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.value("format").toString() != kFormat || !root.value("columns").isArray())
        return std::nullopt;
    ViewState s;
    s.view = root.value("view").toString();
    for (const QJsonValue& v : root.value("columns").toArray()) {
        const QJsonObject o = v.toObject();
        ViewColumnState c;
        c.field = o.value("field").toString();
        c.caption = o.value("caption").toString();
        c.width = o.value("width").toInt();
        c.visible = o.value("visible").toBool(true);
        c.position = o.value("position").toInt();
        c.occurrence = std::max(1, o.value("occurrence").toInt(1));
        if (!c.field.isEmpty())
            s.columns.push_back(c);
        if (static_cast<int>(s.columns.size()) >= kMaxLayoutColumns)
            break;
    }
    const QJsonObject sort = root.value("sort").toObject();
    s.sort_field = sort.value("field").toString();
    s.sort_occurrence = std::max(1, sort.value("occurrence").toInt(1));
    s.sort_descending = sort.value("descending").toBool();
    s.filter = root.value("filter").toString();
    for (const QJsonValue& g : root.value("group_by").toArray())
        s.group_by << g.toString();
    return s;
}

ViewState capture_view(const CxGridView& view) {
    ViewState s;
    s.view = view.objectName();
    const QHeaderView* h = view.header();
    for (int c = 0; c < view.proxy()->columnCount(); ++c) {
        ViewColumnState col;
        col.field = view.column_field(c);
        col.caption = view.column_caption(c);
        col.visible = !view.isColumnHidden(c);
        col.width = col.visible ? h->sectionSize(c) : view.property(QStringLiteral("hidden_width_%1").arg(c).toUtf8().constData()).toInt();
        if (col.width <= 0)
            col.width = h->defaultSectionSize();
        col.position = h->visualIndex(c);
        col.occurrence = view.occurrence_of(c);
        s.columns.push_back(col);
    }
    if (const int sc = view.proxy()->sort_column(); sc >= 0) {
        s.sort_field = view.column_field(sc);
        s.sort_occurrence = view.occurrence_of(sc);
        s.sort_descending = view.proxy()->sort_order() == Qt::DescendingOrder;
    }
    s.filter = view.proxy()->filter_text();
    s.group_by = view.grouped_fields();
    return s;
}

void apply_view(CxGridView& view, const ViewState& s, const std::function<bool(const QString&)>& hide_field) {
    view.set_applying(true);
    QHeaderView* h = view.header();
    const int n = view.proxy()->columnCount();
    for (int c = 0; c < n; ++c)
        view.setColumnHidden(c, true);
    std::vector<std::pair<int, int>> positions;  // column, wanted position
    for (const ViewColumnState& col : s.columns) {
        const int c = view.column_of_field(col.field, col.occurrence);
        if (c < 0)
            continue;
        view.set_column_caption(c, col.caption);
        const int width = col.width > 0 ? col.width : h->defaultSectionSize();
        view.setColumnHidden(c, false);
        h->resizeSection(c, width);
        view.setProperty(QStringLiteral("hidden_width_%1").arg(c).toUtf8().constData(), width);
        view.setColumnHidden(c, !col.visible || (hide_field && hide_field(col.field)));
        positions.emplace_back(c, col.position);
    }
    std::stable_sort(positions.begin(), positions.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    int at = 0;
    for (const auto& [c, wanted] : positions) {
        (void)wanted;
        const int from = h->visualIndex(c);
        if (from != at)
            h->moveSection(from, at);
        ++at;
    }
    const int sc = s.sort_field.isEmpty() ? -1 : view.column_of_field(s.sort_field, s.sort_occurrence);
    const Qt::SortOrder order = s.sort_descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    view.proxy()->set_sort(sc, order);
    h->setSortIndicator(sc, order);
    view.set_filter_text(s.filter);
    view.group_by(s.group_by);
    view.set_applying(false);
}

bool rename_in_view_stream(QByteArray& stream, const QString& control_name, bool saving) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(stream, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        doc.object().value("format").toString() != kFormat)
        return false;
    QJsonObject root = doc.object();
    root.insert("view", saving ? strip_copy_suffix(control_name) : control_name);
    stream = QJsonDocument(root).toJson(QJsonDocument::Compact);
    return true;
}

}  // namespace zeter::grids
