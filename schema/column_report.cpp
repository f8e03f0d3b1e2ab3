/*
 * Prints fixed-width text tables through the registered report object; the constructor settles
 * whether there is one, and without it the other calls print nothing.
 */
#include "schema/column_report.h"

#include "core/registration/registration_points.h"
#include "core/ui/messages.h"
#include "forms/interfaces/report_object.h"

namespace zeter {

ColumnReport::ColumnReport(int output, const QString& title, std::vector<std::pair<QString, int>> columns)
    : columns_(std::move(columns)) {
    report_ = create_report_object();
    if (!report_) {
        show_error(point_unavailable("report_object"));
        return;
    }
    // When Init returns false the object is dropped, so ok() turns false.
    if (!report_->Init(output, 12, title, QString(), true)) report_.reset();
}

// Defined here because the header only forward-declares PForm, and unique_ptr needs the complete
// type to delete it.
ColumnReport::~ColumnReport() = default;

void ColumnReport::line(const QString& text) {
    if (report_) report_->PrintLeftLine(text);
}

void ColumnReport::header() {
    QStringList captions;
    for (const auto& [caption, width] : columns_) captions << QString(caption).leftJustified(width);
    line(captions.join(u' '));
    if (report_) report_->PrintRule(u'-');
}

// Cells are padded but not cut: a longer value shifts the rest of its row.
void ColumnReport::row(const QStringList& values) {
    QStringList cells;
    for (std::size_t i = 0; i < columns_.size() && i < std::size_t(values.size()); ++i)
        cells << values.at(static_cast<int>(i)).leftJustified(columns_[i].second);
    line(cells.join(u' '));
}

void ColumnReport::finish() {
    if (!report_) return;
    report_->EndListing();
    report_->Finish();
}

}  // namespace zeter
